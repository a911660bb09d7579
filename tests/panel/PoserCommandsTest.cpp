// The KeyFrame menu's commands and the Library Manager on the demo game folder, with the
// dialogs answered from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "PanelWorld.h"
#include "ScriptedPrompts.h"
#include "animation/Animation.h"
#include "panel/ControlPanelModel.h"
#include "panel/LibraryManagerModel.h"
#include "panel/SequencingModel.h"
#include "scene/Assembly.h"
#include "scene/Figure.h"
#include "scene/KeyframeCommands.h"
#include "scene/World.h"
#include "sequencer/Sequencer.h"

namespace fs = std::filesystem;

namespace {

class PoserCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    startPanelWorld(game_, world_, panel_);
    if (HasFatalFailure()) return;
    library_.Attach(world_.get(), &prompts_, &panel_);
    figure_ = panel_.selectedFigure();
    ASSERT_NE(figure_, nullptr);
    commands_ = std::make_unique<TKeyframeCommands>(
        *world_, prompts_, [this](TFigure& f) { return library_.SavePoseToLibrary(f); });
  }
  TKeyframeCommands& keys() { return *commands_; }
  std::string file(const std::string& name) const {
    return (fs::path(game_.path()) / name).string();
  }
  TPoseLibrary& active() { return *world_->currentPoseLibrary(); }
  // A pose named name for the figure's skeleton: its rest pose with joint 3 turned.
  void storePose(const std::string& name, float z) {
    TPose pose;
    ASSERT_TRUE(world_->skeletons.restPose(figure_->skeleton, pose));
    pose.setRotation(3, {std::sqrt(1 - z * z), 0, 0, z});
    active().addPose(name.c_str(), pose, figure_->skeleton, nullptr);
  }

  TPrivateGameFolder game_;
  std::unique_ptr<TWorld> world_;
  TControlPanelModel panel_;
  TScriptedPrompts prompts_;
  TLibraryManagerModel library_;
  TFigure* figure_ = nullptr;
  std::unique_ptr<TKeyframeCommands> commands_;
};

TEST(KeyframeRules, InputValueRangeNewLengthAndMoveRange) {
  const TValueRange range(5, 2);
  EXPECT_EQ(range.text(), "Allowed values in range 5..6");
  EXPECT_EQ(range.start(), 0);
  EXPECT_TRUE(range.accepts(6));
  EXPECT_FALSE(range.accepts(7));
  bool corrected = false;
  EXPECT_EQ(newKeyLength(3, corrected), 3);
  EXPECT_FALSE(corrected);
  EXPECT_EQ(newKeyLength(2, corrected), 3);
  EXPECT_TRUE(corrected);

  TAnimation a;
  a.kind = TAnimation::kKeyframes;
  ASSERT_TRUE(a.reset(3));
  const int times[3] = {0, 10, 29};
  for (int k = 0; k < 3; ++k) {
    a.frame(k)->setBoneCount(4);
    a.frame(k)->owner[0] = times[k];
  }
  a.length = 30 * TAnimation::kFrameMs;
  int minimum = 0, maximum = 0;
  moveKeyRange(a, 10, minimum, maximum);
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 99999);
  EXPECT_FALSE(a.moveKey(10, 29));
  EXPECT_TRUE(a.moveKey(10, 20));
}

