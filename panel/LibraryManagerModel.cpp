/*
 * Runs a pose library manager over the world's fixed set of library slots, one of which is active,
 * and asks its questions through the attached prompts. Commands that swap libraries end in
 * Refresh, which refills the lists from the slots. The multiple selection goes from
 * RebuildCandidates, which collects library items unmarked, to ShowCandidates, which lists those
 * whose mark equals showingSelected_, and then to the actions that read the marks. Pictures take
 * several steps: StartPicture poses the figure and raises a request, TakeCaptureRequest hands out
 * the buffer, and Tick stores it once filled. Attach must come first, as the handlers do nothing
 * without a world.
 */
#include "panel/LibraryManagerModel.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/FileIO.h"
#include "poselib/PoseLibrary.h"
#include "scene/Figure.h"
#include "scene/World.h"

namespace {

// The catalogue's folder slot that the open and save dialogs both start from; Load and SaveAs
// write the picked path to it.
constexpr int kLibraryFolder = 0;

bool sameWithoutCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A slot without poses counts as empty: it is not listed, cannot be chosen, and its name clashes
// with nothing.
bool slotHoldsPoses(const TWorld& world, int slot) {
  return world.poseLibraries[slot].poseCount() > 0;
}

platform::TFileChoice libraryFileChoice(const TWorld& world) {
  platform::TFileChoice choice;
  choice.filter = "Pose library (*.psl)|*.psl||";
  choice.defaultExtension = ".psl";
  choice.initialName = "*.psl";
  if (const char* folder = world.catalogue.folderSlot(kLibraryFolder))
    choice.initialFolder = folder;
  return choice;
}

}  // namespace

void TLibraryManagerModel::Attach(TWorld* world, platform::TPrompts* prompts,
                                  const TControlPanelModel* panel) {
  world_ = world;
  prompts_ = prompts;
  panel_ = panel;
}

// Null without a world, which is why the handlers test world_ before they dereference the result.
TPoseLibrary* TLibraryManagerModel::active() const {
  return world_ ? world_->currentPoseLibrary() : nullptr;
}

// Skeleton 0 stands in when there is no panel or no selected figure.
int TLibraryManagerModel::figureSkeleton() const {
  const TFigure* figure = panel_ ? panel_->selectedFigure() : nullptr;
  return figure ? figure->skeleton : 0;
}

int TLibraryManagerModel::filterSkeleton() const {
  // A filter_ of -1 follows the controlled figure; 0 or more fixes the skeleton whatever figure is
  // selected.
  return filter_ >= 0 ? filter_ : figureSkeleton();
}

// ---------------------------------------------------------------------------------------------
// Static menu

int TLibraryManagerModel::ChooseSlot() {
  if (!world_) return -1;
  for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
    if (slot == world_->currentLibrary) continue;
    const TPoseLibrary& library = world_->poseLibraries[slot];
    // Slot 0 is free while it holds nothing but default poses, the other slots only when they hold
    // no pose at all. With slot 1 active, user poses in slot 0 and nothing in slot 2, the answer
    // is 2.
    const bool free = slot == 0 ? library.onlyDefaultPoses() : library.poseCount() == 0;
    if (free) return slot;
  }
  // No slot is free, so a loaded one has to go. The list is refilled first because its row is
  // about to be turned into a slot number, which must match the slots as they are now.
  Refresh(true, false, false);
  if (secondaryLibraries.items.empty()) return -1;
  const int item = std::max(secondaryLibraries.selection, 0);
  const int slot = secondaryLibraries.items[static_cast<size_t>(item)].data;
  if (!prompts_->confirm("The above named library is going to be Unloaded\nContinue?",
                         world_->poseLibraries[slot].displayName())) {
    return -1;
  }
  // Only asks about unsaved changes; the emptying follows here, once the user has neither
  // cancelled nor had a save fail.
  if (!UnloadCheck(slot, true, true)) return -1;
  world_->poseLibraries[slot].reset();
  return slot;
}

