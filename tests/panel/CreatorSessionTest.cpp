// Where a creator's commands meet: the Sequencing tab with the layout of the Character tab,
// and the figures a run moves, on the demo game folder with the dialogs answered from a
// script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "PanelWorld.h"
#include "ScriptedPrompts.h"
#include "animation/AnimationMirror.h"
#include "animation/LoopSeam.h"
#include "model/PoseMirror.h"
#include "panel/ControlPanelModel.h"
#include "panel/LibraryManagerModel.h"
#include "panel/SequencingModel.h"
#include "scene/Figure.h"
#include "scene/KeyframeCommands.h"
#include "scene/World.h"
#include "sequencer/Sequencer.h"
#include "shell/CommandRules.h"
#include "shell/CommandTable.h"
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
    for (int t = 0; t <= ms; t += 33) world_->sequencer.update(clock_ += 33);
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
  panel_.applyLayout(kTwoFacing, 1);
  ASSERT_EQ(world_->figures.currentIndex(), 1);
  tab_.ChooseFigures(0);
  EXPECT_EQ(panel_.layout(), kTwoFacing);
  EXPECT_EQ(panel_.figuresVisible(), 2);
  EXPECT_EQ(world_->sequencer.selected, 0);
  action(1, "a2o-jump");
  ASSERT_TRUE(tab_.run().empty());
  world_->sequencer.update(clock_);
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
    panel_.applyLayout(c.layout, -1);
    tab_.ChooseFigures(c.figures);
    EXPECT_EQ(panel_.layout(), c.layoutAfter) << c.layout << " " << c.figures;
    EXPECT_EQ(world_->sequencer.selected, c.figures);
    tab_.Halt();
    EXPECT_EQ(panel_.layout(), c.layoutAfter);
  }
  // The Sim1 sequence run while only Sim2 shows: Sim1 is shown with it.
  tab_.ChooseFigures(0);
  panel_.applyLayout(kSim2Only, -1);
  action(1, "a2o-wave");
  ASSERT_TRUE(tab_.run().empty());
  EXPECT_EQ(panel_.layout(), kTwoFacing);
  tab_.Halt();
}

