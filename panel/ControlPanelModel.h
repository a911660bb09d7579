// What the control panel shows and does, without a window: its view state (layout, selected
// figure, figure type, filters, joint and time sliders, tabs), the lists it offers (figure
// types, layouts, figures, meshes and textures, joints, key times), the handlers of the
// Character tab, the joint control and the Lights/Camera page, its tick, and the figure state
// file. The window (panel/ui) shows these lists and values and calls one handler per control.
//
// Every handler does nothing while no world is attached. A handler that has something to tell
// the user returns a TPanelMessage; the window shows it in a message box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/Math.h"
#include "scene/FigurePick.h"

class TWorld;
class TFigure;

struct TPanelMessage {
  std::string text;
  std::string caption;
  bool shown() const { return !text.empty(); }
};

// One entry of a drop-down list: its text and its item data.
struct TListItem {
  std::string text;
  int data = 0;
};

// A drop-down list as the model fills it. generation counts the refills, so a window sets
// its items again only when they changed.
struct TPanelList {
  std::vector<TListItem> items;
  int selection = -1;  // -1: nothing selected
  unsigned generation = 0;
  void refill() {
    items.clear();
    selection = -1;
    ++generation;
  }
  int find(int data) const;
};

// What the Lights/Camera page shows for the current selection.
struct TLightsCameraView {
  int rotation = 0;
  int preset = 0;  // list index: the world's preset + 1, 0 when the values changed since
  int selection = 2;
  bool requiredChecked = false, requiredEnabled = false, requiredShown = false;
  bool usePictureChecked = false, usePictureEnabled = false, usePictureShown = false;
  bool changeEnabled = true;
  bool addPictureShown = false;
  int sliders[4] = {50, 50, 50, 50};
  bool slidersEnabled = false;
  uint32_t colour = 0xFFFFFF;  // COLORREF, red in the low byte
};

class TControlPanelModel {
 public:
  // Upper tab pages and lower tab pages.
  enum UpperPage { kLightsCamera = 0, kCharacter = 1, kSequencing = 2, kLibraryManager = 3 };
  enum LowerPage { kMemorySlots = 0, kTimelinePage = 1 };
  // Step sizes of the joint sliders.
  enum Step { kCourse = 0, kMedium = 1, kFine = 2 };
  // Animation modes of a figure.
  enum Mode { kStill = 0, kKeyframes = 1, kCfp = 2 };

  static constexpr int kLayouts = 7;
  static const char* const kLayoutTexts[kLayouts];
  static const char* const kFigureTypeTexts[6];
  static const int kFigureTypeData[6];
  static const char* const kUpperPageTexts[4];
  static const char* const kLowerPageTexts[2];
  static const char* const kPresetTexts[10];
  static const char* const kRotationTexts[3];
  static const char* const kSelectionTexts[7];
  static const char* const kBodyFilterTexts[4];
  static const int kBodyFilterData[4];
  static const char* const kSkinFilterTexts[4];
  static const char* const kMouseTargetTexts[4];
  // The rows of the joint list before the skeleton's joints.
  static constexpr int kJointRowsBefore = 5;
  static const char* const kJointRowTexts[kJointRowsBefore];

  // The most "Tavorin7.fig" is read: a small text file of the panel's layout, the figures and
  // their parts; a larger file is not ours and is left unread.
  static constexpr size_t kStateFileBound = size_t{16} << 20;
  // The world the panel drives; figureStatePath is the full path of "Tavorin7.fig".
  void Attach(TWorld* world, const std::string& figureStatePath);
  TWorld* world() const { return world_; }
  TFigure* selectedFigure() const;

  // --- Character tab ---------------------------------------------------------------------
  // Rebuilds the figure type list ("cat" and "dog" only when a pet skeleton is known) and
  // selects the figure type, clamped to the list.
  void FillFigureTypes();
  // Either argument -1 for unchanged.
  void applyLayout(int layout, int figure);
  // Combo box 1021.
  void ChangeFigureType(int index);
  // The four flags say which lists are refilled from the catalogue; the others are only
  // reselected. The joint list is rebuilt when the selected figure is another one. Returns
  // a message when a texture list had to choose and load its first entry and that failed.
  TPanelMessage RefreshCharacterTab(bool bodyMesh, bool bodyTexture, bool headMesh,
                                    bool headTexture);
  // An item of one of the four part lists (control id 1022..1025) chosen by its index.
  TPanelMessage ChoosePartItem(int control, int item);
  void SetTextureFilter(bool on);
  void SetBodyFilter(int index);
  void SetSkinFilter(int index);
  // The catalogue's list texts carry the directory (the Show directories in droplist option).
  void SetShowDirectories(bool on) { showDirectories_ = on; }
  bool showDirectories() const { return showDirectories_; }

