// tavorin-cli export obj|skn|mdl: a world started on GAMEFOLDER as the program starts it, figure
// 0 dressed as figure type T (0 by default), exported:
//   export obj GAMEFOLDER OUT.obj [--type T] [--skill PATH [INDEX] --frame F]
//       the figure in its rest pose or in frame F of the skill, with OUT.rev beside it
//   export skn GAMEFOLDER SLOT OUT.skn [--type T]
//       part SLOT of the figure as an SKN mesh
//   export mdl GAMEFOLDER OUT.mdl --mode M [--type T] [--sequence FILE.sps | --skill PATH [INDEX]]
//              [--skin BMP]... [--dll]
//       modes 0 to 5; the animated modes (1, 3, 5) play every key of the keyframe animations
//       of the figure's sequence in the state file, or every frame of the skill
#include <cstdio>
#include <fstream>
#include <string>

#include "Cli.h"
#include "ExchangeCommands.h"
#include "ExportCommand.h"
#include "animation/Animation.h"
#include "animation/SkillHeader.h"
#include "mesh/Skn.h"
#include "platform/Unicode.h"
#include "scene/Assembly.h"
#include "scene/Mdl.h"
#include "scene/World.h"
#include "sequencer/Sequencer.h"

namespace {

// One text for all the forms, so a mistake in any form handled here prints the whole list,
// including the gltf and bvh forms that runExport passes on to other functions.
const char* const kUsage =
    "export obj GAMEFOLDER OUT.obj [--type T] [--skill PATH [INDEX] --frame F] | "
    "export skn GAMEFOLDER SLOT OUT.skn [--type T] | "
    "export mdl GAMEFOLDER OUT.mdl --mode M [--type T] [--sequence FILE.sps | --skill PATH "
    "[INDEX]] [--skin BMP]... [--dll] | "
    "export gltf GAMEFOLDER OUT.glb|OUT.gltf [--type T] [--skill PATH [INDEX] | --kfd FILE] | "
    "export bvh (--skill IN [INDEX] | --kfd IN) --skeleton SKEL --out OUT.bvh";

// Counts the "v" and "f" lines of the written OBJ file.
void countObj(const std::string& path, int& vertices, int& faces) {
  // Both counts are cleared first, so a file that cannot be opened gives 0 and 0.
  vertices = faces = 0;
  std::ifstream in(platform::pathFromUtf8(path));
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match only at the start of the line. The blank in
    // the prefix matters: "v 1 2 3" counts, while "vt 0.5 0.5" and "vn 0 0 1" do not.
    if (line.rfind("v ", 0) == 0) ++vertices;
    if (line.rfind("f ", 0) == 0) ++faces;
  }
}

// Takes its arguments by value because the option helpers work on the list itself. All arguments
// are checked before the world is started, so a usage error costs no start-up.
int runExportObj(TCliArgs args) {
  TExportArgs common;
  if (!cliTakeExportArgs(args, common)) return cliUsage(kUsage);
  std::string frameText;
  bool missing = false;
  const bool frameGiven = cliTakeOption(args, "--frame", frameText, missing);
  long long frame = 0;
  // The frame and the skill must come together: with a skill but no frame the test compares false
  // with true and gives the usage text, as does a frame alone. The upper limit keeps the later
  // cast to int exact.
  if (missing || args.size() != 2 || (frameGiven && !cliParseInt(frameText, frame)) ||
      frameGiven != !common.skill.empty() || frame < 0 || frame > 0x7FFFFFFF)
    return cliUsage(kUsage);
  const std::string out = cliAbsolute(args[1]);

  TWorld world;
  std::string message;
  TFigure* figure = cliStartExportFigure(world, args[0], common.type, message);
  if (!figure) return cliFail(message, cliAbsolute(args[0]));
  // Stays null when no skill is given, which exports the rest pose. Otherwise it points to a frame
  // of the figure's own animation, which must not be loaded anew before exportObj has run.
  const TPose* pose = nullptr;
  if (!common.skill.empty()) {
    if (const char* failure = cliLoadFigureSkill(world, *figure, common)) {
      return cliFail(failure, common.skill);
    }
    // The number of frames is known only once the skill is loaded, so a frame past its end is
    // caught here by the null result and not with the arguments.
    pose = figure->animation.frame(static_cast<int>(frame));
    if (!pose) return cliFail("No frame " + std::to_string(frame), common.skill);
  }
  if (const char* failure = figure->exportObj(out, pose)) return cliFailSave(failure, out);

  nlohmann::json parts = nlohmann::json::array();
  static const char* const kNames[4] = {"Head", "Body", "LHand", "RHand"};
  for (int p = 0; p < figure->partCount(); ++p) {
    // Empty slots are passed over, so the list can be shorter than partCount, and a position in it
    // is not a slot number.
    if (!figure->part(p)->loaded) continue;
    // Slots below kFirstProp index kNames, which has four names, so kFirstProp must not grow past
    // 4 without more names. Props are numbered from zero: slot kFirstProp is "Prop0", the next one
    // "Prop1".
    parts.push_back(p < kFirstProp ? std::string(kNames[p])
                                   : "Prop" + std::to_string(p - kFirstProp));
  }
  int vertices = 0, faces = 0;
  // The counts come from reading the finished file back, so they describe what was written and not
  // what the figure holds.
  countObj(out, vertices, faces);
  return cliPrint({{"vertices", vertices}, {"faces", faces}, {"parts", std::move(parts)}});
}