// A Loop*3 of a 40-frame clip on Sim1 alone: the clip plays through three times in about
// 4 s and the loop starts again; Sim1 moves all the while.
TEST_F(CreatorSession, ALoopOfAnActionPlaysItOnSim1InTime) {
  panel_.applyLayout(kSim1Only, -1);
  tab_.ChooseFigures(0);
  tab_.Select(1);
  const int loop = tab_.AddChild();
  tab_.ChooseType(3);  // "Loop*n"
  ASSERT_FALSE(tab_.SetLoop(1, "3").shown());
  const int wave = action(loop, "a2o-wave");
  std::vector<int> entered;
  world_->sequencer.onEnter = [&](const TSequenceNode& n) { entered.push_back(n.id); };
  ASSERT_TRUE(tab_.run().empty());
  world_->sequencer.update(clock_);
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
  panel_.applyLayout(kTwoFacing, -1);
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

// A cat as Sim2: each action list offers the animations of its own figure's species, for one
// figure and for both.
TEST_F(CreatorSession, EachActionListOffersItsFiguresSpecies) {
  panel_.applyLayout(kTwoFacing, 1);
  panel_.ChangeFigureType(4);  // "cat"
  ASSERT_EQ(world_->figures.figure(1)->skeleton, world_->skeletons.catIndex());
  const auto species = [&](const TPanelList& list) {
    std::vector<int> found;
    for (const TListItem& item : list.items) {
      if (item.data >= 0) found.push_back(world_->catalogue.entry(item.data)->species());
    }
    return found;
  };
  struct TCase {
    int figures, list;
    uint8_t species;
  };
  const TCase cases[] = {{0, 0, TCatalogueEntry::kPerson},
                         {1, 0, TCatalogueEntry::kCat},
                         {2, 0, TCatalogueEntry::kPerson},
                         {2, 1, TCatalogueEntry::kCat}};
  for (const TCase& c : cases) {
    tab_.ChooseFigures(c.figures);
    tab_.Select(1);
    ASSERT_GT(tab_.AddChild(), 0);
    tab_.ChooseType(1);  // "Action"
    const std::vector<int> offered = species(tab_.actions[c.list]);
    if (c.list == 0) {
      EXPECT_FALSE(offered.empty()) << c.figures;
    }
    for (int s : offered) EXPECT_EQ(s, c.species) << c.figures << " list " << c.list;
  }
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
  EXPECT_FALSE(TKeyframeCommands::savesKeysAs(&figure));
  TCommandState state = commandState(*world_);
  EXPECT_FALSE(commandUi(command::kSaveKeyframesAs, state).enabled);
  bool corrected = true;
  EXPECT_EQ(newKeyLength(3, corrected), 3);
  EXPECT_FALSE(corrected);
  for (const bool bounce : {false, true}) {
    figure.animation.setStaticPose(figure.pose, nullptr);
    figure.animation.unchanged = true;
    prompts.newKeys.push_back(platform::TNewKeyFrameAnswer{3, "Default", "Default"});
    EXPECT_EQ(keys.newKeys(&figure, bounce), TKeyframeCommands::kKeysChanged) << bounce;
    EXPECT_EQ(figure.animation.kind, TAnimation::kKeyframes) << bounce;
    EXPECT_GE(figure.animation.length, 2 * 33) << bounce;
    EXPECT_TRUE(TKeyframeCommands::savesKeysAs(&figure));
    state = commandState(*world_);
    EXPECT_TRUE(commandUi(command::kSaveKeyframesAs, state).enabled);
  }
}

// The pose library commands with the dialogs answered from a script.
class CreatorLibraries : public CreatorSession {
 protected:
  void SetUp() override {
    CreatorSession::SetUp();
    if (HasFatalFailure()) return;
    library_.Attach(world_.get(), &prompts_, &panel_);
    figure_ = panel_.selectedFigure();
    ASSERT_NE(figure_, nullptr);
  }
  std::string file(const std::string& name) const {
    return (std::filesystem::path(game_.path()) / name).string();
  }
  TPoseLibrary& active() { return *world_->currentPoseLibrary(); }
  int librariesHoldingPoses() const {
    int n = 0;
    for (const TPoseLibrary& l : world_->poseLibraries) n += l.poseCount() > 0;
    return n;
  }
  // A new library of that name, made active.
  void make(const std::string& name) {
    prompts_.names.push_back(name);
    library_.New();
    ASSERT_EQ(active().displayName(), name);
  }

  TScriptedPrompts prompts_;
  TLibraryManagerModel library_;
  TFigure* figure_ = nullptr;
};

// "Load Pose Library" changes the active library only when a library was loaded, and "New
// Pose Library" makes one only when it was named: Cancel leaves everything as it was.
TEST_F(CreatorLibraries, CancelledOrFailedNewAndLoadLeaveTheActiveLibrary) {
  make("Mine");
  const int mine = world_->currentLibrary;
  const int holding = librariesHoldingPoses();
  prompts_.files.push_back(std::nullopt);  // the file dialog cancelled
  library_.load();
  EXPECT_EQ(world_->currentLibrary, mine);
  EXPECT_EQ(active().displayName(), "Mine");
  prompts_.files.push_back(file("missing.psl"));  // a file that does not load
  library_.load();
  EXPECT_EQ(world_->currentLibrary, mine);
  EXPECT_EQ(prompts_.asked.back().caption, "Library load failed");
  EXPECT_EQ(librariesHoldingPoses(), holding);
  prompts_.names.push_back(std::nullopt);  // "Name new Library" cancelled
  library_.New();
  EXPECT_EQ(prompts_.asked.back().caption, "Name new Library");
  EXPECT_EQ(world_->currentLibrary, mine);
  EXPECT_EQ(active().displayName(), "Mine");
  EXPECT_EQ(librariesHoldingPoses(), holding);
}

// With all four slots taken, "New" offers to unload the secondary library the user chose.
TEST_F(CreatorLibraries, AFullSetOffersToUnloadTheChosenSecondaryLibrary) {
  for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
    world_->setCurrentLibrary(slot);
    active().create(world_->skeletons, nullptr);
    active().setDisplayName("lib" + std::to_string(slot));
    TPose pose;
    ASSERT_TRUE(world_->skeletons.restPose(0, pose));
    active().addPose("P", pose, 0, nullptr);
  }
  world_->setCurrentLibrary(0);
  library_.Refresh(true, true, true);
  ASSERT_EQ(textsOf(library_.secondaryLibraries),
            (std::vector<std::string>{"lib1", "lib2", "lib3"}));
  library_.secondaryLibraries.selection = 2;  // the user chose lib3
  prompts_.confirms.push_back(false);
  library_.New();
  ASSERT_FALSE(prompts_.asked.empty());
  EXPECT_EQ(prompts_.asked[0].caption, "lib3");
  EXPECT_EQ(library_.secondaryLibraries.selection, 2);
}

