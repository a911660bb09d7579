// tavorin-cli render GAMEFOLDER OUT.bmp [--width W] [--height H] [--layout L] [--type T]
//                    [--animation PATH [--at MS]]:
// starts a world as the program starts it in GAMEFOLDER (with its workspace file when there
// is one), dresses the figures with the default parts as figure type T (0 man) and layout L
// (2 "Sim1"), draws one frame off-screen as the 3D view draws it, and writes the view's
// full-size capture. With an animation (a keyframe file, or a skill container: a name ending
// in "cmx", any case, is a text one) Sim1 plays it, shown MS milliseconds in. The command runs
// in tavorin-render (see OffscreenCommands.h).
//
// Animation renders: with --skill PATH [INDEX] or --kfd PATH, Sim1 plays that animation and
// the frames --frames FIRST..LAST (every K-th with --every K; all frames without --frames)
// are drawn one by one and written as numbered BMP files named as the screen capture names
// them from OUT.bmp ("...0000.bmp", "...0001.bmp", ...), or, with --sheet COLUMNS, into one
// contact sheet OUT.bmp of those frames in rows of COLUMNS.
//
// --onion N shows the onion skin in the pictures: Sim1's ghosts at the keys before and after
// the frame shown, or at the CFP frames N before and after it.
#include "Cli.h"
#include "CliAnimationFile.h"
#include "OffscreenCommands.h"

#if defined(TAVORIN_HEADLESS)
#include "animation/SkillHeader.h"
#include "mesh/gl/MeshGl.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "render/AnimationFrames.h"
#include "render/ViewScene.h"
#include "render/gl/Headless.h"
#include "render/gl/SceneRenderer.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace {

bool takeInt(TCliArgs& args, const char* name, long long low, long long high, long long& value,
             bool& bad) {
  std::string text;
  bool missing = false;
  if (!cliTakeOption(args, name, text, missing)) {
    bad = bad || missing;
    return false;
  }
  if (!cliParseInt(text, value) || value < low || value > high) bad = true;
  return true;
}

// Sim1 plays the animation file, shown `at` milliseconds in.
const char* playAnimation(TWorld& world, const std::string& path, int at) {
  TFigure* figure = world.figures.figure(0);
  if (!figure) return nullptr;
  // The first frame of a new skeleton shows its rest pose; the animation plays from there.
  figure->updatePartForExport(-1);
  TAnimation& animation = figure->animation;
  const std::string name = platform::fileName(path);
  const bool keys = name.size() > 4 && platform::equalsNoCase(name.substr(name.size() - 4), ".kfd");
  const char* message =
      keys ? animation.loadKeyframes(path, nullptr, figure->skeleton, &world.morphNames, false)
      : isTextContainerName(path)
          ? animation.loadSkillText(path, world.skeletons, figure->skeleton, false)
          : animation.loadSkillBinary(path, 0, world.skeletons, figure->skeleton, false);
  if (message) return message;
  world.figures.advanceAnimations(at);
  return nullptr;
}

// What an animation render draws: the animation, the frames and the sheet's columns.
struct TAnimationRender {
  std::string path;
  bool keyframes = false;
  int index = 0;
  bool hasFrames = false;
  int first = 0, last = 0;
  long long every = 1, columns = 0;

  bool active() const { return !path.empty(); }
};

// Takes --skill PATH [INDEX] | --kfd PATH, --frames, --every and --sheet; false on a usage
// error.
bool takeAnimationRender(TCliArgs& args, TAnimationRender& render) {
  std::string kfd, frames;
  bool missing = false, bad = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--skill") continue;
    if (i + 1 >= args.size() || !render.path.empty()) return false;
    render.path = cliAbsolute(args[i + 1]);
    size_t end = i + 2;
    long long index = 0;
    if (end < args.size() && cliParseInt(args[end], index)) {
      if (index < 0 || index > 0x7FFFFFFF) return false;
      render.index = static_cast<int>(index);
      ++end;
    }
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(end));
    break;
  }
  if (cliTakeOption(args, "--kfd", kfd, missing)) {
    if (!render.path.empty()) return false;
    render.path = cliAbsolute(kfd);
    render.keyframes = true;
  }
  if (cliTakeOption(args, "--frames", frames, missing)) {
    render.hasFrames = true;
    if (!parseFrameRange(frames, render.first, render.last)) bad = true;
  }
  const bool every = takeInt(args, "--every", 1, 0x7FFFFFFF, render.every, bad);
  const bool sheet = takeInt(args, "--sheet", 1, 4096, render.columns, bad);
  if (!render.active() && (render.hasFrames || every || sheet)) return false;
  return !bad && !missing;
}