TEST_F(PoserCommands, NewAnimationAddMoveScaleSaveAndConvert) {
  storePose("Wave", 0.3f);
  prompts_.newKeys.push_back(platform::TNewKeyFrameAnswer{30, "Default", "Wave"});
  ASSERT_EQ(keys().Run(keyframe_command::kNewTranslation, figure_),
            TKeyframeCommands::kKeysChanged);
  TAnimation& a = figure_->animation;
  EXPECT_EQ(prompts_.offeredPoses, (std::vector<std::string>{"Default", "Wave"}));
  EXPECT_EQ(a.kind, TAnimation::kKeyframes);
  ASSERT_EQ(a.length, 30 * TAnimation::kFrameMs);
  EXPECT_EQ(a.endPose, active().poseIndex("Wave", figure_->skeleton));
  // An unknown pose name ends the command without change.
  prompts_.newKeys.push_back(platform::TNewKeyFrameAnswer{20, "Default", "Nobody"});
  EXPECT_EQ(keys().Run(keyframe_command::kNewTranslation, figure_), TKeyframeCommands::kNothing);
  EXPECT_EQ(a.length, 30 * TAnimation::kFrameMs);
  prompts_.addKeys.push_back(platform::TAddKeyFrameAnswer{10, false, "", ""});
  keys().Run(keyframe_command::kAddKey, figure_);
  EXPECT_EQ(prompts_.lastMinimum, 1);
  EXPECT_EQ(prompts_.lastMaximum, 29);
  // Keys at 0, 10, 15 (the interpolated middle key) and 29.
  ASSERT_EQ(a.keyCount(), 4);
  a.selectKeyAt(10);
  prompts_.values.push_back(12);
  keys().Run(keyframe_command::kMoveKey, figure_);
  EXPECT_EQ(prompts_.lastMinimum, 1);
  EXPECT_EQ(prompts_.lastMaximum, 14);
  EXPECT_EQ(a.frame(1)->owner[0], 12);

  // Saved under a name, then saved again to the same file without a dialog.
  prompts_.files.push_back(file("walk.kfd"));
  EXPECT_TRUE(keys().saveKeyframes(*figure_, true));
  ASSERT_TRUE(fs::exists(file("walk.kfd")));
  fs::remove(file("walk.kfd"));
  prompts_.asked.clear();
  keys().Run(keyframe_command::kSave, figure_);
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_TRUE(fs::exists(file("walk.kfd")));

  prompts_.values.push_back(60);
  keys().Run(keyframe_command::kScale, figure_);
  EXPECT_EQ(prompts_.lastMinimum, 4);
  EXPECT_EQ(a.length, 60 * TAnimation::kFrameMs);
  EXPECT_EQ(keys().Run(keyframe_command::kConvert, figure_), TKeyframeCommands::kRefresh);
  EXPECT_EQ(a.kind, TAnimation::kCfp);
  EXPECT_FALSE(TKeyframeCommands::Enabled(keyframe_command::kAddKey, figure_));

  // A CFP animation of 30 frames saved as keys with 10 samples gives 11 keys.
  ASSERT_TRUE(a.reset(30));
  a.kind = TAnimation::kCfp;
  a.length = 30 * TAnimation::kFrameMs;
  for (int f = 0; f < 30; ++f) world_->skeletons.restPose(figure_->skeleton, *a.frame(f));
  prompts_.values.push_back(10);
  prompts_.files.push_back(file("cfp.kfd"));
  ASSERT_TRUE(keys().saveKeyframes(*figure_, false));
  TAnimation back;
  ASSERT_EQ(back.loadKeyframes(file("cfp.kfd"), nullptr, figure_->skeleton, nullptr, false),
            nullptr);
  EXPECT_EQ(back.frameCount, 11);
}

