// The control panel's model on the demo game folder: layouts and the control list, figure
// types, mesh and texture lists, the joint sliders' rotations, the Lights/Camera page, the
// memory slots and the figure state file.
#include "panel/ControlPanelModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "PanelWorld.h"
#include "panel/JointSliders.h"
#include "panel/PanelIds.h"
#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace fs = std::filesystem;

namespace {

// Runs the panel's model without a window: the tests call the methods that stand for a user's
// choices, then compare the model's lists and selections with the world it changes. The fixture
// gives each test its own game folder, world and model, joined by startPanelWorld before the body
// runs. The model keeps state between calls, such as the layout, the joint row, slider positions
// and memory slots, so the calls within a test build on each other. Two tests write the state file
// and let a second world and panel read it in Tick.
class PanelModel : public ::testing::Test {
 protected:
  void SetUp() override {
    startPanelWorld(game_, world_, model_);
    if (HasFatalFailure()) return;
  }
  // Members are destroyed in reverse order: the model goes before the world it was attached to,
  // and the folder goes last, when neither needs it any more.
  TPrivateGameFolder game_;
  std::unique_ptr<TWorld> world_;
  TControlPanelModel model_;
};

TEST_F(PanelModel, LayoutsChooseTheFiguresAndTheControlList) {
  struct Step {
    int layout;
    int figure;
    int selected;
    std::vector<std::string> controls;
    int visible;
  };
  const std::vector<Step> steps = {
      {5, -1, 1, {"Sim1", "Sim2", "Sim3"}, 3},
      {-1, 2, 2, {"Sim1", "Sim2", "Sim3"}, 3},
      // "Sim2" while Sim3 is selected selects Sim2 and lists only Sim2.
      {3, -1, 1, {"Sim2"}, 1},
      {6, -1, 1, {"Sim1", "Sim2", "Sim3", "Sim4"}, 4},
      {-1, 3, 3, {"Sim1", "Sim2", "Sim3", "Sim4"}, 4},
      // Back to "Two - facing" with Sim4 selected selects Sim1.
      {4, -1, 0, {"Sim1", "Sim2"}, 2},
      {2, -1, 0, {"Sim1"}, 1},
      // Under "Sim1" a choice of Sim2 is forced back to Sim1.
      {-1, 1, 0, {"Sim1"}, 1},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    model_.applyLayout(s.layout, s.figure);
    EXPECT_EQ(model_.selectedFigureIndex(), s.selected) << i;
    EXPECT_EQ(world_->figures.currentIndex(), s.selected) << i;
    EXPECT_EQ(textsOf(model_.controlList), s.controls) << i;
    EXPECT_EQ(model_.figuresVisible(), s.visible) << i;
    const int layout = model_.layout();
    for (int f = 0; f < 4; ++f) {
      const bool shown = layout == 2 ? f == 0 : layout == 3 ? f == 1 : f < s.visible;
      EXPECT_EQ(world_->figures.figure(f)->hidden == 0, shown) << i << " figure " << f;
    }
  }
  model_.applyLayout(3, -1);
  EXPECT_EQ(model_.sequencerTarget(), 1);
  model_.applyLayout(2, -1);
  EXPECT_EQ(model_.sequencerTarget(), 0);
  model_.applyLayout(0, -1);
  EXPECT_EQ(model_.sequencerTarget(), 2);
}

TEST_F(PanelModel, PetTypesOnlyWithAPetSkeleton) {
  // The demo folder has the cat and dog skeletons.
  EXPECT_EQ(model_.figureTypes.items.size(), 6u);
  model_.applyLayout(0, 0);
  model_.ChangeFigureType(4);
  EXPECT_EQ(world_->figures.figure(0)->skeleton, world_->skeletons.catIndex());
  EXPECT_EQ(model_.figureType(), 4);
  EXPECT_FALSE(model_.bodyMeshes.items.empty());

  // A world without pet skeletons lists four types; a stored type 5 shows "girl".
  TWorld bare;
  TControlPanelModel panel;
  panel.Attach(&bare, "");
  EXPECT_EQ(textsOf(panel.figureTypes),
            (std::vector<std::string>{"adult male", "adult female", "boy", "girl"}));
  bare.figures.figure(1)->figureType = 5;
  panel.RefreshCharacterTab(false, false, false, false);
  EXPECT_EQ(panel.figureTypes.selection, 3);
}

TEST_F(PanelModel, ATextureFollowsTheBodyMesh) {
  model_.applyLayout(0, 0);
  model_.SetBodyFilter(0);
  model_.SetSkinFilter(0);
  ASSERT_GE(model_.bodyMeshes.items.size(), 2u);
  ASSERT_FALSE(model_.bodyTextures.items.empty());
  TFigure* figure = world_->figures.figure(0);
  // Every listed texture goes with the current mesh while "Filter" is on.
  const int mesh = figure->OutfitEntry(1, figure->figureType, kBodyPart, -2);
  for (const TListItem& item : model_.bodyTextures.items) {
    EXPECT_EQ(world_->catalogue.entry(item.data)->bodyId, world_->catalogue.entry(mesh)->bodyId);
  }
  // Another body mesh: the old texture is not listed, so the first listed one is loaded.
  const int other = model_.bodyMeshes.items[0].data == mesh ? 1 : 0;
  const int oldTexture = figure->OutfitEntry(0, figure->figureType, kBodyPart, -2);
  const TPanelMessage message = model_.ChoosePartItem(panel_id::kBodyMeshList, other);
  EXPECT_FALSE(message.shown()) << message.text;
  ASSERT_FALSE(model_.bodyTextures.items.empty());
  EXPECT_EQ(model_.bodyTextures.selection, 0);
  const int newTexture = figure->OutfitEntry(0, figure->figureType, kBodyPart, -2);
  EXPECT_EQ(newTexture, model_.bodyTextures.items[0].data);
  EXPECT_NE(newTexture, oldTexture);
  EXPECT_TRUE(figure->part(kBodyPart)->loaded);
}

TEST_F(PanelModel, AnotherFigureShowsItsOwnParts) {
  model_.applyLayout(4, -1);
  model_.applyLayout(-1, 0);
  model_.ChangeFigureType(2);  // Sim1 becomes a boy
  model_.SetBodyFilter(0);
  const std::vector<std::string> boy = textsOf(model_.bodyMeshes);
  model_.applyLayout(-1, 1);
  EXPECT_EQ(model_.figureType(), 1);
  EXPECT_NE(textsOf(model_.bodyMeshes), boy);
  EXPECT_EQ(model_.bodyMeshes.items.size(), 2u);
}

TEST_F(PanelModel, SlidersDoNotRefillTheCatalogueLists) {
  model_.applyLayout(0, 0);
  const unsigned refills = model_.catalogueRefills();
  for (int position : {55, 60, 40, 50}) model_.MoveSlider(0, position);
  model_.setStep(TControlPanelModel::kFine);
  model_.SelectJointRow(7);
  model_.MoveViewSlider(0, 30);
  EXPECT_EQ(model_.catalogueRefills(), refills);
  model_.SetBodyFilter(0);
  EXPECT_GT(model_.catalogueRefills(), refills);
}

TEST(JointSliders, RotationOfASliderChange) {
  // The angle of a unit quaternion is twice the arc cosine of w. The absolute value is taken
  // because q and -q are the same rotation, and the limit of 1 keeps a rounding excess from making
  // acos return NaN.
  auto angleOf = [](const TQuaternion& q) {
    return 2 * std::acos(std::fmin(1.0f, std::fabs(q.w))) * 180 / 3.14159265f;
  };
  // "Medium": 10 units are 12 degrees about the first axis; back is the inverse.
  const TQuaternion turn = jointSliderRotation(10 * 1.2f, 0, 0);
  EXPECT_NEAR(angleOf(turn), 12, 1e-3);
  EXPECT_NEAR(turn.y, 0, 1e-6);
  EXPECT_NEAR(turn.z, 0, 1e-6);
  const TQuaternion back = jointSliderRotation(-10 * 1.2f, 0, 0);
  TQuaternion both;
  TQuaternion::multiply(turn, back, both);
  // A product with w of 1 or -1 is the identity, which proves that the two turns cancel.
  EXPECT_NEAR(std::fabs(both.w), 1, 1e-6);
  // "Course": 0 to 100 in one event is 360 degrees, brought into range as 0.
  const TQuaternion full = jointSliderRotation(100 * 3.6f, 0, 0);
  EXPECT_NEAR(angleOf(full), 0, 1e-2);
  // Axis order: the pelvis row drives the third component with slider 1.
  float x = 1, y = 2, z = 3;
  reorderSliderAxes(4, x, y, z);
  EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{3, 2, 1}));
  struct Row {
    int row;
    std::vector<float> order;
  };
  // Each order shows where the inputs 1, 2, 3 end up: row 6 gives 3, 1, 2, so its first component
  // takes the value of the third slider. Rows 7 and 31 stand for those that keep the order.
  for (const Row& r : std::vector<Row>{{5, {2, 1, 3}},
                                       {6, {3, 1, 2}},
                                       {10, {2, 3, 1}},
                                       {16, {2, 3, 1}},
                                       {25, {2, 1, 3}},
                                       {30, {2, 1, 3}},
                                       {7, {1, 2, 3}},
                                       {31, {1, 2, 3}}}) {
    x = 1, y = 2, z = 3;
    reorderSliderAxes(r.row, x, y, z);
    EXPECT_EQ((std::vector<float>{x, y, z}), r.order) << r.row;
  }
}

