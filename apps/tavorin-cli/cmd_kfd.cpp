// Keyframe animations (".kfd", or ".kfe" beside it with morph names):
//   kfd show PATH --skeleton SKEL [--library LIB] [--at MS]...
//   kfd convert PATH --skeleton SKEL --out OUT.cmx
//   kfd edit PATH --skeleton SKEL --out OUT.kfd [--add-key T] [--move-key A B] [--scale N]
//            [--rotate JOINT DX DY DZ --key T]...
//   kfd new --skeleton SKEL --length L --out OUT.kfd [--library LIB --start NAME [--end NAME]]
// SKEL is a text skeleton file, LIB a pose library (".psl"). Each --at is one playback step of
// MS from time 0. With a library, the start and end pose a file names are that library's
// poses: they replace the file's first and last keys, as when the program loads the file, and
// are printed by name. The edit operations run in the order given; --rotate turns JOINT (a
// number or a bone name) by the degrees about the three axes as the joint sliders do, at the
// key of time T. A new animation goes from the start pose to the end pose, or bounces on the
// start pose (without a library: on the skeleton's rest pose).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliKeyframes.h"
#include "panel/JointSliders.h"
#include "poselib/PoseLibrary.h"

namespace {

const char* const kUsage =
    "kfd show PATH --skeleton SKEL [--library LIB] [--at MS]... | kfd convert PATH --skeleton"
    " SKEL --out OUT.cmx | kfd edit PATH --skeleton SKEL --out OUT.kfd [--add-key T]"
    " [--move-key A B] [--scale N] [--rotate JOINT DX DY DZ --key T]... | kfd new --skeleton SKEL"
    " --length L --out OUT.kfd [--library LIB --start NAME [--end NAME]]";

// The shortest keyframe animation a new one may be.
constexpr int kLeastNewFrames = 3;

bool parseInt(const std::string& text, int& value) {
  long long wide = 0;
  if (!cliParseInt(text, wide) || wide < -0x7FFFFFFFLL || wide > 0x7FFFFFFF) return false;
  value = static_cast<int>(wide);
  return true;
}

// A usage error for a number outside the range an option takes: says which, then the usage.
int outOfRange(const char* option, int low, int high, const char* unit) {
  std::fprintf(stderr, "tavorin-cli: %s takes %d to %d %s\n", option, low, high, unit);
  return cliUsage(kUsage);
}

const char* loadKeys(TAnimation& animation, const std::string& path,
                     const TPoseLibrary* library = nullptr) {
  return animation.loadKeyframes(cliAbsolute(path), library, 0, nullptr, false);
}

// Takes --library LIB out of args and loads it for the skeletons; 0 when there is none or it
// loaded, else the exit code.
int takeLibrary(TCliArgs& args, const TSkeletonList& skeletons, TPoseLibrary& library,
                bool& given) {
  std::string path;
  bool missing = false;
  given = cliTakeOption(args, "--library", path, missing);
  if (missing) return cliUsage(kUsage);
  if (!given) return 0;
  if (const char* message = library.load(cliAbsolute(path), skeletons)) {
    return cliFail(message, cliAbsolute(path));
  }
  return 0;
}

// What `kfd show` prints, with the start and end poses named after the library's poses.
nlohmann::json keyframeDocument(TAnimation& animation, const std::vector<int>& steps,
                                const TPoseLibrary* library) {
  nlohmann::json document = cliKeyframeDocument(animation, steps);
  if (library && animation.kind == TAnimation::kKeyframes) {
    const auto named = [library](int index) {
      return index >= 0 && index < library->poseCount() ? nlohmann::json(library->poseName(index))
                                                        : nlohmann::json();
    };
    document["startPose"] = named(animation.startPose);
    document["endPose"] = named(animation.endPose);
  }
  return document;
}

int runShow(TCliArgs args) {
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  TPoseLibrary library;
  bool withLibrary = false;
  if (int code = takeLibrary(args, skeletons, library, withLibrary)) return code;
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
  const TPoseLibrary* poses = withLibrary ? &library : nullptr;
  if (const char* message = loadKeys(animation, path, poses)) {
    return cliFail(message, cliAbsolute(path));
  }
  return cliPrint(keyframeDocument(animation, steps, poses));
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
  if (const char* message = loadKeys(animation, args[0])) {
    return cliFail(message, cliAbsolute(args[0]));
  }
  if (const char* message = animation.convertToCfp()) return cliFail(message, cliAbsolute(args[0]));
  if (const char* message = animation.saveCfp(skeletons, 0, cliAbsolute(out))) {
    return cliFailSave(message, cliAbsolute(out));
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
  if (const char* message = loadKeys(animation, args[0])) {
    return cliFail(message, cliAbsolute(args[0]));
  }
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
      if (a < 1 || a > TAnimation::kMaxFrames) {
        return outOfRange("--scale", 1, TAnimation::kMaxFrames, "frames");
      }
      animation.scaleKeys(a);
      i += 2;
    } else if (op == "--rotate" && left >= 6 && args[i + 5] == "--key") {
      const int joint = jointOf(args[i + 1], skeletons);
      float dx = 0, dy = 0, dz = 0;
      if (joint < 0 || !cliParseReal(args[i + 2], dx) || !cliParseReal(args[i + 3], dy) ||
          !cliParseReal(args[i + 4], dz) || !parseInt(args[i + 6], a)) {
        return cliUsage(kUsage);
      }
      animation.applyJointEdit(joint, jointSliderRotation(dx, dy, dz), a, -1, -1);
      i += 7;
    } else {
      return cliUsage(kUsage);
    }
  }
  if (!animation.saveKeyframes(cliAbsolute(out), nullptr, 0)) {
    return cliFailSave("Save failed", cliAbsolute(out));
  }
  return cliPrint(cliKeyframeDocument(animation, {}));
}