  // --- Joint control and animation time ----------------------------------------------------
  void SelectJointRow(int row);
  void setStep(int step);
  // Slider 0..2 are SliderJ1..J3, 3..5 Pre, Edit and Post; position 0..100. Runs
  // ApplyJointSliders.
  void MoveSlider(int slider, int position);
  void ApplyJointSliders();
  // A slider change begins (a press on a joint slider): its edits are one undo step.
  void StartSliderChange() { changeOpen_ = false; }
  void Undo();

  // --- Grabbing the figure in the view ------------------------------------------------------
  // A press in the view: the joint that drives the skin under the ray becomes the Joint
  // control's joint (its figure the selected one), and a drag of it begins: a turn, or with
  // reach (Ctrl held) on a hand or a foot a reach. false when the ray meets no figure (with
  // reach: no hand or foot), so that the view drags the camera instead.
  bool GrabJoint(const TPickRay& ray, bool reach);
  // The pointer moved by (dx, dy) pixels to the ray: the grabbed joint turns about the view's
  // axes, or the hand or foot reaches for the ray where it crosses the plane of the grab.
  // The first change of a drag is an undo step of its own; the rest of the drag joins it.
  void DragJoint(const TPickRay& ray, int dx, int dy);
  void ReleaseJoint();
  bool jointGrabbed() const { return grab_.active; }
  // The joint picked last, as the status line names it ("" for none).
  std::string pickedJointText() const;
  // "Pin feet": moves of the whole figure, the root or the pelvis keep both feet where they
  // are.
  void SetPinFeet(bool on) { pinFeet_ = on; }
  bool pinFeet() const { return pinFeet_; }

  // Fills the key time list of a keyframe animation and applies its first entry.
  void FillAnimationTimes();
  void ChooseKeyTime(int item);
  void ResetTimeSliders();
  // The selected figure's animation mode (0 still, 1 keyframes, 2 CFP; -1 none yet).
  int animationMode() const;
  bool canUndo() const;
  bool timeGroupShown() const { return animationMode() == kKeyframes || animationMode() == kCfp; }
  bool keyTimesShown() const { return animationMode() == kKeyframes; }
  bool timeSlidersShown() const { return animationMode() == kCfp; }

  // --- Lights/Camera page and memory slots -------------------------------------------------
  TLightsCameraView LightsCameraView() const;

  void ChooseSelection(int code);
  void ChooseRotation(int speed);
  void ChoosePreset(int item);  // item 0 is the empty entry
  void SetRequired(bool on);
  void SetUsePicture(bool on);
  void SetColour(uint32_t colour);
  // "Add Picture" chose this file.
  void SetBackgroundPicture(const std::string& path);
  void MoveViewSlider(int slider, int position);  // slider 0..3
  TPanelMessage ChooseMouseTarget(int item);      // item 0..3: Camera, Light-1..3
  // PRESET (store or restore) and CLEAR of memory slot 0..5 of the mouse target.
  void PressMemoryButton(int slot, bool clear);
  bool memorySlotFilled(int slot) const;
  int mouseTargetItem() const;

  // --- Tabs, tick and the figure state file -------------------------------------------------
  void SetUpperPage(int page);
  void SetLowerPage(int page) { lowerPage_ = page; }
  int upperPage() const { return upperPage_; }
  int lowerPage() const { return lowerPage_; }
  // What the tick asks the window to do afterwards.
  struct TTickResult {
    bool lightsChanged = false;  // a drag of the camera or a light finished
    bool repaint = false;        // the tree repaint countdown ran out
  };
  TTickResult Tick();
  // Once the world has scanned the game files (at start-up and after "Reload file lists"):
  // the figure types are filled again, the default characters fill the figures' unset part
  // choices, the figure state file is read, figures 3 to 0 get the skeleton and
  // type of the state file or else of their index (Sim1 an adult male, Sim2 an adult female,
  // Sim3 a boy, Sim4 a girl), the camera or light under the mouse is left as by a drag of no
  // length, and the stored layout and selected figure are applied again with every
  // list rebuilt. The messages are those of the pose libraries the state file loads.
  std::vector<TPanelMessage> SetUpFigures();
  // Writes "<figure>" and "<control>" to the figure state file through a temporary file;
  // false when the path is empty or the file cannot be written (the old file stays whole).
  bool WriteFigureState() const;
  void WriteFigureState(FILE* file) const;
  // Reads the figure state file's sections from its bytes.
  void ReadFigureState(const uint8_t* bytes, size_t size);
  // Reads the file at the figure state path, if there is one.
  void ReadFigureState();