TEST_F(PoserCommands, SavePromptsAndAFailedSaveKeepTheWork) {
  storePose("Wave", 0.3f);
  TAnimation& a = figure_->animation;
  a.newKeyAnimation(active(), 0, 1, 30);
  a.unchanged = false;
  // No: the work may go. Cancel (at close): it stays.
  prompts_.questions = {platform::TPrompts::kNo, platform::TPrompts::kCancel};
  EXPECT_TRUE(keys().askSaveChanges(1, *figure_));
  EXPECT_FALSE(keys().askSaveChanges(-1, *figure_, true));
  EXPECT_EQ(prompts_.asked[0].text, "The displayed keyframe animation has changed\nSave changes?");
  EXPECT_EQ(prompts_.asked[0].caption, "Sim" + std::to_string(figure_->index + 1));
  // Yes, then a save that cannot be written: told, and the command does not go on.
  prompts_.asked.clear();
  prompts_.questions = {platform::TPrompts::kYes};
  prompts_.files.push_back(file("no-such-folder/walk.kfd"));
  EXPECT_FALSE(keys().askSaveChanges(1, *figure_));
  EXPECT_EQ(prompts_.captions().back(), "Save KeyFrame Data");
  // Mode 3 and an unchanged animation ask nothing.
  prompts_.asked.clear();
  EXPECT_TRUE(keys().askSaveChanges(3, *figure_));
  a.unchanged = true;
  EXPECT_TRUE(keys().askSaveChanges(1, *figure_));
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(PoserCommands, LibrariesNewSaveLoadRenameAndUnload) {
  // The starting library holds only "Default" poses: slot 1 is taken for a new one.
  prompts_.names.push_back("Mine");
  library_.New();
  EXPECT_EQ(world_->currentLibrary, 1);
  EXPECT_EQ(active().displayName(), "Mine");
  EXPECT_EQ(prompts_.asked.back().caption, "Name new Library");
  // A pose saved to it from the figure.
  figure_->animation.setStaticPose(*active().pose(0), nullptr);
  prompts_.poses.push_back(platform::TSelectPoseAnswer{"Sit", "", "a comment"});
  ASSERT_TRUE(library_.SavePoseToLibrary(*figure_));
  const int sit = active().poseIndex("Sit", figure_->skeleton);
  ASSERT_GE(sit, 0);
  EXPECT_STREQ(active().comment(sit), "a comment");
  prompts_.files.push_back(file("mine.psl"));
  ASSERT_TRUE(library_.Save());
  EXPECT_FALSE(active().modified());

  // Loaded into the next slot, under the same display name: "Rename Library" comes at once,
  // and a clashing answer is refused once.
  prompts_.files.push_back(file("mine.psl"));
  prompts_.names = {"mine", "Other"};
  library_.Load();
  EXPECT_EQ(world_->currentLibrary, 0);
  EXPECT_EQ(active().displayName(), "Other");
  std::vector<std::string> captions = prompts_.captions();
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "Rename Library"), 2);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "mine"), 1);  // the clash box
  library_.Refresh(true, true, true);
  EXPECT_EQ(textsOf(library_.activeLibraries), (std::vector<std::string>{"Other", "Mine"}));
  EXPECT_EQ(textsOf(library_.secondaryLibraries), (std::vector<std::string>{"Mine"}));
  EXPECT_EQ(textsOf(library_.poses), (std::vector<std::string>{"Default", "Sit"}));

  // Unload asks about unsaved changes of the secondary library.
  world_->poseLibraries[1].setComment("changed", sit);
  prompts_.asked.clear();
  prompts_.questions = {platform::TPrompts::kNo};
  library_.Unload();
  EXPECT_EQ(prompts_.asked[0].text,
            "This library is about to be unloaded\nbut has unsaved changes\nSave?");
  EXPECT_EQ(world_->poseLibraries[1].poseCount(), 0);
  EXPECT_TRUE(library_.secondaryLibraries.items.empty());
}

TEST_F(PoserCommands, ChooseLibraryOffersTheSlotsHoldingPosesAndMakesOneActive) {
  prompts_.names.push_back("Mine");
  library_.New();
  ASSERT_EQ(world_->currentLibrary, 1);
  TListChoice choice = library_.libraryChoice();
  EXPECT_EQ(choice.caption, "Select required library");
  EXPECT_EQ(choice.group, "Libraries available");
  ASSERT_EQ(choice.items.size(), 2u);
  EXPECT_EQ(choice.items[0].data, 0);
  EXPECT_EQ(choice.items[1].text, "Mine");
  EXPECT_EQ(choice.selection, 1);  // the active one
  // OK on the first line: slot 0 is active and the page shows it.
  choice.selection = 0;
  choice.confirm();
  library_.ChooseLibrary(choice.result);
  EXPECT_EQ(world_->currentLibrary, 0);
  EXPECT_EQ(library_.activeLibraries.selection, 0);
  EXPECT_EQ(textsOf(library_.secondaryLibraries), (std::vector<std::string>{"Mine"}));
  // An empty slot, or none chosen, changes nothing.
  library_.ChooseLibrary(2);
  library_.ChooseLibrary(-1);
  EXPECT_EQ(world_->currentLibrary, 0);
}

