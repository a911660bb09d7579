TavorinSPS 1
|Start
N 1 1 0 2 0 3
N 4 2 2 3 0 0
N 2 3 0 4 -3 -1
|End