TEST_F(PanelModel, WorldRowsMoveAndTurnTheFigure) {
  model_.applyLayout(0, 0);
  TFigure* figure = world_->figures.figure(0);
  model_.SelectJointRow(0);  // "World  - translate": slider 1 moves along x by 2 X / 180
  model_.MoveSlider(0, 80);  // 30 units at "Medium": 36 degrees
  EXPECT_NEAR(figure->position.x, 2 * 36.0f / 180, 1e-5);
  model_.SelectJointRow(1);
  model_.MoveSlider(1, 60);  // 12 degrees about the second axis
  EXPECT_NEAR(2 * std::acos(figure->orientation.w) * 180 / 3.14159265f, 12, 1e-2);
  // The separator row does nothing.
  const TVector3 before = figure->position;
  model_.SelectJointRow(2);
  model_.MoveSlider(0, 10);
  EXPECT_EQ(figure->position.x, before.x);
}

TEST_F(PanelModel, LightsCameraPage) {
  struct Case {
    int code;
    bool slidersEnabled, requiredShown, requiredEnabled, usePictureShown, addPictureShown,
        changeEnabled;
  };
  // Code 0 is the background, the one row here with picture controls, 1 is ambient and 2 the
  // camera. Of the other two, 3 has its sliders and "Required" usable, while 6 shows "Required"
  // but locks both.
  for (const Case& c : std::vector<Case>{{0, false, false, false, true, true, true},
                                         {1, false, true, false, false, false, true},
                                         {2, true, true, false, false, false, false},
                                         {3, true, true, true, false, false, true},
                                         {6, false, true, false, false, false, true}}) {
    model_.ChooseSelection(c.code);
    const TLightsCameraView v = model_.LightsCameraView();
    EXPECT_EQ(v.selection, c.code);
    EXPECT_EQ(v.slidersEnabled, c.slidersEnabled) << c.code;
    EXPECT_EQ(v.requiredShown, c.requiredShown) << c.code;
    EXPECT_EQ(v.requiredEnabled, c.requiredEnabled) << c.code;
    EXPECT_EQ(v.usePictureShown, c.usePictureShown) << c.code;
    EXPECT_EQ(v.addPictureShown, c.addPictureShown) << c.code;
    EXPECT_EQ(v.changeEnabled, c.changeEnabled) << c.code;
  }
  // Ambient: the sliders show 50 (value 500), "Required" checked and disabled.
  model_.ChooseSelection(1);
  TLightsCameraView v = model_.LightsCameraView();
  EXPECT_EQ(std::vector<int>(v.sliders, v.sliders + 4), std::vector<int>(4, 50));
  EXPECT_TRUE(v.requiredChecked);
  // Background: "Use picture" stays disabled until a picture is added.
  model_.ChooseSelection(0);
  EXPECT_FALSE(model_.LightsCameraView().usePictureEnabled);
  model_.SetBackgroundPicture("/some/where/back.bmp");
  v = model_.LightsCameraView();
  EXPECT_TRUE(v.usePictureEnabled);
  EXPECT_TRUE(v.usePictureChecked);
  // Only the folder of the picture is remembered, without the file name.
  EXPECT_STREQ(world_->catalogue.folderSlot(2), "/some/where");
  // A camera slider moved to 37 sets 370 and shows the empty preset entry.
  model_.ChooseSelection(2);
  model_.ChoosePreset(3);
  EXPECT_EQ(model_.LightsCameraView().preset, 3);
  // Moving one slider by hand means the values are no longer those of preset 3, so the preset
  // shown has to fall back to 0.
  model_.MoveViewSlider(1, 37);
  v = model_.LightsCameraView();
  EXPECT_EQ(world_->itemValues().values[1], 370);
  EXPECT_EQ(v.sliders[1], 37);
  EXPECT_EQ(v.preset, 0);
}

