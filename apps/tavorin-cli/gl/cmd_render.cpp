// tavorin-cli render GAMEFOLDER OUT.bmp [--width W] [--height H] [--layout L] [--type T]:
// starts a world as the program starts it in GAMEFOLDER (with its workspace file when there
// is one), dresses the figures with the default parts as figure type T (0 man) and layout L
// (2 "Sim1"), draws one frame off-screen as the 3D view draws it, and writes the view's
// full-size capture. The command runs in tavorin-render (see OffscreenCommands.h).
#include "Cli.h"
#include "OffscreenCommands.h"

#if defined(TAVORIN_HEADLESS)
#include "model/World.h"
#include "render/gl/Headless.h"
#include "render/gl/SceneRenderer.h"
#include "shell/WorldStart.h"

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

int runRender(const TCliArgs& arguments) {
  const char* const usage = kRenderUsage;
  TCliArgs args = arguments;
  long long width = 640, height = 480, layout = 2, type = 0;
  bool bad = false;
  takeInt(args, "--width", 1, 4096, width, bad);
  takeInt(args, "--height", 1, 4096, height, bad);
  takeInt(args, "--layout", 0, 6, layout, bad);
  takeInt(args, "--type", 0, 5, type, bad);
  if (bad || args.size() != 2) return cliUsage(usage);
  const std::string folder = cliAbsolute(args[0]);
  const std::string out = cliAbsolute(args[1]);

  THeadlessContext gl;
  if (!gl.create(static_cast<int>(width), static_cast<int>(height))) {
    return cliFail("No off-screen OpenGL context");
  }
  TWorld world(true);
  TSceneRenderer renderer;
  const char* startMessage = startWorld(world, folder);
  const bool workspace = readWorkspace(world, renderer.options, folder);
  markLightsChanged(world);
  renderer.world = &world;
  renderer.initialiseGl();
  renderer.resize(static_cast<int>(width), static_cast<int>(height));
  renderer.InitScene();
  dressFigures(world, static_cast<int>(type), static_cast<int>(layout));

  // The frame after the loading phase: lights and textures are set up, then it is drawn.
  renderer.loading.skip = true;
  renderer.AfterFrame();
  renderer.prepareFrame();
  renderer.drawFrame();
  renderer.requestCapture(out, false);
  if (!renderer.serveCaptures()) return cliFail("Failed to open output file");
  int shown = 0;
  for (int i = 0; i < world.figures.count(); ++i) {
    const TFigure* f = world.figures.figure(i);
    if (f && !f->hidden) ++shown;
  }
  return cliPrint({{"path", out},
                   {"width", static_cast<int>(width) & ~3},
                   {"height", static_cast<int>(height)},
                   {"workspace", workspace},
                   {"figuresShown", shown},
                   {"skeletonMessage", startMessage ? startMessage : ""}});
}

TCliCommand renderCommand("render", kRenderUsage, kRenderSummary, runRender);

}  // namespace
#endif