bool TLibraryManagerModel::NameTaken(const std::string& name, int exceptSlot) const {
  for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
    // The library's own slot is skipped, so keeping its present name is no clash.
    if (slot == exceptSlot || !slotHoldsPoses(*world_, slot)) continue;
    if (sameWithoutCase(world_->poseLibraries[slot].displayName(), name)) return true;
  }
  return false;
}

std::optional<std::string> TLibraryManagerModel::AskName(int slot, std::string text,
                                                         const std::string& caption) {
  text = text.substr(0, TPoseLibrary::kMaxDisplayName);
  for (;;) {
    // Cancel (Escape, the close box) ends the naming; for a new library it ends the command.
    auto name = prompts_->inputName(text, caption, false);
    if (!name) return std::nullopt;
    // The typed name goes through a scratch library, so the comparison uses the form in which
    // setDisplayName would keep it, not the raw text.
    TPoseLibrary probe;
    probe.setDisplayName(*name);
    if (!NameTaken(probe.displayName(), slot)) return name;
    prompts_->message("A library with this name already exists\nRename", probe.displayName());
    // The refused name comes back in the next prompt, to be edited rather than typed again.
    text = *name;
  }
}

void TLibraryManagerModel::NameCheck(int slot, bool ask) {
  TPoseLibrary& library = world_->poseLibraries[slot];
  // Without ask the user is bothered only by a clash, as after a load. A cancelled prompt keeps
  // the name the library has.
  if (!ask && !NameTaken(library.displayName(), slot)) return;
  if (auto name = AskName(slot, library.displayName(), "Rename Library"))
    library.setDisplayName(*name);
}

void TLibraryManagerModel::New() {
  const int slot = ChooseSlot();
  if (slot < 0) return;
  // The new library is made only once it is named: a cancelled naming leaves the libraries as
  // they were.
  const auto name = AskName(slot, TPoseLibrary::kUnnamed, "Name new Library");
  if (name) {
    TPoseLibrary& library = world_->poseLibraries[slot];
    library.create(world_->skeletons, nullptr);
    library.setDisplayName(*name);
    world_->setCurrentLibrary(slot);
  }
  Refresh(true, true, true);
}

void TLibraryManagerModel::Load() {
  const int slot = ChooseSlot();
  if (slot < 0) return;
  // The slot becomes active only with a library loaded into it: a cancelled or failed load
  // leaves the active library as it was.
  auto path = prompts_->openFile(libraryFileChoice(*world_));
  if (path) {
    // Written before the load is tried, so the folder is remembered even when the file turns out
    // to be unusable.
    world_->catalogue.setFolderSlot(kLibraryFolder, *path);
    TPoseLibrary& library = world_->poseLibraries[slot];
    // A failed load leaves the slot's library as it was.
    if (const char* message = library.load(*path, world_->skeletons)) {
      prompts_->message(message, "Library load failed");
    } else {
      world_->setCurrentLibrary(slot);
      NameCheck(slot, false);
    }
  }
  // Also reached after a cancelled or failed load, since ChooseSlot may already have emptied a
  // slot that must leave the lists.
  Refresh(true, true, true);
}

bool TLibraryManagerModel::Save() {
  if (!world_) return false;
  // A library without a path has no file to write to yet, so the user picks one.
  if (active()->path().empty()) return SaveAs();
  // Cleared right before the attempt, so that what withSaveFailure adds to the message can only
  // come from this save.
  platform::clearSaveFailure();
  // The library's save returns null on success and the message text on failure, as load does. A
  // null argument means the path the library already has.
  if (const char* message = active()->save(nullptr)) {
    prompts_->message(platform::withSaveFailure(message), "Library save failed");
    return false;
  }
  return true;
}

bool TLibraryManagerModel::SaveAs() {
  if (!world_) return false;
  auto path = prompts_->saveFile(libraryFileChoice(*world_));
  if (!path) return false;
  world_->catalogue.setFolderSlot(kLibraryFolder, *path);
  platform::clearSaveFailure();
  if (const char* message = active()->save(path->c_str())) {
    prompts_->message(platform::withSaveFailure(message), "Library save failed");
    return false;
  }
  Refresh(true, false, false);
  return true;
}

