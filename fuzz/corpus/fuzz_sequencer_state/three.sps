TavorinSPS 1
|Start
N 0 0 0 1 0 0
N 5 1 0 6 0 0
N 3 1 6 2 0 0
N 4 2 0 5 0 0
A a2o-walk
N 4 2 5 4 0 0
A a2o-sit down
N 2 2 4 3 5 2
N 4 3 0 7 0 0
A a2o-wave
|End
|Start
N 0 0 0 1 0 0
N 1 1 0 2 0 3
N 4 2 0 3 0 0
A a2o-wave
|End
|Start
N 0 0 0 1 0 0
N 4 1 0 2 0 0
A a2o-wave
A a2o-walk
A a2o-walk
A a2o-wave
|End
Selected 2
f 0 0 0 1 0
f - end
f 1 0 1 2 0
m 0 nothing
t 0 nothing
f - end
