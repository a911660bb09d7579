/*
 * Holds the state behind a control panel and turns each user action into changes of the world, its
 * figures, lights and camera. User actions update a member such as the layout, filter or slider
 * position, act on the selected figure or the world, and mostly end in RefreshCharacterTab, which
 * reads the figure back and brings the lists into line. Attach has to supply the world first,
 * since without one the handlers return early or do nothing. SetUpFigures then applies defaults,
 * reads the state file over them and forces a full refresh. WriteFigureState and ReadFigureState
 * share one text format and must be changed together.
 */
#include "panel/ControlPanelModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "panel/JointSliders.h"
#include "panel/PanelIds.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "scene/Assembly.h"
#include "scene/World.h"

// The position in this table is the layout number tested in applyLayout: 2 and 3 show one figure,
// 5 shows three, 6 shows four and the rest show two.
const char* const TControlPanelModel::kLayoutTexts[kLayouts] = {
    "Two - no offset",   "Two - offset",    "Sim1", "Sim2", "Two - facing",
    "Three - no offset", "Four - no offset"};
const char* const TControlPanelModel::kFigureTypeTexts[6] = {"adult male", "adult female", "boy",
                                                             "girl",       "cat",          "dog"};
// Data values of the figure type list, in the order of the texts above. The selection of that list
// is set by position, which is the figure type itself, and not by these values.
const int TControlPanelModel::kFigureTypeData[6] = {1, 2, 8, 4, 64, 96};
const char* const TControlPanelModel::kUpperPageTexts[4] = {"Lights/Camera", "Character",
                                                            "Sequencing", "Library Manager"};
const char* const TControlPanelModel::kLowerPageTexts[2] = {"User camera/light positions",
                                                            "Animation timeline"};
const char* const TControlPanelModel::kPresetTexts[10] = {
    "", "Top", "Faceing", "Away", "Face right", "Face left", "NE", "SE", "NW", "SW"};
const char* const TControlPanelModel::kRotationTexts[3] = {"Stopped", "Slow", "Fast"};
const char* const TControlPanelModel::kSelectionTexts[7] = {
    "Background", "Ambient", "Camera", "Light-1", "Light-2", "Light-3", "Selected Frame"};
const char* const TControlPanelModel::kBodyFilterTexts[4] = {"any", "thin", "fit", "fat"};
// Bits for the catalogue's build filter. The entry for "any" is the union of the others: 8 + 16 +
// 32 = 56.
const int TControlPanelModel::kBodyFilterData[4] = {56, 8, 16, 32};
const char* const TControlPanelModel::kSkinFilterTexts[4] = {"any", "light", "medium", "dark"};
const char* const TControlPanelModel::kMouseTargetTexts[4] = {"Camera", "Light-1", "Light-2",
                                                              "Light-3"};
// These rows stand ahead of the bones in the joint list, so a bone's row is its index plus the
// number of rows here. The third row is a separator, and ApplyJointSliders moves nothing for it.
const char* const TControlPanelModel::kJointRowTexts[kJointRowsBefore] = {
    "World  - translate", "World  - rotate", " - - - - - - - - -", "root   - translate",
    "pelvis - translate"};

namespace {

constexpr const char* kLoadProblem = "Load problem";
// Stands in the state file for a slot without a library. The reader skips a path that starts with
// a dot, so this text has to keep its leading dot.
constexpr const char* kNoLibrary = "..nolib..";
constexpr int kLibraryLines = 4;

// What the panel needs of the animation and pose library sides.
// The figure gets a still pose of its skeleton's rest pose when it has no pose state yet.
void buildStillPose(TWorld& world, TFigure& figure) {
  TPose rest;
  // When the skeleton has no rest pose the figure's animation is left as it was.
  if (world.skeletons.restPose(figure.skeleton, rest))
    figure.animation.setStaticPose(rest, nullptr);
}

// The times of a keyframe animation's keys, key 0 first.
std::vector<int> keyTimesOf(const TFigure& figure) {
  std::vector<int> times;
  for (int k = 0; k < figure.animation.frameCount; ++k) {
    // A key's time is kept in the first owner field of its pose. A frame that yields no pose adds
    // nothing to the result.
    if (const TPose* key = figure.animation.frame(k)) times.push_back(key->owner[0]);
  }
  return times;
}

// A library slot's file as the state file names it: none while the slot holds no poses.
std::string libraryPathOf(const TWorld& world, int slot) {
  const TPoseLibrary& library = world.poseLibraries[slot];
  return library.poseCount() > 0 ? library.path() : std::string();
}

bool isPerson(int type) {
  return type >= 0 && type <= 3;
}

// Each person type maps to one age bit, for example type 2 (boy) to 8. Other types get 15, all
// four bits together, so age doesn't narrow their lists.
int ageMaskOf(int type) {
  static const int masks[4] = {1, 2, 8, 4};
  return isPerson(type) ? masks[type] : 15;
}

int speciesOf(int type) {
  if (isPerson(type)) return 32;
  if (type == 4) return 64;
  if (type == 5) return 96;
  return 128;
}

}  // namespace