void TLibraryManagerModel::Rename() {
  if (!world_) return;
  NameCheck(world_->currentLibrary, true);
  Refresh(true, false, false);
}

TListChoice TLibraryManagerModel::libraryChoice() const {
  TListChoice choice = TListChoice::poseLibraries(*world_);
  // The active library is the one marked at first.
  for (size_t i = 0; i < choice.items.size(); ++i) {
    // The items carry slot numbers while selection is a row, so the active slot has to be searched
    // for. With slots 0 and 3 listed and 3 active, the selection is row 1.
    if (choice.items[i].data == world_->currentLibrary) choice.selection = static_cast<int>(i);
  }
  return choice;
}

void TLibraryManagerModel::ChooseLibrary(int slot) {
  if (!world_ || slot < 0 || slot >= TWorld::kPoseLibraries || !slotHoldsPoses(*world_, slot))
    return;
  world_->setCurrentLibrary(slot);
  Refresh(true, true, true);
}

bool TLibraryManagerModel::UnloadCheck(int slot, bool askOnly, bool withCancel) {
  if (!world_ || slot < 0 || slot >= TWorld::kPoseLibraries) return false;
  TPoseLibrary& library = world_->poseLibraries[slot];
  if (library.modified()) {
    const auto answer =
        prompts_->question("This library is about to be unloaded\nbut has unsaved changes\nSave?",
                           library.displayName(), withCancel);
    // Cancel stops here. No falls through, and the unsaved changes are then given up.
    if (answer == platform::TPrompts::kCancel) return false;
    if (answer == platform::TPrompts::kYes) {
      // Save works on the active library, so this slot is made current for the one call. The old
      // value is put back before the result is looked at, so a failed save restores it too.
      const int current = world_->currentLibrary;
      world_->currentLibrary = slot;
      const bool saved = Save();
      world_->currentLibrary = current;
      if (!saved) return false;
    }
  }
  // With askOnly the caller does the emptying, as ChooseSlot does.
  if (!askOnly) {
    library.reset();
    Refresh(true, true, true);
  }
  return true;
}

platform::TSelectPoseRequest TLibraryManagerModel::PoseRequest(int skeleton, bool apply,
                                                               std::vector<int>& indices) {
  TPoseLibrary& library = *active();
  platform::TSelectPoseRequest request;
  request.apply = apply;
  indices.clear();
  // n counts only the poses serving this skeleton and the name is null past the last one, while
  // poseIndex gives the place in the whole library. The request's names and indices grow together,
  // so a row of the dialog finds its pose.
  for (int n = 0; const char* name = library.poseName(n, skeleton); ++n) {
    const int index = library.poseIndex(name, skeleton);
    request.poses.emplace_back(name);
    request.comments.emplace_back(library.comment(index));
    indices.push_back(index);
  }
  for (int n = 0; const char* name = library.subsetName(n, skeleton); ++n)
    request.subsets.emplace_back(name);
  // Skeleton 0 has its own remembered places; all others share the second pair.
  const int group = skeleton == 0 ? 0 : 1;
  request.pose = rememberedPose_[group];
  request.subset = rememberedSubset_[group];
  // A comment edited in the dialog belongs to that pose at once.
  request.commentChanged = [&library, &indices](int place, const std::string& text) {
    if (place >= 0 && place < static_cast<int>(indices.size()))
      library.setComment(text.c_str(), indices[static_cast<size_t>(place)]);
  };
  return request;
}

void TLibraryManagerModel::RememberPlaces(int skeleton, const platform::TSelectPoseAnswer& answer) {
  const int group = skeleton == 0 ? 0 : 1;
  // A negative place, with nothing chosen, is kept as 0, so the next dialog opens at the first
  // row.
  rememberedPose_[group] = std::max(answer.posePlace, 0);
  rememberedSubset_[group] = std::max(answer.subsetPlace, 0);
}