// A replacement of a default pose refused with "Cannot change default pose" leaves the edited
// still pose unsaved, so its next replacement asks about it.
TEST_F(CreatorLibraries, ARefusedSaveLeavesTheEditedPoseUnsaved) {
  make("Mine");
  ASSERT_TRUE(active().onlyDefaultPoses());
  figure_->animation.setStaticPose(*active().pose(0), nullptr);
  figure_->animation.applyJointEdit(3, TQuaternion{0.9f, 0.1f, 0.3f, 0.3f}, -1, -1, -1);
  ASSERT_FALSE(figure_->animation.unchanged);
  prompts_.poses.push_back(platform::TSelectPoseAnswer{"Default", "", ""});
  EXPECT_FALSE(library_.SavePoseToLibrary(*figure_));
  EXPECT_EQ(prompts_.asked.back().text, "Cannot change default pose");
  EXPECT_FALSE(figure_->animation.unchanged);
}

// A library whose poses are all for the adult skeleton lists none for a child, and says why.
TEST_F(CreatorLibraries, AnEmptyPoseListSaysWhy) {
  make("Adults");
  TPose pose;
  ASSERT_TRUE(world_->skeletons.restPose(0, pose));
  active().addPose("Sit", pose, 0, nullptr);
  prompts_.files.push_back(file("adults.psl"));
  ASSERT_TRUE(library_.save());
  library_.UnloadCheck(world_->currentLibrary, false);
  prompts_.files.push_back(file("adults.psl"));
  library_.load();
  ASSERT_EQ(active().displayName(), "Adults");
  EXPECT_TRUE(library_.NoPosesNote(0).empty());
  // The child's own "Default" gone too, as in a library made for adults only.
  const int child = 1;
  while (active().poseName(0, child))
    active().deletePose(active().poseIndex(active().poseName(0, child), child));
  const std::string note = library_.NoPosesNote(child);
  EXPECT_NE(note.find("\"Adults\""), std::string::npos) << note;
  figure_->setSkeleton(child);
  prompts_.asked.clear();
  EXPECT_FALSE(library_.selectPose(*figure_, {}));
  ASSERT_FALSE(prompts_.asked.empty());
  EXPECT_EQ(prompts_.asked[0].text, note);
  library_.Refresh(true, true, true);
  EXPECT_TRUE(library_.poses.items.empty());
  EXPECT_EQ(library_.comment(), note);
}

