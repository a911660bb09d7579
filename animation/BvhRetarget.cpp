/*
 * Turns parsed BVH motion into poses of a game skeleton, and poses back into BVH motion. On
 * import, bvhMappedBone picks the joint that drives each bone, the two rest poses are compared
 * once for a scale and a turn per bone, and then BVH frames are posed in world space, made local
 * to the parent bone and blended at 30 frames a second. On export, animationPoses collects the
 * poses and posesToBvh expresses them as turns away from the rest pose. Both directions rely on
 * world rotations being pure turns, so that a transpose undoes them.
 */
#include "animation/BvhRetarget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "animation/Animation.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"

namespace {

// Matrices here are rotations (and, where said, translations) turning points.
TMatrix4 product(const TMatrix4& a, const TMatrix4& b) {  // a b: b acts first
  TMatrix4 m = b;
  m.applyAfter(a);
  return m;
}
// For a pure rotation the transpose is the inverse, which is how a parent's world turn is taken
// off a child's below. The translation of m is not carried over.
TMatrix4 transposed(const TMatrix4& m) {
  TMatrix4 t;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) t.m[4 * c + r] = m.m[4 * r + c];
  }
  return t;
}
// The matrix is stored by columns, so the x axis is m[0..2]. The translation in m[12..14] is left
// out, which makes this fit for directions and offsets; callers add places themselves.
TVector3 turn(const TMatrix4& m, const TVector3& v) {
  return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
          m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z};
}
TVector3 add(const TVector3& a, const TVector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVector3 sub(const TVector3& a, const TVector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
TVector3 scaled(const TVector3& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
float dot(const TVector3& a, const TVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVector3 cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The smallest turn that lays direction from on direction to.
TMatrix4 turnBetween(TVector3 from, TVector3 to) {
  TMatrix4 m;
  const float lf = std::sqrt(dot(from, from)), lt = std::sqrt(dot(to, to));
  // A direction shorter than 1e-6 cannot be normalised, so coinciding joints get no turn.
  if (lf < 1e-6f || lt < 1e-6f) return m;
  from = scaled(from, 1 / lf);
  to = scaled(to, 1 / lt);
  TVector3 axis = cross(from, to);
  const float s = std::sqrt(dot(axis, axis)), c = dot(from, to);
  if (s < 1e-6f) return m;  // the same direction, or a half turn we leave alone
  // For unit vectors the cross product's length is the sine and the dot product the cosine, so
  // atan2 gives the angle over the whole range from 0 to a half turn. From (0,1,0) to (1,0,0) the
  // axis is (0,0,-1), s is 1 and c is 0: 90 degrees about -z.
  return axisRotation(scaled(axis, 1 / s), std::atan2(s, c));
}

std::string upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char can have for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The common naming schemes (compared without case).
const std::pair<const char*, const char*> kBuiltInNames[] = {
    {"HIPS", "PELVIS"},          {"PELVIS", "PELVIS"},       {"SPINE", "SPINE"},
    {"SPINE1", "SPINE1"},        {"SPINE2", "SPINE2"},       {"CHEST", "SPINE1"},
    {"CHEST2", "SPINE2"},        {"UPPERCHEST", "SPINE2"},   {"NECK", "NECK"},
    {"NECK1", "NECK"},           {"HEAD", "HEAD"},           {"LEFTSHOULDER", "L_ARM"},
    {"LEFTCOLLAR", "L_ARM"},     {"LEFTARM", "L_ARM1"},      {"LEFTUPARM", "L_ARM1"},
    {"LEFTUPPERARM", "L_ARM1"},  {"LEFTFOREARM", "L_ARM2"},  {"LEFTLOWARM", "L_ARM2"},
    {"LEFTLOWERARM", "L_ARM2"},  {"LEFTHAND", "L_HAND"},     {"RIGHTSHOULDER", "R_ARM"},
    {"RIGHTCOLLAR", "R_ARM"},    {"RIGHTARM", "R_ARM1"},     {"RIGHTUPARM", "R_ARM1"},
    {"RIGHTUPPERARM", "R_ARM1"}, {"RIGHTFOREARM", "R_ARM2"}, {"RIGHTLOWARM", "R_ARM2"},
    {"RIGHTLOWERARM", "R_ARM2"}, {"RIGHTHAND", "R_HAND"},    {"LEFTUPLEG", "L_LEG"},
    {"LEFTTHIGH", "L_LEG"},      {"LEFTHIP", "L_LEG"},       {"LEFTUPPERLEG", "L_LEG"},
    {"LEFTLEG", "L_LEG1"},       {"LEFTSHIN", "L_LEG1"},     {"LEFTKNEE", "L_LEG1"},
    {"LEFTLOWLEG", "L_LEG1"},    {"LEFTLOWERLEG", "L_LEG1"}, {"LEFTFOOT", "L_FOOT"},
    {"LEFTANKLE", "L_FOOT"},     {"LEFTTOEBASE", "L_TOE0"},  {"LEFTTOE", "L_TOE0"},
    {"RIGHTUPLEG", "R_LEG"},     {"RIGHTTHIGH", "R_LEG"},    {"RIGHTHIP", "R_LEG"},
    {"RIGHTUPPERLEG", "R_LEG"},  {"RIGHTLEG", "R_LEG1"},     {"RIGHTSHIN", "R_LEG1"},
    {"RIGHTKNEE", "R_LEG1"},     {"RIGHTLOWLEG", "R_LEG1"},  {"RIGHTLOWERLEG", "R_LEG1"},
    {"RIGHTFOOT", "R_FOOT"},     {"RIGHTANKLE", "R_FOOT"},   {"RIGHTTOEBASE", "R_TOE0"},
    {"RIGHTTOE", "R_TOE0"},
};

// The skeleton's rest pose as world rotations and places.
struct TRest {
  // Both lists are indexed by bone number, in the order the skeleton's matrix set gives them.
  std::vector<TMatrix4> rotation;
  std::vector<TVector3> place;
};
TRest restOf(TSkeletonList& skeletons, int skeleton, TPose& rest) {
  skeletons.restPose(skeleton, rest);
  TBoneMatrixSet set;
  skeletons.allBoneTransforms(set, skeleton, rest, false);
  TRest r;
  for (int b = 0; b < set.boneCount; ++b) {
    r.rotation.push_back(set.rotations[b]);
    r.place.push_back({set.bones[b].m[12], set.bones[b].m[13], set.bones[b].m[14]});
  }
  return r;
}

// World turns and places of every BVH joint in frame f (the rest pose for f < 0).
void bvhWorld(const TBvhMotion& motion, int f, std::vector<TMatrix4>& rotation,
              std::vector<TVector3>& place) {
  const size_t n = motion.joints.size();
  rotation.assign(n, TMatrix4());
  place.assign(n, TVector3());
  // One pass is enough because parents stand before their children in the joint list, so the
  // parent's world turn and place are already final. A list in another order would read the
  // parent's initial values.
  for (size_t j = 0; j < n; ++j) {
    TMatrix4 local;
    TVector3 t;
    motion.localTransform(static_cast<int>(j), f, local, t);
    const int p = motion.joints[j].parent;
    if (p < 0) {
      rotation[j] = local;
      place[j] = t;
    } else {
      rotation[j] = product(rotation[static_cast<size_t>(p)], local);
      place[j] = add(place[static_cast<size_t>(p)], turn(rotation[static_cast<size_t>(p)], t));
    }
  }
}

bool hasPosition(const TBvhJoint& joint) {
  for (TBvhChannel c : joint.channels) {
    // The three position kinds come first in TBvhChannel, so one comparison covers them;
    // reordering the enum would break this.
    if (c <= kBvhZposition) return true;
  }
  return false;
}

void normalise(TQuaternion& q) {
  const float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  // A quaternion of nearly zero length is left as it is rather than divided by its length.
  if (l > 1e-12f) q = {q.w / l, q.x / l, q.y / l, q.z / l};
}

}  // namespace

const char* readBvhJointMap(const std::string& path, TBvhJointMap& map) {
  // Old pairs go first, so the map never mixes two files. After a format error it still holds the
  // pairs read before the bad line, so callers must go by the returned message.
  map.names.clear();
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          path, kBvhJointMapBound, bytes, bvh_messages::kOpen, bvh_messages::kMapFormat)) {
    return message;
  }
  std::string line;
  // Takes one finished line: true for a pair, a blank line or a comment, false for one word or
  // more than two. "Hips  PELVIS" followed by a carriage return gives Hips and PELVIS. Trailing
  // blanks have to be stripped first, or they would count as the start of a third word.
  auto take = [&]() -> bool {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return true;
    const size_t gap = line.find_first_of(" \t", start);
    if (gap == std::string::npos) return false;
    const size_t second = line.find_first_not_of(" \t", gap);
    if (second == std::string::npos || line.find_first_of(" \t", second) != std::string::npos) {
      return false;
    }
    map.names.push_back({line.substr(start, gap - start), line.substr(second)});
    return true;
  };
  for (uint8_t c : bytes) {
    if (c == '\n') {
      if (!take()) return bvh_messages::kMapFormat;
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  // The last line may lack a line feed, so it is taken here. After a final line feed the line is
  // empty, which take accepts.
  return take() ? nullptr : bvh_messages::kMapFormat;
}

int bvhMappedBone(const std::string& joint, const TBvhJointMap* map, const TSkeletonList& skeletons,
                  int skeleton) {
  if (map) {
    for (const auto& [from, to] : map->names) {
      // The user's names are compared with case, and the first match decides: its result is
      // returned even if the skeleton has no such bone, so the later rules are not tried for that
      // joint.
      if (from == joint) return skeletons.boneIndex(skeleton, to.c_str());
    }
  }
  const int same = skeletons.boneIndex(skeleton, joint.c_str());
  if (same >= 0) return same;
  // "mixamorig:LeftArm" and the like: the name after the scheme's prefix.
  const size_t colon = joint.rfind(':');
  // The text after the last colon is compared in upper case, because the table is written that
  // way. "mixamorig:LeftArm" becomes LEFTARM, which the table leads to L_ARM1.
  const std::string name = upper(colon == std::string::npos ? joint : joint.substr(colon + 1));
  for (const auto& [from, to] : kBuiltInNames) {
    if (name == from) return skeletons.boneIndex(skeleton, to);
  }
  return -1;
}

const char* bvhToAnimation(const TBvhMotion& motion, const TBvhJointMap* map,
                           TSkeletonList& skeletons, int skeleton, TAnimation& out,
                           TBvhImportReport* report) {
  const int bones = skeletons.boneCount(skeleton);
  if (bones <= 0 || motion.joints.empty()) return bvh_messages::kNoJoints;
  if (motion.frames < 1) return bvh_messages::kNoFrames;

  // Which BVH joint drives each bone (the first joint that maps to it).
  std::vector<int> source(static_cast<size_t>(bones), -1);
  TBvhImportReport local;
  // Lets the code below fill a report whether or not the caller wants one. The early returns above
  // leave the caller's report untouched.
  TBvhImportReport& r = report ? *report : local;
  r = {};
  for (size_t j = 0; j < motion.joints.size(); ++j) {
    const int b = bvhMappedBone(motion.joints[j].name, map, skeletons, skeleton);
    // A bone keeps its first joint. If "Spine1" and then "Chest" both lead to the bone SPINE1, the
    // second is skipped and does not appear in the report.
    if (b < 0 || source[static_cast<size_t>(b)] >= 0) continue;
    source[static_cast<size_t>(b)] = static_cast<int>(j);
    r.mapped.push_back({motion.joints[j].name, skeletons.boneName(skeleton, b)});
  }
  if (r.mapped.empty()) return bvh_messages::kNoJoints;

  TPose restPose;
  const TRest rest = restOf(skeletons, skeleton, restPose);
  std::vector<TMatrix4> bvhRot;
  std::vector<TVector3> bvhPlace;
  // These two buffers hold the BVH rest pose until poseOf overwrites them, so the scale and the
  // align turns must be worked out before its first call.
  bvhWorld(motion, -1, bvhRot, bvhPlace);

  // The unit: the heights of the mapped joints in the two rest poses.
  float lowS = 1e30f, highS = -1e30f, lowB = 1e30f, highB = -1e30f;
  for (int b = 0; b < bones; ++b) {
    const int j = source[static_cast<size_t>(b)];
    if (j < 0) continue;
    lowS = std::min(lowS, rest.place[static_cast<size_t>(b)].y);
    highS = std::max(highS, rest.place[static_cast<size_t>(b)].y);
    lowB = std::min(lowB, bvhPlace[static_cast<size_t>(j)].y);
    highB = std::max(highB, bvhPlace[static_cast<size_t>(j)].y);
  }
  // With the mapped bones spanning 1.5 units and their joints 150, the scale is 0.01. If either
  // span is flat, as when a single joint is mapped, there is no ratio to take and places stay
  // unscaled.
  const float scale =
      highB - lowB > 1e-6f && highS - lowS > 1e-6f ? (highS - lowS) / (highB - lowB) : 1;
  r.scale = scale;
  r.sourceFrames = motion.frames;

  // The rest difference of each mapped bone: the turn that lays its rest direction (towards
  // its one mapped child) on its joint's.
  std::vector<TMatrix4> align(static_cast<size_t>(bones));
  for (int b = 0; b < bones; ++b) {
    const int j = source[static_cast<size_t>(b)];
    if (j < 0) continue;
    int child = -1, children = 0;
    for (int c = 0; c < bones; ++c) {
      if (skeletons.bone(skeleton, c)->parent == b && source[static_cast<size_t>(c)] >= 0) {
        child = c;
        ++children;
      }
    }
    // With no mapped child, or several, there is no single direction to compare, so align stays as
    // constructed. Only direct children count: an unmapped bone in between hides those beyond it.
    if (children != 1) continue;
    const TVector3 boneWay =
        sub(rest.place[static_cast<size_t>(child)], rest.place[static_cast<size_t>(b)]);
    const TVector3 jointWay = sub(bvhPlace[static_cast<size_t>(source[static_cast<size_t>(child)])],
                                  bvhPlace[static_cast<size_t>(j)]);
    align[static_cast<size_t>(b)] = turnBetween(boneWay, jointWay);
  }

  // The pose of one BVH frame.
  auto poseOf = [&](int f, TPose& pose) {
    bvhWorld(motion, f, bvhRot, bvhPlace);
    pose = restPose;
    std::vector<TMatrix4> world(static_cast<size_t>(bones));
    std::vector<int> done(static_cast<size_t>(bones), 0);
    // Finds a bone's world turn on demand, going up through unmapped parents, since bone numbers
    // need not put parents first. The done marks make each bone computed once a frame. The
    // returned references stay valid because world is never resized.
    std::function<const TMatrix4&(int)> worldOf = [&](int b) -> const TMatrix4& {
      TMatrix4& w = world[static_cast<size_t>(b)];
      if (done[static_cast<size_t>(b)]) return w;
      done[static_cast<size_t>(b)] = 1;  // a parent loop ends here
      const int parent = skeletons.bone(skeleton, b)->parent;
      const int j = source[static_cast<size_t>(b)];
      if (j >= 0) {
        // Read from right to left: the bone's own rest turn, then the turn that lays it along its
        // joint, then the joint's turn in this frame. With the BVH at rest the last factor is no
        // turn at all, so the bone points the way the joint does.
        w = product(product(bvhRot[static_cast<size_t>(j)], align[static_cast<size_t>(b)]),
                    rest.rotation[static_cast<size_t>(b)]);
      } else if (parent >= 0 && parent < bones) {
        // An unmapped bone keeps its local rest turn and so moves rigidly with its parent.
        TMatrix4 own;
        own.setFromQuaternion(restPose.rotation(b));
        w = product(worldOf(parent), own);
      } else {
        w = rest.rotation[static_cast<size_t>(b)];
      }
      return w;
    };
    for (int b = 0; b < bones; ++b) {
      const int parent = skeletons.bone(skeleton, b)->parent;
      const TMatrix4 parentWorld = parent >= 0 && parent < bones ? worldOf(parent) : TMatrix4();
      // A pose stores turns relative to the parent, so the parent's world turn is taken off from
      // the left. For an unmapped bone this gives its rest turn back.
      pose.setRotation(b, quaternionFromMatrix(product(transposed(parentWorld), worldOf(b)),
                                               restPose.rotation(b)));
    }
    // The places of the root and the pelvis, from joints with position channels.
    for (int b = 0; b < 2 && b < bones; ++b) {
      // Bone 0 must be done before bone 1, whose translation is worked out from the one just set
      // for bone 0.
      const int j = source[static_cast<size_t>(b)];
      if (j < 0 || !hasPosition(motion.joints[static_cast<size_t>(j)])) continue;
      const TVector3 place = scaled(bvhPlace[static_cast<size_t>(j)], scale);
      const int parent = skeletons.bone(skeleton, b)->parent;
      if (b == 1 && parent == 0) {
        // The joint's place is in world space, while bone 1 is placed in the frame of bone 0:
        // subtract the place of bone 0, then undo its turn.
        pose.setTranslation(1, turn(transposed(worldOf(0)), sub(place, pose.translation(0))));
      } else if (parent < 0) {
        pose.setTranslation(b, place);
      }
    }
  };

  // Resampled to 30 frames a second.
  const double seconds = (motion.frames - 1) * static_cast<double>(motion.frameTime);
  // Checked in floating point, before the cast to int below, which a huge length would overflow.
  if (seconds * 30 + 1 > kBvhMaxImportFrames) return bvh_messages::kTooLong;
  // The small margin keeps a product such as 29.99999 from losing its last frame to rounding.
  const int frames = static_cast<int>(std::floor(seconds * 30 + 1e-3)) + 1;
  out.kind = TAnimation::kCfp;
  if (!out.reset(frames)) return "Memory allocation failure";
  out.kind = TAnimation::kCfp;
  out.length = frames * TAnimation::kFrameMs;
  out.channels.clear();
  TPose a, b;
  // The source frames that a and b hold at present, -1 for none. Posing a frame is the costly
  // step, so the later pose is reused as the earlier one when the source moves on by one. At 24
  // frames a second, output frame 1 lies at 0.8 and blends frames 0 and 1; frame 2 lies at 1.6 and
  // takes frame 1 over from b.
  int held[2] = {-1, -1};
  for (int k = 0; k < frames; ++k) {
    const double at = k / 30.0 / motion.frameTime;
    const int i = std::min(static_cast<int>(std::floor(at)), motion.frames - 1);
    // On the last source frame there is nothing to blend towards, so u is 0 and no frame past the
    // end is posed.
    const float u = i + 1 < motion.frames ? static_cast<float>(at - i) : 0.0f;
    if (held[0] != i) {
      if (held[1] == i) {
        a = b;
      } else {
        poseOf(i, a);
      }
      held[0] = i;
    }
    TPose* target = out.frame(k);
    if (u < 1e-5f) {
      *target = a;
    } else {
      if (held[1] != i + 1) {
        poseOf(i + 1, b);
        held[1] = i + 1;
      }
      *target = a;
      for (int bone = 0; bone < bones; ++bone) {
        TQuaternion q;
        TQuaternion::slerp(q, a.rotation(bone), b.rotation(bone), u);
        normalise(q);
        target->setRotation(bone, q);
      }
      // Just the first two bones have translations to blend, as poseOf sets no others; the copy of
      // a above supplies the rest.
      for (int t = 0; t < 2; ++t) {
        const TVector3 p = a.translation(t), n = b.translation(t);
        target->setTranslation(t, add(p, scaled(sub(n, p), u)));
      }
    }
  }
  // Loading or saving a keyframe file sets this to true; a new import matches no such file yet.
  out.unchanged = false;
  return nullptr;
}

std::vector<TPose> animationPoses(TAnimation& animation) {
  std::vector<TPose> poses;
  const int count = animation.length / TAnimation::kFrameMs;
  if (animation.kind == TAnimation::kCfp || animation.kind == TAnimation::kCfpClip) {
    for (int f = 0; f < animation.frameCount; ++f) poses.push_back(*animation.frame(f));
  } else if ((animation.kind == TAnimation::kKeyframes ||
              animation.kind == TAnimation::kKeyframeClip) &&
             count > 0) {
    // Sampling moves the animation's own clock, so its time is kept here and put back after the
    // loop, also when step gives no pose and the loop ends early.
    const int kept = animation.currentTime;
    for (int f = 0; f < count; ++f) {
      animation.setTime(f * TAnimation::kFrameMs, -1);
      int jump = -1;
      const TPose* pose = animation.step(0, jump);
      if (!pose) break;
      poses.push_back(*pose);
    }
    animation.setTime(kept, -1);
  }
  return poses;
}

const char* posesToBvh(const std::vector<TPose>& poses, TSkeletonList& skeletons, int skeleton,
                       TBvhMotion& out) {
  out = TBvhMotion();
  const int bones = skeletons.boneCount(skeleton);
  if (bones <= 0 || poses.empty()) return bvh_messages::kNothing;
  TPose restPose;
  const TRest rest = restOf(skeletons, skeleton, restPose);

  // Joints depth first from the first root, so parents come before their children.
  std::vector<int> order, jointOf(static_cast<size_t>(bones), -1);
  std::function<void(int)> visit = [&](int b) {
    // jointOf doubles as the visited mark, so a bone is listed once and a loop among parents ends
    // here.
    if (jointOf[static_cast<size_t>(b)] >= 0 || order.size() >= TBvhMotion::kMaxJoints) return;
    jointOf[static_cast<size_t>(b)] = static_cast<int>(order.size());
    order.push_back(b);
    for (int c = 0; c < bones; ++c) {
      if (skeletons.bone(skeleton, c)->parent == b) visit(c);
    }
  };
  // Stops once a root has been visited, so the joints come from that one tree.
  for (int b = 0; b < bones && order.empty(); ++b) {
    const int parent = skeletons.bone(skeleton, b)->parent;
    if (parent < 0 || parent >= bones) visit(b);
  }
  for (int b : order) {
    TBvhJoint joint;
    joint.name = skeletons.boneName(skeleton, b);
    const int parent = skeletons.bone(skeleton, b)->parent;
    joint.parent = parent >= 0 && parent < bones ? jointOf[static_cast<size_t>(parent)] : -1;
    const TVector3 base = joint.parent >= 0 ? rest.place[static_cast<size_t>(parent)] : TVector3();
    // The offset is a plain difference of world places, since a BVH rest pose has no turns. A
    // parent at (0,100,0) and a bone at (10,100,0) give (10,0,0), however the parent bone is
    // turned at rest.
    joint.offset = sub(rest.place[static_cast<size_t>(b)], base);
    // Must be read before the count grows. Bones 0 and 1 take six channels and the others three,
    // so joints for bones 0, 1, 2 start at 0, 6 and 12.
    joint.firstChannel = out.channelCount;
    if (b <= 1) joint.channels = {kBvhXposition, kBvhYposition, kBvhZposition};
    // This order is tied to bvhZxyAngles, whose x, y, z are the Z, X and Y angles written per
    // frame below.
    joint.channels.insert(joint.channels.end(), {kBvhZrotation, kBvhXrotation, kBvhYrotation});
    out.channelCount += static_cast<int>(joint.channels.size());
    bool leaf = true;
    for (int c = 0; c < bones; ++c) leaf = leaf && skeletons.bone(skeleton, c)->parent != b;
    joint.hasEnd = leaf;
    out.joints.push_back(joint);
  }
  out.frames = static_cast<int>(poses.size());
  out.frameTime = 1.0f / 30;
  out.values.reserve(static_cast<size_t>(out.frames) * static_cast<size_t>(out.channelCount));
  TBoneMatrixSet set;
  for (const TPose& pose : poses) {
    skeletons.allBoneTransforms(set, skeleton, pose, false);
    // The joints' world turns away from the rest pose.
    std::vector<TMatrix4> turned(static_cast<size_t>(bones));
    for (int b = 0; b < bones; ++b) {
      // Taking the rest turn off leaves what the BVH joint has to do, because its own rest is no
      // turn. A pose equal to the rest pose gives no turn for every bone.
      turned[static_cast<size_t>(b)] =
          product(set.rotations[b], transposed(rest.rotation[static_cast<size_t>(b)]));
    }
    // Values must go out in joint order, positions before angles, as the channels were declared;
    // frame and firstChannel find them by counting alone.
    for (size_t j = 0; j < order.size(); ++j) {
      const int b = order[j];
      const TBvhJoint& joint = out.joints[j];
      const int parent = joint.parent >= 0 ? order[static_cast<size_t>(joint.parent)] : -1;
      const TMatrix4 parentTurn = parent >= 0 ? turned[static_cast<size_t>(parent)] : TMatrix4();
      if (b <= 1) {
        const TVector3 place{set.bones[b].m[12], set.bones[b].m[13], set.bones[b].m[14]};
        const TVector3 base = parent >= 0
                                  ? TVector3{set.bones[parent].m[12], set.bones[parent].m[13],
                                             set.bones[parent].m[14]}
                                  : TVector3();
        // The place relative to the parent, seen in the parent's turned frame. The offset is
        // subtracted because localTransform adds it to the position channels, so a bone at its
        // rest place writes zeros.
        const TVector3 local = sub(turn(transposed(parentTurn), sub(place, base)), joint.offset);
        out.values.insert(out.values.end(), {local.x, local.y, local.z});
      }
      const TVector3 angles =
          bvhZxyAngles(product(transposed(parentTurn), turned[static_cast<size_t>(b)]));
      out.values.insert(out.values.end(), {angles.x, angles.y, angles.z});
    }
  }
  return nullptr;
}