// A skill is refused because this form writes a single part and takes no pose.
int runExportSkn(TCliArgs args) {
  TExportArgs common;
  if (!cliTakeExportArgs(args, common) || !common.skill.empty() || args.size() != 3)
    return cliUsage(kUsage);
  long long slot = 0;
  // The limit only rejects absurd numbers and keeps the cast in range; whether the slot exists is
  // decided by part below.
  if (!cliParseInt(args[1], slot) || slot < 0 || slot > 1000) return cliUsage(kUsage);
  const std::string out = cliAbsolute(args[2]);

  TWorld world;
  std::string message;
  TFigure* figure = cliStartExportFigure(world, args[0], common.type, message);
  if (!figure) return cliFail(message, cliAbsolute(args[0]));
  TMesh* part = figure->part(static_cast<int>(slot));
  if (!part || !part->loaded) {
    return cliFail("No part in slot " + std::to_string(slot), cliAbsolute(args[0]));
  }
  // exportSkn receives the part and a skeleton index but not the figure, so the figure is made
  // current before the call. Keep this order.
  figure->makeCurrent();
  if (const char* failure = exportSkn(*part, out, figure->skeleton)) {
    return cliFailSave(failure, out);
  }
  return cliPrint(cliSknSummary(*part, world.skeletons, figure->skeleton));
}

// The animation can come from two places: a skill, loaded into the figure, or a state file, read
// into keys and names. Both end as a TMdlFrameSource, so the writer is called in one way.
int runExportMdl(TCliArgs args) {
  TExportArgs common;
  if (!cliTakeExportArgs(args, common)) return cliUsage(kUsage);
  std::string modeText;
  bool missing = false;
  if (!cliTakeOption(args, "--mode", modeText, missing) || missing) return cliUsage(kUsage);
  long long mode = 0;
  if (!cliParseInt(modeText, mode) || mode < 0 || mode >= kMdlModes) return cliUsage(kUsage);
  TMdlOptions options;
  options.mode = static_cast<int>(mode);
  options.dll = cliTakeFlag(args, "--dll");
  std::string sequence;
  const bool sequenceGiven = cliTakeOption(args, "--sequence", sequence, missing);
  // Only one of the two can supply the frames, so giving both is a usage error.
  if (sequenceGiven && !common.skill.empty()) return cliUsage(kUsage);
  // Skins are collected in the order of the command line. A --skin without its file also ends the
  // loop, and the missing flag then fails the check below.
  for (std::string skin; cliTakeOption(args, "--skin", skin, missing);) {
    options.extraSkins.push_back(cliAbsolute(skin));
  }
  if (missing || args.size() != 2) return cliUsage(kUsage);
  const std::string out = cliAbsolute(args[1]);

  TWorld world;
  std::string message;
  TFigure* figure = cliStartExportFigure(world, args[0], common.type, message);
  if (!figure) return cliFail(message, cliAbsolute(args[0]));
  if (!common.skill.empty()) {
    if (const char* failure = cliLoadFigureSkill(world, *figure, common)) {
      return cliFail(failure, common.skill);
    }
  }
  TAnimation keys;
  TNameTable names;
  if (sequenceGiven) {
    // The state file holds the sequences and dresses the figures as they were saved.
    const TSequencerMessage read = world.sequencer.readState(cliAbsolute(sequence));
    // A message alone does not stop the export: it fails only when there is a text and the reading
    // was not completed.
    if (!read.text.empty() && !read.completed) return cliFail(read.text, cliAbsolute(sequence));
    // Reading the state dresses the figures again, so figure 0 is fetched anew instead of relying
    // on the pointer from before.
    figure = world.figures.figure(0);
    if (const char* failure = mdlLoadFigureSequence(world, *figure, keys, names))
      return cliFail(failure, cliAbsolute(sequence));
  }
  // Built after the loading above, and from the figure as it stands now. Both sources are made in
  // either case, but only the chosen one is handed to the writer.
  TMdlAnimationFrames skill(figure->animation, sequenceClipName(common.skill));
  TMdlKeyframeFrames sequenceKeys(keys, names);
  // The two sources have different types, so one is cast to their common base to let the
  // conditional yield a reference to either, without a copy. With neither option the skill source
  // is used, over whatever animation the figure has.
  TMdlFrameSource& frames = sequenceGiven ? static_cast<TMdlFrameSource&>(sequenceKeys) : skill;
  TMdlWriter writer;
  TMdlSummary summary;
  if (const char* failure =
          writer.exportFigure(figure, out, options, frames, world.morphNames, &summary))
    return cliFailSave(failure, out);
  return cliPrint({{"frames", summary.frames},
                   {"skins", summary.skins},
                   {"vertices", summary.vertices},
                   {"triangles", summary.triangles}});
}

// The first argument picks the form and is dropped, so each function sees its own arguments from
// index 0. No argument and an unknown word both give the usage text.
int runExport(const TCliArgs& arguments) {
  if (arguments.empty()) return cliUsage(kUsage);
  TCliArgs args(arguments.begin() + 1, arguments.end());
  if (arguments[0] == "obj") return runExportObj(args);
  if (arguments[0] == "skn") return runExportSkn(args);
  if (arguments[0] == "mdl") return runExportMdl(args);
  if (arguments[0] == "gltf") return cliRunExportGltf(args);
  if (arguments[0] == "bvh") return cliRunExportBvh(args);
  return cliUsage(kUsage);
}

// The short form shown here is separate from kUsage, so a new form has to be added to both and to
// the tests in runExport.
TCliCommand exportCommand("export", "export obj|skn|mdl|gltf GAMEFOLDER ... | export bvh ...",
                          "the dressed figure exported as OBJ (with its .rev file), one part as "
                          "SKN, or the figure as MDL or glTF; an animation as BVH",
                          runExport);

}  // namespace
