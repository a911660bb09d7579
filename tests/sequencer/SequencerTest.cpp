// The sequencer on a world started on the demo game folder: tree edits, validation, runs with
// loops, random choices, waits and speeds, and the ".sps" state file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "DemoGame.h"
#include "scene/Assembly.h"
#include "scene/CatalogueCfp.h"
#include "scene/World.h"
#include "scene/WorldStart.h"
#include "sequencer/Sequencer.h"

namespace fs = std::filesystem;
using N = TSequenceNode;

namespace {

// World and log of one sequencer run, built inside the test that uses it. The onEnter callback
// keeps a pointer to this object, so a Demo has to stay where it was constructed: a copied or
// moved one would still log into the old place.
struct Demo {
  TPrivateGameFolder game;
  TWorld world;
  std::vector<std::string> entered;  // "id type" of every node a run enters
  std::vector<int> enteredIds;

  Demo() {
    // Without the game folder the world is left unstarted and no callback is set, so tests run
    // NEED_DEMO before they build a Demo.
    if (!game.available()) return;
    startWorld(world, game.path());
    world.sequencer.onEnter = [this](const TSequenceNode& n) {
      enteredIds.push_back(n.id);
      entered.push_back(n.label);
    };
  }
  TSequencer& seq() { return world.sequencer; }
  // The result is the catalogue index that action slots store, which is why tests can compare it
  // directly with a node's slots.
  int entry(const char* name) const { return world.catalogue.findByDisplayName(name); }
  // Adds an action of the animation under the parent.
  TSequenceNode* action(int parent, const char* name) {
    // The parent must be one that accepts children, such as the root or a loop: AddChild gives
    // null under an Unset node or an action, and the result is used at once.
    TSequenceNode* node = seq().AddChild(parent);
    // The type comes before the slot: turning a node into an action gives it slots of -1, and only
    // then is slot 0 filled.
    seq().SetNodeType(node->id, N::kAction);
    seq().SetActionSlot(node->id, 0, entry(name), name);
    return node;
  }
  // The node keeps the defaults of its type: a kLoopN counts 5, a kRandomLoop 1..5, and an action
  // has slots of -1, which play the figure's own animation.
  TSequenceNode* node(int parent, int type) {
    TSequenceNode* n = seq().AddChild(parent);
    seq().SetNodeType(n->id, type);
    return n;
  }
  // Updates every 33 ms from time 0 for the given time.
  void run(int ms, uint32_t& clock) {
    for (int t = 0; t <= ms; t += 33) seq().Update(clock += 33);
  }
};

bool haveDemo() {
  return fs::is_directory(fs::path(TAVORIN_DEMO_DIR) / "GameData");
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// therefore end the test body itself.
#define NEED_DEMO() \
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder"

// Goes through a temporary file because this writeState overload takes a FILE*. It is not a pure
// query: writing also clears the modified marks, which a test relies on right after calling it.
std::string stateText(TSequencer& sequencer) {
  FILE* file = std::tmpfile();
  sequencer.writeState(file);
  // The stream switches from writing to reading here, and C requires a reposition or flush between
  // the two.
  std::rewind(file);
  std::string text;
  // The character is held as an int so that EOF stays distinct from a byte of value 255.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// The span only views the bytes of the text, without the terminating zero, so the reader must find
// its end by the length.
TSequencerMessage readText(TSequencer& sequencer, const std::string& text) {
  return sequencer.readState(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// "label(child, child) label" of a tree in display order.
std::string shape(const TSequenceNode* first) {
  // The result has the form "Loop *5#2(Unset#5) Loop 1..5#4": label, '#', id, then the children in
  // brackets, with siblings parted by a blank. Callers pass the root's first child, so the root
  // itself is left out and an empty tree gives an empty string.
  std::string out;
  for (const TSequenceNode* n = first; n; n = n->nextSibling) {
    if (!out.empty()) out += " ";
    out += n->label + "#" + std::to_string(n->id);
    if (n->firstChild) out += "(" + shape(n->firstChild) + ")";
  }
  return out;
}

TEST(Sequencer, CreatedIdleWithThreeLoneRoots) {
  TSequencer sequencer;
  EXPECT_EQ(sequencer.state, TSequencer::kIdle);
  EXPECT_EQ(sequencer.selected, 0);
  EXPECT_EQ(sequencer.speed, 0);
  for (int i = 0; i < 3; ++i) {
    const TSequence& s = sequencer.sequence(i);
    // Sequences 0 and 1 have one slot in an action; sequence 2 is the figure set and has four,
    // where slot 0 goes to figure 0 and slot 1 to figure 1.
    EXPECT_EQ(s.slotCount(), i == 2 ? 4 : 1);
    EXPECT_EQ(s.root()->id, 1);
    EXPECT_EQ(s.root()->label, "Root");
    EXPECT_EQ(s.root()->firstChild, nullptr);
    EXPECT_EQ(s.nextId(), 2);
  }
}

TEST(Sequencer, TreeEditsAndRenumber) {
  TSequence s(4);
  EXPECT_EQ(s.AddSibling(1), nullptr);  // not beside the root
  // Ids follow creation, not position: a gets 2, c 3, b 4 and a1 5. The first shape below
  // therefore shows 2, 5, 4, 3 in display order.
  TSequenceNode* a = s.AddChild(1);
  EXPECT_EQ(s.AddChild(a->id), nullptr);  // not under an Unset node
  // From here on the node is a loop and takes children, which the AddChild for a1 depends on.
  a->setType(N::kLoopN, true);
  EXPECT_EQ(a->label, "Loop *5");
  TSequenceNode* c = s.AddSibling(a->id);
  TSequenceNode* b = s.AddSibling(a->id);  // right after a, before c
  TSequenceNode* a1 = s.AddChild(a->id);
  b->setType(N::kRandomLoop, true);
  EXPECT_EQ(b->label, "Loop 1..5");
  c->setType(N::kAction, true);
  EXPECT_EQ(c->label, "Unset action");
  EXPECT_EQ(c->slots, std::vector<int>(4, -1));
  EXPECT_EQ(s.AddChild(c->id), nullptr);
  EXPECT_EQ(shape(s.root()->firstChild), "Loop *5#2(Unset#5) Loop 1..5#4 Unset action#3");
  EXPECT_EQ(s.childAt(1, 2), c);
  EXPECT_EQ(s.childAt(1, 3), nullptr);
  // Numbers the tree again in display order, children before the next sibling: a stays 2, a1 goes
  // from 5 to 3, b stays 4 and c goes from 3 to 5. The node objects stay put, so the pointers held
  // here remain usable.
  s.Renumber();
  EXPECT_EQ(shape(s.root()->firstChild), "Loop *5#2(Unset#3) Loop 1..5#4 Unset action#5");
  EXPECT_EQ(s.nextId(), 6);
  EXPECT_FALSE(s.Delete(1));
  // Deleting a takes its child along, so id 3, which is a1 since the renumbering, can no longer be
  // found. The remaining nodes keep their ids.
  EXPECT_TRUE(s.Delete(a->id));
  EXPECT_EQ(s.Find(3), nullptr);
  EXPECT_EQ(shape(s.root()->firstChild), "Loop 1..5#4 Unset action#5");
  // Deleted nodes are reused, with the next id.
  TSequenceNode* again = s.AddChild(b->id);
  EXPECT_TRUE(again == a || again == a1);
  // The ids 2 and 3 freed by the deletion are not handed out again; only the node object is
  // recycled, and its type, label and children start afresh.
  EXPECT_EQ(again->id, 6);
  EXPECT_EQ(again->label, "Unset");
  EXPECT_EQ(again->firstChild, nullptr);
  EXPECT_TRUE(s.modified);
}

TEST(Sequencer, Validation) {
  NEED_DEMO();
  Demo demo;
  const int wave = demo.entry("a2o-wave");
  ASSERT_GE(wave, 0);
  // Each case builds the top-level commands from a small script and names what Validate
  // says: the message and the label of the offending node.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> nodes;  // (parent index or -1 for the root, type)
    const char* message;
    int offending;  // index into nodes, -1 for none
  };
  const int A = N::kAction, W = N::kWait, L = N::kLoopN, R = N::kRandomLoop, S = N::kRandomSelect,
            U = N::kUnset;
  // A pair such as {0, A} hangs an action under the first node of the list. So {{-1, L}, {0, A},
  // {-1, A}} is a loop holding an action, followed by an action beside the loop.
  const Case cases[] = {
      {"empty", {}, "No commands defined", -1},
      {"lone wait", {{-1, W}}, "No actions defined", -1},
      {"unset", {{-1, A}, {-1, U}}, "Unset node\n\nChange to command", 1},
      {"loop over an action", {{-1, L}, {0, A}, {-1, A}}, nullptr, -1},
      {"loop without children", {{-1, A}, {-1, L}}, "Node needs children defining", 1},
      {"random select of one",
       {{-1, S}, {0, A}},
       "Random nodes should have at least 2 children",
       0},
      {"random select of three", {{-1, S}, {0, A}, {0, A}, {0, A}}, nullptr, -1},
      {"random loop without children", {{-1, R}, {-1, A}}, "Node needs children defining", 0},
      {"fine", {{-1, A}, {-1, W}}, nullptr, -1},
  };
  for (const Case& c : cases) {
    // Clearing leaves the root with id 1, so the cases can share one world and still add their
    // top-level nodes under 1.
    demo.world.sequencer.sequence(0).clear();
    std::vector<TSequenceNode*> made;
    for (const auto& [parent, type] : c.nodes) {
      // A parent is looked up among the nodes already made, so a case must list a parent before
      // its children. Its type is set by then too, without which AddChild would refuse.
      TSequenceNode* n =
          demo.seq().AddChild(parent < 0 ? 1 : made[static_cast<size_t>(parent)]->id);
      ASSERT_NE(n, nullptr) << c.name;
      demo.seq().SetNodeType(n->id, type);
      // Gives the action a real animation, so that what a case reports comes from the structure
      // alone.
      if (type == A) demo.seq().SetActionSlot(n->id, 0, wave, "a2o-wave");
      made.push_back(n);
    }
    const TSequencerMessage result = demo.seq().Validate(0);
    EXPECT_EQ(result.text, c.message ? c.message : "") << c.name;
    EXPECT_EQ(result.node, c.offending < 0 ? -1 : made[static_cast<size_t>(c.offending)]->id)
        << c.name;
    // The caption is the same whether or not a fault was found, so callers have to judge by the
    // text or the node, not by the caption.
    EXPECT_STREQ(result.caption, "Structure error");
  }

  // An action or wait given children (as a file may) is refused.
  demo.seq().sequence(0).clear();
  TSequenceNode* act = demo.action(1, "a2o-wave");
  // AddChild refuses an action as parent, so the node passes for a loop while the child is added.
  // The field is written directly, which changes nothing but the type, and is then put back.
  act->type = N::kLoopN;
  demo.seq().AddChild(act->id);
  act->type = N::kAction;
  EXPECT_EQ(demo.seq().Validate(0).text, "Node should not have children");

  // Loop bounds.
  struct Bounds {
    int type, a, b;
    const char* message;
    const char* label;
  };
  // A kLoopN is judged by bound 1 alone: 0 and 3 pass as "Loop *3". For a kRandomLoop the order of
  // the bounds does not matter, as 5 and 2 pass and show as "Loop 2..5", but the equal pair 2 and
  // 2 is refused, with the same text as a count of 0.
  for (const Bounds& c : {Bounds{L, 0, 0, "Loop count must be greater than 0", "Loop *0"},
                          Bounds{L, 0, 3, "", "Loop *3"},
                          Bounds{R, 2, 2, "Loop count must be greater than 0", "Loop 2..2"},
                          Bounds{R, 5, 2, "", "Loop 2..5"}}) {
    demo.seq().sequence(0).clear();
    TSequenceNode* loop = demo.node(1, c.type);
    demo.action(loop->id, "a2o-wave");
    // SetLoopBound takes zero and equal bounds without complaint; those are left for Validate,
    // because a pair may be half entered. Only a negative value is turned down here, as the check
    // after the loop shows.
    EXPECT_TRUE(demo.seq().SetLoopBound(loop->id, 0, c.a).text.empty());
    EXPECT_TRUE(demo.seq().SetLoopBound(loop->id, 1, c.b).text.empty());
    EXPECT_EQ(demo.seq().Validate(0).text, c.message) << c.label;
    EXPECT_EQ(loop->label, c.label);
  }
  const TSequencerMessage negative = demo.seq().SetLoopBound(2, 1, -1);
  EXPECT_EQ(negative.text, "Loopcount must be positive");
  EXPECT_STREQ(negative.caption, "Value error");
}

TEST(Sequencer, LoopOfThreePlaysTheActionThreeTimesThenAgain) {
  NEED_DEMO();
  Demo demo;
  TSequenceNode* loop = demo.node(1, N::kLoopN);
  demo.seq().SetLoopBound(loop->id, 1, 3);
  TSequenceNode* act = demo.action(loop->id, "a2o-wave");  // 40 frames
  ASSERT_TRUE(demo.seq().Start().empty());
  uint32_t clock = 1000;
  demo.seq().Update(clock);  // the first call only takes the time
  // 40 frames of 33 ms each: the action finishes on its 40th update.
  for (int i = 0; i < 7 * 40; ++i) demo.seq().Update(clock += 33);
  // Each action after the first starts on the update that ends the one before.
  const std::vector<int> expected = {loop->id, act->id, act->id,  act->id, loop->id, act->id,
                                     act->id,  act->id, loop->id, act->id, act->id};
  EXPECT_EQ(demo.enteredIds, expected);
  EXPECT_EQ(demo.seq().state, TSequencer::kRunning);
  const TAnimation& shown = demo.world.figures.figure(0)->animation;
  EXPECT_EQ(shown.kind, TAnimation::kCfpClip);
  // While running, the figure points at the frames of the sequencer's shared clip and has no copy
  // of them. Halt must therefore set the pointer back to the figure's own frames, which is checked
  // below through the same reference.
  EXPECT_EQ(shown.frames, &demo.seq().sharedClip()->ownFrames);
  demo.seq().Halt();
  EXPECT_EQ(demo.seq().state, TSequencer::kIdle);
  // The figure's own animation (none) is back.
  EXPECT_EQ(shown.kind, TAnimation::kNone);
  EXPECT_EQ(shown.frames, &shown.ownFrames);
}

TEST(Sequencer, EditSlotsPlayTheFiguresOwnAnimationAndHaltKeepsIt) {
  NEED_DEMO();
  Demo demo;
  TFigure& figure = *demo.world.figures.figure(0);
  // The animation has to be on the figure before the run starts, since this is what an action with
  // a slot of -1 plays and what Halt gives back.
  ASSERT_EQ(loadCatalogueCfp(figure.animation, demo.entry("a2o-idle"), demo.world.catalogue,
                             demo.world.skeletons, figure.skeleton),
            nullptr);
  const int kind = figure.animation.kind;
  // A halt with nothing running gives back nothing: the figure keeps its animation.
  demo.seq().Halt();
  EXPECT_EQ(figure.animation.kind, kind);
  EXPECT_EQ(figure.animation.length, 60 * 33);

  TSequenceNode* wave = demo.action(1, "a2o-wave");  // 40 frames
  TSequenceNode* own = demo.node(1, N::kAction);     // "<Edit>": a2o-idle, 60 frames
  ASSERT_TRUE(demo.seq().Start().empty());
  uint32_t clock = 0;
  demo.seq().Update(clock);
  for (int i = 0; i < 41; ++i) demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.enteredIds, (std::vector<int>{wave->id, own->id}));
  EXPECT_EQ(figure.animation.kind, kind);
  EXPECT_EQ(figure.animation.frames, &figure.animation.ownFrames);
  // The wave ends on update 40, which already moves the idle to 33 ms; update 41 brings it to 66.
  EXPECT_EQ(figure.animation.currentTime, 2 * 33);
  // The idle stands at 33 ms on update 40 and reaches its 60 frames, 1980 ms, on update 99. This
  // loop ends there, just as the wave is entered again.
  for (int i = 41; i < 99; ++i) demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.enteredIds, (std::vector<int>{wave->id, own->id, wave->id}));
  // Run again while a clip shows: the halt still gives back the figure's own animation.
  EXPECT_EQ(figure.animation.frames, &demo.seq().sharedClip()->ownFrames);
  // Starting during a run must not take the shared clip now showing for the figure's own
  // animation, or the halt would give back the wave.
  ASSERT_TRUE(demo.seq().Start().empty());
  demo.seq().Halt();
  EXPECT_EQ(figure.animation.kind, kind);
  EXPECT_EQ(figure.animation.length, 60 * 33);
}

TEST(Sequencer, KeyframeEntriesLoadAsKeyframeClips) {
  NEED_DEMO();
  Demo demo;
  demo.action(1, "a2o-wave");
  demo.action(1, "a2o-stretch");  // a keyframe file of 3 keys over 30 frames
  ASSERT_TRUE(demo.seq().Start().empty());
  const TClipDescriptor* keys = demo.seq().clipOf(demo.entry("a2o-stretch"));
  ASSERT_NE(keys, nullptr);
  // The clips lie one after another in the shared clip: the wave fills frames 0 to 39, so the
  // stretch begins at 40. It takes up 3 frames there, one for each key, while its playing time
  // still comes from the 30 frames the keys span.
  EXPECT_EQ(keys->firstFrame, 40);
  EXPECT_EQ(keys->frameCount, 3);
  uint32_t clock = 0;
  demo.seq().Update(clock);
  for (int i = 0; i < 41; ++i) demo.seq().Update(clock += 33);
  const TAnimation& shown = demo.world.figures.figure(0)->animation;
  EXPECT_EQ(shown.kind, TAnimation::kKeyframeClip);
  EXPECT_EQ(shown.length, 30 * 33);
  EXPECT_EQ(shown.firstFrame, 40);
  EXPECT_EQ(demo.enteredIds.size(), 2u);
  // The stretch was entered on update 40 and counts its first frame there, so its 30th falls on
  // update 69. These updates run to 70, enough for the third entry.
  for (int i = 0; i < 29; ++i) demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.enteredIds.size(), 3u);  // the keys played 30 frames
}

TEST(Sequencer, TheFigureSetSumsWhatItsFiguresReport) {
  NEED_DEMO();
  Demo demo;
  // Edits through the sequencer go to the selected sequence, and each sequence has its own root
  // with id 1. Without this line the nodes would land in sequence 0, whose actions have a single
  // slot.
  demo.seq().SelectSequence(2);
  TSequenceNode* act = demo.seq().AddChild(1);
  demo.seq().SetNodeType(act->id, N::kAction);
  // Figure 0 plays 40 frames, figure 1 a walk of 32: the action ends when the first clip does.
  demo.seq().SetActionSlot(act->id, 0, demo.entry("a2o-wave"), "a2o-wave");
  demo.seq().SetActionSlot(act->id, 1, demo.entry("a2o-walk"), "a2o-walk");
  ASSERT_TRUE(demo.seq().Start().empty());
  uint32_t clock = 0;
  demo.seq().Update(clock);
  demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.world.figures.figure(0)->animation.length, 40 * 33);
  EXPECT_EQ(demo.world.figures.figure(1)->animation.length, 32 * 33);
  // One update has been made already, so this loop ends at the 32nd, when the walk is over.
  for (int i = 1; i < 32; ++i) demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.enteredIds.size(), 2u);  // entered again after 32 frames, and advanced
  // The wave is cut off at frame 32 of 40 and starts again with the walk; 33 ms is the step of the
  // update that entered the action anew.
  EXPECT_EQ(demo.world.figures.figure(0)->animation.currentTime, 33);
}

