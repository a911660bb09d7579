/*
 * Builds three modal dialogs from shared helpers for number boxes, labels, choice lists and the OK
 * and Cancel row. Each dialog has one check method, used in two places: by the OK button, which
 * closes the dialog only when check agrees, and after the number box loses the focus, which brings
 * the focus back when it does not. The caller runs ShowModal and then reads value or answer, which
 * take the contents straight from the controls, so the dialog must still exist at that point.
 */
#include "animation/ui/KeyFrameDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <cstdlib>

#include "platform/ui/Accessible.h"
#include "platform/ui/Feedback.h"

namespace {

constexpr int kGap = 6;

// The validator only filters the characters typed, and still lets through signs and decimal
// points. The range is left to the dialog's check, and the reading to numberIn.
wxTextCtrl* numberBox(wxWindow* parent, int id, const std::string& name, int value) {
  auto* box = new wxTextCtrl(parent, id, wxString::Format("%d", value));
  box->SetValidator(wxTextValidator(wxFILTER_NUMERIC));
  platform::ui::setAccessibleName(box, name);
  return box;
}

wxStaticText* text(wxWindow* parent, int id, const std::string& label) {
  auto* t = new wxStaticText(parent, id, wxString::FromUTF8(label));
  platform::ui::setAccessibleName(t, label);
  return t;
}

// The dialog's OK and Cancel buttons, with OK running check first.
wxSizer* buttons(wxDialog* dialog, std::function<bool()> check) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(dialog, wxID_OK, "OK");
  auto* cancel = new wxButton(dialog, wxID_CANCEL, "Cancel");
  platform::ui::setAccessibleName(ok, "OK");
  platform::ui::setAccessibleName(cancel, "Cancel");
  ok->SetDefault();
  // The event is not skipped, so wxDialog's own OK handling does not run and EndModal here is how
  // OK closes the dialog. Cancel has no handler of its own and closes without check.
  ok->Bind(wxEVT_BUTTON, [dialog, check](wxCommandEvent&) {
    if (check()) dialog->EndModal(wxID_OK);
  });
  row->Add(ok, 0, wxRIGHT, kGap);
  row->Add(cancel);
  return row;
}

// Checks the box when it loses the focus; the box gets the focus back when check says no.
void checkOnLeaving(wxTextCtrl* box, std::function<bool()> check) {
  box->Bind(wxEVT_KILL_FOCUS, [box, check](wxFocusEvent& event) {
    // The native text control needs to see the focus change too.
    event.Skip();
    // Deferred until the focus change is over: a message box or SetFocus inside the handler would
    // interfere with the change still going on.
    box->CallAfter([box, check] {
      // Cancel or OK may have closed the dialog before this runs; without the test, a message
      // could appear for a dialog that is gone from the screen.
      if (!box->GetParent()->IsShown()) return;
      if (!check()) box->SetFocus();
    });
  });
}

bool outsideRange(wxWindow* parent, const TValueRange& range, int value) {
  if (range.accepts(value)) return false;
  // Leaving the box for OK checks twice: one box is enough.
  static bool showing = false;
  // Still answers true, so the value stays refused although no second message appears. The message
  // box itself takes the focus, which can bring another check while it is up.
  if (showing) return true;
  showing = true;
  platform::ui::messageBox(parent, "Outside allowed range", "Value error");
  showing = false;
  return true;
}

}  // namespace

wxChoice* textChoice(wxWindow* parent, int id, const std::string& name,
                     const std::vector<std::string>& texts) {
  auto* c = new wxChoice(parent, id, wxDefaultPosition, wxSize(160, -1));
  for (const std::string& t : texts) c->Append(wxString::FromUTF8(t));
  // An empty list has no item 0 to select; GetStringSelection then gives an empty string.
  if (!texts.empty()) c->SetSelection(0);
  platform::ui::setAccessibleName(c, name);
  return c;
}

// Reading stops at the first character that does not belong to a whole number: "12.5" gives 12 and
// "-4" gives -4.
int numberIn(const wxTextCtrl* box) {
  return std::atoi(box->GetValue().utf8_str());
}

// ---------------------------------------------------------------------------------------------

CIntValue::CIntValue(wxWindow* parent, int minimum, int maximum, const std::string& prompt)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(prompt)), range_(minimum, maximum) {
  platform::ui::setAccessibleName(this, prompt);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(text(this, 1110, range_.text()), 0, wxALL, kGap);
  // range_ is set in the initializer list, so its text and start value are ready for the label and
  // the box.
  edit_ = numberBox(this, 1109, "Value", range_.start());
  column->Add(edit_, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);
  column->Add(buttons(this, [this] { return check(); }), 0, wxALL | wxALIGN_RIGHT, kGap);
  checkOnLeaving(edit_, [this] { return check(); });
  SetSizerAndFit(column);
  edit_->SetFocus();
  // With the start value selected, the first key typed replaces it.
  edit_->SelectAll();
}

bool CIntValue::check() {
  return !outsideRange(this, range_, value());
}

int CIntValue::value() const {
  return numberIn(edit_);
}

// ---------------------------------------------------------------------------------------------

