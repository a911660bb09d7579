/*
 * Carries out menu commands on the world once the window has the user's answers, and hands back
 * messages for it to show. The commands that work on the current figure fetch it first and return
 * an empty result without one. Lower layers report failure as a text and success as null;
 * messageOf and saveMessageOf turn that into a message, the latter adding the reason a save
 * failed. A capture is planned by planCapture, while captureFramesForSeconds and captureSkip
 * supply the numbers for a running sequence. Loads do not ask about unsaved changes themselves, so
 * mayReplaceAnimation has to be called before them.
 */
#include "shell/ShellCommands.h"

#include <cctype>

#include "animation/Animation.h"
#include "animation/BcfReader.h"
#include "animation/Bvh.h"
#include "animation/BvhRetarget.h"
#include "animation/SkillHeader.h"
#include "mesh/Skn.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "scene/CatalogueCfp.h"
#include "scene/GltfExport.h"
#include "scene/KeyframeCommands.h"
#include "scene/World.h"
#include "shell/CommandTable.h"

namespace shell {

namespace {

TPanelMessage messageOf(const char* text, const char* caption) {
  // A null text means success: the message comes back empty and the caption is dropped.
  if (!text) return {};
  return {text, caption};
}

// The message of a command that saves, with why the save failed when it did (the command
// clears the reason before it starts).
TPanelMessage saveMessageOf(const char* text, const char* caption) {
  if (!text) return {};
  return {platform::withSaveFailure(text), caption};
}

// The returned function holds a reference to the world, so it must not be kept longer than the
// world lives.
TAnimationSkeletonClassifier classifierOf(const TWorld& world) {
  return [&world](const std::string& name) {
    return world.catalogue.skeletonForAnimationName(name, world.skeletons);
  };
}

}  // namespace

// Traced: "walk07.bmp" has its dot at 6, the two digits before it go, and the result is
// "walk0000.bmp". With "shot123456.bmp" only four digits go, giving "shot120000.bmp". In "a.jpeg"
// the dot lies before the last four characters, so it is no extension and the result is
// "a.jpeg0000.bmp".
std::string numberedCaptureName(const std::string& chosen) {
  size_t dot = chosen.size();
  // The size is unsigned, so a name shorter than four characters would wrap around to a huge index
  // without this test.
  const size_t from = chosen.size() >= 4 ? chosen.size() - 4 : 0;
  const size_t found = chosen.rfind('.');
  if (found != std::string::npos && found >= from) dot = found;
  size_t start = dot;
  while (start > 0 && dot - start < 4 &&
         std::isdigit(static_cast<unsigned char>(chosen[start - 1]))) {
    --start;
  }
  return chosen.substr(0, start) + "0000.bmp";
}

int captureFramesForSeconds(int seconds) {
  // Multiplying first keeps the precision: at 33 ms a frame, 10 seconds give 10000 / 33 = 303
  // frames, the rest cut off. The product fits a 32-bit int up to 2147483 seconds.
  return seconds * 1000 / TAnimation::kFrameMs;
}

int captureSkip(int speed) {
  if (speed == TSequencer::kTwice) return 1;
  if (speed == TSequencer::kFourTimes) return 3;
  return 0;
}

bool holdsSequence(const TWorld& world) {
  const TSequenceNode* root = world.sequencer.sequence(world.sequencer.selected).root();
  return root && root->firstChild;
}

TCapturePlan planCapture(const TWorld& world, const std::string& chosen) {
  TCapturePlan plan;
  if (chosen.size() <= 3) return plan;
  plan.run = true;
  const TFigure* figure = world.figures.current();
  const int kind = figure ? figure->animation.kind : TAnimation::kNone;
  const bool plays = kind == TAnimation::kKeyframes || kind == TAnimation::kCfp;
  const bool sequence = holdsSequence(world);
  // A held sequence takes precedence over a playing animation: its frame count stays 0 until the
  // user gives the seconds. Otherwise the animation's length decides, so 990 ms at 33 ms a frame
  // make 30 frames. The figure can be used without a test there, because without a sequence this
  // branch needs a playing kind, which only a figure can supply.
  if (plays || sequence) {
    plan.numbered = true;
    plan.name = numberedCaptureName(chosen);
    plan.askSeconds = sequence;
    plan.frames = sequence ? 0 : figure->animation.length / TAnimation::kFrameMs;
  } else {
    plan.name = chosen;
  }
  return plan;
}

std::string folderOfChosenFile(const std::string& path) {
  return platform::parentFolder(path);
}

TPanelMessage deletePathRefusal(const TWorld& world) {
  if (world.catalogue.searchPathCount() > 1) return {};
  return {"No search paths have been added", "Operation not allowed"};
}

void reloadFileLists(TWorld& world) {
  world.scanGameFiles();
}

void writeDiagnostics(TWorld& world, FILE* file, const TDiagnosticsChoice& choice,
                      const std::function<void()>& reload) {
  if (!file) return;
  if (choice.flags[0] || choice.flags[1])
    world.catalogue.dump(file, choice.flags[0], choice.flags[1]);
  if (choice.flags[2]) {
    if (TFigure* figure = world.figures.current()) figure->DumpUndo(file);
  }
  if (choice.flags[3]) {
    // The catalogue reports into the file only during this reload. The reload therefore has to
    // finish its scan before it returns, and the pointer is taken back afterwards because the
    // caller owns the file and may close it.
    world.catalogue.setReportFile(file);
    if (reload) reload();
    world.catalogue.setReportFile(nullptr);
  }
}

bool mayReplaceAnimation(TWorld& world, TKeyframeCommands* keys) {
  TFigure* figure = world.figures.current();
  // The order of the tests matters: the question is asked only when there are both a figure and
  // commands to ask it.
  return !figure || !keys || keys->askSaveChanges(2, *figure);
}

TPanelMessage loadCfpAnimation(TWorld& world, int entry) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  TAnimation& animation = figure->animation;
  // The kind is saved across the reset, so the loader starts with the kind the animation had
  // before. Nothing here brings the old animation back if the load fails.
  const int kind = animation.kind;
  animation.reset(0);
  animation.kind = kind;
  return messageOf(
      loadCatalogueCfp(animation, entry, world.catalogue, world.skeletons, figure->skeleton),
      kLoadCfpCaption);
}