TEST_F(PoserCommands, AccessPoseLibraryKeepsCommentEditsAndPlacesPerSkeletonGroup) {
  storePose("A", 0.1f);
  storePose("B", 0.2f);
  ASSERT_EQ(figure_->skeleton, 0);
  const int a = active().poseIndex("A", 0);
  // A comment edited in apply mode belongs to the pose at once, even when cancelled.
  prompts_.commentEdits = {{1, "arms up"}};
  EXPECT_FALSE(library_.selectPose(*figure_, {}));
  EXPECT_EQ(prompts_.offeredPoses, (std::vector<std::string>{"Default", "A", "B"}));
  EXPECT_EQ(prompts_.openedAt, std::make_pair(0, 0));
  EXPECT_STREQ(active().comment(a), "arms up");
  EXPECT_TRUE(active().modified());

  // OK on "B" with the subset "All": the next opening for skeleton 0 starts there.
  prompts_.poses.push_back(platform::TSelectPoseAnswer{"B", "All", ""});
  ASSERT_TRUE(library_.selectPose(*figure_, {}));
  prompts_.poses.push_back(std::nullopt);
  library_.selectPose(*figure_, {});
  EXPECT_EQ(prompts_.openedAt.first, 2);

  // The other skeletons share a pair of their own: a child's choice leaves the adult's.
  figure_->skeleton = 1;
  prompts_.poses.push_back(platform::TSelectPoseAnswer{"Nothing", "", "", 1, 0});
  EXPECT_FALSE(library_.selectPose(*figure_, {}));
  EXPECT_EQ(prompts_.openedAt, std::make_pair(0, 0));
  figure_->skeleton = 2;
  library_.selectPose(*figure_, {});
  EXPECT_EQ(prompts_.openedAt.first, 1);
  figure_->skeleton = 0;
  // Save mode keeps the same places, and its comment edits reach the library too.
  prompts_.commentEdits = {{2, "bent"}};
  library_.SavePoseToLibrary(*figure_);
  EXPECT_EQ(prompts_.openedAt.first, 2);
  EXPECT_STREQ(active().comment(active().poseIndex("B", 0)), "bent");
}

TEST_F(PoserCommands, AllSlotsFullAskBeforeUnloadingAndCancelKeepsThem) {
  for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
    world_->setCurrentLibrary(slot);
    active().create(world_->skeletons, nullptr);
    active().setDisplayName("lib" + std::to_string(slot));
    storePose("P", 0.1f);
  }
  world_->setCurrentLibrary(0);
  prompts_.confirms.push_back(false);
  library_.New();
  ASSERT_FALSE(prompts_.asked.empty());
  EXPECT_EQ(prompts_.asked[0].text, "The above named library is going to be Unloaded\nContinue?");
  EXPECT_EQ(prompts_.asked[0].caption, "lib1");
  EXPECT_EQ(world_->currentLibrary, 0);
  for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
    EXPECT_EQ(world_->poseLibraries[slot].displayName(), "lib" + std::to_string(slot));
  }
}