TEST(Sequencer, RandomSelectPlaysExactlyOneChildPerVisit) {
  NEED_DEMO();
  Demo demo;
  // A fixed seed makes the picks repeatable, so the check that each child is seen cannot fail on
  // some runs only.
  std::srand(7);
  TSequenceNode* pick = demo.node(1, N::kRandomSelect);
  std::vector<int> children;
  for (const char* name : {"a2o-wave", "a2o-idle", "a2o-walk"}) {
    children.push_back(demo.action(pick->id, name)->id);
  }
  ASSERT_TRUE(demo.seq().Start().empty());
  uint32_t clock = 0;
  demo.seq().Update(clock);
  // The longest child, the idle, has 60 frames, so 2000 updates give at least 33 visits. With two
  // entries a visit, that is well above the 20 asked for below.
  for (int i = 0; i < 2000; ++i) demo.seq().Update(clock += 33);
  // pick, child, pick, child, ...: never two children in one visit.
  ASSERT_GT(demo.enteredIds.size(), 20u);
  std::vector<int> seen(3, 0);
  for (size_t i = 0; i < demo.enteredIds.size(); ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(demo.enteredIds[i], pick->id) << i;
    } else {
      const auto at = std::find(children.begin(), children.end(), demo.enteredIds[i]);
      ASSERT_NE(at, children.end()) << i;
      ++seen[static_cast<size_t>(at - children.begin())];
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_GT(seen[static_cast<size_t>(k)], 0) << k;
}

TEST(Sequencer, AWaitHoldsUntilReleased) {
  NEED_DEMO();
  Demo demo;
  TSequenceNode* act = demo.action(1, "a2o-walk");  // 32 frames
  TSequenceNode* wait = demo.node(1, N::kWait);
  ASSERT_TRUE(demo.seq().Start().empty());
  uint32_t clock = 0;
  demo.seq().Update(clock);
  // The walk ends on the 32nd update and the wait is entered within it, so the state has changed
  // by the time the loop is done.
  for (int i = 0; i < 32; ++i) demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.seq().state, TSequencer::kWaiting);
  EXPECT_EQ(demo.seq().currentNodeId(), wait->id);
  for (int i = 0; i < 100; ++i) demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.seq().state, TSequencer::kWaiting);
  demo.seq().Step(act->id);  // the selected node is not the wait: still waiting
  demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.seq().state, TSequencer::kWaiting);
  // Step only notes the release; the run leaves the wait on the next Update. The wait is the last
  // node, so the sequence starts over with the walk.
  demo.seq().Step(wait->id);
  demo.seq().Update(clock += 33);
  EXPECT_EQ(demo.seq().state, TSequencer::kRunning);
  EXPECT_EQ(demo.enteredIds, (std::vector<int>{act->id, wait->id, act->id}));
}

