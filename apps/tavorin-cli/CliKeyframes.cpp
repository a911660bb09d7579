/*
 * Builds JSON trees from poses and keyframe animations, and loads the skeleton a command names.
 * cliKeyframeDocument uses cliKeyPose, which adds the time to what cliPose makes. Sampling moves
 * the animation's own clock, so a caller that goes on using the animation has to set its time
 * again.
 */
#include "CliKeyframes.h"

nlohmann::json cliPose(const TPose& pose) {
  nlohmann::json translations = nlohmann::json::array(), rotations = nlohmann::json::array();
  // Two translations are read whatever the bone count, while the rotations below follow boneCount.
  for (int b = 0; b < 2; ++b) {
    const TVector3& t = pose.translation(b);
    const float values[3] = {t.x, t.y, t.z};
    translations.push_back(cliVector(values, 3));
  }
  for (int b = 0; b < pose.boneCount(); ++b) {
    const TQuaternion& q = pose.rotation(b);
    const float values[4] = {q.w, q.x, q.y, q.z};
    rotations.push_back(cliVector(values, 4));
  }
  return {{"translations", std::move(translations)}, {"rotations", std::move(rotations)}};
}

nlohmann::json cliKeyPose(const TPose& pose) {
  nlohmann::json document = cliPose(pose);
  document["time"] = pose.owner[0];
  return document;
}

nlohmann::json cliKeyframeDocument(TAnimation& animation, const std::vector<int>& stepsMs) {
  nlohmann::json poses = nlohmann::json::array();
  for (int k = 0; k < animation.frameCount; ++k) poses.push_back(cliKeyPose(*animation.frame(k)));
  nlohmann::json at = nlohmann::json::array();
  for (int ms : stepsMs) {
    // Going back to time 0 before each step keeps the samples independent: for 100 and 250 the
    // second is one step of 250, not a total of 350.
    animation.setTime(0, -1);
    int jump = -1;
    const TPose* pose = animation.step(ms, jump);
    // A step that gives no pose is entered as null, so each requested time keeps its entry.
    at.push_back({{"ms", ms}, {"pose", pose ? cliKeyPose(*pose) : nlohmann::json()}});
  }
  // A bouncing animation's span is half its length, rounded down: 40 frames give span 20 and
  // length 40.
  const int frames = animation.length / TAnimation::kFrameMs;
  return {{"kind", animation.kind},
          {"keys", animation.frameCount},
          {"span", animation.bounce ? frames / 2 : frames},
          {"length", frames},
          {"bounce", animation.bounce},
          // Pose names come from a pose library; without one there are none.
          {"startPose", nullptr},
          {"endPose", nullptr},
          {"poses", std::move(poses)},
          {"at", std::move(at)}};
}

int cliTakeSkeleton(TCliArgs& args, const char* usage, TSkeletonList& skeletons) {
  std::string skeleton;
  bool missing = false;
  if (!cliTakeOption(args, "--skeleton", skeleton, missing) || missing) return cliUsage(usage);
  if (const char* message = skeletons.loadTextSkeleton(cliAbsolute(skeleton), nullptr)) {
    return cliFail(message, cliAbsolute(skeleton));
  }
  return 0;
}
