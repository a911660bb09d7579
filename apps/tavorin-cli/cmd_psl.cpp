// tavorin-cli psl show|save|picture|add|blend: pose library files (".psl" with their
// pictures), and a library pose applied at a weight.
//
// SKEL options name text skeleton files, registered in order as skeleton indices 0, 1, ...;
// without any, the two skeletons of --game GAMEFOLDER when given.
#include <cstdlib>
#include <string>

#include "Cli.h"
#include "CliKeyframes.h"
#include "animation/Animation.h"
#include "mesh/Bitmap.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"
#include "poselib/PoseBlend.h"
#include "poselib/PoseLibrary.h"

namespace {

const char* const kShowUsage = "psl show PATH [--skeleton SKEL]... [--game GAMEFOLDER]";
const char* const kSaveUsage = "psl save PATH --out OUT.psl [--skeleton SKEL]...";
const char* const kPictureUsage = "psl picture PATH POSENAME --out OUT.bmp";
const char* const kAddUsage =
    "psl add PATH --name NAME (--kfd FILE --key I | --rest) [--picture IMAGE.bmp] "
    "[--comment TEXT] --out OUT.psl [--skeleton SKEL]...";
const char* const kBlendUsage =
    "psl blend PATH POSENAME --weight W [--subset NAME] [--kfd IN --key I] --skeleton SKEL...";

// Takes the skeleton options and loads them; false with the message on a failure.
// The library at path loaded; 0, or the exit code of a failure (the message names the file:
// the picture file when only its pictures cannot be read).
int loadLibrary(TPoseLibrary& library, const std::string& path, const TSkeletonList& skeletons) {
  const std::string file = cliAbsolute(path);
  const char* m = library.load(file, skeletons);
  if (!m) return 0;
  return cliFail(
      m, m == pose_library_messages::kPicturesUnreadable ? TPoseLibrary::picturePath(file) : file);
}

// Takes every --skeleton out of args and loads it at once, so the first one given becomes skeleton
// 0, which the commands below use for poses and names. There are two kinds of false: usage set
// means an option lacked its value, otherwise message holds a load failure that already names its
// file. An early return leaves usage untouched, so callers must pass it in as false.
bool takeSkeletons(TCliArgs& args, TSkeletonList& skeletons, bool withGame, std::string& message,
                   bool& usage) {
  std::string value;
  bool missing = false;
  int loaded = 0;
  while (cliTakeOption(args, "--skeleton", value, missing)) {
    if (const char* m = skeletons.loadTextSkeleton(cliAbsolute(value), nullptr)) {
      message = cliAbsolute(value) + ": " + m;
      return false;
    }
    ++loaded;
  }
  std::string game;
  // The count is tested last so that --game is removed from args even when it is ignored. With
  // "--skeleton A --game G", G is taken out but not loaded, and the caller's count of the
  // remaining arguments still holds. Without withGame the option stays in args and fails that
  // count.
  if (withGame && cliTakeOption(args, "--game", game, missing) && loaded == 0) {
    if (const char* m = skeletons.loadStartupSkeletons(cliAbsolute(game), nullptr)) {
      message = cliAbsolute(game) + ": " + m;
      return false;
    }
  }
  usage = missing;
  return !missing;
}

// Every tag other than the two known ones is shown as "raw".
const char* codingName(uint16_t tag) {
  return tag == kPictureRows ? "rows" : tag == kPictureColumns ? "columns" : "raw";
}

// Describes the library as it stands in memory. The commands that write a file print this too, so
// their output is not a read-back of what was saved.
nlohmann::json libraryJson(const TPoseLibrary& library) {
  nlohmann::json names = nlohmann::json::array();
  for (int i = 0; i < library.skeletonNameCount(); ++i) {
    const char* name = library.skeletonName(i);
    names.push_back(name ? name : "");
  }
  nlohmann::json poses = nlohmann::json::array();
  for (int i = 0; i < library.poseCount(); ++i) {
    const TPose& pose = *library.pose(i);
    poses.push_back({{"name", library.poseName(i)},
                     {"slot", pose.owner[0]},
                     {"comment", library.comment(i)},
                     {"imageId", library.imageId(i)},
                     {"pose", cliKeyPose(pose)}});
  }
  nlohmann::json subsets = nlohmann::json::array();
  // The subset entries are a flat list of alternating names and masks. Testing k + 1 leaves out a
  // last name without a mask: with 5 entries, k takes 0 and 2 and the fifth entry is skipped.
  for (int k = 0; k + 1 < library.subsetEntries(); k += 2)
    subsets.push_back({{"name", library.subsetEntry(k)}, {"mask", library.subsetEntry(k + 1)}});
  nlohmann::json pictures = nlohmann::json::array();
  for (const TPictureRecordInfo& e : library.pictures().entries()) {
    pictures.push_back({{"id", e.id},
                        {"offset", e.offset},
                        {"width", e.width},
                        {"height", e.height},
                        {"coding", codingName(e.tag)}});
  }
  return {{"version", library.version()},
          {"displayName", library.displayName()},
          {"skeletonNames", std::move(names)},
          {"poses", std::move(poses)},
          {"subsets", std::move(subsets)},
          {"pictures", std::move(pictures)},
          {"unusedPictures", library.pictures().unused}};
}

int runShow(const TCliArgs& raw) {
  TCliArgs args = raw;
  TSkeletonList skeletons;
  std::string message;
  bool usage = false;
  if (!takeSkeletons(args, skeletons, true, message, usage))
    return usage ? cliUsage(kShowUsage) : cliFail(message);
  // Counted only after the options were taken out, so what is left must be PATH alone.
  if (args.size() != 1) return cliUsage(kShowUsage);
  TPoseLibrary library;
  if (int code = loadLibrary(library, args[0], skeletons)) return code;
  return cliPrint(libraryJson(library));
}

int runSave(const TCliArgs& raw) {
  TCliArgs args = raw;
  TSkeletonList skeletons;
  std::string message, out;
  bool usage = false, missing = false;
  if (!takeSkeletons(args, skeletons, true, message, usage))
    return usage ? cliUsage(kSaveUsage) : cliFail(message);
  if (!cliTakeOption(args, "--out", out, missing) || args.size() != 1) return cliUsage(kSaveUsage);
  TPoseLibrary library;
  if (int code = loadLibrary(library, args[0], skeletons)) return code;
  if (const char* m = library.save(cliAbsolute(out).c_str())) {
    return cliFailSave(m, cliAbsolute(out));
  }
  return cliPrint(libraryJson(library));
}

int runPicture(const TCliArgs& raw) {
  TCliArgs args = raw;
  std::string out;
  bool missing = false;
  if (!cliTakeOption(args, "--out", out, missing) || args.size() != 2)
    return cliUsage(kPictureUsage);
  // This command takes no skeleton options, so the library is loaded against an empty list and the
  // pose is looked up by name alone, not for a particular skeleton.
  TSkeletonList none;
  TPoseLibrary library;
  if (int code = loadLibrary(library, args[0], none)) return code;
  int index = -1;
  // The index < 0 condition ends the search at the first match, so of several poses with the same
  // name the earliest is used. The comparison is exact, including case.
  for (int i = 0; i < library.poseCount() && index < 0; ++i) {
    if (args[1] == library.poseName(i)) index = i;
  }
  if (index < 0) return cliFail("No pose named \"" + args[1] + "\"", cliAbsolute(args[0]));
  TPoseImage image;
  if (!library.loadImage(index, image)) {
    return cliFail("The pose has no picture", TPoseLibrary::picturePath(cliAbsolute(args[0])));
  }
  // The whole BMP is built in memory before OUT is touched.
  const std::vector<uint8_t> bmp = poseImageBmp(image);
  if (!platform::writeFileAtomic(cliAbsolute(out), bmp.data(), bmp.size()))
    return cliFailSave("Failed to open file for write", cliAbsolute(out));
  return cliPrint({{"id", image.id}, {"width", image.width}, {"height", image.height}});
}

// Everything that can be refused beforehand is checked first: the options, the library, the pose
// and the picture. Only then is OUT written, once as a copy of PATH's library and again with the
// new pose in it.
int runAdd(const TCliArgs& raw) {
  TCliArgs args = raw;
  TSkeletonList skeletons;
  std::string message, name, out, picture, comment;
  bool usage = false, missing = false;
  if (!takeSkeletons(args, skeletons, true, message, usage))
    return usage ? cliUsage(kAddUsage) : cliFail(message);
  std::string kfd, keyText;
  const bool rest = cliTakeFlag(args, "--rest");
  const bool hasName = cliTakeOption(args, "--name", name, missing);
  const bool hasOut = cliTakeOption(args, "--out", out, missing);
  const bool hasPicture = cliTakeOption(args, "--picture", picture, missing);
  const bool hasComment = cliTakeOption(args, "--comment", comment, missing);
  const bool hasKfd = cliTakeOption(args, "--kfd", kfd, missing);
  const bool hasKey = cliTakeOption(args, "--key", keyText, missing);
  long long key = 0;
  // The comparison rest == hasKfd demands exactly one source for the pose: both or neither is a
  // usage error. The next one ties --key to --kfd, so "--rest --key 2" is refused as well. All
  // options share one missing flag, which is why a single test here is enough.
  if (missing || !hasName || !hasOut || rest == hasKfd || hasKfd != hasKey ||
      (hasKey && !cliParseInt(keyText, key)) || args.size() != 1)
    return cliUsage(kAddUsage);

  TPoseLibrary library;
  if (int code = loadLibrary(library, args[0], skeletons)) return code;
  TPose pose;
  if (hasKfd) {
    // The keys of the file for skeleton 0, its start and end poses named in the library.
    TAnimation animation;
    if (const char* m = animation.loadKeyframes(cliAbsolute(kfd), &library, 0, nullptr, false))
      return cliFail(m, cliAbsolute(kfd));
    // The key is a position counted from 0, not a time, so the last valid one is frameCount - 1.
    // It is tested before the cast, while it still has its full width.
    if (key < 0 || key >= animation.frameCount) return cliFail("No key " + keyText + " in " + kfd);
    pose = *animation.frame(static_cast<int>(key));
  } else if (!skeletons.restPose(0, pose)) {
    return cliFail("No skeleton for the rest pose", cliAbsolute(args[0]));
  }
  COGLCapture capture;
  // Read before the first save, so an unreadable image ends the command without OUT having been
  // written.
  if (hasPicture) {
    COGLBitmap bitmap;
    if (const char* m = bitmap.readFile(cliAbsolute(picture)))
      return cliFail(m, cliAbsolute(picture));
    capture.setFromBitmap(bitmap);
  }

  // Saved to OUT first, so that the new picture goes to OUT's picture file, never to PATH's.
  if (const char* m = library.save(cliAbsolute(out).c_str())) {
    return cliFailSave(m, cliAbsolute(out));
  }
  // Without --comment a null is passed, which keeps "no comment given" apart from an empty text.
  library.addPose(name.c_str(), pose, 0, hasComment ? comment.c_str() : nullptr);
  if (hasPicture) {
    TPoseImage image;
    // The picture is stored for the last pose, which relies on addPose having put the new one at
    // the end. On a failure the final save is skipped.
    if (!capture.fillThumbnail(image) || !library.storeImage(library.poseCount() - 1, image))
      return cliFail("Failed to store the picture", TPoseLibrary::picturePath(library.path()));
  }
  // With no path given, the library is saved to its own path, which the save above made OUT. This
  // second save is what puts the new pose in the file.
  if (const char* m = library.save(nullptr)) return cliFailSave(m, library.path());
  return cliPrint(libraryJson(library));
}

// The library pose applied at W percent to the rest pose of skeleton 0, or to key I of a
// keyframe file, through the subset when one is named: the pose printed as the keyframe
// commands print poses, with "pose", "weight" and "subset".
int runBlend(const TCliArgs& raw) {
  TCliArgs args = raw;
  TSkeletonList skeletons;
  std::string message, weightText, subset, kfd, keyText;
  bool usage = false, missing = false;
  // Passing false keeps --game out of this command: it stays in args and ends in the usage
  // message.
  if (!takeSkeletons(args, skeletons, false, message, usage))
    return usage ? cliUsage(kBlendUsage) : cliFail(message);
  const bool hasWeight = cliTakeOption(args, "--weight", weightText, missing);
  const bool hasSubset = cliTakeOption(args, "--subset", subset, missing);
  const bool hasKfd = cliTakeOption(args, "--kfd", kfd, missing);
  const bool hasKey = cliTakeOption(args, "--key", keyText, missing);
  long long key = 0;
  char* end = nullptr;
  // When --weight is absent, end stays null; the test below may read *end only because !hasWeight
  // comes before it.
  const double weight = hasWeight ? std::strtod(weightText.c_str(), &end) : 0;
  // A weight must be used up entirely by strtod: "50%" stops at the percent sign and is refused.
  // Empty text needs its own test, since there end already points at the terminator. The range is
  // written as a negated "inside" test so that "nan", which fails every comparison, is refused
  // too.
  if (missing || !hasWeight || weightText.empty() || *end || !(weight >= 0 && weight <= 100) ||
      hasKfd != hasKey || (hasKey && !cliParseInt(keyText, key)) || args.size() != 2 ||
      skeletons.count() == 0)
    return cliUsage(kBlendUsage);

  TPoseLibrary library;
  if (int code = loadLibrary(library, args[0], skeletons)) return code;
  const int index = library.poseIndex(args[1].c_str(), 0);
  if (index < 0) return cliFail("No pose " + args[1] + " in " + args[0]);
  const char* mask = nullptr;
  if (hasSubset) {
    // An unknown subset must stop here, because a null mask is also what blendPose gets when no
    // subset was asked for. Going on would blend as if the option had not been given.
    mask = library.subsetMask(library.subsetIndex(subset.c_str(), 0));
    if (!mask) return cliFail("No subset " + subset + " in " + args[0]);
  }
  TPose current;
  if (hasKfd) {
    TAnimation animation;
    if (const char* m = animation.loadKeyframes(cliAbsolute(kfd), &library, 0, nullptr, false))
      return cliFail(m, cliAbsolute(kfd));
    if (key < 0 || key >= animation.frameCount) return cliFail("No key " + keyText + " in " + kfd);
    current = *animation.frame(static_cast<int>(key));
  } else {
    // The result needs no test, as an empty skeleton list was already refused with the usage.
    skeletons.restPose(0, current);
  }
  TPose blended;
  // The option is in percent and the blend takes a fraction: 25 becomes 0.25. The document below
  // reports the percentage again.
  blendPose(current, *library.pose(index), static_cast<float>(weight / 100), mask, blended);
  nlohmann::json document = cliPose(blended);
  document["pose"] = args[1];
  document["weight"] = cliReal(static_cast<float>(weight));
  document["subset"] = hasSubset ? nlohmann::json(subset) : nlohmann::json();
  return cliPrint(document);
}

int runPsl(const TCliArgs& args) {
  // Static, so the joined text is built once and the pointer from c_str() stays valid after the
  // function returns.
  static const std::string usage = std::string(kShowUsage) + "\n       " + kSaveUsage +
                                   "\n       " + kPictureUsage + "\n       " + kAddUsage +
                                   "\n       " + kBlendUsage;
  if (args.empty()) return cliUsage(usage.c_str());
  // Skipping the first argument is valid only after the empty check above. Each subcommand then
  // sees its own arguments without the subcommand word.
  const TCliArgs rest(args.begin() + 1, args.end());
  if (args[0] == "show") return runShow(rest);
  if (args[0] == "save") return runSave(rest);
  if (args[0] == "picture") return runPicture(rest);
  if (args[0] == "add") return runAdd(rest);
  if (args[0] == "blend") return runBlend(rest);
  return cliUsage(usage.c_str());
}

// Only a short form of the usage is given here; the full list of subcommands and options is the
// text runPsl builds.
TCliCommand pslCommand("psl", "psl show|save|picture|add|blend PATH ...",
                       "pose library files: poses, subsets, comments and pictures", runPsl);

}  // namespace