TEST(Sequencer, SpeedCodesScaleTheElapsedTime) {
  NEED_DEMO();
  // Updates 33 ms apart until a 32-frame walk is entered again, by speed code (single step:
  // a step every other update). At four times the speed the first update moves the new
  // action by 1 ms only: after a node change, more than 100 ms count as 1.
  struct Case {
    int speed;
    int updates;
  };
  // The walk lasts 32 * 33 = 1056 ms. Code 0 takes 32 steps of 33 ms and code 2 takes 16 of 66.
  // Codes 3 and 4 divide 33 by 2 and 4 in whole numbers, so 66 steps of 16 ms and 132 of 8 ms.
  // Code 1 makes steps of 132 ms, but the first counts as 1: 1 + 8 * 132 = 1057, reached on update
  // 9.
  for (const Case c :
       {Case{0, 32}, Case{1, 9}, Case{2, 16}, Case{3, 66}, Case{4, 132}, Case{5, 64}}) {
    Demo demo;
    demo.action(1, "a2o-walk");
    demo.seq().SetSpeed(c.speed);
    ASSERT_TRUE(demo.seq().Start().empty());
    uint32_t clock = 0;
    demo.seq().Update(clock);
    int updates = 0;
    // The second entry marks the end of the walk. The cap of 1000 lets a run that never gets there
    // fail the comparison and not hang the test.
    while (demo.enteredIds.size() < 2 && updates < 1000) {
      // In single step an update moves the run only after a Step. Stepping before the odd ones
      // puts the 32nd step at index 63, so 64 updates are counted. No node is selected here, hence
      // -1.
      if (c.speed == 5 && updates % 2 == 1) demo.seq().Step(-1);
      demo.seq().Update(clock += 33);
      ++updates;
    }
    EXPECT_EQ(updates, c.updates) << "speed " << c.speed;
  }
}

