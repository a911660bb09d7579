// BVH motion onto a skeleton of the game, and our animations out as BVH.
//
// Import: each BVH joint is mapped to a bone by name (a map file of the user's, then a bone of
// the same name, then the built-in names of the common schemes: Hips, Spine, LeftUpLeg, ...,
// with or without a "mixamorig:" prefix). A mapped bone takes the turn of its BVH joint away
// from the BVH rest pose, after the difference between the two rest poses is taken out (the
// turn that lays the bone's rest direction on its BVH joint's); other bones keep their rest
// turns. The bone that the BVH joint with position channels maps to (root or pelvis) follows
// its place, scaled by the ratio of the two skeletons' heights over the mapped joints, so
// the root motion is kept. The motion is resampled to 30 frames a second.
//
// Export: one BVH joint per bone with the bone's name, offsets from the skeleton's rest pose,
// the root and pelvis with position channels, every joint's turn as Z, X, Y rotations, one
// line per frame of the animation at 30 frames a second.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "animation/Bvh.h"
#include "model/Pose.h"

class TAnimation;
class TSkeletonList;

// The longest motion imported: about 55 minutes at 30 frames a second.
inline constexpr int kBvhMaxImportFrames = 100000;

// BVH joint name -> bone name.
struct TBvhJointMap {
  std::vector<std::pair<std::string, std::string>> names;
};

namespace bvh_messages {
inline constexpr const char* kMapFormat = "Joint map file format error";
inline constexpr const char* kNoJoints = "No BVH joint maps to a joint of the skeleton";
inline constexpr const char* kNoFrames = "The BVH file has no frames";
inline constexpr const char* kNothing = "Nothing to export";
}  // namespace bvh_messages

// A map file: one "BVHNAME BONENAME" pair a line; blank lines and lines starting with # are
// skipped. One line for each of at most TBvhMotion::kMaxJoints joints, with comments, is far
// under the bound of kBvhJointMapBound; a larger file is a format error, refused unread.
inline constexpr uint64_t kBvhJointMapBound = uint64_t{1} << 20;
const char* readBvhJointMap(const std::string& path, TBvhJointMap& map);

// The bone a BVH joint maps to, -1 for none.
int bvhMappedBone(const std::string& joint, const TBvhJointMap* map, const TSkeletonList& skeletons,
                  int skeleton);

struct TBvhImportReport {
  std::vector<std::pair<std::string, std::string>> mapped;  // BVH joint, bone
  float scale = 1;
  int sourceFrames = 0;
};

// The motion as a CFP animation (kind 2) of the skeleton, 30 frames a second.
const char* bvhToAnimation(const TBvhMotion& motion, const TBvhJointMap* map,
                           TSkeletonList& skeletons, int skeleton, TAnimation& out,
                           TBvhImportReport* report = nullptr);

// One pose per frame of an animation: the frames of a CFP animation, a keyframe animation
// sampled at every frame of its length (bounce unrolled). Empty for other kinds.
std::vector<TPose> animationPoses(TAnimation& animation);

// The poses as BVH motion of the skeleton.
const char* posesToBvh(const std::vector<TPose>& poses, TSkeletonList& skeletons, int skeleton,
                       TBvhMotion& out);
