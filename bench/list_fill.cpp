// Filling a part list of the control panel (a drop-down of the game's names) as the panel
// fills it, laid out and drawn once, at 2 000 and at 20 000 entries. A fill that grows with
// the entries gives a ratio of about 10 between the two at most (the fixed part of a fill,
// its layout and drawing, makes it less); one that grows as their square, near 100. The lists are
// real windows: the benchmark runs on an X server of its own (Xvfb), and is left out with a message
// without one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CpuClock.h"
#include "PrivateXvfb.h"
#include "platform/ui/ChoiceItems.h"

namespace {

// Game-like part names: "B" and a number, a body kind, a build, a skin.
wxArrayString partNames(int count) {
  wxArrayString names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    names.push_back(wxString::Format("B%05dFAFit%s_%c", i, "lgt", 'a' + i % 26));
  return names;
}

// A panel list as the control panel makes it: narrow, growing with the pane.
struct TListWindow {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "list fill", wxDefaultPosition, wxSize(400, 200));
  wxPanel* panel = new wxPanel(frame);
  wxChoice* list = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxSize(60, -1));
  TListWindow() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(list, 0, wxEXPAND | wxALL, 4);
    panel->SetSizer(column);
    platform::ui::prepareLongList(list);
    frame->Show();
    settle();
  }
  ~TListWindow() { frame->Destroy(); }
  // The window system lays the window out and draws it, at its next frames: a tenth of a
  // second of its events (the waits between them cost no CPU time).
  static void settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
      wxTheApp->Yield(true);
      wxMilliSleep(5);
    }
  }
  // CPU seconds of one fill with the names, laid out and drawn.
  double fill(const wxArrayString& names) {
    const auto start = TCpuClock::now();
    platform::ui::setChoiceItems(list, names);
    list->SetSelection(0);
    panel->Layout();
    settle();
    return std::chrono::duration<double>(TCpuClock::now() - start).count();
  }
};

void BM_PartListFill(benchmark::State& state) {
  const wxArrayString small = partNames(2000), large = partNames(20000);
  TListWindow window;
  double noneSeconds = 0, smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    noneSeconds += window.fill(wxArrayString());
    smallSeconds += window.fill(small);
    window.fill(wxArrayString());
    largeSeconds += window.fill(large);
    window.fill(wxArrayString());
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["fill_0_ms"] = noneSeconds / rounds * 1000;
  state.counters["fill_2000_ms"] = smallSeconds / rounds * 1000;
  state.counters["fill_20000_ms"] = largeSeconds / rounds * 1000;
  state.counters["ratio_20000_to_2000"] = largeSeconds / std::max(smallSeconds, 1e-9);
}
BENCHMARK(BM_PartListFill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const pid_t xvfb = startPrivateXvfb(TAVORIN_XVFB);
  if (xvfb <= 0) {
    std::fprintf(stderr, "bench_list_fill: skipped: no X server (it needs Xvfb: scripts/setup)\n");
    return 0;
  }
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  int result = 0;
  if (wxEntryStart(wxArgc, wxArgv) && wxTheApp->CallOnInit()) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
  } else {
    std::fprintf(stderr, "bench_list_fill: skipped: the window system did not start\n");
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return result;
}