TPanelMessage listContainerSkills(const std::string& path, std::vector<std::string>& names) {
  // Cleared before the read, so a failed read leaves an empty list and not the names of an earlier
  // container.
  names.clear();
  TBcfReader reader;
  if (!reader.listSkills(path)) return {reader.errorText(), kLoadCfpCaption};
  for (int i = 0; i < reader.names().count(); ++i) names.emplace_back(reader.names().name(i));
  return {};
}

TPanelMessage loadAnimationFile(TWorld& world, const std::string& path, int skill) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  TAnimation& animation = figure->animation;
  // The file name alone picks the loader. The skill index matters only for a binary container and
  // is ignored for a text one.
  const char* message =
      isTextContainerName(path)
          ? animation.loadSkillText(path, world.skeletons, figure->skeleton, false,
                                    classifierOf(world))
          : animation.loadSkillBinary(path, skill, world.skeletons, figure->skeleton, false,
                                      classifierOf(world));
  return messageOf(message, kLoadCfpCaption);
}

TPanelMessage saveCfpAnimation(TWorld& world, const std::string& containerPath) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  TAnimation& animation = figure->animation;
  // Without this, a reason left by an earlier save could be added to this one's message.
  platform::clearSaveFailure();
  const char* message = containerPath.empty()
                            ? animation.saveCfp(world.skeletons, figure->skeleton)
                            : animation.saveCfp(world.skeletons, figure->skeleton, containerPath);
  return saveMessageOf(message, kSaveCfpCaption);
}

TPanelMessage trimCfpAnimation(TWorld& world) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  return messageOf(figure->animation.trim(), kTrimCaption);
}

int partMaskOf(int id) {
  switch (id) {
    case command::kChangeLeftHand:
      return 4;
    case command::kChangeRightHand:
      return 8;
    default:
      return 16;
  }
}

// The part is selected or added before the loads, so that both entries go to it. Any mask other
// than 4 or 8 adds a prop, so each such call adds another.
std::vector<TPanelMessage> changePart(TWorld& world, int partMask, int mesh, int texture) {
  std::vector<TPanelMessage> messages;
  TFigure* figure = world.figures.current();
  if (!figure) return messages;
  if (partMask == 4) {
    figure->selectPart(kLeftHandPart, -1);
  } else if (partMask == 8) {
    figure->selectPart(kRightHandPart, -1);
  } else {
    figure->addPart();
  }
  const int entries[2] = {mesh, texture};
  const char* captions[2] = {"Load problem", "Texture load problem"};
  for (int i = 0; i < 2; ++i) {
    figure->makeCurrent();
    // Zero means loaded. On failure the text comes from the shared mesh context, so it is read at
    // once, before the next load can change it; a null text gets a general message instead.
    if (figure->loadEntry(entries[i]) != 0) {
      const char* text = world.context.mesh.errorText;
      messages.push_back({text ? text : "Failed to open file", captions[i]});
    }
  }
  return messages;
}

