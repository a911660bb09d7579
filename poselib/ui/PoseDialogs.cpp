/*
 * Builds three modal dialogs from the same helpers: one asks for a name, one for a set of list
 * rows and a name, and one for a pose, a subset and a comment. The pose dialog drives the others:
 * it opens the name dialog itself to add a pose, and calls the function it was given to define a
 * subset. While it runs it keeps one comment per entry of the pose list, and edits travel from the
 * text box to that list and then to the caller's callback. The remaining choices are read through
 * answer().
 */
#include "poselib/ui/PoseDialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>

#include "platform/ui/Accessible.h"
#include "platform/ui/Feedback.h"

namespace {

constexpr int kGap = 6;

// Controls placed in the returned sizer take its GetStaticBox() as parent, not the dialog, as the
// constructors below do.
wxStaticBoxSizer* group(wxWindow* parent, const char* title) {
  auto* box = new wxStaticBox(parent, wxID_ANY, title);
  platform::ui::setAccessibleName(box, title);
  return new wxStaticBoxSizer(box, wxVERTICAL);
}

// The buttons are children of the dialog itself, and the constructors look them up by id with
// FindWindow, so this must run before they bind their handlers.
wxSizer* okCancel(wxDialog* dialog, bool cancelEnabled = true) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(dialog, wxID_OK, "OK");
  auto* cancel = new wxButton(dialog, wxID_CANCEL, "Cancel");
  platform::ui::setAccessibleName(ok, "OK");
  platform::ui::setAccessibleName(cancel, "Cancel");
  cancel->Enable(cancelEnabled);
  ok->SetDefault();
  row->Add(ok, 0, wxRIGHT, kGap);
  row->Add(cancel);
  return row;
}

wxButton* addButton(wxWindow* parent, int id) {
  auto* b = new wxButton(parent, id, "Add");
  platform::ui::setAccessibleName(b, "Add");
  return b;
}

// Empty text counts as blank, since all_of holds for an empty range. The cast matters for UTF-8:
// bytes above 127 may be negative as char, which isspace does not accept.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool sameWithoutCase(const wxString& a, const wxString& b) {
  return a.CmpNoCase(b) == 0;
}

}  // namespace

CSubsetName::CSubsetName(wxWindow* parent, const std::string& initial, const std::string& caption,
                         bool noCancel)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(caption)) {
  platform::ui::setAccessibleName(this, caption);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* name = group(this, "Name");
  edit_ = new wxTextCtrl(name->GetStaticBox(), 1097, wxString::FromUTF8(initial), wxDefaultPosition,
                         wxSize(220, -1));
  platform::ui::setAccessibleName(edit_, "Name");
  name->Add(edit_, 0, wxEXPAND | wxALL, kGap);
  column->Add(name, 0, wxEXPAND | wxALL, kGap);
  column->Add(okCancel(this, !noCancel), 0, wxALL | wxALIGN_RIGHT, kGap);
  // Disabling the button alone would leave Escape to the dialog's default handling; with no escape
  // id the key does not close it.
  if (noCancel) SetEscapeId(wxID_NONE);
  // The handler does not skip the event, so the dialog's own OK handling is not reached and a
  // blank name keeps the dialog open.
  FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (blank(text())) {
      platform::ui::messageBox(this, "Must supply a name", "Value error");
      edit_->SetFocus();
      return;
    }
    EndModal(wxID_OK);
  });
  SetSizerAndFit(column);
  edit_->SetFocus();
  edit_->SelectAll();
}

std::string CSubsetName::text() const {
  return edit_->GetValue().utf8_string();
}

CSelectSubSet::CSelectSubSet(wxWindow* parent, const std::vector<std::string>& rows)
    : wxDialog(parent, wxID_ANY, "Select joints required for subset") {
  platform::ui::setAccessibleName(this, "Select joints required for subset");
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* joints = group(this, "Select Joints");
  joints_ = new wxListBox(joints->GetStaticBox(), 1095, wxDefaultPosition, wxSize(220, 240), 0,
                          nullptr, wxLB_MULTIPLE);
  for (const std::string& row : rows) joints_->Append(wxString::FromUTF8(row));
  platform::ui::setAccessibleName(joints_, "Select Joints");
  joints->Add(joints_, 1, wxEXPAND | wxALL, kGap);
  column->Add(joints, 1, wxEXPAND | wxALL, kGap);
  auto* name = group(this, "Subset Name");
  name_ = new wxTextCtrl(name->GetStaticBox(), 1096, wxEmptyString);
  platform::ui::setAccessibleName(name_, "Subset Name");
  name->Add(name_, 0, wxEXPAND | wxALL, kGap);
  column->Add(name, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);
  column->Add(okCancel(this), 0, wxALL | wxALIGN_RIGHT, kGap);
  SetSizerAndFit(column);
}

