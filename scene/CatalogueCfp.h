// Loading a skill animation from its catalogue entry: the CFP data file of the entry (copied
// out of its archive first when it lies in one), decoded as a clip of the entry's channels.
#pragma once

class TAnimation;
class TFileCatalogue;
class TSkeletonList;

// nullptr on success, else the message ("Invalid entity" for an entry that is missing or not
// a skill animation). The animation becomes a CFP animation of the entry's frame count, and a
// CFP clip of its channels once decoded; its CFP path stays empty.
const char* loadCatalogueCfp(TAnimation& animation, int entry, const TFileCatalogue& catalogue,
                             const TSkeletonList& skeletons, int skeleton);