bool TLibraryManagerModel::selectPose(TFigure& figure, const std::function<bool()>& askSave) {
  if (!world_) return false;
  TPoseLibrary& library = *active();
  const int skeleton = figure.skeleton;
  const std::string note = NoPosesNote(skeleton);
  if (!note.empty()) {
    prompts_->message(note, "Select Pose");
    return false;
  }
  std::vector<int> indices;
  auto answer = prompts_->selectPose(PoseRequest(skeleton, true, indices));
  if (!answer) return false;
  RememberPlaces(skeleton, *answer);
  // The answer carries names, not numbers, so they are looked up again. An unknown pose name ends
  // the command with the figure untouched.
  const int pose = library.poseIndex(answer->pose.c_str(), skeleton);
  if (pose < 0) return false;
  // Asked only when a pose is certain to be applied, so leaving the dialog never brings up the
  // save question. An empty askSave counts as consent.
  if (askSave && !askSave()) return false;
  // A subset name that is not found gives a null mask instead of ending the command.
  const int subset = library.subsetIndex(answer->subset.c_str(), skeleton);
  figure.animation.setStaticPose(*library.pose(pose),
                                 subset >= 0 ? library.subsetMask(subset) : nullptr);
  return true;
}

bool TLibraryManagerModel::SavePoseToLibrary(TFigure& figure) {
  if (!world_) return false;
  TPoseLibrary& library = *active();
  const int skeleton = figure.skeleton;
  std::vector<int> indices;
  auto answer = prompts_->selectPose(PoseRequest(skeleton, false, indices));
  if (!answer) return false;
  RememberPlaces(skeleton, *answer);
  if (answer->pose.empty()) return false;
  const int existing = library.poseIndex(answer->pose.c_str(), skeleton);
  // Refused before the pose is taken: taking a still pose counts it as saved.
  if (existing >= 0 && library.onlyDefaultPoses()) {
    prompts_->message("Cannot change default pose", "Save error");
    return false;
  }
  TPose pose;
  if (!figure.animation.currentPose(pose)) return false;
  // A new pose gets a null comment when none was typed. An existing one takes the text even when
  // it is empty, so a comment can be cleared by saving over it.
  if (existing < 0) {
    library.addPose(answer->pose.c_str(), pose, skeleton,
                    answer->comment.empty() ? nullptr : answer->comment.c_str());
  } else {
    library.replacePose(existing, pose, skeleton);
    library.setComment(answer->comment.c_str(), existing);
  }
  Refresh(false, true, true);
  return true;
}

std::string TLibraryManagerModel::DefineSubset(int skeleton) {
  if (!world_) return {};
  // These two rows come before the bones, so bone b is row b + 2.
  std::vector<std::string> rows = {"root   - translate", "pelvis - translate"};
  const int bones = world_->skeletons.boneCount(skeleton);
  for (int b = 0; b < bones; ++b) {
    const char* name = world_->skeletons.boneName(skeleton, b);
    rows.emplace_back(name ? name : "");
  }
  auto answer = prompts_->selectSubset(rows);
  if (!answer || answer->rows.empty()) return {};
  // Character 0 is the skeleton's digit, and character row + 1 says whether that row is in the
  // subset. For skeleton 1 with rows 0 and 4 chosen, the mask starts "110001", row 4 being bone 2.
  std::string mask(45, '0');
  mask[0] = static_cast<char>('0' + skeleton);
  for (int row : answer->rows) {
    const size_t at = static_cast<size_t>(row) + 1;
    if (row < 0 || row >= static_cast<int>(rows.size())) continue;
    // The 45 characters cover rows 0 to 43, that is 42 bones; a chosen row beyond them lengthens
    // the mask, filled with '0'.
    if (at >= mask.size()) mask.resize(at + 1, '0');
    mask[at] = '1';
  }
  TPoseLibrary& library = *active();
  std::string name = answer->name;
  // The first pass tests the name given with the joints, later ones the retyped name. A name of
  // spaces counts as none, and uniqueness is tested for this skeleton only. Cancelling drops the
  // subset.
  for (;;) {
    const char* problem = nullptr;
    if (name.find_first_not_of(' ') == std::string::npos) {
      problem = "No name provided";
    } else if (library.subsetIndex(name.c_str(), skeleton) >= 0) {
      problem = "Name is not unique";
    }
    if (!problem) break;
    prompts_->message(problem, "Subset definition error");
    auto again = prompts_->inputName(name, "Input name", false);
    if (!again) return {};
    name = *again;
  }
  library.addSubset(name.c_str(), mask.c_str(), skeleton);
  return name;
}