platform::TSubsetAnswer CSelectSubSet::answer() const {
  platform::TSubsetAnswer answer;
  wxArrayInt chosen;
  joints_->GetSelections(chosen);
  // The list is unsorted, so each number is the zero-based place of a row in the constructor's
  // vector.
  for (int row : chosen) answer.rows.push_back(row);
  answer.name = name_->GetValue().utf8_string();
  return answer;
}

CSelectPose::CSelectPose(wxWindow* parent, const platform::TSelectPoseRequest& request,
                         std::function<std::string()> defineSubset)
    : wxDialog(parent, wxID_ANY, "Access Pose Library"),
      comments_(request.comments),
      libraryPoses_(request.poses.size()),
      commentChanged_(request.commentChanged),
      defineSubset_(std::move(defineSubset)) {
  const bool apply = request.apply;
  // Keeps comments_ parallel to the pose list whatever the request holds: with 5 poses and 3
  // comments, the last two start empty.
  comments_.resize(request.poses.size());
  platform::ui::setAccessibleName(this, "Access Pose Library");
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* select = group(this, "Select Pose");
  auto* poseRow = new wxBoxSizer(wxHORIZONTAL);
  poses_ = new wxChoice(select->GetStaticBox(), 1091, wxDefaultPosition, wxSize(200, -1));
  for (const std::string& p : request.poses) poses_->Append(wxString::FromUTF8(p));
  platform::ui::setAccessibleName(poses_, "Select Pose");
  poseRow->Add(poses_, 1, wxRIGHT, kGap);
  auto* addPose = addButton(select->GetStaticBox(), 1092);
  // Only one of the two Add buttons is enabled: this one when saving, the subset one when
  // applying.
  addPose->Enable(!apply);
  poseRow->Add(addPose);
  select->Add(poseRow, 0, wxEXPAND | wxALL, kGap);
  column->Add(select, 0, wxEXPAND | wxALL, kGap);

  auto* applyTo = group(this, "Apply Pose To:");
  auto* subsetRow = new wxBoxSizer(wxHORIZONTAL);
  subsets_ = new wxChoice(applyTo->GetStaticBox(), 1093, wxDefaultPosition, wxSize(200, -1));
  for (const std::string& s : request.subsets) subsets_->Append(wxString::FromUTF8(s));
  platform::ui::setAccessibleName(subsets_, "Apply Pose To:");
  subsets_->Enable(apply);
  subsetRow->Add(subsets_, 1, wxRIGHT, kGap);
  auto* addSubset = addButton(applyTo->GetStaticBox(), 1094);
  addSubset->Enable(apply);
  subsetRow->Add(addSubset);
  applyTo->Add(subsetRow, 0, wxEXPAND | wxALL, kGap);
  column->Add(applyTo, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);

  auto* comment = group(this, "Comment");
  comment_ = new wxTextCtrl(comment->GetStaticBox(), 1001, wxEmptyString, wxDefaultPosition,
                            wxSize(-1, 60), wxTE_MULTILINE);
  platform::ui::setAccessibleName(comment_, "Comment");
  comment->Add(comment_, 0, wxEXPAND | wxALL, kGap);
  column->Add(comment, 0, wxEXPAND | wxALL, kGap);
  column->Add(okCancel(this), 0, wxALL | wxALIGN_RIGHT, kGap);

  // An empty list must skip the clamp, whose upper bound would be -1, below its lower bound. With
  // 4 poses, a requested 9 selects 3 and -1 selects 0.
  if (!request.poses.empty()) {
    poses_->SetSelection(std::clamp(request.pose, 0, static_cast<int>(request.poses.size()) - 1));
  }
  if (!request.subsets.empty()) {
    subsets_->SetSelection(
        std::clamp(request.subset, 0, static_cast<int>(request.subsets.size()) - 1));
  }
  // SetSelection sends no choice event, so the first comment has to be shown by hand.
  ShowComment();
  poses_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    // The choice has already moved on, but shownPose_ still names the previous pose, so the text
    // must be committed before ShowComment changes both.
    CommitComment();
    ShowComment();
  });
  comment_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    // Lets the text control do its own focus handling too.
    event.Skip();
    CommitComment();
  });
  addPose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddPoseName(); });
  addSubset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (!defineSubset_) return;
    const std::string name = defineSubset_();
    // An empty name leaves the current subset selected; otherwise the new entry goes last and
    // becomes the choice.
    if (!name.empty()) subsets_->SetSelection(subsets_->Append(wxString::FromUTF8(name)));
  });
  FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // A press of the button need not have taken the focus from the comment box first. If it did,
    // this second commit finds the text unchanged and does nothing.
    CommitComment();
    EndModal(wxID_OK);
  });
  // Cancel keeps the comments edited so far, as leaving the box does.
  FindWindow(wxID_CANCEL)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CommitComment();
    EndModal(wxID_CANCEL);
  });
  SetSizerAndFit(column);
}

