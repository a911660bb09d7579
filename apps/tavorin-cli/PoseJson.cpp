/*
 * Builds the JSON object of a pose by copying its translations and per-bone quaternions into small
 * float arrays, w first, which cliVector turns into JSON.
 */
#include "PoseJson.h"

#include "Cli.h"

nlohmann::json cliPose(const TPose& pose) {
  nlohmann::json translations = nlohmann::json::array(), rotations = nlohmann::json::array();
  // Two translations are read whatever boneCount() is.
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
