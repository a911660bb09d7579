// tavorin-cli's entries for the commands that tavorin-render runs.
#include "OffscreenCommands.h"
#include "Cli.h"

#if defined(TAVORIN_RENDER_PROGRAM)
namespace {

int handOverRender(const TCliArgs& args) {
  return cliHandOver(kRenderProgram, "render", args);
}

TCliCommand renderCommand("render", kRenderUsage, kRenderSummary, handOverRender);

}  // namespace
#endif
