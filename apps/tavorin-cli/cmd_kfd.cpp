// Keyframe animations (".kfd", or ".kfe" beside it with morph names):
//   kfd show PATH --skeleton SKEL [--at MS]...
//   kfd convert PATH --skeleton SKEL --out OUT.cmx
//   kfd edit PATH --skeleton SKEL --out OUT.kfd [--add-key T] [--move-key A B] [--scale N]
//            [--rotate JOINT DX DY DZ --key T]...
//   kfd new --skeleton SKEL --length L --out OUT.kfd
// SKEL is a text skeleton file. Each --at is one playback step of MS from time 0. The edit
// operations run in the order given; --rotate turns JOINT (a number or a bone name) by the
// degrees about the three axes as the joint sliders do, at the key of time T.
#include <cstdlib>
#include <string>
#include <vector>

#include "CliKeyframes.h"
#include "panel/JointSliders.h"

namespace {

const char* const kUsage =
    "kfd show PATH --skeleton SKEL [--at MS]... | kfd convert PATH --skeleton SKEL --out OUT.cmx"
    " | kfd edit PATH --skeleton SKEL --out OUT.kfd [--add-key T] [--move-key A B] [--scale N]"
    " [--rotate JOINT DX DY DZ --key T]... | kfd new --skeleton SKEL --length L --out OUT.kfd";

bool parseInt(const std::string& text, int& value) {
  long long wide = 0;
  if (!cliParseInt(text, wide) || wide < -0x7FFFFFFFLL || wide > 0x7FFFFFFF) return false;
  value = static_cast<int>(wide);
  return true;
}

bool parseReal(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  value = static_cast<float>(v);
  return true;
}

const char* loadKeys(TAnimation& animation, const std::string& path) {
  return animation.loadKeyframes(cliAbsolute(path), nullptr, 0, nullptr, false);
}

int runShow(TCliArgs args) {
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  std::vector<int> steps;
  std::string path;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--at") {
      int ms = 0;
      if (i + 1 >= args.size() || !parseInt(args[i + 1], ms)) return cliUsage(kUsage);
      steps.push_back(ms);
      ++i;
    } else if (path.empty()) {
      path = args[i];
    } else {
      return cliUsage(kUsage);
    }
  }
  if (path.empty()) return cliUsage(kUsage);
  TAnimation animation;
  if (const char* message = loadKeys(animation, path)) return cliFail(message);
  return cliPrint(cliKeyframeDocument(animation, steps));
}

int runConvert(TCliArgs args) {
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  std::string out;
  bool missing = false;
  if (!cliTakeOption(args, "--out", out, missing) || missing || args.size() != 1) {
    return cliUsage(kUsage);
  }
  TAnimation animation;
  if (const char* message = loadKeys(animation, args[0])) return cliFail(message);
  if (const char* message = animation.convertToCfp()) return cliFail(message);
  if (const char* message = animation.saveCfp(skeletons, 0, cliAbsolute(out))) {
    return cliFail(message);
  }
  return cliPrint({{"frames", animation.frameCount}, {"length", animation.length}});
}

int jointOf(const std::string& text, const TSkeletonList& skeletons) {
  int joint = -1;
  if (parseInt(text, joint)) return joint >= 0 && joint < kMaxBones ? joint : -1;
  return skeletons.boneIndex(0, text.c_str());
}

int runEdit(TCliArgs args) {
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  std::string out;
  bool missing = false;
  if (!cliTakeOption(args, "--out", out, missing) || missing || args.empty()) {
    return cliUsage(kUsage);
  }
  TAnimation animation;
  if (const char* message = loadKeys(animation, args[0])) return cliFail(message);
  // The operations, in the order given.
  for (size_t i = 1; i < args.size();) {
    const std::string& op = args[i];
    const size_t left = args.size() - i - 1;
    int a = 0, b = 0;
    if (op == "--add-key" && left >= 1 && parseInt(args[i + 1], a)) {
      animation.addKey(a, nullptr, nullptr);
      i += 2;
    } else if (op == "--move-key" && left >= 2 && parseInt(args[i + 1], a) &&
               parseInt(args[i + 2], b)) {
      animation.moveKey(a, b);
      i += 3;
    } else if (op == "--scale" && left >= 1 && parseInt(args[i + 1], a)) {
      animation.scaleKeys(a);
      i += 2;
    } else if (op == "--rotate" && left >= 6 && args[i + 5] == "--key") {
      const int joint = jointOf(args[i + 1], skeletons);
      float dx = 0, dy = 0, dz = 0;
      if (joint < 0 || !parseReal(args[i + 2], dx) || !parseReal(args[i + 3], dy) ||
          !parseReal(args[i + 4], dz) || !parseInt(args[i + 6], a)) {
        return cliUsage(kUsage);
      }
      animation.applyJointEdit(joint, jointSliderRotation(dx, dy, dz), a, -1, -1);
      i += 7;
    } else {
      return cliUsage(kUsage);
    }
  }
  if (!animation.saveKeyframes(cliAbsolute(out), nullptr, 0)) return cliFail("Save failed");
  return cliPrint(cliKeyframeDocument(animation, {}));
}

int runNew(TCliArgs args) {
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  std::string out, lengthText;
  bool missing = false;
  int length = 0;
  if (!cliTakeOption(args, "--out", out, missing) || missing ||
      !cliTakeOption(args, "--length", lengthText, missing) || missing || !args.empty() ||
      !parseInt(lengthText, length)) {
    return cliUsage(kUsage);
  }
  TPose rest;
  skeletons.restPose(0, rest);
  TAnimation animation;
  // Without a pose library the one pose there is: a bounce on the rest pose.
  if (!animation.newKeyAnimation(rest, nullptr, length)) {
    return cliFail("A new animation needs a length of at least 4 frames");
  }
  if (!animation.saveKeyframes(cliAbsolute(out), nullptr, 0)) return cliFail("Save failed");
  return cliPrint(cliKeyframeDocument(animation, {}));
}

int runKfd(const TCliArgs& args) {
  if (args.empty()) return cliUsage(kUsage);
  const TCliArgs rest(args.begin() + 1, args.end());
  if (args[0] == "show") return runShow(rest);
  if (args[0] == "convert") return runConvert(rest);
  if (args[0] == "edit") return runEdit(rest);
  if (args[0] == "new") return runNew(rest);
  return cliUsage(kUsage);
}

TCliCommand kfdCommand("kfd", kUsage,
                       "shows, converts, edits or makes a keyframe animation (.kfd, .kfe)", runKfd);

}  // namespace