TEST_F(PanelModel, MemorySlotsAndTheMouseTarget) {
  model_.ChooseSelection(2);
  const int stored = world_->itemValues().values[0];
  // The same call stores into an empty slot and restores from a filled one, so the order of the
  // presses decides what happens. Passing true clears the slot instead.
  model_.PressMemoryButton(1, false);  // stores
  EXPECT_TRUE(model_.memorySlotFilled(1));
  model_.MoveViewSlider(0, 90);
  EXPECT_EQ(world_->itemValues().values[0], 900);
  model_.PressMemoryButton(1, false);  // restores
  EXPECT_EQ(world_->itemValues().values[0], stored);
  model_.PressMemoryButton(1, true);  // clears
  EXPECT_FALSE(model_.memorySlotFilled(1));
  model_.MoveViewSlider(0, 20);
  model_.PressMemoryButton(1, false);  // stores again
  EXPECT_TRUE(model_.memorySlotFilled(1));
  // Had the clear failed, this press would have restored the first stored value; the 200 from
  // position 20 shows that it stored.
  EXPECT_EQ(world_->itemValues().values[0], 200);

  // A disabled light cannot be the mouse target.
  const TPanelMessage refused = model_.ChooseMouseTarget(2);
  EXPECT_EQ(refused.text, "Cannot select a light that is disabled");
  EXPECT_EQ(refused.caption, "Selection error");
  EXPECT_EQ(model_.mouseTargetItem(), 0);
  // Selection codes run two ahead of the mouse target items: code 2, the camera, is item 0, and
  // code 4 is the light at item 2. SetRequired acts on the selected item, so the light must be
  // selected before it is enabled.
  model_.ChooseSelection(4);
  model_.SetRequired(true);
  model_.ChooseSelection(2);
  EXPECT_FALSE(model_.ChooseMouseTarget(2).shown());
  EXPECT_EQ(model_.mouseTargetItem(), 2);
  // The camera's slot 1 was filled above, so an empty slot here shows that choosing the target
  // also changed whose slots are asked.
  EXPECT_FALSE(model_.memorySlotFilled(1));  // the light's slots, not the camera's
}