TEST(Sequencer, StartLoadsEachAnimationOnceAndReportsWhatFails) {
  NEED_DEMO();
  Demo demo;
  demo.action(1, "a2o-wave");
  demo.action(1, "a2o-wave");
  TSequenceNode* mesh = demo.action(1, "a2o-idle");
  int meshEntry = -1;
  for (int i = 0; i < demo.world.catalogue.entryCount() && meshEntry < 0; ++i) {
    if (demo.world.catalogue.entry(i)->kind() == TCatalogueEntry::kKindMesh) meshEntry = i;
  }
  // Overwrites the idle set above, so the idle is no longer used by any action and is not loaded;
  // the shared clip is expected to hold the 40 frames of the wave alone.
  demo.seq().SetActionSlot(mesh->id, 0, meshEntry, "mesh");
  const std::vector<TSequencerMessage> messages = demo.seq().Start();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Unrecognised animation");
  EXPECT_STREQ(messages[0].caption, "Animation load error");
  EXPECT_EQ(messages[0].node, mesh->id);
  // An animation that fails to load is reported with its node but does not stop the run, so a
  // non-empty result of Start does not mean that nothing is playing.
  EXPECT_EQ(demo.seq().state, TSequencer::kRunning);
  const TClipDescriptor* clip = demo.seq().clipOf(demo.entry("a2o-wave"));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->firstFrame, 0);
  EXPECT_EQ(clip->frameCount, 40);
  // Two actions name the wave, yet it lies in the clip once: loading it for each would give 80
  // frames.
  EXPECT_EQ(demo.seq().sharedClip()->ownFrames.frameCount(), 40);
  EXPECT_EQ(demo.seq().clipOf(meshEntry), nullptr);
}