// Gives the row of the first item with this data, or -1, which the panel also uses as "nothing
// selected". Rows and data can differ: see RebuildControlList.
int TPanelList::find(int data) const {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].data == data) return static_cast<int>(i);
  }
  return -1;
}

void TControlPanelModel::Attach(TWorld* world, const std::string& figureStatePath) {
  world_ = world;
  statePath_ = figureStatePath;
  FillFigureTypes();
  RebuildControlList();
}

TFigure* TControlPanelModel::selectedFigure() const {
  return world_ ? world_->figures.figure(selectedFigure_) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Character tab

void TControlPanelModel::FillFigureTypes() {
  figureTypes.refill();
  // Either pet skeleton is enough to bring both pet entries into the list.
  const bool pets =
      world_ && (world_->skeletons.catIndex() >= 0 || world_->skeletons.dogIndex() >= 0);
  const int count = pets ? 6 : 4;
  for (int i = 0; i < count; ++i)
    figureTypes.items.push_back({kFigureTypeTexts[i], kFigureTypeData[i]});
  // The clamp keeps the selection on a real row: type 4 in a list of four entries selects row 3.
  figureTypes.selection = std::clamp(figureType_, 0, count - 1);
}

void TControlPanelModel::ReadFigureType() {
  if (const TFigure* figure = selectedFigure()) figureType_ = figure->figureType;
}

// Lists the figures the layout shows, with the figure index as data. In layout 3 Sim1 is left out,
// so Sim2 sits in row 0 with data 1 and find(1) gives 0. That is why the selection is looked up
// and not copied from selectedFigure_.
void TControlPanelModel::RebuildControlList() {
  controlList.refill();
  if (layout_ != 3) controlList.items.push_back({"Sim1", 0});
  if (layout_ != 2) controlList.items.push_back({"Sim2", 1});
  if (visible_ > 2) controlList.items.push_back({"Sim3", 2});
  if (visible_ > 3) controlList.items.push_back({"Sim4", 3});
  controlList.selection = controlList.find(selectedFigure_);
}

int TControlPanelModel::controlSelection() const {
  // A layout with a single figure has a single row, so its selection needs no lookup.
  return visible_ >= 2 ? controlList.find(selectedFigure_) : 0;
}

// Centres the three joint sliders. Both arrays are set together because an edit is the difference
// between them; resetting one alone would make the next call turn the joint by the leftover
// distance. The time sliders, 3 to 5, are left alone.
void TControlPanelModel::ResetJointSliders() {
  for (int i = 0; i < 3; ++i) sliders_[i] = previous_[i] = 50;
}

// The two arguments are handled independently, and a value out of range, such as -1, skips its
// half. The layout goes first because the figure half corrects its choice by layout_: with layout
// 5, figure 3 isn't shown and figure 0 is chosen instead.
void TControlPanelModel::applyLayout(int layout, int figure) {
  if (!world_) return;
  bool changed = false;
  if (layout >= 0 && layout < kLayouts) {
    const int oldVisible = visible_, oldFigure = selectedFigure_, oldType = figureType_;
    int visible = 2;
    if (layout == 2) selectedFigure_ = 0, visible = 1;
    if (layout == 3) selectedFigure_ = 1, visible = 1;
    // A figure that the new layout doesn't show gives way to figure 0. Layout 3 has already chosen
    // figure 1, which this test leaves alone.
    if (layout <= 4 && selectedFigure_ >= 2) selectedFigure_ = 0;
    if (layout == 5) {
      if (selectedFigure_ >= 3) selectedFigure_ = 0;
      visible = 3;
    }
    if (layout == 6) {
      if (selectedFigure_ >= 4) selectedFigure_ = 0;
      visible = 4;
    }
    visible_ = visible;
    layout_ = layout;
    world_->figures.arrangeForLayout(layout);
    // The world's current figure is the one the panel edits.
    if (world_->figures.currentIndex() != selectedFigure_) {
      world_->figures.setCurrentFigure(selectedFigure_);
    }
    ReadFigureType();
    // Layouts with one figure target that figure, 0 or 1; the others use 2.
    sequencerTarget_ = layout == 2 ? 0 : layout == 3 ? 1 : 2;
    // The old values are compared so that the catalogue is walked again only after a real change.
    // SetUpFigures relies on this by setting visible_ to -1, which no layout produces, to force
    // the rebuild.
    if (visible_ != oldVisible || selectedFigure_ != oldFigure || figureType_ != oldType) {
      RebuildControlList();
      ResetJointSliders();
      changed = true;
    }
    RefreshCharacterTab(changed, changed, changed, changed);
  }
  if (figure >= 0 && figure <= 3) {
    const int oldFigure = selectedFigure_, oldType = figureType_;
    int chosen = figure;
    if (layout_ == 2) chosen = 0;
    if (layout_ == 3) chosen = 1;
    if (layout_ <= 4 && chosen >= 2) chosen = 0;
    if (layout_ == 5 && chosen >= 3) chosen = 0;
    if (layout_ == 6 && chosen >= 4) chosen = 0;
    selectedFigure_ = chosen;
    world_->figures.setCurrentFigure(chosen);
    ReadFigureType();
    const bool refill = selectedFigure_ != oldFigure || figureType_ != oldType;
    if (refill) ResetJointSliders();
    // The rows depend on the layout and the visible count, which this half doesn't change, so
    // moving the selection is enough.
    controlList.selection = controlList.find(selectedFigure_);
    RefreshCharacterTab(refill, refill, refill, refill);
  }
}

// The index is both the row and the figure type. Adults use skeleton 0 and children skeleton 1,
// while pets use the index the skeleton store reports; a negative index leaves the skeleton
// unchanged. The type must be set on the figure before the refresh, because RefreshCharacterTab
// reads figureType_ back from it.
void TControlPanelModel::ChangeFigureType(int index) {
  TFigure* figure = selectedFigure();
  if (!figure || index < 0 || index >= static_cast<int>(figureTypes.items.size())) return;
  const bool changed = index != figureType_;
  figureType_ = index;
  figureTypes.selection = index;
  if (changed) {
    int skeleton = index <= 1 ? 0 : 1;
    if (index == 4) skeleton = world_->skeletons.catIndex();
    if (index == 5) skeleton = world_->skeletons.dogIndex();
    if (skeleton >= 0) figure->setSkeleton(skeleton);
    figure->setFigureType(index);
    ResetJointSliders();
  }
  RefreshCharacterTab(changed, changed, changed, changed);
}

TPanelList* TControlPanelModel::partList(int control) {
  switch (control) {
    case panel_id::kBodyMeshList:
      return &bodyMeshes;
    case panel_id::kBodyTextureList:
      return &bodyTextures;
    case panel_id::kHeadMeshList:
      return &headMeshes;
    case panel_id::kHeadTextureList:
      return &headTextures;
    default:
      return nullptr;
  }
}

// With refill set, rebuilds the list from the catalogue; without it, only the selection is matched
// to what the figure wears. It can also load a texture, and the message returned is from that
// load.
TPanelMessage TControlPanelModel::FillPartList(int control, bool refill) {
  TPanelList* list = partList(control);
  TFigure* figure = selectedFigure();
  if (!list || !figure) return {};
  const bool body = control == panel_id::kBodyMeshList || control == panel_id::kBodyTextureList;
  const bool mesh = control == panel_id::kBodyMeshList || control == panel_id::kHeadMeshList;
  const int part = body ? kBodyPart : kHeadPart;
  const int type = figureType_;
  TFileCatalogue& catalogue = world_->catalogue;
  if (refill) {
    // These values accept everything: 7 is the sum of the skin bits 1, 2 and 4, and 56 that of the
    // build bits. Pets keep them, so the skin and body filters act on persons alone.
    int skin = 7, build = 56;
    if (isPerson(type)) {
      // Skin bits in the order of the filter texts: any, light, medium, dark.
      static const int skins[4] = {7, 2, 4, 1};
      skin = skins[std::clamp(skinFilter_, 0, 3)];
      build = kBodyFilterData[std::clamp(bodyFilter_, 0, 3)];
    }
    // A texture list of a person follows the figure's mesh of that part while "Filter" is on.
    int bodyId = -1;
    // The id stays -1 for mesh lists, for pets, with the filter off, and when the worn mesh has no
    // catalogue entry.
    if (!mesh && isPerson(type) && textureFilter_) {
      const int meshEntry = figure->OutfitEntry(1, type, part, -2);
      if (const TCatalogueEntry* e = catalogue.entry(meshEntry)) bodyId = e->bodyId;
    }
    list->refill();
    ++catalogueRefills_;
    std::string text;
    const uint8_t kind = mesh ? TCatalogueEntry::kKindMesh : TCatalogueEntry::kKindTexture;
    // The first argument is false to start the walk and true to go on with it. The other arguments
    // are written out twice and must stay the same in both calls, or the walk would change its
    // filter after the first entry.
    for (int at = catalogue.enumerate(
             false, kind, body ? 1 : 2, static_cast<uint8_t>(ageMaskOf(type)),
             static_cast<uint8_t>(build), static_cast<uint8_t>(skin), bodyId,
             static_cast<uint8_t>(speciesOf(type)), showDirectories_, false, text);
         at >= 0; at = catalogue.enumerate(
                      true, kind, body ? 1 : 2, static_cast<uint8_t>(ageMaskOf(type)),
                      static_cast<uint8_t>(build), static_cast<uint8_t>(skin), bodyId,
                      static_cast<uint8_t>(speciesOf(type)), showDirectories_, false, text)) {
      if (!text.empty()) list->items.push_back({text, at});
    }
  }
  const int current = figure->OutfitEntry(mesh ? 1 : 0, type, part, -2);
  list->selection = current >= 0 ? list->find(current) : -1;
  // A texture that the filters have removed from the list is replaced by the first one left. If
  // entry 12 is worn and the list holds 7 and 9, row 0 is selected and entry 7 is loaded. Meshes
  // aren't replaced this way; their list just shows no selection.
  if (current >= 0 && list->selection < 0 && !mesh && !list->items.empty()) {
    list->selection = 0;
    return loadPart(control, list->items[0].data);
  }
  return {};
}

// Each flag asks for a refill of one list, but the selections of all four are matched on every
// call. The type is read from the figure first because the lists are built from figureType_.
TPanelMessage TControlPanelModel::RefreshCharacterTab(bool bodyMesh, bool bodyTexture,
                                                      bool headMesh, bool headTexture) {
  if (!world_) return {};
  ReadFigureType();
  figureTypes.selection =
      std::clamp(figureType_, 0, std::max(0, static_cast<int>(figureTypes.items.size()) - 1));
  TPanelMessage message;
  const int controls[4] = {panel_id::kBodyMeshList, panel_id::kBodyTextureList,
                           panel_id::kHeadMeshList, panel_id::kHeadTextureList};
  const bool flags[4] = {bodyMesh, bodyTexture, headMesh, headTexture};
  for (int i = 0; i < 4; ++i) {
    TPanelMessage m = FillPartList(controls[i], flags[i]);
    // The first message is kept and later ones are dropped, yet the loop goes on so that the
    // remaining lists are still brought up to date.
    if (!message.shown()) message = m;
  }
  // Rebuilding puts the selection back on the first bone, so it is done on a change of figure and
  // not on each refresh, which would lose the user's row.
  if (selectedFigure() != jointOwner_) BuildJointList();
  return message;
}

TPanelMessage TControlPanelModel::loadPart(int control, int catalogueIndex) {
  TFigure* figure = selectedFigure();
  if (!figure) return {};
  const bool body = control == panel_id::kBodyMeshList || control == panel_id::kBodyTextureList;
  // The part is selected and the figure made current before the load, since loadEntry is given
  // nothing but the catalogue index.
  figure->selectPart(body ? kBodyPart : kHeadPart, -1);
  figure->makeCurrent();
  if (figure->loadEntry(catalogueIndex) != 0) {
    // The error text may be null, in which case a general message is shown.
    const char* text = world_->context.mesh.errorText;
    return {text ? text : "Failed to open file", kLoadProblem};
  }
  return {};
}

TPanelMessage TControlPanelModel::ChoosePartItem(int control, int item) {
  TPanelList* list = partList(control);
  if (!list || !selectedFigure() || item < 0 || item >= static_cast<int>(list->items.size())) {
    return {};
  }
  list->selection = item;
  TPanelMessage message = loadPart(control, list->items[static_cast<size_t>(item)].data);
  // A new mesh refills the texture list that goes with it.
  TPanelMessage texture;
  if (control == panel_id::kBodyMeshList) texture = RefreshCharacterTab(false, true, false, false);
  if (control == panel_id::kHeadMeshList) texture = RefreshCharacterTab(false, false, false, true);
  // A failure of the part the user chose takes precedence over one from the texture that followed
  // it.
  return message.shown() ? message : texture;
}

// Only the texture lists are refilled, because FillPartList doesn't apply this filter to meshes.
void TControlPanelModel::SetTextureFilter(bool on) {
  if (!world_ || on == textureFilter_) return;
  textureFilter_ = on;
  RefreshCharacterTab(false, true, false, true);
}

void TControlPanelModel::SetBodyFilter(int index) {
  if (!world_ || index == bodyFilter_ || index < 0 || index > 3) return;
  bodyFilter_ = index;
  RefreshCharacterTab(true, true, false, false);
}

void TControlPanelModel::SetSkinFilter(int index) {
  if (!world_ || index == skinFilter_ || index < 0 || index > 3) return;
  skinFilter_ = index;
  RefreshCharacterTab(false, true, false, true);
}

// ---------------------------------------------------------------------------------------------
// Joint control and animation time

void TControlPanelModel::BuildJointList() {
  TFigure* figure = selectedFigure();
  jointOwner_ = figure;
  joints.refill();
  // The fixed rows get the data -5 to -1 and the bones their own index from 0. ApplyJointSliders
  // gets the same numbers by subtracting kJointRowsBefore from the row.
  for (int i = 0; i < kJointRowsBefore; ++i) joints.items.push_back({kJointRowTexts[i], i - 5});
  if (figure && world_) {
    const int count = world_->skeletons.boneCount(figure->skeleton);
    for (int b = 0; b < count; ++b) {
      joints.items.push_back({world_->skeletons.boneName(figure->skeleton, b), b});
    }
  }
  jointRow_ = kJointRowsBefore;
  // Selects the first bone. For a skeleton without bones the list ends with the fixed rows, and
  // the last of them is selected.
  joints.selection = std::min(jointRow_, static_cast<int>(joints.items.size()) - 1);
}

void TControlPanelModel::SelectJointRow(int row) {
  if (!world_ || row < 0 || row >= static_cast<int>(joints.items.size())) return;
  jointRow_ = row;
  joints.selection = row;
  // The sliders start from the centre for the new row, so the distance moved for the old joint
  // isn't carried over.
  ResetJointSliders();
  RefreshCharacterTab(false, false, false, false);
}

void TControlPanelModel::setStep(int step) {
  if (!world_ || step < 0 || step > 2) return;
  step_ = step;
  // Centring the sliders makes the new step size count from here on; what was already turned stays
  // as it is.
  ResetJointSliders();
  RefreshCharacterTab(false, false, false, false);
}

// Sliders 0 to 2 are the joint axes and 3 to 5 the times. Both kinds go through ApplyJointSliders,
// which tells them apart by whether an axis slider has moved.
void TControlPanelModel::MoveSlider(int slider, int position) {
  if (!world_ || slider < 0 || slider > 5) return;
  sliders_[slider] = std::clamp(position, 0, 100);
  ApplyJointSliders();
}

// Gives -1 for no figure and for a kind outside 0 to 2. ApplyJointSliders takes -1 as the sign
// that the figure still needs a pose.
int TControlPanelModel::animationMode() const {
  const TFigure* figure = selectedFigure();
  if (!figure) return -1;
  const int kind = figure->animation.kind;
  return kind >= 0 && kind <= 2 ? kind : -1;
}

bool TControlPanelModel::canUndo() const {
  TFigure* figure = selectedFigure();
  return figure && figure->canUndo();
}

// Rearranges the slider values for certain rows of the joint list. The row counts the fixed rows
// too, so row 10 is bone 5; there the values (1, 2, 3) become (2, 3, 1). Adding a fixed row would
// shift these case numbers.
void reorderSliderAxes(int row, float& x, float& y, float& z) {
  int code = 0;
  switch (row) {
    case 4:
      code = 3;
      break;
    case 5:
    case 25:
    case 30:
      code = 4;
      break;
    case 6:
      code = 2;
      break;
    case 10:
    case 16:
      code = 1;
      break;
    default:
      break;
  }
  // Copies are needed because the assignments below overwrite x, y and z one after another.
  const float a = x, b = y, c = z;
  switch (code) {
    case 1:  // (Y, Z, X)
      x = b, y = c, z = a;
      break;
    case 2:  // (Z, X, Y)
      x = c, y = a, z = b;
      break;
    case 3:  // (Z, Y, X)
      x = c, y = b, z = a;
      break;
    case 4:  // (Y, X, Z)
      x = b, y = a, z = c;
      break;
    default:
      break;
  }
}

// Turns slider movement since the last call into an edit of the chosen joint or of the whole
// figure. Edits are relative: moving a slider from 50 to 53 and then to 54 applies 3 steps and
// then 1, which add up to the full distance.
void TControlPanelModel::ApplyJointSliders() {
  TFigure* figure = selectedFigure();
  if (!figure) return;
  if (animationMode() < 0) buildStillPose(*world_, *figure);
  const bool hadUndo = figure->canUndo();
  // Row 0 gives -5, row 4 gives -1 and row 5 gives bone 0, matching the data in the joint list.
  const int target = jointRow_ - kJointRowsBefore;
  int time = -1, pre = -1, post = -1;
  EditTimes(time, pre, post);
  const int dx = sliders_[0] - previous_[0];
  const int dy = sliders_[1] - previous_[1];
  const int dz = sliders_[2] - previous_[2];
  // The target -3 used here is the number of the separator row, 2 - 5, so the call names no bone
  // and passes a zero change along with the times.
  if (dx == 0 && dy == 0 && dz == 0) {
    // Only a time slider moved: the pose is evaluated at the new time.
    figure->editJoint(-3, TQuaternion{0, 0, 0, 0}, time, pre, post);
    return;
  }
  // Recorded before the separator row returns below, so that movement made there is dropped and
  // not applied to a joint later.
  for (int i = 0; i < 3; ++i) previous_[i] = sliders_[i];
  const float degrees = kJointSliderSteps[step_];
  float x = static_cast<float>(dx) * degrees;
  float y = static_cast<float>(dy) * degrees;
  float z = static_cast<float>(dz) * degrees;
  if (!world_->context.oldSliderOrder) reorderSliderAxes(jointRow_, x, y, z);
  if (jointRow_ == 2) return;
  // The translate rows (world, root, pelvis) move, the others turn; the world rows act on the
  // whole figure, the rest on the joint.
  const bool moves = jointRow_ == 0 || jointRow_ == 3 || jointRow_ == 4;
  // One quaternion type carries either a shift or a turn, so the receiver has to know from the
  // target which of the two it holds.
  TQuaternion delta = moves ? jointSliderMove(x, y, z) : jointSliderRotation(x, y, z);
  // The first edit of a slider change (a drag, from press to release) starts an undo record
  // of its own: the place of the figure for the world rows, the joint's pose for the others.
  const bool first = !changeOpen_;
  // Stays set after the first step, so the later steps of a drag don't start undo records of their
  // own.
  changeOpen_ = true;
  if (jointRow_ == 0 || jointRow_ == 1) {
    // The pinned variants get the first chance. Where they return false, the plain move or joint
    // edit is done here instead.
    if (!PinnedMove(*figure, target, delta, time, first)) {
      if (first) figure->SavePlaceUndoState(false);
      world_->figures.moveOrTurn(target, delta);
    }
  } else if (!PinnedEdit(*figure, target, delta, time, first)) {
    if (first) figure->animation.hasRecordedRegion = false;
    figure->editJoint(target, delta, time, pre, post);
  }
  // The tab is refreshed when there was no undo before this edit, since undo may now have become
  // available. Later steps of a drag skip the work.
  if (!hadUndo) RefreshCharacterTab(false, false, false, false);
}

void TControlPanelModel::Undo() {
  TFigure* figure = selectedFigure();
  if (!figure) return;
  figure->UndoPose();
  // Keys put back in time: the key time list follows, the chosen key kept.
  if (animationMode() == kKeyframes) {
    const std::vector<int> times = keyTimesOf(*figure);
    bool same = times.size() == keyTimes.items.size();
    for (size_t i = 0; same && i < times.size(); ++i) same = times[i] == keyTimes.items[i].data;
    if (!same) {
      // The key has to be saved first, because FillAnimationTimes chooses item 0 and so changes
      // the selected key.
      const int key = figure->animation.selectedKey;
      FillAnimationTimes();
      if (key >= 0 && key < static_cast<int>(times.size())) {
        ChooseKeyTime(keyTimes.find(times[static_cast<size_t>(key)]));
      }
    }
  }
  RefreshCharacterTab(false, false, false, false);
}

// Fills the list and chooses the first key. In other animation modes the list keeps its old
// content.
void TControlPanelModel::FillAnimationTimes() {
  TFigure* figure = selectedFigure();
  if (!figure || animationMode() != kKeyframes) return;
  keyTimes.refill();
  for (int t : keyTimesOf(*figure)) keyTimes.items.push_back({std::to_string(t), t});
  if (!keyTimes.items.empty()) ChooseKeyTime(0);
}

void TControlPanelModel::ChooseKeyTime(int item) {
  TFigure* figure = selectedFigure();
  if (!figure || item < 0 || item >= static_cast<int>(keyTimes.items.size())) return;
  keyTimes.selection = item;
  keyTime_ = keyTimes.items[static_cast<size_t>(item)].data;
  figure->animation.selectKeyAt(keyTime_);
  RefreshCharacterTab(false, false, false, false);
}

// Centres the time sliders. The joint sliders already equal their previous positions, so the call
// below takes the branch that evaluates the pose at the new time.
void TControlPanelModel::ResetTimeSliders() {
  if (!world_) return;
  for (int i = 3; i < 6; ++i) sliders_[i] = 50;
  ApplyJointSliders();
}

// ---------------------------------------------------------------------------------------------
// Lights/Camera page and memory slots

TLightsCameraView TControlPanelModel::LightsCameraView() const {
  // The view is worked out afresh from the world on each call. The selection code is the row in
  // kSelectionTexts: 0 is the background, 2 the camera and 3 to 5 the lights, which is what the
  // tests below depend on.
  TLightsCameraView view;
  if (!world_) return view;
  const TLightRig& rig = world_->lights;
  view.rotation = world_->context.spinMode;
  view.preset = world_->currentPreset();
  const int code = rig.selection;
  view.selection = code;
  const TLightRig::TItemValues item = rig.itemValues(code);
  view.requiredChecked = item.enabled != 0;
  view.requiredEnabled = code >= 3 && code <= 5;
  view.requiredShown = code != 0;
  view.usePictureChecked = world_->backgroundShown;
  view.usePictureEnabled = !world_->backgroundName.empty();
  view.usePictureShown = code == 0;
  view.changeEnabled = code != 2;
  view.addPictureShown = code == 0;
  // Item values are ten times the slider position, and the division drops the remainder: 437 shows
  // as 43. MoveViewSlider multiplies by ten again, so moving that slider to 43 stores 430.
  for (int i = 0; i < 4; ++i) view.sliders[i] = item.values[i] / 10;
  view.slidersEnabled = code >= 2 && code <= 5;
  view.colour = item.colour;
  return view;
}

void TControlPanelModel::ChooseSelection(int code) {
  if (!world_ || code < 0 || code > 6) return;
  world_->setSelection(code);
}

void TControlPanelModel::ChooseRotation(int speed) {
  if (!world_ || speed < 0 || speed > 2) return;
  world_->context.spinMode = speed;
}

void TControlPanelModel::ChoosePreset(int item) {
  // Row 0 is the blank entry and applies nothing.
  if (!world_ || item <= 0 || item > 9) return;
  world_->applyPreset(item);
}

void TControlPanelModel::SetRequired(bool on) {
  if (world_) world_->enableLight(on);
}

void TControlPanelModel::SetUsePicture(bool on) {
  if (!world_) return;
  world_->backgroundShown = on;
  world_->backgroundChanged = true;
}

void TControlPanelModel::SetColour(uint32_t colour) {
  if (world_) world_->setItemColour(colour);
}

void TControlPanelModel::SetBackgroundPicture(const std::string& path) {
  if (!world_ || path.empty()) return;
  world_->backgroundName = path;
  world_->catalogue.setFolderSlot(2, path);
  world_->backgroundChanged = true;
  world_->backgroundShown = true;
}

void TControlPanelModel::MoveViewSlider(int slider, int position) {
  if (!world_ || slider < 0 || slider > 3) return;
  // All four values are read first and one is replaced, because setItemValues takes the whole set
  // and the other three have to keep their values.
  TLightRig::TItemValues item = world_->itemValues();
  item.values[slider] = std::clamp(position, 0, 100) * 10;
  world_->setItemValues(item.values);
}

TPanelMessage TControlPanelModel::ChooseMouseTarget(int item) {
  if (!world_ || item < 0 || item > 3) return {};
  TLightRig& rig = world_->lights;
  if (item == 0) {
    world_->setMouseTarget(TLightRig::kCamera);
    return {};
  }
  // Item 1, the first light, becomes code 3. The light is selected and the old selection put back,
  // so the panel's selection ends as it began even when the light turns out to be disabled.
  const int code = item + 2;
  const int selection = rig.selection;
  world_->setSelection(code);
  world_->setSelection(selection);
  if (rig.itemValues(code).enabled) {
    world_->setMouseTarget(code);
    return {};
  }
  return {"Cannot select a light that is disabled", "Selection error"};
}

void TControlPanelModel::PressMemoryButton(int slot, bool clear) {
  if (!world_ || slot < 0 || slot > 5) return;
  // The first argument is the operation: 0 clears the slot, 1 is a normal press, and 2, used
  // below, asks whether the slot is filled.
  world_->memorySlot(clear ? 0 : 1, slot);
}

bool TControlPanelModel::memorySlotFilled(int slot) const {
  if (!world_ || slot < 0 || slot > 5) return false;
  return world_->memorySlot(2, slot);
}

int TControlPanelModel::mouseTargetItem() const {
  // The reverse of the mapping in ChooseMouseTarget: target 4 gives item 2, the second light.
  return world_ ? std::clamp(world_->lights.mouseTarget - 2, 0, 3) : 0;
}

// ---------------------------------------------------------------------------------------------
// Tabs, tick and the figure state file

void TControlPanelModel::SetUpperPage(int page) {
  if (page < 0 || page > 3) return;
  upperPage_ = page;
  if (page == kCharacter) {
    // A postponed refill is done when the Character page opens. The flag is cleared as it is
    // taken, so the next visit only matches the selections.
    const bool pending = characterListsPending_;
    characterListsPending_ = false;
    RefreshCharacterTab(pending, pending, pending, pending);
  }
}

TControlPanelModel::TTickResult TControlPanelModel::Tick() {
  TTickResult result;
  if (!world_) return result;
  if (world_->lights.cameraDragFinished) {
    // The flag is cleared when reported, so one finished drag gives one change.
    world_->lights.cameraDragFinished = false;
    result.lightsChanged = true;
  }
  // Counts down to a single repaint. Starting at 2, two ticks pass, the third asks for the
  // repaint, and the counter then rests at -1.
  if (treeRepaint_ >= 0) {
    if (treeRepaint_ == 0) result.repaint = true;
    --treeRepaint_;
  }
  return result;
}

// Defaults go in first so that the state file can override them, and types and layout are applied
// last because they depend on both. Returns the library load messages gathered while reading.
std::vector<TPanelMessage> TControlPanelModel::SetUpFigures() {
  std::vector<TPanelMessage> messages;
  if (!world_) return messages;
  FillFigureTypes();
  assembly::applyDefaults(world_->figures, world_->catalogue);
  // Cleared before the read so that it tells whether this read found a figure block. If not, the
  // types below come from the figure's position.
  figuresRead_ = false;
  ReadFigureState();
  // The swap hands over the messages and leaves the member empty, so they aren't reported twice.
  messages.swap(loadMessages_);
  // Counts down so that the lowest figure is the last one selected.
  for (int f = 3; f >= 0; --f) {
    TFigure* figure = world_->figures.figure(f);
    if (!figure) continue;
    world_->figures.selectFigure(f, -1);
    // Each figure is the type the state file gave it; without one Sim1 is an adult male,
    // Sim2 an adult female, Sim3 a boy and Sim4 a girl.
    const int type = figuresRead_ ? std::clamp(figure->figureType, 0, 3) : f;
    figure->setSkeleton(type <= 1 ? 0 : 1);
    figure->setFigureType(type);
  }
  world_->lights.dragOfNoLength();
  // The wanted values are saved and the members set to -1, so that applyLayout sees a change and
  // rebuilds everything. Layout and figure are applied in two calls, layout first.
  const int layout = layout_, figure = selectedFigure_;
  layout_ = -1;
  selectedFigure_ = -1;
  visible_ = -1;
  applyLayout(layout, -1);
  applyLayout(-1, figure);
  characterListsPending_ = false;
  RefreshCharacterTab(true, true, true, true);
  return messages;
}

void TControlPanelModel::WriteFigureState(FILE* file) const {
  if (!world_) return;
  world_->figures.writeState(file);
  std::fprintf(file, "%s\n", "<control>");
  // The fifth number is the last library slot, 3, and the reader adds one to get four path lines.
  // The reader accepts this line only with exactly six numbers, so the final 0 must stay.
  std::fprintf(file, "%d %d %d %d %d 0\n", selectedFigure_, layout_, pairLayout_, visible_,
               kLibraryLines - 1);
  for (int slot = 0; slot < kLibraryLines; ++slot) {
    const std::string path = libraryPathOf(*world_, slot);
    // An empty slot still needs a line with text: the reader skips empty lines, and a blank here
    // would shift the later paths to the wrong slots.
    std::fprintf(file, "%s\n", path.empty() ? kNoLibrary : path.c_str());
  }
  assembly::writePartChoices(file, world_->figures, world_->catalogue);
  std::fprintf(file, "%s\n", "</control>");
  // What else a restart brings back: the active library and the "Filter" box.
  std::fprintf(file, "<choices>\nActiveLibrary %d\nTextureFilter %d\n</choices>\n",
               world_->currentLibrary, textureFilter_ ? 1 : 0);
}

bool TControlPanelModel::WriteFigureState() const {
  if (!world_ || statePath_.empty()) return false;
  platform::TAtomicFile out;
  if (!out.open(statePath_, false)) return false;
  WriteFigureState(out.file());
  return out.commit();
}

void TControlPanelModel::ReadFigureState() {
  if (!world_ || statePath_.empty()) return;
  std::vector<uint8_t> bytes;
  // Refused unread past its bound.
  if (platform::readFileBounded(statePath_, kStateFileBound, bytes) != platform::TReadStatus::kOk) {
    return;
  }
  ReadFigureState(bytes.data(), bytes.size());
}

// Reads the text block by block. Each block is consumed up to its closing tag, tags are compared
// without regard to case, and the end of the text ends any block.
void TControlPanelModel::ReadFigureState(const uint8_t* bytes, size_t size) {
  if (!world_) return;
  TByteCursor text(bytes, size);
  TTokenLine line;
  for (int count = line.readNonEmptyLine(text, ' '); count >= 0;
       count = line.readNonEmptyLine(text, ' ')) {
    const std::string first = line.token(0);
    if (platform::equalsNoCase(first, "<figure>")) {
      // The figure reader takes over the same cursor and line, so reading goes on from where it
      // stops.
      world_->figures.readState(line, text);
      figuresRead_ = true;
      continue;
    }
    if (platform::equalsNoCase(first, "<choices>")) {
      for (count = line.readNonEmptyLine(text, ' ');
           count >= 0 && !platform::equalsNoCase(line.token(0), "</choices>");
           count = line.readNonEmptyLine(text, ' ')) {
        if (count < 2) continue;
        const int value = line.tokenInt(1);
        // A library number that is out of range or whose slot holds no poses is ignored, and the
        // current library stays.
        if (platform::equalsNoCase(line.token(0), "ActiveLibrary") && value >= 0 &&
            value < TWorld::kPoseLibraries && world_->poseLibraries[value].poseCount() > 0) {
          world_->setCurrentLibrary(value);
        } else if (platform::equalsNoCase(line.token(0), "TextureFilter")) {
          textureFilter_ = value != 0;
        }
      }
      continue;
    }
    if (platform::equalsNoCase(first, "<control>")) {
      int libraryLines = -1;  // before the six-number line
      for (count = line.readNonEmptyLine(text, ' ');
           count >= 0 && !platform::equalsNoCase(line.token(0), "</control>");
           count = line.readNonEmptyLine(text, ' ')) {
        if (libraryLines < 0) {
          if (count != 6) continue;
          // Numbers from the file are clamped to valid layouts, figures and slot counts before
          // they are used.
          const int layout = std::clamp(line.tokenInt(1), 0, kLayouts - 1);
          const int figure = std::clamp(line.tokenInt(0), 0, 3);
          libraryLines = std::clamp(line.tokenInt(4) + 1, 0, kLibraryLines);
          // Makes applyLayout see a change even when the file names the layout already in use.
          visible_ = -1;
          applyLayout(layout, -1);
          applyLayout(-1, figure);
          for (int slot = 0; slot < libraryLines; ++slot) {
            // The line is read before the path is judged, so a skipped slot still uses up its line
            // and the next path goes to the right slot.
            count = line.readNonEmptyLine(text, ' ');
            if (count < 0) return;
            // The line was split at spaces; joining it again keeps a path that contains spaces in
            // one piece.
            line.rejoin(true);
            const std::string path = line.token(0);
            if (path.empty() || path[0] == '.') continue;
            // A null result means success. A failed library is noted with its path and the
            // remaining slots are still loaded.
            if (const char* error = world_->poseLibraries[slot].load(path, world_->skeletons)) {
              loadMessages_.push_back({std::string(error) + "\n" + path, "Library load failed"});
            }
          }
          continue;
        }
        // A part choice takes two lines: five numbers, then the name on the line that follows.
        // Shorter lines are passed over.
        if (count < 5) continue;
        const int figure = line.tokenInt(0), type = line.tokenInt(1), group = line.tokenInt(2),
                  sub = line.tokenInt(3), kind = line.tokenInt(4);
        if (line.readLine(text, '\n') < 0) return;
        line.rejoin(true);
        assembly::readPartChoice(world_->figures, world_->catalogue, figure, type, group, sub, kind,
                                 line.token(0));
      }
      continue;
    }
    // A block of another name is skipped whole, so its lines aren't mistaken for tags of this
    // level. For "<extra>" the closing tag becomes "</extra>". A stray closing tag is ignored.
    if (first.size() > 1 && first[0] == '<' && first[1] != '/') {
      const std::string closing = "</" + first.substr(1);
      for (count = line.readNonEmptyLine(text, ' ');
           count >= 0 && !platform::equalsNoCase(line.token(0), closing);
           count = line.readNonEmptyLine(text, ' ')) {
      }
    }
  }
}
