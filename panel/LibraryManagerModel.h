// The pose library manager without a window: the commands of the Static menu, the Library
// Manager page's lists and handlers, the subset definition flow, the unsaved-changes question
// of a library, and the making of pose pictures from the view. Dialogs are asked through the
// prompts the model is attached with.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panel/ControlPanelModel.h"
#include "panel/DialogModels.h"
#include "platform/Prompts.h"
#include "poselib/PoseImage.h"

class TWorld;
class TFigure;
class TPoseLibrary;

namespace library_command {
constexpr int kNew = 10014;
constexpr int kLoad = 10015;
constexpr int kSave = 10016;
constexpr int kSaveAs = 10017;
constexpr int kSelectPose = 10018;
constexpr int kSavePose = 10019;
constexpr int kRename = 10055;
constexpr int kChoose = 10056;
}  // namespace library_command

class TLibraryManagerModel {
 public:
  static constexpr int kMaxSelection = 100;

  // panel gives the controlled figure.
  void Attach(TWorld* world, platform::TPrompts* prompts, const TControlPanelModel* panel);
  TWorld* world() const { return world_; }

  // --- Static menu ---------------------------------------------------------------------------
  // A slot for a new or loaded library: the first free one other than the active one, or the
  // secondary library after the user agreed to unload it. -1 when the command ends.
  int ChooseSlot();
  void New();
  void Load();
  // False when nothing was saved (a cancelled dialog, a failed save).
  bool Save();
  bool SaveAs();
  void Rename();
  // 10056: "Select required library" lists the slots holding poses; the chosen slot becomes
  // active. A slot without poses changes nothing.
  TListChoice libraryChoice() const;
  void ChooseLibrary(int slot);
  // 10018 on the figure; askSave runs the figure's save prompt first (false: stop).
  bool selectPose(TFigure& figure, const std::function<bool()>& askSave);
  // Why the active library lists no pose for the skeleton (its poses serve other skeletons);
  // empty when it lists one.
  std::string NoPosesNote(int skeleton) const;
  // 10019 from the figure's current pose. False when nothing was stored.
  bool SavePoseToLibrary(TFigure& figure);
  // The unsaved-changes question of a slot; Yes saves it. Unless askOnly the slot is then
  // emptied. withCancel (at close) adds Cancel. False when the user cancelled or the save
  // failed: the library then stays as it was.
  bool UnloadCheck(int slot, bool askOnly, bool withCancel = false);
  // "Select joints required for subset", then the name checks, then addSubset. The new
  // subset's name, or "" when none was added.
  std::string DefineSubset(int skeleton);

  // --- The Library Manager page ------------------------------------------------------------
  // Which parts: library combos, skeleton filter (and the multiple selection), pose combo.
  void Refresh(bool libraries, bool filter, bool poses);
  void ChooseActive(int item);
  void ChooseFilter(int item);
  void SetSubsetsMode(bool subsets);
  void Unload();                // 10072
  void SelectAllOrRemoveAll();  // 10077
  void ToggleShown();           // 10075
  // 10076 with the list items the user selected.
  void AddOrRemove(const std::vector<int>& items);
  void DeleteSelection();  // 10079
  void UndoDeletes();      // 10078
  void CopyToSecondary();  // 10080
  // 10081: pictures for the selected poses, one per tick.
  void MakeImages(TFigure& figure, const std::function<bool()>& askSave);
  // 10087: a picture for the chosen pose.
  void NewImage(TFigure& figure, const std::function<bool()>& askSave);
  void ChoosePose(int item);
  void setComment(const std::string& text);
  void PoseSim(TFigure& figure, const std::function<bool()>& askSave);  // 10086
  // The page's tick: watches the controlled figure's skeleton, and stores a filled picture.
  // True when the page shows something new.
  bool Tick(TFigure* figure, const std::function<bool()>& askSave);
  // The picture the view is to fill from its next frame, taken once; nullptr when none.
  TPoseImage* TakeCaptureRequest();

  // What the page shows.
  bool showingSelected() const { return showingSelected_; }
  bool subsetsMode() const { return subsetsMode_; }
  std::string shownTitle() const;
  const char* showButtonText() const {
    return showingSelected_ ? "Show Unselected" : "Show Selected";
  }
  const char* allButtonText() const { return showingSelected_ ? "Remove All" : "Select All"; }
  const char* addButtonText() const {
    return showingSelected_ ? "Remove from selection" : "Add to selection";
  }
  bool selectionActionsEnabled() const { return showingSelected_; }
  bool makeImagesEnabled() const { return showingSelected_ && !subsetsMode_; }
  const std::string& comment() const { return comment_; }
  const TPoseImage& picture() const { return picture_; }
  bool makingPictures() const { return pendingPose_ >= 0; }

  TPanelList activeLibraries, secondaryLibraries, skeletonFilter, items, poses;

 private:
  TPoseLibrary* active() const;
  int filterSkeleton() const;
  int figureSkeleton() const;
  void RebuildCandidates();
  void ShowCandidates();
  void FillPoses();
  bool NameTaken(const std::string& name, int exceptSlot) const;
  // "Input name" until the name is cancelled or no other slot's library has it.
  std::optional<std::string> AskName(int slot, std::string text, const std::string& caption);
  // Renames the slot's library when asked to, or when its name is another slot's.
  void NameCheck(int slot, bool ask);
  void StartPicture(int pose, int place, TFigure& figure, const std::function<bool()>& askSave);
  // What "Access Pose Library" shows for the skeleton; indices gets the library index of
  // each listed pose (the request's comment edits use it, so it lives as long as the dialog).
  platform::TSelectPoseRequest PoseRequest(int skeleton, bool apply, std::vector<int>& indices);
  void RememberPlaces(int skeleton, const platform::TSelectPoseAnswer& answer);

  TWorld* world_ = nullptr;
  platform::TPrompts* prompts_ = nullptr;
  const TControlPanelModel* panel_ = nullptr;
  // The multiple selection: item numbers (pose indices, or subset name entries), each marked.
  std::vector<std::pair<int, bool>> candidates_;
  bool showingSelected_ = false;
  bool subsetsMode_ = false;
  int filter_ = -1;
  int watchedSkeleton_ = -1;
  std::string comment_;
  TPoseImage picture_;
  int pendingPose_ = -1;
  int pendingPlace_ = -1;  // its place in the candidates, -1 for "New Image"
  bool captureRequested_ = false;
  // The places "Access Pose Library" opens at, kept while the program runs: one pair for
  // skeleton 0, one for all others.
  int rememberedPose_[2] = {0, 0};
  int rememberedSubset_[2] = {0, 0};
};