// ---------------------------------------------------------------------------------------------
// The page

void TLibraryManagerModel::Refresh(bool libraries, bool filter, bool posesToo) {
  if (!world_) return;
  if (libraries) {
    // The secondary library the user chose stays chosen while it is listed: "New" and "Load"
    // offer to unload that one.
    const int chosen =
        secondaryLibraries.selection >= 0 &&
                secondaryLibraries.selection < static_cast<int>(secondaryLibraries.items.size())
            ? secondaryLibraries.items[static_cast<size_t>(secondaryLibraries.selection)].data
            : -1;
    // The rows are replaced from here on, so the chosen slot had to be read before this.
    activeLibraries.refill();
    secondaryLibraries.refill();
    for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
      if (!slotHoldsPoses(*world_, slot)) continue;
      const std::string& name = world_->poseLibraries[slot].displayName();
      activeLibraries.items.push_back({name, slot});
      if (slot != world_->currentLibrary) secondaryLibraries.items.push_back({name, slot});
    }
    activeLibraries.selection = activeLibraries.find(world_->currentLibrary);
    // Found again by slot, because rows shift. With slots 1, 2 and 3 listed and 3 chosen,
    // unloading slot 1 moves the choice from row 2 to row 1.
    secondaryLibraries.selection = secondaryLibraries.find(chosen);
    if (secondaryLibraries.selection < 0 && !secondaryLibraries.items.empty())
      secondaryLibraries.selection = 0;
  }
  if (filter) {
    skeletonFilter.refill();
    skeletonFilter.items.push_back({"<As controlled Sim>", -1});
    skeletonFilter.items.push_back({"Adult", 0});
    skeletonFilter.items.push_back({"Child", 1});
    const TPoseLibrary& library = *active();
    for (int n = 0; n < library.skeletonNameCount(); ++n) {
      const char* name = library.skeletonName(n);
      const int index = name ? world_->skeletons.skeletonIndex(name) : -1;
      // Skeletons 0 and 1 already have their fixed rows above, and a name the world does not know
      // gives -1; both are left out.
      if (index >= 2) skeletonFilter.items.push_back({name, index});
    }
    skeletonFilter.selection = skeletonFilter.find(filter_);
    // The active library may not list the skeleton the filter was set to; the filter then goes
    // back to following the controlled figure, which is row 0.
    if (skeletonFilter.selection < 0) {
      filter_ = -1;
      skeletonFilter.selection = 0;
    }
    showingSelected_ = true;  // so the rebuild below is "Remove All"
    SelectAllOrRemoveAll();
  }
  if (posesToo) FillPoses();
  // Noted here so that the next Tick does not take the same skeleton for a change and rebuild
  // everything again.
  watchedSkeleton_ = figureSkeleton();
}

void TLibraryManagerModel::FillPoses() {
  poses.refill();
  const TPoseLibrary& library = *active();
  const int skeleton = figureSkeleton();
  for (int n = 0; const char* name = library.poseName(n, skeleton); ++n) {
    // The row's data is the index in the whole library, which the picture, comment and posing
    // handlers use.
    poses.items.push_back({name, library.poseIndex(name, skeleton)});
  }
  // For an empty list, -1 just clears the picture and the comment.
  ChoosePose(poses.items.empty() ? -1 : 0);
  // An empty list says why in the comment box.
  if (poses.items.empty()) comment_ = NoPosesNote(skeleton);
}

std::string TLibraryManagerModel::NoPosesNote(int skeleton) const {
  const TPoseLibrary* library = active();
  // One pose for the skeleton is enough for an empty note, so only the first is asked for.
  if (!library || library->poseName(0, skeleton)) return {};
  const char* name = world_->skeletons.skeletonName(skeleton);
  return "No pose of the library \"" + library->displayName() + "\" is for the " +
         (name ? name : "figure's") + " skeleton: its poses are for other skeletons.";
}

