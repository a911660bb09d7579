// The frame loop: order of steps, pacing, statistics and the status text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/FrameLoop.h"

namespace {

// Shared by the tests of the loop, so each sets it before it starts a loop.
uint32_t fakeNow = 0;
uint32_t fakeClock() {
  return fakeNow;
}

// Records the steps; each step takes `cost` milliseconds of the fake clock.
struct Steps : TFrameSteps {
  std::vector<std::string> calls;
  const char* advanceError = nullptr;
  const char* renderError = nullptr;
  uint32_t cost = 0;
  double lastSeconds = -1;
  const char* Advance(double seconds) override {
    calls.push_back("Advance");
    lastSeconds = seconds;
    return advanceError;
  }
  const char* RenderFrame() override {
    calls.push_back("RenderFrame");
    // Drawing is the one step that moves the clock, so cost counts as drawing time.
    fakeNow += cost;
    return renderError;
  }
  int AfterFrame() override {
    calls.push_back("AfterFrame");
    return 0;
  }
};

TEST(RenderFrameLoop, ATurnAdvancesRendersAndFinishesAndErrorsEndOnlyThatTurn) {
  fakeNow = 1000;
  TFrameLoop loop(fakeClock);
  loop.start();
  ASSERT_TRUE(loop.ready());
  ASSERT_TRUE(loop.running());
  Steps steps;
  fakeNow = 1500;
  loop.frame(steps);
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"Advance", "RenderFrame", "AfterFrame"}));
  // From the start at 1000 ms to this turn at 1500 ms.
  EXPECT_DOUBLE_EQ(steps.lastSeconds, 0.5);

  steps.calls.clear();
  steps.advanceError = "no";
  loop.frame(steps);
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"Advance"}));
  steps.calls.clear();
  steps.advanceError = nullptr;
  steps.renderError = "no";
  // Advance is called again although the last turn failed, so an error does not stop the loop.
  loop.frame(steps);
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"Advance", "RenderFrame"}));
}

TEST(RenderFrameLoop, StatusTextFollowsStatisticsThenLoading) {
  fakeNow = 0;
  TFrameLoop loop(fakeClock);
  loop.start();
  loop.setShownSize(640, 480);
  Steps steps;
  steps.cost = 10;  // 10 ms drawing, 23 ms free in each 33 ms frame
  loop.frame(steps);
  EXPECT_EQ(loop.statusText(), "Loading Please wait");

  loop.setStatistics(true);
  std::vector<std::string> texts;
  // A turn is 23 ms idle and 10 ms drawing. 70 turns make 2310 ms, enough for the first text and
  // two updates.
  for (int i = 0; i < 70; ++i) {
    fakeNow += 23;
    loop.frame(steps);
    // Keeps a text only when it differs from the one before, so the list holds the changes.
    if (texts.empty() || texts.back() != loop.statusText()) texts.push_back(loop.statusText());
  }
  // Over two seconds of frames: the line changes once per second.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "   0.00 fps [640x480]  Free 0ms");
  // 1000 / 33 ms is 30.30 frames a second.
  EXPECT_EQ(texts[2], "  30.30 fps [640x480]  Free 23ms");

  loop.setStatistics(false);
  loop.setLoading(false);
  loop.frame(steps);
  EXPECT_EQ(loop.statusText(), "");
}

TEST(RenderFramePacer, TicksLessThan33MsApartDrawAtMostOneFrame) {
  // The 33 ms count from the last frame that was due, not from the last tick: 166 is due because
  // of 133, though 165 came just before it.
  TFramePacer pacer(100);
  struct Tick {
    uint32_t now;
    bool due;
  } ticks[] = {{104, false}, {132, false}, {133, true}, {140, false},
               {165, false}, {166, true},  {4000, true}};
  for (const Tick& t : ticks) EXPECT_EQ(pacer.due(t.now), t.due) << t.now;
  // From 0xFFFFFFF0 it is 16 ms to the wrap and 17 more to 0x11, exactly 33.
  TFramePacer wrapped(0xFFFFFFF0u);
  EXPECT_TRUE(wrapped.due(0x11));
}

}  // namespace