  // --- View state ---------------------------------------------------------------------------
  int layout() const { return layout_; }
  int selectedFigureIndex() const { return selectedFigure_; }
  int figuresVisible() const { return visible_; }
  int figureType() const { return figureType_; }
  int pairLayout() const { return pairLayout_; }
  int bodyFilter() const { return bodyFilter_; }
  int skinFilter() const { return skinFilter_; }
  bool textureFilter() const { return textureFilter_; }
  int step() const { return step_; }
  int jointRow() const { return jointRow_; }
  int sliderPosition(int slider) const { return sliders_[slider]; }
  int selectedKeyTime() const { return keyTime_; }
  int sequencerTarget() const { return sequencerTarget_; }  // 0 Sim1, 1 Sim2, 2 both
  // The list index of the control list that shows the selected figure.
  int controlSelection() const;

  TPanelList figureTypes, controlList, bodyMeshes, bodyTextures, headMeshes, headTextures, joints,
      keyTimes;
  // How often a part list was filled from the catalogue (all four together).
  unsigned catalogueRefills() const { return catalogueRefills_; }

 private:
  TPanelList* partList(int control);
  TPanelMessage FillPartList(int control, bool refill);
  void RebuildControlList();
  void ReadFigureType();
  void ResetJointSliders();
  // Where an edit of the selected figure acts: the key time of keyframes; the edited frame and
  // the frames before and after it of a CFP animation (left as they are otherwise).
  void EditTimes(int& time, int& pre, int& post) const;
  // With "Pin feet", an edit of the root or pelvis (a move, or a turn of a joint above both
  // feet) of a still pose or a key, the legs then reaching back for the feet; the first edit
  // of a change records the whole pose for undo. false when the edit is not one of these.
  bool PinnedEdit(TFigure& figure, int joint, const TQuaternion& change, int time, bool first);
  // With "Pin feet", a move or turn of the whole figure (target -5 or -4) of a still pose or a
  // key, the legs then reaching back for the feet where they stood in the world; the first
  // edit of a change records the place and the whole pose as one undo step. false when the
  // move is not one of these (the caller then moves the figure alone).
  bool PinnedMove(TFigure& figure, int target, TQuaternion& delta, int time, bool first);
  void BuildJointList();
  TPanelMessage loadPart(int control, int catalogueIndex);

  TWorld* world_ = nullptr;
  std::string statePath_;
  bool showDirectories_ = false;
  bool firstUpdate_ = true;
  bool characterListsPending_ = true;
  int selectedFigure_ = 1;
  int layout_ = 3;
  int pairLayout_ = 4;
  int visible_ = 1;
  int figureType_ = 1;
  int skinFilter_ = 1;
  int bodyFilter_ = 2;
  bool textureFilter_ = true;
  int jointRow_ = kJointRowsBefore;
  const TFigure* jointOwner_ = nullptr;
  int step_ = kMedium;
  int sliders_[6] = {50, 50, 50, 50, 50, 50};
  int previous_[3] = {50, 50, 50};
  int keyTime_ = -1;
  bool changeOpen_ = false;   // a slider change has made its undo record
  bool figuresRead_ = false;  // the state file gave the figures
  int upperPage_ = kLightsCamera;
  int lowerPage_ = kMemorySlots;
  int treeRepaint_ = -1;
  int sequencerTarget_ = 2;
  unsigned catalogueRefills_ = 0;
  struct TGrab {
    bool active = false;
    bool reach = false;
    bool changed = false;  // the drag has made its undo record
    int figure = -1;
    int joint = -1;
    TVector3 plane;  // the reach's plane: through this point, facing the eye
  } grab_;
  bool pinFeet_ = false;
  // Pose libraries of the state file that failed to load, told by SetUpFigures.
  std::vector<TPanelMessage> loadMessages_;
};

// The three slider values reordered for a joint list row, as the joint order of the game's
// skeletons needs (rows 4, 5, 6, 10, 16, 25 and 30); other rows keep (x, y, z).
void reorderSliderAxes(int row, float& x, float& y, float& z);
