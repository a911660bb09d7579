// The shell's commands without a window: the capture names, frame counts and skips, the
// Animation menu on the demo game's skills, the hands of "Add Mesh" and the diagnostics report.
#include "shell/ShellCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "DemoGame.h"
#include "ScriptedPrompts.h"
#include "animation/Animation.h"
#include "render/ViewScene.h"
#include "scene/Assembly.h"
#include "scene/KeyframeCommands.h"
#include "scene/World.h"

namespace fs = std::filesystem;

namespace {

TEST(ScreenCapture, NumberedNames) {
  const struct {
    const char* chosen;
    const char* first;
  } cases[] = {
      {"shot12.bmp", "shot0000.bmp"},          {"shot.bmp", "shot0000.bmp"},
      {"take123456.bmp", "take120000.bmp"},    {"pic42", "pic0000.bmp"},
      {"a.b/frame7.bmp", "a.b/frame0000.bmp"}, {"name.jpeg", "name.jpeg0000.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::numberedCaptureName(c.chosen), c.first) << c.chosen;
}

TEST(ScreenCapture, FramesAndSkips) {
  EXPECT_EQ(shell::captureFramesForSeconds(1), 30);
  EXPECT_EQ(shell::captureFramesForSeconds(99), 3000);
  EXPECT_EQ(shell::captureSkip(TSequencer::kNormal), 0);
  EXPECT_EQ(shell::captureSkip(TSequencer::kFourTimes), 3);
  EXPECT_EQ(shell::captureSkip(TSequencer::kTwice), 1);
  EXPECT_EQ(shell::captureSkip(TSequencer::kHalf), 0);
  // At "* 4" every fourth frame is captured, the numbers running on without gaps.
  TCaptureSequence sequence;
  sequence.start(shell::numberedCaptureName("run.bmp"), 3, false, shell::captureSkip(1));
  std::vector<std::pair<int, std::string>> captured;
  for (int frame = 0; frame < 20; ++frame) {
    std::string path;
    bool half = false;
    if (sequence.next(path, half)) captured.emplace_back(frame, path);
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "run0000.bmp"}, {4, "run0001.bmp"}, {8, "run0002.bmp"}};
  EXPECT_EQ(captured, expected);
}

class DemoWorld : public TScannedDemoWorld {
 protected:
  void SetUp() override {
    TScannedDemoWorld::SetUp();
    if (HasFatalFailure()) return;
    figure_ = world_->figures.current();
    ASSERT_NE(figure_, nullptr);
  }
  std::string animationPath(const std::string& name) const {
    return (fs::path(game_.path()) / "GameData" / "Animation" / name).string();
  }
  TFigure* figure_ = nullptr;
};

TEST_F(DemoWorld, CapturePlans) {
  // Nothing plays: one picture of the chosen name; a short name does nothing.
  EXPECT_FALSE(shell::planCapture(*world_, "a.b").run);
  shell::TCapturePlan still = shell::planCapture(*world_, "still12.bmp");
  EXPECT_TRUE(still.run);
  EXPECT_FALSE(still.numbered);
  EXPECT_EQ(still.name, "still12.bmp");
  EXPECT_EQ(still.frames, 1);
  // A playing animation: as many pictures as it has frames, numbered from 0000.
  ASSERT_FALSE(shell::loadAnimationFile(*world_, animationPath("Adult/a2o-wave.cmx"), 0).shown());
  const shell::TCapturePlan playing = shell::planCapture(*world_, "wave12.bmp");
  EXPECT_TRUE(playing.numbered);
  EXPECT_FALSE(playing.askSeconds);
  EXPECT_EQ(playing.name, "wave0000.bmp");
  EXPECT_EQ(playing.frames, 40);
  // A sequence held: the user gives the seconds.
  ASSERT_NE(world_->sequencer.AddChild(1), nullptr);
  EXPECT_TRUE(shell::planCapture(*world_, "seq.bmp").askSeconds);
}

TEST_F(DemoWorld, AnimationMenuLoadsSavesAndTrims) {
  // A binary container lists its skills; the second is loaded.
  std::vector<std::string> names;
  ASSERT_FALSE(shell::listContainerSkills(animationPath("animations.cmx.bcf"), names).shown());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_FALSE(shell::loadAnimationFile(*world_, animationPath("animations.cmx.bcf"), 1).shown());
  EXPECT_EQ(figure_->animation.kind, TAnimation::kCfp);
  EXPECT_EQ(figure_->animation.length, 24 * 33);
  // Trim without limits says so; with limits it keeps the range.
  EXPECT_EQ(shell::trimCfpAnimation(*world_).text, "No trim limits set");
  EXPECT_EQ(shell::trimCfpAnimation(*world_).caption, "Trim CFP Animation");
  figure_->animation.setTrimLimits(33 * 2, 33 * 11);
  EXPECT_FALSE(shell::trimCfpAnimation(*world_).shown());
  EXPECT_EQ(figure_->animation.length, 10 * 33);
  // Save As writes the three files; a plain Save then goes to the CFP file.
  const std::string saved = (fs::path(game_.path()) / "jumped.cmx").string();
  EXPECT_FALSE(shell::saveCfpAnimation(*world_, saved).shown());
  EXPECT_TRUE(fs::is_regular_file(saved));
  EXPECT_TRUE(fs::is_regular_file(saved + ".bcf"));
  EXPECT_TRUE(figure_->animation.hasCfpPath());
  EXPECT_FALSE(shell::saveCfpAnimation(*world_, "").shown());
  // What was saved loads again.
  EXPECT_FALSE(shell::loadAnimationFile(*world_, saved, 0).shown());
  EXPECT_EQ(figure_->animation.length, 10 * 33);
  // A missing file is the loader's message under the command's caption.
  const TPanelMessage missing = shell::loadAnimationFile(*world_, animationPath("none.cmx"), 0);
  EXPECT_EQ(missing.text, "Failed to open file");
  EXPECT_EQ(missing.caption, "Load CFP Data");
}

// A load of the Animation menu first asks about the figure's edited keyframe animation: No
// loads over it, Yes saves it and then loads, and a Yes whose save is cancelled or cannot be
// written keeps the keyframes.
TEST_F(DemoWorld, ALoadAsksBeforeItReplacesAnEditedAnimation) {
  TScriptedPrompts prompts;
  TKeyframeCommands keys(*world_, prompts, nullptr);
  const std::string kept = (fs::path(game_.path()) / "kept.kfd").string();
  const std::string unwritable = (fs::path(game_.path()) / "no-folder" / "x.kfd").string();
  const struct {
    platform::TPrompts::TAnswer answer;
    std::optional<std::string> file;  // the save dialog's answer after Yes
    bool loads;
  } cases[] = {
      {platform::TPrompts::kNo, std::nullopt, true},
      {platform::TPrompts::kYes, kept, true},
      {platform::TPrompts::kYes, std::nullopt, false},
      {platform::TPrompts::kYes, unwritable, false},
  };
  for (const auto& c : cases) {
    TAnimation& a = figure_->animation;
    a.newKeyAnimation(*world_->currentPoseLibrary(), 0, 0, 30);
    a.unchanged = false;
    prompts.asked.clear();
    prompts.questions = {c.answer};
    prompts.files = {c.file};
    const bool replaced = shell::mayReplaceAnimation(*world_, &keys);
    EXPECT_EQ(replaced, c.loads) << c.answer << " " << c.file.value_or("(cancelled)");
    if (replaced) {
      EXPECT_FALSE(
          shell::loadAnimationFile(*world_, animationPath("Adult/a2o-wave.cmx"), 0).shown());
    }
    EXPECT_EQ(a.kind, c.loads ? TAnimation::kCfp : TAnimation::kKeyframes);
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked[0].text, "The displayed keyframe animation has changed\nSave changes?");
    EXPECT_EQ(prompts.asked[0].caption, "Sim" + std::to_string(figure_->index + 1));
  }
  EXPECT_TRUE(fs::is_regular_file(kept));
  EXPECT_EQ(prompts.captions().back(), "Save KeyFrame Data");  // "Save failed" was shown
  // Without the keyframe commands nothing is asked; a freshly loaded skill is unchanged, so
  // the next load asks nothing either.
  prompts.asked.clear();
  EXPECT_TRUE(shell::mayReplaceAnimation(*world_, nullptr));
  EXPECT_FALSE(shell::loadAnimationFile(*world_, animationPath("Adult/a2o-wave.cmx"), 0).shown());
  EXPECT_TRUE(shell::mayReplaceAnimation(*world_, &keys));
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(DemoWorld, LoadCfpAnimationMakesAClip) {
  const TListChoice choice = TListChoice::animations(world_->catalogue);
  ASSERT_FALSE(choice.items.empty());
  EXPECT_FALSE(shell::loadCfpAnimation(*world_, choice.items[0].data).shown());
  // A clip of the entry's channels: Save, Save As and Trim stay off.
  EXPECT_EQ(figure_->animation.kind, TAnimation::kCfpClip);
  EXPECT_GT(figure_->animation.length, 0);
  EXPECT_EQ(shell::loadCfpAnimation(*world_, -1).text, "Invalid entity");
}

TEST_F(DemoWorld, AddMeshLoadsTheHandAndThenATextureProp) {
  TAddMeshModel dialog;
  TAddMeshMemory memory;
  dialog.open(world_->catalogue, 4, 0, memory);
  ASSERT_FALSE(dialog.meshes.items.empty());
  dialog.confirm(memory);
  EXPECT_TRUE(shell::changePart(*world_, 4, dialog.meshResult, dialog.textureResult).empty());
  EXPECT_EQ(figure_->OutfitEntry(1, figure_->figureType, kLeftHandPart, -2), dialog.meshResult);
  // A prop takes a new part; a mesh that is not there is told, and the texture still loads.
  const int parts = figure_->partCount();
  const std::vector<TPanelMessage> messages =
      shell::changePart(*world_, 16, 99999, dialog.textureResult);
  EXPECT_GE(figure_->partCount(), std::max(parts, 5));
  for (const TPanelMessage& m : messages) EXPECT_EQ(m.caption, "Load problem");
}

TEST_F(DemoWorld, DiagnosticsWriteTheChosenReports) {
  const fs::path report = fs::path(game_.path()) / "diagnostics.txt";
  FILE* file = std::fopen(report.string().c_str(), "wt");
  ASSERT_NE(file, nullptr);
  TDiagnosticsChoice choice;
  choice.flags[1] = true;
  choice.flags[3] = true;
  int reloads = 0;
  shell::writeDiagnostics(*world_, file, choice, [&] {
    ++reloads;
    shell::reloadFileLists(*world_);
  });
  std::fclose(file);
  EXPECT_EQ(reloads, 1);
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(world_->catalogue.dumpText(false, true)), std::string::npos);
  EXPECT_GT(world_->catalogue.entryCount(), 0);
}

TEST_F(DemoWorld, ImportExportOnTheWriters) {
  const fs::path out(game_.path());
  figure_->setFigureType(0);
  EXPECT_FALSE(shell::exportFigureObj(*world_, (out / "sim.obj").string()).shown());
  EXPECT_TRUE(fs::is_regular_file(out / "sim.obj"));
  EXPECT_TRUE(fs::is_regular_file(out / "sim.rev"));
  // The figure's OBJ comes back as a prop.
  EXPECT_FALSE(shell::importObjProp(*world_, (out / "sim.obj").string()).shown());
  ASSERT_GE(figure_->partCount(), 5);
  EXPECT_TRUE(figure_->part(4)->loaded);
  // The body as SKN; a slot the figure lacks writes nothing and says nothing.
  EXPECT_EQ(shell::sknSlotOf(10039), 1);
  EXPECT_EQ(shell::sknSlotOf(10042), 4);
  EXPECT_FALSE(shell::exportPartSkn(*world_, 1, (out / "body.skn").string()).shown());
  EXPECT_TRUE(fs::is_regular_file(out / "body.skn"));
  EXPECT_FALSE(shell::exportPartSkn(*world_, 40, (out / "none.skn").string()).shown());
  EXPECT_FALSE(fs::exists(out / "none.skn"));
  // A static MDL of the whole figure.
  EXPECT_EQ(shell::mdlModeOf(10091), 2);
  EXPECT_EQ(shell::mdlModeOf(10094), 5);
  TMdlOptions options;
  options.mode = shell::mdlModeOf(10091);
  const TPanelMessage mdl = shell::exportFigureMdl(*world_, (out / "sim.mdl").string(), options);
  EXPECT_FALSE(mdl.shown()) << mdl.text;
  EXPECT_TRUE(fs::is_regular_file(out / "sim.mdl"));
  // A file that cannot be written is told under the command's caption.
  const TPanelMessage failed = shell::exportFigureObj(*world_, (out / "no" / "sim.obj").string());
  EXPECT_TRUE(failed.shown());
  EXPECT_EQ(failed.caption, "Export error");
}

TEST(SearchPaths, TheFolderOfTheChosenFile) {
  EXPECT_EQ(shell::folderOfChosenFile("/home/u/meshes/any.skn"), "/home/u/meshes");
}

// With only the game folder, "Delete path" says so (the menu item is disabled then; the
// command may still come); with a path added it offers its list.
TEST_F(DemoWorld, DeletePathWithOnlyTheGameFolderIsRefused) {
  const TPanelMessage refused = shell::deletePathRefusal(*world_);
  EXPECT_EQ(refused.text, "No search paths have been added");
  EXPECT_EQ(refused.caption, "Operation not allowed");
  EXPECT_EQ(world_->catalogue.searchPathCount(), 1);
  world_->catalogue.addSearchPath((fs::path(game_.path()) / "GameData").string());
  EXPECT_FALSE(shell::deletePathRefusal(*world_).shown());
}

}  // namespace