CNewKeyFrame::CNewKeyFrame(wxWindow* parent, const std::vector<std::string>& poses, bool bounce)
    : wxDialog(parent, wxID_ANY, "New Key Frame"), bounce_(bounce) {
  platform::ui::setAccessibleName(this, "New Key Frame");
  auto* grid = new wxFlexGridSizer(2, kGap, kGap);
  grid->Add(text(this, wxID_ANY, "Sequence length:"), 0, wxALIGN_CENTER_VERTICAL);
  length_ = numberBox(this, 1104, "Sequence length", 30);
  grid->Add(length_, 1, wxEXPAND);
  grid->Add(text(this, wxID_ANY, "Starting pose:"), 0, wxALIGN_CENTER_VERTICAL);
  start_ = textChoice(this, 1105, "Starting pose", poses);
  grid->Add(start_, 1, wxEXPAND);
  grid->Add(text(this, wxID_ANY, "Finish pose:"), 0, wxALIGN_CENTER_VERTICAL);
  finish_ = textChoice(this, 1106, "Finish pose", poses);
  // With bounce the finish pose cannot be chosen, and answer leaves it out accordingly.
  finish_->Enable(!bounce);
  grid->Add(finish_, 1, wxEXPAND);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 0, wxEXPAND | wxALL, kGap);
  column->Add(buttons(this, [this] { return check(); }), 0, wxALL | wxALIGN_RIGHT, kGap);
  checkOnLeaving(length_, [this] { return check(); });
  SetSizerAndFit(column);
}

// newKeyLength decides whether the length is acceptable; only its corrected flag is used here. A
// refused length is replaced by 3, yet the result is still false, so the dialog stays open and the
// user sees the new value before pressing OK again.
bool CNewKeyFrame::check() {
  bool corrected = false;
  newKeyLength(numberIn(length_), corrected);
  if (!corrected) return true;
  platform::ui::messageBox(this, "Minimum allowed length = 3", "Length error");
  length_->ChangeValue("3");
  return false;
}

// The length is passed on as typed, so it has gone through check only when the dialog ended with
// OK. finish keeps its default value when bounce is on.
platform::TNewKeyFrameAnswer CNewKeyFrame::answer() const {
  platform::TNewKeyFrameAnswer answer;
  answer.length = numberIn(length_);
  answer.start = start_->GetStringSelection().utf8_string();
  if (!bounce_) answer.finish = finish_->GetStringSelection().utf8_string();
  return answer;
}

// ---------------------------------------------------------------------------------------------

CAddKeyFrame::CAddKeyFrame(wxWindow* parent, const std::vector<std::string>& poses,
                           const std::vector<std::string>& subsets, int minimum, int maximum,
                           std::function<std::string()> defineSubset)
    : wxDialog(parent, wxID_ANY, "Add Key Frame"),
      range_(minimum, maximum),
      defineSubset_(std::move(defineSubset)) {
  platform::ui::setAccessibleName(this, "Add Key Frame");
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(text(this, 1103, range_.text()), 0, wxALL, kGap);
  auto* timeRow = new wxBoxSizer(wxHORIZONTAL);
  timeRow->Add(text(this, wxID_ANY, "Add at time:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
  time_ = numberBox(this, 1099, "Add at time", range_.start());
  timeRow->Add(time_, 1);
  column->Add(timeRow, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);

  auto* box = new wxStaticBox(this, wxID_ANY, "Initial Pose");
  platform::ui::setAccessibleName(box, "Initial Pose");
  auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
  // Controls inside the group have the static box as their parent, as wxWidgets advises for a
  // wxStaticBoxSizer, while time_ belongs to the dialog itself.
  usePose_ = new wxCheckBox(box, 1098, "Use listed pose  (else interpolate)");
  platform::ui::setAccessibleName(usePose_, "Use listed pose  (else interpolate)");
  group->Add(usePose_, 0, wxALL, kGap);
  poses_ = textChoice(box, 1100, "Pose", poses);
  group->Add(poses_, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);
  auto* applyRow = new wxBoxSizer(wxHORIZONTAL);
  applyRow->Add(text(box, wxID_ANY, "Apply to"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
  subsets_ = textChoice(box, 1101, "Apply to", subsets);
  applyRow->Add(subsets_, 1, wxRIGHT, kGap);
  add_ = new wxButton(box, 1102, "Add");
  platform::ui::setAccessibleName(add_, "Add");
  applyRow->Add(add_);
  group->Add(applyRow, 0, wxEXPAND | wxALL, kGap);
  column->Add(group, 0, wxEXPAND | wxALL, kGap);
  column->Add(buttons(this, [this] { return check(); }), 0, wxALL | wxALIGN_RIGHT, kGap);

  usePose_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowEnabled(); });
  add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (!defineSubset_) return;
    const std::string name = defineSubset_();
    if (name.empty()) return;
    // The new subset is added to the list and selected at once, by the index Append returns. An
    // empty name, or no defineSubset_ at all, leaves the list and the selection as they were.
    subsets_->SetSelection(subsets_->Append(wxString::FromUTF8(name)));
  });
  checkOnLeaving(time_, [this] { return check(); });
  // The check box starts unchecked, so this first call disables the pose controls. It has to come
  // after poses_, subsets_ and add_ are made, since it uses all three.
  ShowEnabled();
  SetSizerAndFit(column);
}

void CAddKeyFrame::ShowEnabled() {
  const bool on = usePose_->GetValue();
  poses_->Enable(on);
  subsets_->Enable(on);
  add_->Enable(on);
}

bool CAddKeyFrame::check() {
  return !outsideRange(this, range_, numberIn(time_));
}

// pose and subset are filled in even when usePose is false, because a disabled list keeps its
// selection; look at usePose before using them.
platform::TAddKeyFrameAnswer CAddKeyFrame::answer() const {
  platform::TAddKeyFrameAnswer answer;
  answer.time = numberIn(time_);
  answer.usePose = usePose_->GetValue();
  answer.pose = poses_->GetStringSelection().utf8_string();
  answer.subset = subsets_->GetStringSelection().utf8_string();
  return answer;
}