TEST(Sequencer, EditsDuringARunNeverLeaveItOnAGoneNode) {
  NEED_DEMO();
  Demo demo;
  TSequenceNode* loop = demo.node(1, N::kLoopN);
  TSequenceNode* act = demo.action(loop->id, "a2o-wave");
  ASSERT_TRUE(demo.seq().Start().empty());
  uint32_t clock = 0;
  demo.seq().Update(clock);
  demo.seq().Update(clock += 33);
  ASSERT_EQ(demo.seq().currentNodeId(), act->id);
  // The running action is inside the loop and goes with it. Since deleted nodes are reused, a run
  // left on it could later continue on an unrelated node; it is stopped and its position set back
  // to the root.
  EXPECT_TRUE(demo.seq().Delete(loop->id));
  EXPECT_EQ(demo.seq().state, TSequencer::kIdle);
  EXPECT_EQ(demo.seq().selectedSequence().current, demo.seq().selectedSequence().root());
}

TEST(Sequencer, RandomUpTo) {
  // The upper end is included, so 5 gives 0 to 5, six values; a limit of zero or less gives 0.
  EXPECT_EQ(RandomUpTo(-3), 0);
  EXPECT_EQ(RandomUpTo(0), 0);
  std::vector<int> seen(6, 0);
  for (int i = 0; i < 600; ++i) {
    const int r = RandomUpTo(5);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 5);
    ++seen[static_cast<size_t>(r)];
  }
  for (int k = 0; k < 6; ++k) EXPECT_GT(seen[static_cast<size_t>(k)], 0);
  // Adding one to the largest int to include the upper end would overflow, so this limit is tried
  // as well.
  EXPECT_LE(RandomUpTo(0x7FFFFFFF), 0x7FFFFFFF);
}