TEST_F(PoserCommands, MultipleSelectionLimitsAndDefaultPose) {
  for (int i = 0; i < 101; ++i) storePose("P" + std::to_string(i), 0.01f * i);
  library_.Refresh(true, true, true);
  ASSERT_EQ(library_.items.items.size(), 101u);  // every pose but "Default"
  for (const TListItem& item : library_.items.items) EXPECT_NE(item.text, "Default");
  EXPECT_EQ(library_.shownTitle(), "Unselected Poses");
  std::vector<int> all(101);
  for (int i = 0; i < 101; ++i) all[static_cast<size_t>(i)] = i;
  library_.AddOrRemove(all);
  EXPECT_EQ(prompts_.captions().back(), "Too many items selected");
  EXPECT_EQ(library_.items.items.size(), 101u);
  library_.AddOrRemove({0, 1});
  EXPECT_EQ(library_.items.items.size(), 99u);
  library_.ToggleShown();
  EXPECT_EQ(library_.shownTitle(), "Selected Poses");
  EXPECT_EQ(textsOf(library_.items), (std::vector<std::string>{"P0", "P1"}));
  library_.DeleteSelection();
  EXPECT_LT(active().poseIndex("P0", figure_->skeleton), 0);
  EXPECT_EQ(library_.items.items.size(), 99u);
  library_.UndoDeletes();
  EXPECT_GE(active().poseIndex("P0", figure_->skeleton), 0);
  EXPECT_EQ(library_.items.items.size(), 101u);
}

TEST_F(PoserCommands, SubsetsAndPosesApplied) {
  storePose("Wave", 0.3f);
  // A subset of joint 3 alone (list row 2 + 3 is character 6 = 3 + joint 3).
  prompts_.subsets.push_back(platform::TSubsetAnswer{{5}, ""});
  prompts_.names.push_back("Arm");
  EXPECT_EQ(library_.DefineSubset(figure_->skeleton), "Arm");
  // No name typed: told, and asked again.
  EXPECT_EQ(prompts_.captions()[1], "Subset definition error");
  EXPECT_EQ(prompts_.asked[1].text, "No name provided");
  const int subset = active().subsetIndex("Arm", figure_->skeleton);
  ASSERT_GE(subset, 0);
  EXPECT_EQ(std::string(active().subsetMask(subset)).substr(0, 7), "0000001");

  // Select Pose with the subset on a figure showing its rest pose: only joint 3 changes.
  TPose rest;
  world_->skeletons.restPose(figure_->skeleton, rest);
  figure_->animation.setStaticPose(rest, nullptr);
  prompts_.poses.push_back(platform::TSelectPoseAnswer{"Wave", "Arm", ""});
  ASSERT_TRUE(library_.selectPose(*figure_, {}));
  TPose now;
  ASSERT_TRUE(figure_->animation.currentPose(now));
  const TPose& wave = *active().pose(active().poseIndex("Wave", figure_->skeleton));
  EXPECT_FLOAT_EQ(now.rotation(3).z, wave.rotation(3).z);
  for (int j = 0; j < rest.boneCount(); ++j) {
    if (j != 3) {
      EXPECT_FLOAT_EQ(now.rotation(j).z, rest.rotation(j).z) << j;
    }
  }
}

TEST_F(PoserCommands, PicturesMadeOnePerTick) {
  storePose("A", 0.1f);
  storePose("B", 0.2f);
  library_.Refresh(true, true, true);
  library_.SelectAllOrRemoveAll();
  ASSERT_TRUE(library_.showingSelected());
  library_.MakeImages(*figure_, {});
  for (int round = 0; round < 2; ++round) {
    TPoseImage* target = library_.TakeCaptureRequest();
    ASSERT_NE(target, nullptr) << round;
    EXPECT_EQ(library_.TakeCaptureRequest(), nullptr);
    ASSERT_TRUE(target->setSize(4, 4));
    target->valid = true;  // as the view fills it
    library_.Tick(figure_, {});
  }
  EXPECT_FALSE(library_.makingPictures());
  TPoseImage image;
  EXPECT_TRUE(active().loadImage(active().poseIndex("A", figure_->skeleton), image));
  EXPECT_TRUE(active().loadImage(active().poseIndex("B", figure_->skeleton), image));
  EXPECT_FALSE(active().loadImage(0, image));  // "Default": none, "No image"
}

}  // namespace