// Sim1 plays the animation; each chosen frame is drawn and written, or placed on the sheet.
int renderAnimation(TWorld& world, TSceneRenderer& renderer, const TAnimationRender& render,
                    const std::string& out) {
  TFigure* figure = world.figures.figure(0);
  if (!figure) return cliFail("No figure to play the animation");
  figure->updatePartForExport(-1);
  TAnimation& animation = figure->animation;
  const char* message =
      render.keyframes ? animation.loadKeyframes(render.path, nullptr, figure->skeleton,
                                                 &world.morphNames, false)
      : isTextContainerName(render.path)
          ? (render.index != 0
                 ? kCliNoTextSkill
                 : animation.loadSkillText(render.path, world.skeletons, figure->skeleton, false))
          : animation.loadSkillBinary(render.path, render.index, world.skeletons, figure->skeleton,
                                      false);
  if (message) return cliFail(message, render.path);
  const int total = animation.length / TAnimation::kFrameMs;
  if (total < 1) return cliFail("The animation has no frames", render.path);
  const int first = render.hasFrames ? render.first : 0;
  const int last = render.hasFrames ? render.last : total - 1;
  if (last >= total) {
    return cliFail("Frames " + std::to_string(first) + ".." + std::to_string(last) +
                       " outside the animation's " + std::to_string(total) + " frames",
                   render.path);
  }
  const std::vector<int> frames = chosenFrames(first, last, static_cast<int>(render.every));
  TContactSheet sheet;
  if (render.columns > 0 &&
      !sheet.start(renderer.width, renderer.height, static_cast<int>(frames.size()),
                   static_cast<int>(render.columns))) {
    return cliFail("The contact sheet is too large", out);
  }

  renderer.loading.skip = true;
  renderer.AfterFrame();
  std::string name = numberedCaptureName(out);
  nlohmann::json files = nlohmann::json::array();
  for (size_t i = 0; i < frames.size(); ++i) {
    figure->showAnimationFrame(0, frames[i] * TAnimation::kFrameMs, -1);
    // As a captured frame: the edit highlight never shows.
    renderer.requestCapture(name, false);
    renderer.prepareFrame();
    renderer.drawFrame();
    if (render.columns > 0) {
      COGLCapture frame;
      captureFrame(frame, renderer.width, renderer.height);
      renderer.cancelCapture();  // nothing is written per frame
      sheet.place(static_cast<int>(i), frame);
      continue;
    }
    if (!renderer.serveCaptures()) return cliFailSave("Failed to open output file", name);
    files.push_back(name);
    advanceCaptureNumber(name);
  }
  nlohmann::json frameList = nlohmann::json::array();
  for (int f : frames) frameList.push_back(f);
  nlohmann::json document = {{"frames", std::move(frameList)},
                             {"width", renderer.width & ~3},
                             {"height", renderer.height}};
  if (render.columns > 0) {
    if (!sheet.picture().writeBmp(out, false)) {
      return cliFailSave("Failed to open output file", out);
    }
    document["sheet"] = {{"path", out},
                         {"width", sheet.picture().width()},
                         {"height", sheet.picture().height()},
                         {"columns", sheet.columns()},
                         {"rows", sheet.rows()}};
  } else {
    document["files"] = std::move(files);
  }
  return cliPrint(document);
}

int runRender(const TCliArgs& arguments) {
  const char* const usage = kRenderUsage;
  TCliArgs args = arguments;
  TAnimationRender animationRender;
  if (!takeAnimationRender(args, animationRender)) return cliUsage(usage);
  long long width = 640, height = 480, layout = 2, type = 0, at = 0;
  bool bad = false;
  takeInt(args, "--width", 1, 4096, width, bad);
  takeInt(args, "--height", 1, 4096, height, bad);
  takeInt(args, "--layout", 0, 6, layout, bad);
  takeInt(args, "--type", 0, 5, type, bad);
  takeInt(args, "--at", 0, 0x7FFFFFFF, at, bad);
  long long onionFrames = 0;
  const bool onion = takeInt(args, "--onion", 1, 0x7FFFFFFF, onionFrames, bad);
  std::string animationPath;
  bool missing = false;
  if (cliTakeOption(args, "--animation", animationPath, missing)) {
    animationPath = cliAbsolute(animationPath);
  }
  if (bad || missing || args.size() != 2 || (animationRender.active() && !animationPath.empty()))
    return cliUsage(usage);
  const std::string folder = cliAbsolute(args[0]);
  const std::string out = cliAbsolute(args[1]);

  THeadlessContext gl;
  if (!gl.create(static_cast<int>(width), static_cast<int>(height))) {
    return cliFail("No off-screen OpenGL context");
  }
  TWorld world(true);
  TSceneRenderer renderer;
  const TWorldStart started = startWorld(world, folder, &renderer.options);
  renderer.world = &world;
  // Every picture here is a capture: the ghosts show because they were asked for.
  renderer.onion.shown = renderer.onion.inCaptures = onion;
  renderer.onion.frames = static_cast<int>(onionFrames);
  renderer.initialiseGl();
  renderer.resize(static_cast<int>(width), static_cast<int>(height));
  renderer.InitScene();
  dressFigures(world, static_cast<int>(type), static_cast<int>(layout));
  // What the start wrote for itself (the archive cache) is no part of the command's own saves.
  platform::clearSaveFailure();
  if (animationRender.active()) return renderAnimation(world, renderer, animationRender, out);
  if (!animationPath.empty()) {
    if (const char* message = playAnimation(world, animationPath, static_cast<int>(at))) {
      return cliFail(message, animationPath);
    }
  }

  // The frame after the loading phase: lights and textures are set up, then it is drawn.
  renderer.loading.skip = true;
  renderer.AfterFrame();
  // The capture is asked for first, as from the menu: a captured frame never shows the
  // highlight of an edit.
  renderer.requestCapture(out, false);
  renderer.prepareFrame();
  renderer.drawFrame();
  if (!renderer.serveCaptures()) return cliFailSave("Failed to open output file", out);
  int shown = 0;
  for (int i = 0; i < world.figures.count(); ++i) {
    const TFigure* f = world.figures.figure(i);
    if (f && !f->hidden) ++shown;
  }
  return cliPrint({{"path", out},
                   {"width", static_cast<int>(width) & ~3},
                   {"height", static_cast<int>(height)},
                   {"workspace", started.workspaceRead},
                   {"figuresShown", shown},
                   {"skeletonMessage", started.message ? started.message : ""}});
}

TCliCommand renderCommand("render", kRenderUsage, kRenderSummary, runRender);

}  // namespace
#endif