TEST(Sequencer, CollectSequenceAnimations) {
  NEED_DEMO();
  Demo demo;
  const int wave = demo.entry("a2o-wave"), walk = demo.entry("a2o-walk"),
            idle = demo.entry("a2o-idle");
  demo.action(1, "a2o-wave");
  demo.action(1, "a2o-walk");
  demo.action(1, "a2o-wave");
  demo.seq().SelectSequence(2);
  TSequenceNode* both = demo.seq().AddChild(1);
  demo.seq().SetNodeType(both->id, N::kAction);
  demo.seq().SetActionSlot(both->id, 0, idle, "a2o-idle");
  demo.seq().SetActionSlot(both->id, 1, walk, "a2o-walk");
  // For figure 0 this takes sequence 0 first, with the repeated wave named once, then slot 0 of
  // the figure set. The second argument caps the list, so 2 cuts off the idle. Figure 1 has an
  // empty sequence of its own and gets only the walk from slot 1.
  EXPECT_EQ(demo.seq().CollectSequenceAnimations(0, 10), (std::vector<int>{wave, walk, idle}));
  EXPECT_EQ(demo.seq().CollectSequenceAnimations(0, 2), (std::vector<int>{wave, walk}));
  EXPECT_EQ(demo.seq().CollectSequenceAnimations(1, 10), (std::vector<int>{walk}));
}

// ---------------------------------------------------------------------------------------
// State files

TEST(SequencerState, WritesSiblingsLastFirstAndReadsThemBackInOrder) {
  NEED_DEMO();
  Demo demo;
  for (const char* name : {"a2o-wave", "a2o-idle", "a2o-walk"}) demo.action(1, name);
  demo.seq().sequence(0).Delete(2);  // ids now 3, 4: renumbered on reading
  demo.action(1, "a2o-wave");
  const std::string text = stateText(demo.seq());
  // The numbers of an N line begin with type, parent, next sibling and id. "N 4 1 5 4 0 0" is an
  // action under the root, followed by node 5, with id 4. Writing the last sibling first means
  // that the node a link names has been read before the link.
  const std::string start =
      "TavorinSPS 1\n|Start\nN 0 0 0 1 0 0\nN 4 1 0 5 0 0\nA a2o-wave\nN 4 1 5 4 0 0\n"
      "A a2o-walk\nN 4 1 4 3 0 0\nA a2o-idle\n|End\n|Start\nN 0 0 0 1 0 0\n|End\n|Start\n"
      "N 0 0 0 1 0 0\n|End\nSelected 0\nf 0 ";
  // Only the start is compared, since the figure records that follow depend on the demo world.
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_FALSE(demo.seq().AnyModified());

  Demo other;
  const TSequencerMessage result = readText(other.seq(), text);
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(shape(other.seq().sequence(0).root()->firstChild), "a2o-idle#2 a2o-walk#3 a2o-wave#4");
  EXPECT_EQ(other.seq().sequence(0).nextId(), 5);
  // The file holds animation names, not indexes; reading looks them up in the catalogue. Both
  // worlds start on the same game data, so the index from one fits the other.
  EXPECT_EQ(other.seq().sequence(0).Find(3)->slots, (std::vector<int>{demo.entry("a2o-walk")}));
  EXPECT_EQ(other.seq().selected, 0);
}

