/*
 * Provides the stages that an export command runs in turn: parse the shared options, start the
 * world and dress its figure, then load a skill into that figure. The parsed TExportArgs carries
 * the type to the second stage and the skill with its index to the third. The figure returned
 * comes from the caller's world, which must outlive its use.
 */
#include "ExportCommand.h"
#include "CliAnimationFile.h"

#include "animation/Animation.h"
#include "animation/SkillHeader.h"
#include "platform/FileIO.h"
#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

bool cliTakeExportArgs(TCliArgs& args, TExportArgs& out) {
  std::string typeText = "0";
  bool missing = false;
  cliTakeOption(args, "--type", typeText, missing);
  long long type = 0;
  // An absent --type leaves the text "0" and passes through the same parse and range check as a
  // given one.
  if (missing || !cliParseInt(typeText, type) || type < 0 || type > 5) return false;
  out.type = static_cast<int>(type);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--skill") continue;
    if (i + 1 >= args.size()) return false;
    out.skill = cliAbsolute(args[i + 1]);
    size_t taken = 2;
    long long index = 0;
    // The index is optional, so the next argument counts only if it is a whole integer. "--skill
    // a.cmx out.glb" takes two arguments and leaves out.glb; "--skill a.cfp 3" takes three. A
    // negative number does parse, and is then refused.
    if (i + 2 < args.size() && cliParseInt(args[i + 2], index)) {
      if (index < 0 || index > 0x7FFFFFFF) return false;
      out.skillIndex = static_cast<int>(index);
      taken = 3;
    }
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + taken));
    // Only the first --skill is taken; a second one stays in args, where the caller's count of
    // arguments turns it down.
    break;
  }
  return true;
}

TFigure* cliStartExportFigure(TWorld& world, const std::string& folder, int type,
                              std::string& message) {
  if (const char* failure = startWorld(world, cliAbsolute(folder)).message) {
    message = failure;
    return nullptr;
  }
  TFigure* figure = world.figures.figure(0);
  if (!figure) {
    message = "No figure 0";
    return nullptr;
  }
  figure->setFigureType(type);
  // What the start wrote for itself (the archive cache) is no part of the command's own saves.
  platform::clearSaveFailure();
  // The bone matrices of its first frame: a new skeleton shows its rest pose.
  figure->updatePartForExport(-1);
  return figure;
}

const char* cliLoadFigureSkill(TWorld& world, TFigure& figure, const TExportArgs& args) {
  TAnimation& animation = figure.animation;
  if (isTextContainerName(args.skill)) {
    if (args.skillIndex != 0) return kCliNoTextSkill;
    return animation.loadSkillText(args.skill, world.skeletons, figure.skeleton, false);
  }
  return animation.loadSkillBinary(args.skill, args.skillIndex, world.skeletons, figure.skeleton,
                                   false);
}

nlohmann::json cliSknSummary(const TMesh& mesh, const TSkeletonList& skeletons, int skeleton) {
  nlohmann::json bones = nlohmann::json::array();
  for (int bone : mesh.bonesUsed()) {
    // A bone without a name is listed as "", so the list keeps one entry for each bone used.
    const char* name = skeletons.boneName(skeleton, bone);
    bones.push_back(name ? name : "");
  }
  return {{"vertices", mesh.main.positions.count()},
          {"faces", mesh.faces.countFaces()},
          {"bones", std::move(bones)}};
}