int runNew(TCliArgs args) {
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  TPoseLibrary library;
  bool withLibrary = false;
  if (int code = takeLibrary(args, skeletons, library, withLibrary)) return code;
  std::string out, lengthText, start, end;
  bool missing = false;
  int length = 0;
  const bool hasStart = cliTakeOption(args, "--start", start, missing);
  const bool hasEnd = cliTakeOption(args, "--end", end, missing);
  if (!cliTakeOption(args, "--out", out, missing) || missing ||
      !cliTakeOption(args, "--length", lengthText, missing) || missing || !args.empty() ||
      !parseInt(lengthText, length) || withLibrary != hasStart || (hasEnd && !hasStart)) {
    return cliUsage(kUsage);
  }
  if (length < kLeastNewFrames || length > TAnimation::kMaxFrames) {
    return outOfRange("--length", kLeastNewFrames, TAnimation::kMaxFrames, "frames");
  }
  TAnimation animation;
  const TPoseLibrary* poses = withLibrary ? &library : nullptr;
  bool made = false;
  if (withLibrary) {
    // The poses by name for the skeleton, kept by index as the start and end pose.
    const int first = library.poseIndex(start.c_str(), 0);
    const int last = hasEnd ? library.poseIndex(end.c_str(), 0) : -1;
    if (first < 0) return cliFail("No pose " + start + " in the library", library.path());
    if (hasEnd && last < 0) return cliFail("No pose " + end + " in the library", library.path());
    made = animation.newKeyAnimation(library, first, last, length);
  } else {
    // Without a pose library the one pose there is: a bounce on the rest pose.
    TPose rest;
    skeletons.restPose(0, rest);
    made = animation.newKeyAnimation(rest, nullptr, length);
  }
  if (!made)
    return cliFail("A new animation needs a length of at least 3 frames", cliAbsolute(out));
  if (!animation.saveKeyframes(cliAbsolute(out), poses, 0)) {
    return cliFailSave("Save failed", cliAbsolute(out));
  }
  return cliPrint(keyframeDocument(animation, {}, poses));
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