void TLibraryManagerModel::ChoosePose(int item) {
  // Cleared before anything else, so a pose without a stored picture does not show the one chosen
  // before it.
  picture_.valid = false;
  comment_.clear();
  if (item < 0 || item >= static_cast<int>(poses.items.size())) return;
  poses.selection = item;
  const int pose = poses.items[static_cast<size_t>(item)].data;
  comment_ = active()->comment(pose);
  active()->loadImage(pose, picture_);
}

void TLibraryManagerModel::setComment(const std::string& text) {
  if (!world_ || poses.selection < 0) return;
  const int pose = poses.items[static_cast<size_t>(poses.selection)].data;
  // Unchanged text is not written to the library, so it cannot count as an edit.
  if (text == active()->comment(pose)) return;
  active()->setComment(text.c_str(), pose);
  comment_ = text;
}

void TLibraryManagerModel::ChooseActive(int item) {
  if (!world_ || item < 0 || item >= static_cast<int>(activeLibraries.items.size())) return;
  world_->setCurrentLibrary(activeLibraries.items[static_cast<size_t>(item)].data);
  Refresh(true, true, true);
}

void TLibraryManagerModel::ChooseFilter(int item) {
  if (!world_ || item < 0 || item >= static_cast<int>(skeletonFilter.items.size())) return;
  filter_ = skeletonFilter.items[static_cast<size_t>(item)].data;
  skeletonFilter.selection = item;
  showingSelected_ = true;
  SelectAllOrRemoveAll();
}

void TLibraryManagerModel::SetSubsetsMode(bool subsets) {
  subsetsMode_ = subsets;
  // Candidate numbers mean subset entries in one mode and pose indices in the other, so they
  // cannot outlive the switch; this makes the next call rebuild them.
  showingSelected_ = true;
  SelectAllOrRemoveAll();
}

void TLibraryManagerModel::Unload() {
  if (!world_ || secondaryLibraries.items.empty()) return;
  const int item = std::max(secondaryLibraries.selection, 0);
  const int slot = secondaryLibraries.items[static_cast<size_t>(item)].data;
  // The active library is never unloaded from here. The question comes without Cancel, so only a
  // failed or cancelled save keeps the library.
  if (slot != world_->currentLibrary) UnloadCheck(slot, false);
}

void TLibraryManagerModel::RebuildCandidates() {
  candidates_.clear();
  const TPoseLibrary& library = *active();
  const int skeleton = filterSkeleton();
  // The first item serving the skeleton, its "Default" pose or its "All" subset, is never a
  // candidate.
  if (subsetsMode_) {
    // Starts at 1 to pass over the "All" subset.
    for (int n = 1; const char* name = library.subsetName(n, skeleton); ++n) {
      candidates_.emplace_back(library.subsetIndex(name, skeleton), false);
    }
    return;
  }
  {
    const int slot = library.slotOf(skeleton);
    int seen = 0;
    for (int p = 0; p < library.poseCount(); ++p) {
      const int s = library.pose(p)->owner[0];
      // A pose serves the skeleton when its owner is the skeleton's slot in this library; poses of
      // the shared slot also serve slots up to 1.
      if (s != slot && !(s == TPoseLibrary::kSharedSlot && slot <= 1)) continue;
      // Only matching poses are counted, so it is the first match that is skipped, wherever it
      // stands. Matches at 3, 5 and 8 leave 5 and 8 as candidates.
      if (seen++ > 0) candidates_.emplace_back(p, false);
    }
  }
}

void TLibraryManagerModel::ShowCandidates() {
  items.refill();
  const TPoseLibrary& library = *active();
  for (size_t c = 0; c < candidates_.size(); ++c) {
    if (candidates_[c].second != showingSelected_) continue;
    const int n = candidates_[c].first;
    const char* text = subsetsMode_ ? library.subsetEntry(n) : library.poseName(n);
    // The data is the place in candidates_, not the library's number, so AddOrRemove can reach the
    // mark. With candidates 5, 8 and 9 and only 8 marked, the unselected view shows two rows with
    // data 0 and 2.
    items.items.push_back({text ? text : "", static_cast<int>(c)});
  }
}

