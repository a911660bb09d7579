/*
 * Carries out the keyframe menu's commands on a figure's animation and guards unsaved work before
 * it is replaced. Run checks Enabled again, gathers the user's answers through the prompts, turns
 * chosen names into library indices and only then changes the animation; its result tells the
 * caller what to redraw. Commands that replace the animation first go through askSaveChanges,
 * which picks the pose, keyframe or CFP save by the animation's kind, and a false answer stops the
 * command. Both file saves remember the chosen path in a folder slot of the catalogue, where the
 * next dialog starts.
 */
#include "scene/KeyframeCommands.h"

#include <algorithm>
#include <cstdio>

#include "animation/Animation.h"
#include "platform/FileIO.h"
#include "scene/Figure.h"
#include "scene/World.h"

namespace {

// Slots of the catalogue's remembered folders; keyframe files and saved CFP animations keep
// separate ones, so using one dialog does not move the other.
constexpr int kKeyframeFolder = 1;
constexpr int kSkillFolder = 3;

platform::TFileChoice keyframeChoice(const TWorld& world) {
  platform::TFileChoice choice;
  choice.filter = "KeyFrame Data (*.kfd)|*.kfd||";
  choice.defaultExtension = ".kfd";
  choice.initialName = "*.kfd";
  if (const char* folder = world.catalogue.folderSlot(kKeyframeFolder))
    choice.initialFolder = folder;
  return choice;
}

// Asks for names by rising n until the library returns null, so the list keeps the library's order
// for this skeleton and is empty when it has none.
std::vector<std::string> poseNames(const TPoseLibrary& library, int skeleton) {
  std::vector<std::string> names;
  for (int n = 0;; ++n) {
    const char* name = library.poseName(n, skeleton);
    if (!name) break;
    names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> subsetNames(const TPoseLibrary& library, int skeleton) {
  std::vector<std::string> names;
  for (int n = 0;; ++n) {
    const char* name = library.subsetName(n, skeleton);
    if (!name) break;
    names.emplace_back(name);
  }
  return names;
}

}  // namespace

// A maximum equal to the minimum is kept, giving a range of one value; (5, 2) becomes 5..6.
TValueRange::TValueRange(int min, int max) : minimum(min), maximum(max < min ? min + 1 : max) {}

std::string TValueRange::text() const {
  // The text is 24 characters plus two numbers of at most 11 and two dots, so 64 bytes hold any
  // pair of 32-bit values.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Allowed values in range %d..%d", minimum, maximum);
  return buffer;
}

int newKeyLength(int typed, bool& corrected) {
  corrected = typed < 3;
  return corrected ? 3 : typed;
}

void moveKeyRange(const TAnimation& animation, int a, int& minimum, int& maximum) {
  // The range when no other movable key narrows it; starting at 1 keeps a key from being moved
  // onto time 0.
  minimum = 1;
  maximum = 99999;
  bool passed = false;
  for (int d : animation.movableKeyTimes()) {
    if (d < a - 1) minimum = d + 1;
    if (passed) maximum = d - 1;
    // Set after the test for the maximum, so the key at a does not limit itself.
    if (d == a) passed = true;
  }
}

// Whole frames only, a remainder being dropped. A length of 660 gives 20 frames, or 10 with
// bounce.
int keySpan(const TAnimation& animation) {
  return animation.bounce ? animation.length / (2 * TAnimation::kFrameMs)
                          : animation.length / TAnimation::kFrameMs;
}

// The nullptr also means "nothing to save" to askSaveChanges and askAboutEveryFigure. A kind given
// a question here needs its own case in askSaveChanges, or its save goes to SaveCfpAs.
const char* saveChangesQuestion(int kind) {
  switch (kind) {
    case TAnimation::kStaticPose:
      return "The displayed static pose has changed\nSave change to pose library?";
    case TAnimation::kKeyframes:
      return "The displayed keyframe animation has changed\nSave changes?";
    case TAnimation::kCfp:
      return "The displayed animation has changed\nSave changes?";
    default:
      return nullptr;
  }
}

TKeyframeCommands::TKeyframeCommands(TWorld& world, platform::TPrompts& prompts,
                                     std::function<bool(TFigure&)> savePose)
    : world_(world), prompts_(prompts), savePose_(std::move(savePose)) {}

// Only the listed commands depend on the figure; other ids are enabled even without one, so Run
// tests for a null figure itself.
bool TKeyframeCommands::Enabled(int id, const TFigure* figure) {
  using namespace keyframe_command;
  switch (id) {
    case kSave:
    case kConvert:
    case kAddKey:
    case kMoveKey:
    case kScale:
      return figure && figure->animation.kind == TAnimation::kKeyframes;
    case kSaveAs:
      // What the keyframe save can write: keys, or a CFP animation's frames as keys.
      return figure && (figure->animation.kind == TAnimation::kKeyframes ||
                        figure->animation.kind == TAnimation::kCfp);
    default:
      return true;
  }
}

bool TKeyframeCommands::askSaveChanges(int mode, TFigure& figure, bool withCancel) {
  TAnimation& animation = figure.animation;
  if (mode == 3 || animation.unchanged) return true;
  const char* question = saveChangesQuestion(animation.kind);
  if (!question) return true;
  // Figures count from 0 but are shown from 1: index 0 is asked about as "Sim1".
  const std::string caption = "Sim" + std::to_string(figure.index + 1);
  const auto answer = prompts_.question(question, caption, withCancel);
  if (answer == platform::TPrompts::kCancel) return false;
  if (answer == platform::TPrompts::kNo) return true;
  switch (animation.kind) {
    case TAnimation::kStaticPose:
      // Without a savePose callback a Yes counts as a failed save, so the changed pose is kept.
      return savePose_ ? savePose_(figure) : false;
    case TAnimation::kKeyframes:
      // The name is forced, so the user picks a file even when the animation already has one.
      return saveKeyframes(figure, true);
    default:
      return SaveCfpAs(figure);
  }
}

bool TKeyframeCommands::askAboutEveryFigure(const std::function<void(int)>& makeCurrent) {
  for (int f = 0; f < world_.figures.count(); ++f) {
    TFigure* figure = world_.figures.figure(f);
    const TAnimation& animation = figure->animation;
    // Figures with nothing to ask about are skipped before makeCurrent, so the view does not jump
    // to them.
    if (animation.unchanged || !saveChangesQuestion(animation.kind)) continue;
    if (makeCurrent) makeCurrent(f);
    // Mode -1 differs from the silent mode 3, so the question is asked. The first false ends the
    // loop: later figures go unasked, and saves already made stay.
    if (!askSaveChanges(-1, *figure, true)) return false;
  }
  return true;
}

bool TKeyframeCommands::saveKeyframes(TFigure& figure, bool forceName) {
  TAnimation& animation = figure.animation;
  if (animation.kind == TAnimation::kStaticPose) return false;
  std::string path;
  int samples = animation.frameCount;
  // With a key file and no forced name the dialogs are skipped and path stays empty when it
  // reaches the animation.
  if (forceName || !animation.hasKeyfile()) {
    if (animation.kind == TAnimation::kCfp) {
      // Dismissing this question does not stop the save; samples then stays at the full frame
      // count.
      if (auto value = prompts_.inputValue(1, animation.frameCount, "How many frames?")) {
        samples = *value;
      }
    }
    auto chosen = prompts_.saveFile(keyframeChoice(world_));
    if (!chosen) return false;
    path = *chosen;
    world_.catalogue.setFolderSlot(kKeyframeFolder, path);
  }
  // Cleared first, so that a reason added to the message below comes from this save and not an
  // earlier one.
  platform::clearSaveFailure();
  if (!animation.saveKeyframes(path, world_.currentPoseLibrary(), samples)) {
    prompts_.message(platform::withSaveFailure("Save failed"), "Save KeyFrame Data");
    return false;
  }
  return true;
}

bool TKeyframeCommands::SaveCfpAs(TFigure& figure) {
  platform::TFileChoice choice;
  choice.filter = "Animations (*.cmx)|*.cmx||";
  choice.defaultExtension = ".cmx";
  choice.initialName = "*.cmx";
  if (const char* folder = world_.catalogue.folderSlot(kSkillFolder)) choice.initialFolder = folder;
  auto chosen = prompts_.saveFile(choice);
  if (!chosen) return false;
  world_.catalogue.setFolderSlot(kSkillFolder, *chosen);
  platform::clearSaveFailure();
  // A returned message means failure and null means success, the reverse of saveKeyframes' bool.
  if (const char* message = figure.animation.saveCfp(world_.skeletons, figure.skeleton, *chosen)) {
    prompts_.message(platform::withSaveFailure(message), "Save CFP Data");
    return false;
  }
  return true;
}

TKeyframeCommands::TOutcome TKeyframeCommands::Run(int id, TFigure* figure) {
  using namespace keyframe_command;
  if (!figure || !Enabled(id, figure)) return kNothing;
  TAnimation& animation = figure->animation;
  TPoseLibrary& library = *world_.currentPoseLibrary();
  const int skeleton = figure->skeleton;
  switch (id) {
    case kLoad: {
      auto path = prompts_.openFile(keyframeChoice(world_));
      if (!path) return kNothing;
      world_.catalogue.setFolderSlot(kKeyframeFolder, *path);
      // Asked after the file is chosen, so closing the file dialog raises no save question. A
      // cancelled or failed save leaves the animation as it was.
      if (!askSaveChanges(1, *figure)) return kNothing;
      if (const char* message =
              animation.loadKeyframes(*path, &library, skeleton, &world_.morphNames, false)) {
        prompts_.message(message, "Load KeyFrame Data Failed");
      }
      // Returned after a failed load too, so the panel shows whatever state the animation is now
      // in.
      return TOutcome(kKeysChanged | kRefresh);
    }
    case kSave:
    case kSaveAs:
      saveKeyframes(*figure, id == kSaveAs);
      return kNothing;
    case kConvert:
      animation.convertToCfp();
      return kRefresh;
    case kNewBounce:
    case kNewTranslation: {
      const bool bounce = id == kNewBounce;
      auto answer = prompts_.newKeyFrame(poseNames(library, skeleton), bounce);
      if (!answer) return kNothing;
      const int start = library.poseIndex(answer->start.c_str(), skeleton);
      // A bounce needs only the start pose; its finish is passed as -1 and left out of the check
      // below.
      const int finish = bounce ? -1 : library.poseIndex(answer->finish.c_str(), skeleton);
      // Unknown pose names end the command before the user is asked to save anything.
      if (start < 0 || (!bounce && finish < 0)) return kNothing;
      if (!askSaveChanges(1, *figure)) return kNothing;
      bool corrected = false;
      animation.newKeyAnimation(library, start, finish, newKeyLength(answer->length, corrected));
      return kKeysChanged;
    }
    case kAddKey: {
      // The offered times exclude both ends of the span: 20 frames allow 1 to 19.
      auto answer = prompts_.addKeyFrame(poseNames(library, skeleton),
                                         subsetNames(library, skeleton), 1, keySpan(animation) - 1);
      if (!answer) return kNothing;
      if (answer->usePose) {
        const int pose = library.poseIndex(answer->pose.c_str(), skeleton);
        if (pose < 0) return kNothing;
        // An unknown subset name is not an error: the mask becomes null. An unknown pose name
        // above ends the command.
        const int subset = library.subsetIndex(answer->subset.c_str(), skeleton);
        animation.addKey(answer->time, library.pose(pose),
                         subset >= 0 ? library.subsetMask(subset) : nullptr);
      } else {
        animation.addKey(answer->time, nullptr, nullptr);
      }
      return kKeysChanged;
    }
    case kMoveKey: {
      const int a = animation.selectedTime;
      int minimum = 1, maximum = 99999;
      moveKeyRange(animation, a, minimum, maximum);
      auto value = prompts_.inputValue(minimum, maximum, "Move key frame to...");
      if (!value) return kNothing;
      animation.moveKey(a, *value);
      return kKeysChanged;
    }
    case kScale: {
      // The lower limit is the number of keys, so an animation of 5 keys is not offered a value
      // below 5.
      auto value = prompts_.inputValue(animation.keyCount(), 99999, "Scale animation time to...");
      if (!value) return kNothing;
      animation.scaleKeys(*value);
      return kKeysChanged;
    }
    default:
      return kNothing;
  }
}