TPanelMessage exportFigureObj(TWorld& world, const std::string& path) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  TPose pose;
  const int kind = figure->animation.kind;
  // Only these kinds have a frame of their own to export. For other kinds, or when currentPose
  // gives none, a null pose is passed and exportObj falls back to the pose shown.
  const bool ownFrame =
      kind == TAnimation::kStaticPose || kind == TAnimation::kKeyframes || kind == TAnimation::kCfp;
  const TPose* shown = ownFrame && figure->animation.currentPose(pose) ? &pose : nullptr;
  platform::clearSaveFailure();
  return saveMessageOf(figure->exportObj(path, shown), kExportCaption);
}

TPanelMessage importObjProp(TWorld& world, const std::string& path) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  return messageOf(figure->importProp(path), kImportObjCaption);
}

TPanelMessage exportFigureGltf(TWorld& world, const std::string& path) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  figure->updatePartForExport(-1);
  platform::clearSaveFailure();
  return saveMessageOf(exportGltf(*figure, path), kExportCaption);
}

TPanelMessage exportFigureBvh(TWorld& world, const std::string& path) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  TBvhMotion motion;
  if (const char* message = posesToBvh(animationPoses(figure->animation), world.skeletons,
                                       figure->skeleton, motion)) {
    // No file has been touched yet, so this uses messageOf: a save reason would not belong to a
    // failed conversion.
    return messageOf(message, kExportCaption);
  }
  const std::string text = bvhText(motion);
  platform::clearSaveFailure();
  return saveMessageOf(platform::writeFileAtomic(path, text.data(), text.size())
                           ? nullptr
                           : "Failed to open output file",
                       kExportCaption);
}

TPanelMessage importBvhSkill(TWorld& world, const std::string& bvhPath,
                             const std::string& skillPath) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  TBvhMotion motion;
  if (const char* message = readBvhFile(bvhPath, motion)) {
    return messageOf(message, "Import BVH Motion");
  }
  TAnimation& animation = figure->animation;
  // The motion is read completely before this point, so an unreadable file leaves the figure's
  // animation as it was. From here on the figure's own animation is the target, and a failed save
  // afterwards does not undo the change.
  if (const char* message =
          bvhToAnimation(motion, nullptr, world.skeletons, figure->skeleton, animation)) {
    return messageOf(message, "Import BVH Motion");
  }
  platform::clearSaveFailure();
  return saveMessageOf(animation.saveCfp(world.skeletons, figure->skeleton, skillPath),
                       "Import BVH Motion");
}

int sknSlotOf(int id) {
  // The five identifiers follow the order of the part slots: 10038 gives slot 0, 10040 gives 2 and
  // 10042 gives 4.
  if (id >= command::kExportHeadSkn && id <= command::kExportPropSkn) {
    return id - command::kExportHeadSkn;
  }
  return -1;
}

TPanelMessage exportPartSkn(TWorld& world, int slot, const std::string& path) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  figure->selectPart(slot, -1);
  TMesh* part = figure->part(slot);
  // The empty message looks the same as success, so the caller cannot tell from it that no file
  // was written.
  if (!part) return {};
  figure->makeCurrent();
  platform::clearSaveFailure();
  return saveMessageOf(exportSkn(*part, path, figure->skeleton), kExportCaption);
}

int mdlModeOf(int id) {
  switch (id) {
    case command::kMdlStaticHead:
      return 0;
    case command::kMdlAnimatedHead:
      return 1;
    case command::kMdlStaticFigure:
      return 2;
    case command::kMdlAnimatedFigure:
      return 3;
    case command::kMdlStaticNoHead:
      return 4;
    case command::kMdlAnimatedNoHead:
      return 5;
    default:
      return -1;
  }
}

TPanelMessage exportFigureMdl(TWorld& world, const std::string& path, const TMdlOptions& options) {
  TFigure* figure = world.figures.current();
  if (!figure) return {};
  TAnimation keys;
  TNameTable names;
  TMdlCurrentPose still;
  // Built over keys and names while they are still empty; the load below fills them in the
  // animated modes. Both must be declared before it so that they outlive it.
  TMdlKeyframeFrames sequence(keys, names);
  const bool animated = mdlAnimated(options.mode);
  if (animated) {
    if (const char* failure = mdlLoadFigureSequence(world, *figure, keys, names)) {
      return {failure, kMdlCaption};
    }
  }
  // The two sources are different classes, so one is cast to the common base to give the
  // conditional a single type. Both are locals and last until the writer has finished.
  TMdlFrameSource& frames = animated ? static_cast<TMdlFrameSource&>(sequence) : still;
  TMdlWriter writer;
  platform::clearSaveFailure();
  return saveMessageOf(writer.exportFigure(figure, path, options, frames, world.morphNames),
                       kMdlCaption);
}

}  // namespace shell