TEST_F(PanelModel, TheFigureStateFileRestoresLayoutFigureAndParts) {
  model_.applyLayout(5, 1);
  model_.SetBodyFilter(0);
  TFigure* figure = world_->figures.figure(1);
  ASSERT_GE(model_.bodyMeshes.items.size(), 2u);
  const int mesh = model_.bodyMeshes.items[1].data;
  model_.ChoosePartItem(panel_id::kBodyMeshList, 1);
  ASSERT_TRUE(model_.WriteFigureState());
  const fs::path state = fs::path(game_.path()) / "Tavorin7.fig";
  std::ifstream in(state);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<control>\n1 5 4 3 3 0\n..nolib..\n..nolib..\n..nolib..\n..nolib..\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(figure->OutfitEntry(1, figure->figureType, kBodyPart, -2), mesh);

  // The next start reads it back.
  TWorld next;
  ASSERT_EQ(startWorld(next, game_.path()).message, nullptr);
  TControlPanelModel panel;
  panel.Attach(&next, state.string());
  EXPECT_TRUE(panel.SetUpFigures().empty());
  EXPECT_EQ(panel.layout(), 5);
  EXPECT_EQ(panel.selectedFigureIndex(), 1);
  EXPECT_EQ(panel.figuresVisible(), 3);
  TFigure* again = next.figures.figure(1);
  EXPECT_EQ(next.catalogue.displayName(again->OutfitEntry(1, again->figureType, kBodyPart, -2)),
            world_->catalogue.displayName(mesh));
  EXPECT_TRUE(again->part(kBodyPart)->loaded);
}