std::string TLibraryManagerModel::shownTitle() const {
  return std::string(showingSelected_ ? "Selected " : "Unselected ") +
         (subsetsMode_ ? "Subsets" : "Poses");
}

void TLibraryManagerModel::SelectAllOrRemoveAll() {
  if (!world_) return;
  // From the unselected view everything is marked and the view switches to the selected ones. From
  // the selected view the candidates are read afresh from the library with no marks, which is why
  // other handlers set showingSelected_ first to get a rebuild.
  if (!showingSelected_) {
    for (auto& c : candidates_) c.second = true;
    showingSelected_ = true;
  } else {
    RebuildCandidates();
    showingSelected_ = false;
  }
  ShowCandidates();
}

void TLibraryManagerModel::ToggleShown() {
  showingSelected_ = !showingSelected_;
  ShowCandidates();
}

void TLibraryManagerModel::AddOrRemove(const std::vector<int>& chosen) {
  if (!world_) return;
  // Too many rows are refused as a whole, before any mark changes.
  if (static_cast<int>(chosen.size()) > kMaxSelection) {
    prompts_->message("A maximum of 100 items can be selected at once", "Too many items selected");
    return;
  }
  for (int item : chosen) {
    if (item < 0 || item >= static_cast<int>(items.items.size())) continue;
    const size_t c = static_cast<size_t>(items.items[static_cast<size_t>(item)].data);
    // The mark becomes the opposite of what the view shows, so the row moves to the other view.
    // The list is redrawn only after the loop, as the chosen row numbers refer to the present one.
    candidates_[c].second = !showingSelected_;
  }
  ShowCandidates();
}

void TLibraryManagerModel::DeleteSelection() {
  if (!world_ || !showingSelected_) return;
  TPoseLibrary& library = *active();
  // The numbers were taken before the first delete, so the loop relies on a delete not renumbering
  // the remaining items.
  for (const auto& [n, selected] : candidates_) {
    if (!selected) continue;
    if (subsetsMode_) {
      library.deleteSubset(n);
    } else {
      library.deletePose(n);
    }
  }
  showingSelected_ = true;
  SelectAllOrRemoveAll();
  // The pose combo lists poses of the same library and would otherwise keep rows for deleted ones.
  FillPoses();
}

void TLibraryManagerModel::UndoDeletes() {
  if (!world_) return;
  if (subsetsMode_) {
    active()->undoSubsetDeletes(true);
  } else {
    active()->undoPoseDeletes(true);
  }
  showingSelected_ = true;
  SelectAllOrRemoveAll();
  FillPoses();
}

void TLibraryManagerModel::CopyToSecondary() {
  if (!world_ || !showingSelected_ || secondaryLibraries.items.empty()) return;
  const int item = std::max(secondaryLibraries.selection, 0);
  TPoseLibrary& target =
      world_->poseLibraries[secondaryLibraries.items[static_cast<size_t>(item)].data];
  const TPoseLibrary& library = *active();
  // The copies are filed under the skeleton the candidates were filtered by.
  const int skeleton = filterSkeleton();
  for (const auto& [n, selected] : candidates_) {
    if (!selected) continue;
    if (subsetsMode_) {
      target.addSubset(library.subsetEntry(n), library.subsetMask(n), skeleton);
    } else if (const TPose* pose = library.pose(n)) {
      target.addPose(library.poseName(n), *pose, skeleton, library.comment(n));
      TPoseImage image;
      // The copied pose is taken to be the target's last one, so this must directly follow
      // addPose. A source pose without a picture is copied without one.
      if (library.loadImage(n, image)) target.storeImage(target.poseCount() - 1, image);
    }
  }
}