TEST(SequencerState, RoundTripOfTreesSelectionAndFigures) {
  NEED_DEMO();
  Demo demo;
  std::srand(3);
  TSequenceNode* loop = demo.node(1, N::kRandomLoop);
  demo.seq().SetLoopBound(loop->id, 0, 2);
  demo.seq().SetLoopBound(loop->id, 1, 4);
  TSequenceNode* pick = demo.node(loop->id, N::kRandomSelect);
  demo.action(pick->id, "a2o-wave");
  demo.action(pick->id, "a2o-idle");
  demo.node(1, N::kWait);
  TSequenceNode* counted = demo.node(1, N::kLoopN);
  demo.seq().SetLoopBound(counted->id, 1, 7);
  demo.action(counted->id, "a2o-walk");
  demo.seq().SelectSequence(2);
  TSequenceNode* both = demo.seq().AddChild(1);
  demo.seq().SetNodeType(both->id, N::kAction);
  for (int k = 0; k < 4; ++k) {
    const char* name = k % 2 ? "a2o-walk" : "a2o-idle";
    demo.seq().SetActionSlot(both->id, k, demo.entry(name), name);
  }
  // Leaves a selection that is neither the initial 0 nor the last one edited or read, so it can
  // only come back through the "Selected" line.
  demo.seq().SelectSequence(1);
  demo.world.figures.figure(1)->hidden = 0;
  demo.world.figures.figure(2)->slotOffset = -2;
  // Reading numbers the nodes in display order, and shape compares ids, so the written tree must
  // be numbered that way too.
  demo.seq().sequence(0).Renumber();

  const std::string text = stateText(demo.seq());
  Demo other;
  ASSERT_EQ(readText(other.seq(), text).text, "");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shape(other.seq().sequence(i).root()->firstChild),
              shape(demo.seq().sequence(i).root()->firstChild))
        << i;
    const auto mine = demo.seq().sequence(i).nodes();
    const auto theirs = other.seq().sequence(i).nodes();
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t n = 0; n < mine.size(); ++n) {
      EXPECT_EQ(theirs[n]->type, mine[n]->type);
      EXPECT_EQ(theirs[n]->a, mine[n]->a);
      EXPECT_EQ(theirs[n]->b, mine[n]->b);
      // Slots are compared for actions only, because only actions have "A" lines in the file.
      if (mine[n]->type == N::kAction) {
        EXPECT_EQ(theirs[n]->slots, mine[n]->slots);
      }
    }
  }
  EXPECT_EQ(other.seq().selected, 1);
  EXPECT_EQ(other.world.figures.figure(1)->hidden, 0);
  EXPECT_EQ(other.world.figures.figure(2)->slotOffset, -2);
  // Writing what was read must give the same text, which also covers figure values not checked one
  // by one above.
  EXPECT_EQ(stateText(other.seq()), text);
  EXPECT_FALSE(other.seq().AnyModified());
}

TEST(SequencerState, ReadingFailures) {
  NEED_DEMO();
  // The smallest complete sequence, a root alone. Three of them bring the reader to the "Selected"
  // line, so a case can fail there or in the figure records after it.
  const std::string empty = "|Start\nN 0 0 0 1 0 0\n|End\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
    const char* caption;
  };
  // In the duplicate case both lines have 2 as their fourth number, the id. For an unknown
  // animation the text is the name that was not found, and the caption tells what is wrong with
  // it.
  const Case cases[] = {
      {"not a state file", "TavorinSPS\n", "Not a state file", "Read State File"},
      {"other keyword", "Tavorin 1\n", "Not a state file", "Read State File"},
      {"ends after the third end", "TavorinSPS 1\n" + empty + empty + empty,
       "Unexpected data in file", "Read State File"},
      {"no selected line", "TavorinSPS 1\n" + empty + empty + empty + "f 0 0 0 1 0\n",
       "Unexpected data in file", "Read State File"},
      {"a fourth start", "TavorinSPS 1\n|Start\n|Start\n|Start\n|Start\n",
       "Unexpected data in file", "Read State File"},
      {"short node line", "TavorinSPS 1\n|Start\nN 4 1 0 2 0\n", "Unexpected data in file",
       "Read State File"},
      {"node before a start", "TavorinSPS 1\nN 4 1 0 2 0 0\n", "Unexpected data in file",
       "Read State File"},
      {"duplicate id", "TavorinSPS 1\n|Start\nN 4 1 0 2 0 0\nN 4 1 2 2 0 0\n",
       "Unexpected data in file", "Read State File"},
      {"the root's id again", "TavorinSPS 1\n|Start\nN 5 1 0 1 0 0\n", "Unexpected data in file",
       "Read State File"},
      // A sibling link to the node's own parent would make a circle.
      {"sibling is the parent", "TavorinSPS 1\n|Start\nN 1 1 0 2 0 3\nN 4 2 2 3 0 0\n",
       "Unexpected data in file", "Read State File"},
      // Two nodes that name the same next sibling would reach it twice.
      {"shared sibling", "TavorinSPS 1\n|Start\nN 4 1 0 2 0 0\nN 4 1 2 3 0 0\nN 4 1 2 4 0 0\n",
       "Unexpected data in file", "Read State File"},
      {"unknown animation", "TavorinSPS 1\n|Start\nN 4 1 0 2 0 0\nA no such walk\n", "no such walk",
       "Unknown animation"},
      // An "A" line that names nothing is no complete read either.
      {"action without a name", "TavorinSPS 1\n|Start\nN 4 1 0 2 0 0\nA\n|End\n",
       "Unexpected data in file", "Read State File"},
      {"action of blanks", "TavorinSPS 1\n|Start\nN 4 1 0 2 0 0\nA   \n|End\n",
       "Unexpected data in file", "Read State File"},
      {"figure records", "TavorinSPS 1\n" + empty + empty + empty + "Selected 2\nf 0 0 0 1\n",
       "Unexpected data in file", "Read State File"},
  };
  for (const Case& c : cases) {
    // A fresh world for each case, so that whatever a failed read leaves behind cannot affect the
    // next.
    Demo demo;
    const TSequencerMessage result = readText(demo.seq(), c.text);
    EXPECT_EQ(result.text, c.message) << c.name;
    EXPECT_STREQ(result.caption, c.caption) << c.name;
  }
}