TEST_F(PanelModel, StateFileValuesAreHeldToTheirRanges) {
  const std::vector<std::string> files = {
      "<control>\n9 77 4 9 3 0\n..nolib..\n..nolib..\n..nolib..\n..nolib..\n</control>\n",
      "<control>\n-4 -2 4 0 3 0\n</control>\n",
      "<control>\n1 6 4 4 2000000000 0\n</control>\n",
      "<unknown>\n<control>\n1 1 1 1 1 1\n</unknown>\n<CONTROL>\n3 6 4 4 3 0\n"
      "..nolib..\n.\n..nolib..\n..nolib..\n</control>\n",
      "<control>\n1 2\n3 4 5 6 7\n",
  };
  for (const std::string& file : files) {
    model_.ReadFigureState(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    EXPECT_GE(model_.layout(), 0) << file;
    EXPECT_LE(model_.layout(), 6) << file;
    EXPECT_GE(model_.selectedFigureIndex(), 0) << file;
    EXPECT_LE(model_.selectedFigureIndex(), 3) << file;
    EXPECT_GE(model_.figuresVisible(), 1) << file;
    EXPECT_LE(model_.figuresVisible(), 4) << file;
  }
  EXPECT_EQ(model_.layout(), 6);  // the unknown section was skipped, the last line stands
  EXPECT_EQ(model_.selectedFigureIndex(), 3);
}

// For unit quaternions the dot product is the cosine of half the angle between them, so a turn of
// 12 degrees gives cos 6, about 0.9945. The sign is dropped because a pose may hold either of the
// two forms of a rotation.
float turnBetween(const TQuaternion& a, const TQuaternion& b) {
  const float dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2 * std::acos(std::fmin(1.0f, dot)) * 180 / 3.14159265f;
}

TEST_F(PanelModel, JointSlidersTurnTheJointAndUndoPutsItBack) {
  model_.applyLayout(0, 0);
  TFigure* figure = world_->figures.figure(0);
  const int arm = world_->skeletons.boneIndex(figure->skeleton, "L_ARM");
  ASSERT_GT(arm, 0);
  model_.SelectJointRow(TControlPanelModel::kJointRowsBefore + arm);
  EXPECT_EQ(model_.joints.items[static_cast<size_t>(model_.jointRow())].text, "L_ARM");
  EXPECT_FALSE(model_.canUndo());
  TPose before;
  world_->skeletons.restPose(figure->skeleton, before);
  if (figure->animation.kind == TAnimation::kStaticPose) figure->animation.currentPose(before);
  // "Medium": 10 units are 12 degrees; back to 50 turns it back.
  model_.MoveSlider(0, 60);
  TPose turned;
  ASSERT_TRUE(figure->animation.currentPose(turned));
  EXPECT_NEAR(turnBetween(turned.rotation(arm), before.rotation(arm)), 12, 0.05);
  EXPECT_TRUE(model_.canUndo());
  model_.MoveSlider(0, 50);
  TPose back;
  figure->animation.currentPose(back);
  EXPECT_NEAR(turnBetween(back.rotation(arm), before.rotation(arm)), 0, 0.05);
  // "Course": a jump from 0 to 100 is 360 degrees, no turn at all.
  model_.setStep(TControlPanelModel::kCourse);
  model_.MoveSlider(0, 0);
  model_.setStep(TControlPanelModel::kCourse);  // back to 50 without a turn
  model_.MoveSlider(0, 100);
  figure->animation.currentPose(back);
  EXPECT_NEAR(turnBetween(back.rotation(arm), before.rotation(arm)), 0, 0.05);
  model_.Undo();
  model_.Undo();
  figure->animation.currentPose(back);
  EXPECT_NEAR(turnBetween(back.rotation(arm), before.rotation(arm)), 0, 0.05);
}

// With "Pin feet", the World rows move and turn the figure while both feet (and their toes)
// keep their places in the world; each slider change is one undo step of place and pose.
TEST_F(PanelModel, PinnedFeetStayInTheWorldWhileTheFigureMovesAndTurns) {
  model_.applyLayout(0, 0);
  TFigure* figure = world_->figures.figure(0);
  model_.SetPinFeet(true);
  TSkeletonList& skeletons = world_->skeletons;
  const char* const held[] = {"L_FOOT", "R_FOOT", "L_TOE0", "R_TOE0"};
  // Where the held joints and the pelvis stand in the world.
  const auto places = [&] {
    std::vector<TVector3> out;
    TPose pose;
    if (!figure->animation.currentPose(pose)) skeletons.restPose(figure->skeleton, pose);
    TBoneMatrixSet set;
    skeletons.allBoneTransforms(set, figure->skeleton, pose, false);
    TMatrix4 placement;
    figure->buildPlacement(placement, false);
    for (const char* name : {"L_FOOT", "R_FOOT", "L_TOE0", "R_TOE0", "PELVIS"}) {
      const TMatrix4& m = set.bones[skeletons.boneIndex(figure->skeleton, name)];
      TVector3 p{m.m[12], m.m[13], m.m[14]};
      placement.transformPoint(p);
      out.push_back(p);
    }
    return out;
  };
  const auto apart = [](const TVector3& a, const TVector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
  };
  const std::vector<TVector3> start = places();
  // One drag of each World row: down and a little sideways, then a turn about the height.
  const struct {
    int row;
    std::vector<std::pair<int, int>> moves;  // slider, position
  } drags[] = {{0, {{1, 45}, {1, 40}, {0, 52}}}, {1, {{1, 55}, {1, 62}}}};
  std::vector<std::vector<TVector3>> after;
  for (const auto& drag : drags) {
    model_.SelectJointRow(drag.row);
    model_.StartSliderChange();
    for (const auto& [slider, position] : drag.moves) model_.MoveSlider(slider, position);
    after.push_back(places());
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_LT(apart(after.back()[k], start[k]), 0.001f) << held[k] << " row " << drag.row;
    }
  }
  EXPECT_LT(after[0][4].y, start[4].y - 0.05f) << "the pelvis did not go down";
  EXPECT_NEAR(2 * std::acos(figure->orientation.w) * 180 / 3.14159265f, 14.4f, 0.01f);
  // Undo: the turn goes, then the move, the legs with each.
  model_.Undo();
  EXPECT_EQ(figure->orientation.w, 1.0f);
  for (size_t k = 0; k < 5; ++k) EXPECT_LT(apart(places()[k], after[0][k]), 1e-5f) << k;
  model_.Undo();
  EXPECT_EQ(figure->position.y, 0.0f);
  for (size_t k = 0; k < 5; ++k) EXPECT_LT(apart(places()[k], start[k]), 1e-5f) << k;
  EXPECT_FALSE(model_.canUndo());
}