namespace {

TEST_F(PoserCommands, SequencingTabBuildsALoopOverAnAction) {
  TSequencingModel tab;
  tab.Attach(world_.get(), &panel_);
  EXPECT_FALSE(tab.View().addEnabled);  // the root
  EXPECT_TRUE(tab.View().childEnabled);
  const int loop = tab.AddChild();
  ASSERT_GT(loop, 0);
  tab.RefreshLists();
  EXPECT_EQ(textsOf(tab.types), (std::vector<std::string>{"Unset", "Action", "Wait", "Loop*n",
                                                          "Random loop", "Random select"}));
  tab.ChooseType(3);
  EXPECT_EQ(textsOf(tab.types),
            (std::vector<std::string>{"Loop*n", "Random loop", "Random select"}));
  EXPECT_TRUE(tab.View().countShown);
  EXPECT_EQ(tab.View().count, "5");
  EXPECT_EQ(tab.SetLoop(1, "-2").text, "Loopcount must be positive");
  EXPECT_FALSE(tab.SetLoop(1, "3").shown());
  const int action = tab.AddChild();
  tab.ChooseType(1);
  ASSERT_FALSE(tab.actions[0].items.empty());
  const TListItem first = tab.actions[0].items.back();
  tab.ChooseAction(0, static_cast<int>(tab.actions[0].items.size()) - 1);
  const auto items = tab.TreeItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].label, "Loop *3");
  EXPECT_EQ(items[1].parent, loop);
  EXPECT_EQ(items[1].id, action);
  EXPECT_EQ(items[1].label, first.text);
  EXPECT_TRUE(tab.Run().empty());
  EXPECT_EQ(world_->sequencer.state, TSequencer::kRunning);
  tab.Halt();
  EXPECT_EQ(world_->sequencer.state, TSequencer::kIdle);
  // A Wait alone is refused, and the offending node is selected.
  tab.Select(action);
  tab.ChooseType(1);  // "Wait" in the Action/Wait group
  const auto messages = tab.Run();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No actions defined");
}

// Before the program closes, each figure with changed work is made current, then asked about;
// unchanged figures are neither. Cancel stops the questions.
TEST_F(PoserCommands, EachFigureAskedAboutAtCloseIsMadeCurrentFirst) {
  storePose("Wave", 0.3f);
  for (int f : {1, 3}) {
    TAnimation& a = world_->figures.figure(f)->animation;
    a.newKeyAnimation(active(), 0, 1, 30);
    a.unchanged = false;
  }
  std::vector<std::string> order;
  const auto makeCurrent = [&](int f) {
    panel_.applyLayout(6, f);  // four figures shown: any of them can be controlled
    order.push_back("current Sim" + std::to_string(world_->figures.currentIndex() + 1));
  };
  prompts_.questions = {platform::TPrompts::kNo, platform::TPrompts::kNo};
  EXPECT_TRUE(keys().askAboutEveryFigure(makeCurrent));
  for (const std::string& caption : prompts_.captions()) order.push_back("asked " + caption);
  EXPECT_EQ(order,
            (std::vector<std::string>{"current Sim2", "current Sim4", "asked Sim2", "asked Sim4"}));
  EXPECT_EQ(panel_.selectedFigure(), world_->figures.figure(3));
  // Cancel on the first: the second figure is not asked.
  prompts_.asked.clear();
  order.clear();
  prompts_.questions = {platform::TPrompts::kCancel};
  EXPECT_FALSE(keys().askAboutEveryFigure(makeCurrent));
  EXPECT_EQ(order, (std::vector<std::string>{"current Sim2"}));
  EXPECT_EQ(prompts_.captions(), (std::vector<std::string>{"Sim2"}));
}
}  // namespace