// One slider drag, from press to release, is one undo step: for the turns of a joint and for
// the moves and turns of the whole figure alike.
TEST_F(CreatorSession, EachSliderDragIsOneUndoStep) {
  panel_.applyLayout(0, 0);
  TFigure& figure = *world_->figures.figure(0);
  const int arm = world_->skeletons.boneIndex(figure.skeleton, "L_ARM");
  ASSERT_GT(arm, 0);
  panel_.SelectJointRow(TControlPanelModel::kJointRowsBefore + arm);
  TPose rest;
  ASSERT_TRUE(world_->skeletons.restPose(figure.skeleton, rest));
  figure.animation.setStaticPose(rest, nullptr);
  const auto armTurn = [&] {
    TPose now;
    EXPECT_TRUE(figure.animation.currentPose(now));
    const TQuaternion& q = now.rotation(arm);
    return std::vector<float>{q.w, q.x, q.y, q.z};
  };
  std::vector<std::vector<float>> after{armTurn()};
  int position = 50;
  for (int drag = 0; drag < 5; ++drag) {
    panel_.StartSliderChange();  // the press
    for (int step = 0; step < 4; ++step) panel_.MoveSlider(0, position += 1);
    panel_.StartSliderChange();  // the release
    after.push_back(armTurn());
  }
  for (int drag = 5; drag > 0; --drag) {
    ASSERT_TRUE(panel_.canUndo()) << drag;
    panel_.undo();
    const std::vector<float> now = armTurn();
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_NEAR(now[i], after[static_cast<size_t>(drag) - 1][i], 1e-5) << drag;
    }
  }

  // "World - translate" and "World - rotate": each drag is undone on its own.
  const TVector3 start = figure.position;
  panel_.SelectJointRow(0);
  panel_.StartSliderChange();
  panel_.MoveSlider(0, 60);
  panel_.MoveSlider(0, 70);
  const TVector3 moved = figure.position;
  ASSERT_NE(moved.x, start.x);
  panel_.SelectJointRow(1);
  panel_.StartSliderChange();
  panel_.MoveSlider(1, 60);
  ASSERT_LT(figure.orientation.w, 0.9999f);
  panel_.undo();
  EXPECT_FLOAT_EQ(figure.orientation.w, 1);
  EXPECT_FLOAT_EQ(figure.position.x, moved.x);
  panel_.undo();
  EXPECT_FLOAT_EQ(figure.position.x, start.x);
  EXPECT_FLOAT_EQ(figure.position.z, start.z);
}

// Closed and started again: the active library comes back active (named without its ".psl"),
// the "Filter" box as it was left, and each figure as the type it was.
TEST_F(CreatorLibraries, ARestartBringsBackTheActiveLibraryTheFilterAndTheFigures) {
  // The unnamed library is named from its file when saved.
  TPose pose;
  ASSERT_TRUE(world_->skeletons.restPose(0, pose));
  ASSERT_EQ(world_->currentLibrary, 0);
  active().addPose("Wave", pose, 0, nullptr);
  prompts_.files.push_back(file("Mine.psl"));
  ASSERT_TRUE(library_.save());
  EXPECT_EQ(active().displayName(), "Mine");
  make("Second");
  const int second = world_->currentLibrary;
  ASSERT_NE(second, 0);
  active().addPose("Sit", pose, 0, nullptr);
  prompts_.files.push_back(file("second.psl"));
  ASSERT_TRUE(library_.save());
  panel_.applyLayout(kTwoFacing, 1);
  panel_.ChangeFigureType(2);  // Sim2 a boy
  ASSERT_EQ(world_->figures.figure(1)->skeleton, 1);
  panel_.SetTextureFilter(false);
  ASSERT_TRUE(panel_.WriteFigureState());

  std::unique_ptr<TWorld> again;
  TControlPanelModel panel;
  startPanelWorld(game_, again, panel);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(again->currentLibrary, second);
  EXPECT_EQ(again->currentPoseLibrary()->displayName(), "Second");
  EXPECT_EQ(again->poseLibraries[0].displayName(), "Mine");
  EXPECT_FALSE(panel.textureFilter());
  EXPECT_EQ(panel.layout(), kTwoFacing);
  EXPECT_EQ(again->figures.figure(0)->figureType, 0);
  EXPECT_EQ(again->figures.figure(1)->figureType, 2);
  EXPECT_EQ(again->figures.figure(1)->skeleton, 1);
}

}  // namespace