TEST_F(PanelModel, TheEditSliderAloneMovesThroughACfpAnimation) {
  model_.applyLayout(0, 0);
  TFigure* figure = world_->figures.figure(0);
  const std::string skill =
      (fs::path(game_.path()) / "GameData" / "Animation" / "Adult" / "a2o-wave.cmx").string();
  ASSERT_EQ(figure->animation.loadSkillText(skill, world_->skeletons, figure->skeleton, false),
            nullptr);
  ASSERT_EQ(model_.animationMode(), TControlPanelModel::kCfp);
  EXPECT_TRUE(model_.timeSlidersShown());
  EXPECT_FALSE(model_.keyTimesShown());
  const TPose first = *figure->animation.frame(0);
  model_.MoveSlider(4, 70);  // "Edit"
  EXPECT_EQ(model_.sliderPosition(4), 70);
  // No joint changed: every frame is as loaded, and nothing can be undone.
  EXPECT_EQ(turnBetween(figure->animation.frame(0)->rotation(3), first.rotation(3)), 0);
  EXPECT_FALSE(model_.canUndo());
}

// A CFP frame has no pinned edit: with "Pin feet" on, a drag of the pelvis in the view still
// turns it, as the sliders do, one undo step.
TEST_F(PanelModel, APelvisDragTurnsACfpFrameWithPinnedFeetOn) {
  model_.applyLayout(0, 0);
  TFigure* figure = world_->figures.figure(0);
  const std::string skill =
      (fs::path(game_.path()) / "GameData" / "Animation" / "Adult" / "a2o-wave.cmx").string();
  ASSERT_EQ(figure->animation.loadSkillText(skill, world_->skeletons, figure->skeleton, false),
            nullptr);
  ASSERT_EQ(model_.animationMode(), TControlPanelModel::kCfp);
  model_.SetPinFeet(true);
  figure->update();
  const int pelvis = world_->skeletons.boneIndex(figure->skeleton, "PELVIS");
  ASSERT_GE(pelvis, 0);
  const TMatrix4& m = figure->matrices.bones[pelvis];
  const TPickRay ray{{m.m[12], m.m[13], m.m[14] + 5}, {0, 0, -1}};
  ASSERT_TRUE(model_.GrabJoint(ray, false));
  const int picked = model_.jointRow() - TControlPanelModel::kJointRowsBefore;
  const TPose before = *figure->animation.frame(figure->animation.selectedTime);
  model_.DragJoint(ray, 30, 0);
  model_.ReleaseJoint();
  const TPose& after = *figure->animation.frame(figure->animation.selectedTime);
  EXPECT_GT(turnBetween(after.rotation(picked), before.rotation(picked)), 5)
      << world_->skeletons.boneName(figure->skeleton, picked);
  EXPECT_TRUE(model_.canUndo());
}

