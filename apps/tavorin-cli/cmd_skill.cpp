// The skills of skill containers and their CFP animation data:
//   skills PATH                                  the skills a container holds
//   skill PATH [INDEX] --skeleton SKEL           one skill's header
//   cfp PATH [INDEX] --skeleton SKEL             one skill's frames
//   cfp-save PATH [INDEX] --skeleton SKEL --out OUT.cmx [--trim START END]
// A name ending in "cmx" (any case) is a text container, anything else a binary one.
#include <string>

#include "Cli.h"
#include "CliAnimationFile.h"
#include "FramesDocument.h"
#include "JsonWriter.h"
#include "animation/Animation.h"
#include "animation/BcfReader.h"
#include "animation/SkillHeader.h"
#include "model/Skeleton.h"

namespace {

// Four commands that list, describe, decode and re-save the skills of a container. Apart from the
// listing, each first has its arguments and skeleton file turned into a TSkillArgs, then reads the
// skill against skeleton 0 of that list. The name of the container alone decides between the text
// and the binary reader. Results leave as one JSON document, which the frame dump streams while
// loading instead of building it in memory.
const char* const kSkillsUsage = "skills PATH";
const char* const kSkillUsage = "skill PATH [INDEX] --skeleton SKEL";
const char* const kCfpUsage = "cfp PATH [INDEX] --skeleton SKEL";
const char* const kCfpSaveUsage =
    "cfp-save PATH [INDEX] --skeleton SKEL --out OUT.cmx [--trim START END]";

struct TSkillArgs {
  std::string path;
  int index = 0;
  // Filled by takeSkillArgs and lent to the loaders by reference, so it has to live as long as the
  // command's work on the skill.
  TSkeletonList skeletons;
};

// Takes PATH [INDEX] and --skeleton SKEL; 0 when they are usable, else the exit code.
int takeSkillArgs(TCliArgs args, const char* usage, TSkillArgs& out) {
  std::string skeleton;
  bool missing = false;
  // Taken out first, so that what remains is positional: "a.bcf 2 --skeleton s.cmx" leaves two
  // arguments, the path and the index.
  if (!cliTakeOption(args, "--skeleton", skeleton, missing) || missing) return cliUsage(usage);
  if (args.empty() || args.size() > 2) return cliUsage(usage);
  out.path = cliAbsolute(args[0]);
  if (args.size() == 2) {
    long long index = 0;
    // Parsed as a wider type and bounded here so that the cast below cannot change the value:
    // 2147483648 is a usage error, not a negative index.
    if (!cliParseInt(args[1], index) || index < 0 || index > 0x7FFFFFFF) return cliUsage(usage);
    out.index = static_cast<int>(index);
  }
  if (const char* message = out.skeletons.loadTextSkeleton(cliAbsolute(skeleton), nullptr)) {
    return cliFail(message, cliAbsolute(skeleton));
  }
  // Callers test the result as a flag, so the failure codes returned above must be nonzero.
  return 0;
}

const char* loadSkill(TAnimation& animation, const TSkillArgs& args) {
  return cliLoadSkill(animation, args.path, args.index, args.skeletons);
}

int runSkills(const TCliArgs& args) {
  if (args.size() != 1) return cliUsage(kSkillsUsage);
  const std::string path = cliAbsolute(args[0]);
  nlohmann::json skills = nlohmann::json::array();
  if (isTextContainerName(path)) {
    // Listing needs no skeleton: an empty list and index -1 are passed, and just the skill name is
    // used from the header.
    TSkeletonList none;
    TSkillHeader header;
    if (const char* message = readSkillHeaderText(path, none, -1, header)) {
      return cliFail(message, path);
    }
    skills.push_back(header.skillName);
  } else {
    TBcfReader reader;
    if (!reader.listSkills(path)) return cliFail(reader.errorText(), path);
    for (int i = 0; i < reader.names().count(); ++i) {
      skills.push_back(reader.names().nameOrUnknown(i));
    }
  }
  return cliPrint({{"skills", std::move(skills)}});
}

int runSkill(const TCliArgs& raw) {
  TSkillArgs args;
  if (int code = takeSkillArgs(raw, kSkillUsage, args)) return code;
  TSkillHeader header;
  // A text container is accepted with index 0 alone. Another index gets its message here, before
  // the file is read.
  const char* message =
      !isTextContainerName(args.path)
          ? readSkillHeaderBinary(args.path, args.index, args.skeletons, 0, header)
      : args.index != 0 ? kCliNoTextSkill
                        : readSkillHeaderText(args.path, args.skeletons, 0, header);
  if (message) return cliFail(message, args.path);
  nlohmann::json translated = nlohmann::json::array(), rotated = nlohmann::json::array();
  // A uint8_t is stored in the JSON as a number, so joint 65 prints as 65 and not as a letter.
  for (uint8_t joint : header.translated) translated.push_back(joint);
  for (uint8_t joint : header.rotated) rotated.push_back(joint);
  return cliPrint({{"skill", header.skillName},
                   {"animation", header.animationName},
                   {"cfp", header.cfpPath},
                   {"frames", header.frames},
                   {"translated", std::move(translated)},
                   {"rotated", std::move(rotated)}});
}

int runCfp(const TCliArgs& raw) {
  TSkillArgs args;
  if (int code = takeSkillArgs(raw, kCfpUsage, args)) return code;
  // A long skill makes a document of many megabytes: it is written as the frames are decoded.
  TJsonWriter json(stdout);
  TFramesWriter frames(json);
  TAnimation animation;
  // Has to be set before the load, which is when frames are decoded. The sink is declared before
  // the animation and so outlives this pointer.
  animation.frameSink = &frames;
  if (const char* message = loadSkill(animation, args)) return cliFail(message, args.path);
  frames.finish(animation);
  return json.finish();
}

int runCfpSave(const TCliArgs& raw) {
  TCliArgs rest = raw;
  std::string out;
  bool missing = false;
  if (!cliTakeOption(rest, "--out", out, missing) || missing) return cliUsage(kCfpSaveUsage);
  bool trim = false;
  long long trimStart = 0, trimEnd = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != "--trim") continue;
    // Both numbers must follow the flag: in "a.cmx --trim 5" the flag is at 1 of 3 arguments, 1 +
    // 2 reaches the size, and usage is shown.
    if (i + 2 >= rest.size()) return cliUsage(kCfpSaveUsage);
    if (!cliParseInt(rest[i + 1], trimStart) || !cliParseInt(rest[i + 2], trimEnd) ||
        trimStart < -0x7FFFFFFFLL || trimStart > 0x7FFFFFFF || trimEnd < -0x7FFFFFFFLL ||
        trimEnd > 0x7FFFFFFF) {
      return cliUsage(kCfpSaveUsage);
    }
    // Removes the flag with its two numbers, or takeSkillArgs would count them as positional. A
    // second --trim stays behind and fails that count.
    rest.erase(rest.begin() + static_cast<long>(i), rest.begin() + static_cast<long>(i) + 3);
    trim = true;
    break;
  }
  TSkillArgs args;
  if (int code = takeSkillArgs(rest, kCfpSaveUsage, args)) return code;
  TAnimation animation;
  if (const char* message = loadSkill(animation, args)) return cliFail(message, args.path);
  if (trim) {
    // Sets the limits that trim() then works with, so this call comes first. Negative limits pass
    // the parsing above and are left to trim() to judge.
    animation.setTrimLimits(static_cast<int>(trimStart), static_cast<int>(trimEnd));
    if (const char* message = animation.trim()) return cliFail(message, args.path);
  }
  const std::string given = cliAbsolute(out);
  if (const char* message = animation.saveCfp(args.skeletons, 0, given)) {
    return cliFailSave(message, given);
  }
  // "wave.cmx.bcf" names the binary container, beside the text one "wave.cmx".
  const std::string target = textContainerPath(given);
  // The frame count and length are read after any trim, so they describe the skill as saved.
  return cliPrint({{"cmx", target},
                   {"bcf", target + ".bcf"},
                   {"cfp", animation.cfpPath},
                   {"frames", animation.frameCount},
                   {"length", animation.length}});
}

TCliCommand skillsCommand("skills", kSkillsUsage, "the skills of a skill container", runSkills);
TCliCommand skillCommand("skill", kSkillUsage, "the header of one skill of a skill container",
                         runSkill);
TCliCommand cfpCommand("cfp", kCfpUsage, "the frames of one skill, decoded from its CFP file",
                       runCfp);
TCliCommand cfpSaveCommand("cfp-save", kCfpSaveUsage,
                           "loads a skill, trims it when asked and saves it as a skill",
                           runCfpSave);

}  // namespace
