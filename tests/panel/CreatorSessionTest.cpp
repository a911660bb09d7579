// Where a creator's commands meet: the Sequencing tab with the layout of the Character tab,
// and the figures a run moves, on the demo game folder with the dialogs answered from a
// script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "PanelWorld.h"
#include "ScriptedPrompts.h"
#include "animation/AnimationMirror.h"
#include "animation/KeyframeCommands.h"
#include "animation/LoopSeam.h"
#include "model/Figure.h"
#include "model/PoseMirror.h"
#include "model/World.h"
#include "panel/ControlPanelModel.h"
#include "panel/SequencingModel.h"
#include "sequencer/Sequencer.h"
#include "shell/CommandRules.h"
#include "shell/ShellCommands.h"

namespace {

constexpr int kTwoFacing = 4, kSim1Only = 2, kSim2Only = 3;

class CreatorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    startPanelWorld(game_, world_, panel_);
    if (HasFatalFailure()) return;
    tab_.Attach(world_.get(), &panel_);
  }

  int entry(const char* name) const { return world_->catalogue.findByDisplayName(name); }
  int frames(const char* name) const { return world_->catalogue.entry(entry(name))->bodyId; }

  // An Action under the parent, slot 0 given the animation through the tab's first list.
  int action(int parent, const char* name) {
    tab_.Select(parent);
    const int id = tab_.AddChild();
    EXPECT_GT(id, 0);
    tab_.ChooseType(1);  // "Action" in the Unset group
    const int item = tab_.actions[0].find(entry(name));
    EXPECT_GE(item, 0) << name;
    tab_.ChooseAction(0, item);
    return id;
  }

  // The run's updates every 33 ms for the time.
  void play(int ms) {
    for (int t = 0; t <= ms; t += 33) world_->sequencer.Update(clock_ += 33);
  }

  // Every joint's turn and both translations: what a played animation moves.
  static std::vector<float> posture(const TFigure& f) {
    std::vector<float> values;
    for (int bone = 0; bone < f.pose.boneCount(); ++bone) {
      const TQuaternion& q = f.pose.rotation(bone);
      values.insert(values.end(), {q.w, q.x, q.y, q.z});
    }
    for (int bone = 0; bone < 2; ++bone) {
      const TVector3& t = f.pose.translation(bone);
      values.insert(values.end(), {t.x, t.y, t.z});
    }
    return values;
  }

  TPrivateGameFolder game_;
  std::unique_ptr<TWorld> world_;
  TControlPanelModel panel_;
  TSequencingModel tab_;
  uint32_t clock_ = 1000;
};

// "Two - facing" with Sim2 the edited figure: the Sim1 sequence moves Sim1 and leaves Sim2,
// and choosing it leaves the layout as it was.
TEST_F(CreatorSession, TheSim1SequencePlaysOnSim1WhileSim2IsEdited) {
  panel_.ApplyLayout(kTwoFacing, 1);
  ASSERT_EQ(world_->figures.currentIndex(), 1);
  tab_.ChooseFigures(0);
  EXPECT_EQ(panel_.layout(), kTwoFacing);
  EXPECT_EQ(panel_.figuresVisible(), 2);
  EXPECT_EQ(world_->sequencer.selected, 0);
  action(1, "a2o-jump");
  ASSERT_TRUE(tab_.Run().empty());
  world_->sequencer.Update(clock_);
  const TFigure& sim1 = *world_->figures.figure(0);
  const TFigure& sim2 = *world_->figures.figure(1);
  const std::vector<float> sim1Before = posture(sim1), sim2Before = posture(sim2);
  bool sim1Moved = false;
  for (int i = 0; i < 20 && !sim1Moved; ++i) {
    play(100);
    sim1Moved = posture(sim1) != sim1Before;
    EXPECT_EQ(posture(sim2), sim2Before) << "Sim2 moves";
  }
  EXPECT_TRUE(sim1Moved) << "Sim1 stays still";
  tab_.Halt();
  EXPECT_EQ(panel_.layout(), kTwoFacing);
}