void CSelectPose::ShowComment() {
  const int n = poses_->GetSelection();
  shownPose_ = n;
  // ChangeValue raises no text event, unlike SetValue. With nothing selected n is -1 and the box
  // is emptied.
  comment_->ChangeValue(n >= 0 && n < static_cast<int>(comments_.size())
                            ? wxString::FromUTF8(comments_[static_cast<size_t>(n)])
                            : wxString());
}

// Goes by shownPose_, not by the current selection. Unchanged text is not reported. With 3 library
// poses, an edit at place 2 is stored and reported, while one at place 3, a name added here, is
// only stored and reaches the caller through answer() if that pose is selected.
void CSelectPose::CommitComment() {
  const int n = shownPose_;
  if (n < 0 || n >= static_cast<int>(comments_.size())) return;
  const std::string text = comment_->GetValue().utf8_string();
  std::string& kept = comments_[static_cast<size_t>(n)];
  if (text == kept) return;
  kept = text;
  if (static_cast<size_t>(n) < libraryPoses_ && commentChanged_) commentChanged_(n, text);
}

void CSelectPose::AddPoseName() {
  // Declared outside the loop so that a rejected name is offered again for correction; the loop
  // ends on Cancel or on an accepted name.
  std::string text;
  for (;;) {
    CSubsetName dialog(this, text, "Input name", false);
    if (dialog.ShowModal() != wxID_OK) return;
    text = dialog.text();
    const wxString name = wxString::FromUTF8(text);
    bool taken = false;
    // Compares with the whole list, so names added earlier in this dialog count as taken as well;
    // "Wave" clashes with "wave".
    for (unsigned i = 0; i < poses_->GetCount(); ++i)
      taken |= sameWithoutCase(poses_->GetString(i), name);
    if (blank(text)) {
      platform::ui::messageBox(this, "No name supplied", "Add Pose to Library");
    } else if (taken) {
      platform::ui::messageBox(this, "Name not unique", "Add Pose to Library");
    } else {
      // The box still holds the previous pose's comment, which ShowComment would overwrite. The
      // name and its empty comment are both appended last, keeping list places and comments_
      // indexes equal.
      CommitComment();
      poses_->SetSelection(poses_->Append(name));
      comments_.emplace_back();
      ShowComment();
      return;
    }
  }
}

platform::TSelectPoseAnswer CSelectPose::answer() const {
  platform::TSelectPoseAnswer answer;
  // The comment comes straight from the box, so it belongs to the selected pose. Without a
  // selection the names are empty and the places are -1; a posePlace at or beyond the number of
  // requested poses means a name added here.
  answer.pose = poses_->GetStringSelection().utf8_string();
  answer.subset = subsets_->GetStringSelection().utf8_string();
  answer.comment = comment_->GetValue().utf8_string();
  answer.posePlace = poses_->GetSelection();
  answer.subsetPlace = subsets_->GetSelection();
  return answer;
}