TEST_F(PanelModel, LibraryLinesOfTheStateFile) {
  // A library with a pose, saved, is named by the state file and loaded again from it.
  TPoseLibrary& library = world_->poseLibraries[1];
  library.create(world_->skeletons, nullptr);
  TPose rest;
  world_->skeletons.restPose(0, rest);
  library.addPose("standing", rest, 0, "");
  const std::string path = (fs::path(game_.path()) / "mine.psl").string();
  ASSERT_EQ(library.save(path.c_str()), nullptr);
  ASSERT_TRUE(model_.WriteFigureState());
  std::ifstream in(fs::path(game_.path()) / "Tavorin7.fig");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("..nolib..\n" + path + "\n..nolib..\n..nolib..\n"), std::string::npos)
      << text;

  TWorld next;
  ASSERT_EQ(startWorld(next, game_.path()).message, nullptr);
  TControlPanelModel panel;
  panel.Attach(&next, (fs::path(game_.path()) / "Tavorin7.fig").string());
  panel.SetUpFigures();
  EXPECT_EQ(next.poseLibraries[1].path(), path);
  EXPECT_GE(next.poseLibraries[1].findPose("standing", 0), 0);
  EXPECT_TRUE(next.poseLibraries[0].path().empty());  // "..nolib.." leaves the slot alone
}

TEST_F(PanelModel, AFigureStateFilePastItsBoundIsLeftUnread) {
  const fs::path state = fs::path(game_.path()) / "Tavorin7.fig";
  TWorld next;
  ASSERT_EQ(startWorld(next, game_.path()).message, nullptr);
  for (const size_t size :
       {TControlPanelModel::kStateFileBound, TControlPanelModel::kStateFileBound + 1}) {
    // A layout line, then blank lines up to the size.
    std::string text = "<control>\n1 5 4 3 3 0\n</control>\n";
    text.resize(size, '\n');
    std::ofstream(state, std::ios::binary | std::ios::trunc) << text;
    TControlPanelModel panel;
    panel.Attach(&next, state.string());
    panel.SetUpFigures();
    if (size == TControlPanelModel::kStateFileBound) {
      EXPECT_EQ(panel.layout(), 5);
    } else {
      EXPECT_NE(panel.layout(), 5);  // the file's layout was never read
    }
  }
}

}  // namespace