// Choosing the figures to be controlled halts a run and keeps the layout; only a layout that
// hides the chosen figure gives way to the pair layout.
TEST_F(CreatorSession, FiguresToBeControlledKeepTheLayoutThatShowsThem) {
  struct TCase {
    int layout, figures, layoutAfter;
  };
  for (const TCase c :
       {TCase{kTwoFacing, 1, kTwoFacing}, TCase{kTwoFacing, 2, kTwoFacing},
        TCase{kSim1Only, 0, kSim1Only}, TCase{kSim1Only, 1, kTwoFacing},
        TCase{kSim2Only, 0, kTwoFacing}, TCase{kSim2Only, 2, kTwoFacing}, TCase{0, 0, 0}}) {
    panel_.ApplyLayout(c.layout, -1);
    tab_.ChooseFigures(c.figures);
    EXPECT_EQ(panel_.layout(), c.layoutAfter) << c.layout << " " << c.figures;
    EXPECT_EQ(world_->sequencer.selected, c.figures);
    tab_.Halt();
    EXPECT_EQ(panel_.layout(), c.layoutAfter);
  }
  // The Sim1 sequence run while only Sim2 shows: Sim1 is shown with it.
  tab_.ChooseFigures(0);
  panel_.ApplyLayout(kSim2Only, -1);
  action(1, "a2o-wave");
  ASSERT_TRUE(tab_.Run().empty());
  EXPECT_EQ(panel_.layout(), kTwoFacing);
  tab_.Halt();
}

// A Loop*3 of a 40-frame clip on Sim1 alone: the clip plays through three times in about
// 4 s and the loop starts again; Sim1 moves all the while.
TEST_F(CreatorSession, ALoopOfAnActionPlaysItOnSim1InTime) {
  panel_.ApplyLayout(kSim1Only, -1);
  tab_.ChooseFigures(0);
  tab_.Select(1);
  const int loop = tab_.AddChild();
  tab_.ChooseType(3);  // "Loop*n"
  ASSERT_FALSE(tab_.SetLoop(1, "3").shown());
  const int wave = action(loop, "a2o-wave");
  std::vector<int> entered;
  world_->sequencer.onEnter = [&](const TSequenceNode& n) { entered.push_back(n.id); };
  ASSERT_TRUE(tab_.Run().empty());
  world_->sequencer.Update(clock_);
  const TFigure& sim1 = *world_->figures.figure(0);
  const std::vector<float> still = posture(sim1);
  play(500);
  EXPECT_NE(posture(sim1), still) << "Sim1 does not move";
  const int clip = frames("a2o-wave") * 33;
  play(3 * clip - 500 + 100);
  // The loop, the action three times, and the loop again.
  EXPECT_EQ(entered, (std::vector<int>{loop, wave, wave, wave, loop, wave}));
  EXPECT_EQ(world_->sequencer.state, TSequencer::kRunning);
  tab_.Halt();
}

// In the Both sequence the lists of the other figures offer the animations of slot 0's
// length, also after slot 0 changes to an animation of another length.
TEST_F(CreatorSession, TheOtherFiguresListsFollowTheLengthOfSlot0) {
  panel_.ApplyLayout(kTwoFacing, -1);
  tab_.ChooseFigures(2);
  const int node = action(1, "a2o-wave");
  const auto lengths = [&](const TPanelList& list) {
    std::vector<int> found;
    for (const TListItem& item : list.items) {
      if (item.data >= 0) found.push_back(world_->catalogue.entry(item.data)->bodyId);
    }
    return found;
  };
  ASSERT_FALSE(lengths(tab_.actions[1]).empty());
  for (int n : lengths(tab_.actions[1])) EXPECT_EQ(n, frames("a2o-wave"));
  ASSERT_NE(frames("a2o-walk"), frames("a2o-wave"));
  tab_.Select(node);
  tab_.ChooseAction(0, tab_.actions[0].find(entry("a2o-walk")));
  ASSERT_FALSE(lengths(tab_.actions[1]).empty());
  for (int list = 1; list < 4; ++list) {
    for (int n : lengths(tab_.actions[list])) EXPECT_EQ(n, frames("a2o-walk")) << list;
  }
  EXPECT_GE(tab_.actions[1].find(entry("a2o-walk")), 0);
}