void TLibraryManagerModel::StartPicture(int pose, int place, TFigure& figure,
                                        const std::function<bool()>& askSave) {
  // A refusal also ends a running series, as Tick goes on only while a pose is pending.
  if (askSave && !askSave()) {
    pendingPose_ = -1;
    return;
  }
  const TPose* stored = active()->pose(pose);
  if (!stored) return;
  figure.animation.setStaticPose(*stored, nullptr);
  // Must come after setStaticPose: the pose is there just for the picture and is not to count as
  // an unsaved change.
  figure.animation.unchanged = true;
  // Tick reads valid as the sign that the view has filled the picture; left set, the old picture
  // would be stored for this pose.
  picture_.valid = false;
  pendingPose_ = pose;
  pendingPlace_ = place;
  captureRequested_ = true;
}

void TLibraryManagerModel::MakeImages(TFigure& figure, const std::function<bool()>& askSave) {
  if (!world_ || subsetsMode_ || !showingSelected_) return;
  for (size_t c = 0; c < candidates_.size(); ++c) {
    if (candidates_[c].second) {
      // Starts the first marked pose only. Tick takes the following ones from their place in
      // candidates_.
      StartPicture(candidates_[c].first, static_cast<int>(c), figure, askSave);
      return;
    }
  }
}

void TLibraryManagerModel::NewImage(TFigure& figure, const std::function<bool()>& askSave) {
  if (!world_ || poses.selection < 0) return;
  // Place -1 marks a single picture, after which Tick looks for no next one.
  StartPicture(poses.items[static_cast<size_t>(poses.selection)].data, -1, figure, askSave);
}

void TLibraryManagerModel::PoseSim(TFigure& figure, const std::function<bool()>& askSave) {
  if (!world_ || poses.selection < 0) return;
  if (askSave && !askSave()) return;
  const TPose* pose = active()->pose(poses.items[static_cast<size_t>(poses.selection)].data);
  if (pose) figure.animation.setStaticPose(*pose, nullptr);
}

TPoseImage* TLibraryManagerModel::TakeCaptureRequest() {
  if (!captureRequested_) return nullptr;
  // Taken once: a second call gives null until StartPicture raises a new request. The pointer is
  // to the model's own picture_, so it must not outlive the model.
  captureRequested_ = false;
  return &picture_;
}

bool TLibraryManagerModel::Tick(TFigure* figure, const std::function<bool()>& askSave) {
  if (!world_) return false;
  bool changed = false;
  const int skeleton = figureSkeleton();
  // It is the skeleton that is compared, not the figure, so changing between figures with the same
  // skeleton rebuilds nothing.
  if (skeleton != watchedSkeleton_) {
    watchedSkeleton_ = skeleton;
    // A fixed filter does not depend on the figure, so the candidates and their marks are kept.
    if (filter_ == -1) {
      showingSelected_ = true;
      SelectAllOrRemoveAll();
    }
    FillPoses();
    changed = true;
  }
  // All three must hold: a pose is waiting, the view has taken the request, and it has filled the
  // picture.
  if (pendingPose_ >= 0 && !captureRequested_ && picture_.valid) {
    active()->storeImage(pendingPose_, picture_);
    // Copied because StartPicture overwrites pendingPlace_ for the next pose.
    const int place = pendingPlace_;
    pendingPose_ = -1;
    changed = true;
    int next = -1;
    if (place >= 0) {
      // Looks on from the place just done: with places 1 and 4 marked, finishing 1 goes on to 4,
      // and finishing 4 ends the series.
      for (size_t c = static_cast<size_t>(place) + 1; c < candidates_.size(); ++c) {
        if (candidates_[c].second) {
          next = static_cast<int>(c);
          break;
        }
      }
    }
    if (next >= 0 && figure) {
      StartPicture(candidates_[static_cast<size_t>(next)].first, next, *figure, askSave);
    } else {
      // FillPoses goes back to the first row, so the user's row is kept and chosen again, held to
      // the list's end. Choosing it also loads the picture just stored, if it belongs to that
      // pose.
      const int shown = poses.selection;
      FillPoses();
      if (shown >= 0) ChoosePose(std::min(shown, static_cast<int>(poses.items.size()) - 1));
    }
  }
  return changed;
}