TEST(SequencerState, ReadingKeepsToTheSlotsAndSkipsUnattachedNodes) {
  NEED_DEMO();
  Demo demo;
  // Keywords in small letters and another version number are accepted. Node 3 names a parent 9
  // that does not exist and is dropped without an error. Names beyond the slots are ignored: two
  // in the first sequence, one in the third. The text may also end after the "Selected" line,
  // without figure records.
  const std::string text =
      "tavorinsps 7\n|start\nn 4 1 0 2 0 0\na a2o-wave\na a2o-walk\na a2o-idle\n"
      "N 5 9 0 3 0 0\n|end\n|Start\n|End\n|Start\nN 4 1 0 2 0 0\nA a2o-walk\nA a2o-wave\n"
      "A a2o-walk\nA a2o-idle\nA a2o-wave\n|End\nselected 7\n";
  ASSERT_EQ(readText(demo.seq(), text).text, "");
  const TSequence& one = demo.seq().sequence(0);
  EXPECT_EQ(shape(one.root()->firstChild), "a2o-wave#2");
  EXPECT_EQ(one.Find(2)->slots, (std::vector<int>{demo.entry("a2o-wave")}));
  const TSequence& both = demo.seq().sequence(2);
  EXPECT_EQ(both.Find(2)->slots,
            (std::vector<int>{demo.entry("a2o-walk"), demo.entry("a2o-wave"),
                              demo.entry("a2o-walk"), demo.entry("a2o-idle")}));
  EXPECT_EQ(demo.seq().selected, 2);  // 7 is no sequence: the last one read stays selected
}

TEST(SequencerState, EveryLinePrefixFailsCleanlyOrReadsWhatItHolds) {
  NEED_DEMO();
  Demo demo;
  TSequenceNode* loop = demo.node(1, N::kLoopN);
  demo.action(loop->id, "a2o-wave");
  demo.action(loop->id, "a2o-idle");
  demo.node(1, N::kWait);
  const std::string text = stateText(demo.seq());
  const size_t selectedAt = text.find("Selected");
  ASSERT_NE(selectedAt, std::string::npos);
  // One world takes all the prefixes in turn, so each read also has to replace what a failed one
  // left; the full text must still load at the end.
  Demo other;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
    const std::string prefix = text.substr(0, end + 1);
    const TSequencerMessage result = readText(other.seq(), prefix);
    // Even three complete sequences are not enough: a prefix that stops before the "Selected" line
    // is refused.
    if (end < selectedAt) {
      EXPECT_EQ(result.text, "Unexpected data in file") << prefix;
    } else if (result.text.empty()) {
      EXPECT_EQ(shape(other.seq().sequence(0).root()->firstChild),
                shape(demo.seq().sequence(0).root()->firstChild));
    } else {
      EXPECT_EQ(result.text, "Data error") << prefix;  // ends inside a figure record
    }
  }
  EXPECT_EQ(readText(other.seq(), text).text, "");
}

TEST(SequencerState, WriteStateReplacesTheFileWholeOrReportsTheFailure) {
  NEED_DEMO();
  Demo demo;
  demo.action(1, "a2o-wave");
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("sps-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "run.sps").string();
  ASSERT_TRUE(demo.seq().AnyModified());
  EXPECT_EQ(demo.seq().writeState(path).text, "");
  EXPECT_FALSE(demo.seq().AnyModified());
  Demo other;
  EXPECT_EQ(other.seq().readState(path).text, "");
  EXPECT_EQ(shape(other.seq().sequence(0).root()->firstChild), "a2o-wave#2");

  demo.action(1, "a2o-idle");
  const TSequencerMessage failed =
      demo.seq().writeState((folder / "no such folder" / "run.sps").string());
  EXPECT_FALSE(failed.text.empty());
  // A failed write leaves the modified mark set, otherwise the unsaved edit would pass for saved.
  EXPECT_TRUE(demo.seq().AnyModified());
  EXPECT_EQ(other.seq().readState((folder / "missing.sps").string()).text, "Failed to open file");
  fs::remove_all(folder);
}

}  // namespace