// "Load CFP Animation" of the same skill, again and again: the figure's store holds that
// skill's frames once, and the loaded animation takes Mirror Animation and the loop seam's
// mend, which it offers.
TEST_F(CreatorSession, ALoadedSkillKeepsItsFramesOnceAndTakesTheAnimationTools) {
  TFigure& figure = *world_->figures.current();
  const int wave = entry("a2o-wave");
  for (int load = 1; load <= 4; ++load) {
    ASSERT_FALSE(shell::loadCfpAnimation(*world_, wave).shown());
    EXPECT_EQ(figure.animation.frameCount, frames("a2o-wave")) << load;
    EXPECT_EQ(figure.animation.ownFrames.frameCount(), frames("a2o-wave")) << load;
  }
  EXPECT_TRUE(canMirrorAnimation(figure.animation));
  TPoseMirror mirror;
  mirror.build(world_->skeletons, figure.skeleton);
  EXPECT_TRUE(mirrorAnimation(figure.animation, mirror));
  ASSERT_TRUE(seamMendable(figure.animation));
  ASSERT_GT(loopSeam(figure.animation).degrees, 1);
  EXPECT_EQ(mendLoopSeam(figure.animation, 8), nullptr);
  EXPECT_LT(loopSeam(figure.animation).degrees, 1e-3);
}

// A bounce plays back into its first frame: the loop seam offers no mend it would refuse.
TEST_F(CreatorSession, ABounceHasNoSeamToMend) {
  TFigure& figure = *world_->figures.current();
  TPose start;
  ASSERT_TRUE(world_->skeletons.restPose(figure.skeleton, start));
  ASSERT_TRUE(figure.animation.newKeyAnimation(start, nullptr, 30));
  EXPECT_TRUE(playsOwnFrames(figure.animation));
  EXPECT_FALSE(seamMendable(figure.animation));
  EXPECT_STREQ(mendLoopSeam(figure.animation, 4), "Nothing to do");
}

// "New Key Frame" takes 3 as its shortest length, and 3 makes an animation; "Save Keyframe
// Animation As" is offered only for what the keyframe save can write.
TEST_F(CreatorSession, TheShortestNewKeyFrameLengthMakesAnAnimationAndSaveAsNeedsOne) {
  TScriptedPrompts prompts;
  TKeyframeCommands keys(*world_, prompts, [](TFigure&) { return true; });
  TFigure& figure = *world_->figures.current();
  figure.animation.setStaticPose(figure.pose, nullptr);
  EXPECT_FALSE(TKeyframeCommands::Enabled(keyframe_command::kSaveAs, &figure));
  TCommandState state = commandState(*world_);
  EXPECT_FALSE(commandUi(keyframe_command::kSaveAs, state).enabled);
  bool corrected = true;
  EXPECT_EQ(newKeyLength(3, corrected), 3);
  EXPECT_FALSE(corrected);
  for (const int id : {keyframe_command::kNewTranslation, keyframe_command::kNewBounce}) {
    figure.animation.setStaticPose(figure.pose, nullptr);
    figure.animation.unchanged = true;
    prompts.newKeys.push_back(platform::TNewKeyFrameAnswer{3, "Default", "Default"});
    EXPECT_EQ(keys.Run(id, &figure), TKeyframeCommands::kKeysChanged) << id;
    EXPECT_EQ(figure.animation.kind, TAnimation::kKeyframes) << id;
    EXPECT_GE(figure.animation.length, 2 * 33) << id;
    EXPECT_TRUE(TKeyframeCommands::Enabled(keyframe_command::kSaveAs, &figure));
    state = commandState(*world_);
    EXPECT_TRUE(commandUi(keyframe_command::kSaveAs, state).enabled);
  }
}

}  // namespace
