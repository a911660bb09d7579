/*
 * Builds the command dialogs on one shared base and moves values between their controls and the
 * models. Each runner takes the same path: create a CSmallDialog, add titled groups with controls
 * filled from the model, call finish for the buttons and the size, then show it modally. The
 * controls are read only after OK and while the dialog object still exists, because its end
 * destroys them. Any other way out returns false before anything is written.
 */
#include "panel/ui/CommandDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

#include "platform/ui/Accessible.h"
#include "platform/ui/ChoiceItems.h"

namespace {

// Decodes the models' strings explicitly as UTF-8, so the result does not depend on the locale.
// Bytes that are not valid UTF-8 give an empty string.
wxString text(const std::string& s) {
  return wxString::FromUTF8(s);
}

// A modal dialog with its caption and a column of content above OK and Cancel.
class CSmallDialog : public wxDialog {
 public:
  explicit CSmallDialog(wxWindow* parent, const std::string& caption)
      : wxDialog(parent, wxID_ANY, text(caption), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE) {
    platform::ui::setAccessibleName(this, caption);
    // Filled by group while the dialog is being built; finish hands it to the dialog, which owns
    // it from then on.
    column_ = new wxBoxSizer(wxVERTICAL);
  }
  wxBoxSizer* Column() { return column_; }
  // The content, then OK (the default) and Cancel.
  void finish() {
    // Call this last, after all content is in the column: the fit below measures what the column
    // holds at that moment.
    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    platform::ui::setAccessibleName(ok, "OK");
    platform::ui::setAccessibleName(cancel, "Cancel");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(cancel);
    // Arranges the buttons in the platform's usual order, so it has to follow the AddButton calls.
    buttons->Realize();
    column_->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(column_);
    CentreOnParent();
  }
  // Adds the new box to the column, or to the given sizer, at once, so groups appear in the order
  // of the calls. The sizer it goes into owns it.
  wxStaticBoxSizer* group(const std::string& title, wxSizer* into = nullptr) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, text(title));
    (into ? into : column_)->Add(group, 0, wxALL | wxEXPAND, 8);
    return group;
  }

 private:
  wxBoxSizer* column_;
};

wxChoice* addChoice(CSmallDialog& dialog, wxSizer* into, int id, const std::string& name,
                    const std::vector<std::string>& items, int selection) {
  auto* choice = new wxChoice(&dialog, id);
  // The mesh and texture lists hold thousands of the game's names.
  platform::ui::prepareLongList(choice);
  // All texts are collected first and handed over in one call, which suits long lists better than
  // adding rows one at a time.
  wxArrayString texts;
  texts.reserve(items.size());
  for (const std::string& item : items) texts.push_back(text(item));
  platform::ui::setChoiceItems(choice, texts);
  // Checked against the item count, so that -1 for no selection, or a row beyond the end, is not
  // passed to the control.
  if (selection >= 0 && selection < static_cast<int>(items.size())) choice->SetSelection(selection);
  platform::ui::setAccessibleName(choice, name);
  into->Add(choice, 0, wxALL | wxEXPAND, 4);
  return choice;
}

std::vector<std::string> textsOf(const std::vector<TListItem>& items) {
  std::vector<std::string> texts;
  for (const TListItem& item : items) texts.push_back(item.text);
  return texts;
}

}  // namespace

bool runAddMesh(wxWindow* parent, TAddMeshModel& model, TAddMeshMemory& memory) {
  CSmallDialog dialog(parent, "Add Mesh");
  wxChoice* mesh = addChoice(dialog, dialog.group("Mesh"), dialog_id::kMeshList, "Mesh",
                             textsOf(model.meshes.items), model.meshes.selection);
  wxChoice* texture = addChoice(dialog, dialog.group("Texture"), dialog_id::kTextureList, "Texture",
                                textsOf(model.textures.items), model.textures.selection);
  // Only the mesh list gets a least width. The texture list follows through wxEXPAND, since both
  // groups stretch across the same column. It has to be set before finish computes the size.
  mesh->SetMinSize(wxSize(320, -1));
  dialog.finish();
  if (dialog.ShowModal() != wxID_OK) return false;
  // The rows go into the model before confirm, which is passed only the memory and so has to find
  // the selections in the model.
  model.meshes.selection = mesh->GetSelection();
  model.textures.selection = texture->GetSelection();
  model.confirm(memory);
  return true;
}

bool runListChoice(wxWindow* parent, TListChoice& choice, int listId) {
  CSmallDialog dialog(parent, choice.caption);
  wxStaticBoxSizer* group = dialog.group(choice.group);
  auto* list =
      new wxListBox(&dialog, listId, wxDefaultPosition, wxSize(320, 220), 0, nullptr, wxLB_SINGLE);
  for (const TListItem& item : choice.items) list->Append(text(item.text));
  if (choice.selection >= 0 && choice.selection < static_cast<int>(choice.items.size())) {
    list->SetSelection(choice.selection);
  }
  platform::ui::setAccessibleName(list, choice.group);
  group->Add(list, 1, wxALL | wxEXPAND, 4);
  // A double click ends the dialog with the same code as the OK button, so the chosen row takes
  // the same path below. Capturing the dialog by reference is fine, as the list cannot outlive it.
  list->Bind(wxEVT_LISTBOX_DCLICK, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_OK); });
  dialog.finish();
  if (dialog.ShowModal() != wxID_OK) return false;
  // Without a chosen row this is wxNOT_FOUND, that is -1, and confirm runs with that value.
  choice.selection = list->GetSelection();
  choice.confirm();
  return true;
}

bool runDiagnostics(wxWindow* parent, TDiagnosticsChoice& choice) {
  CSmallDialog dialog(parent, "Diagnostics");
  wxStaticBoxSizer* group = dialog.group("Select required diagnostics");
  wxCheckBox* boxes[TDiagnosticsChoice::kFlags] = {};
  for (int i = 0; i < TDiagnosticsChoice::kFlags; ++i) {
    // Ids run on from 1002 in flag order, so flag 3 is box 1005. The same index links text, box
    // and flag when the values are read back.
    boxes[i] = new wxCheckBox(&dialog, 1002 + i, TDiagnosticsChoice::kTexts[i]);
    boxes[i]->SetValue(choice.flags[i]);
    platform::ui::setAccessibleName(boxes[i], TDiagnosticsChoice::kTexts[i]);
    group->Add(boxes[i], 0, wxALL, 4);
  }
  dialog.finish();
  if (dialog.ShowModal() != wxID_OK) return false;
  for (int i = 0; i < TDiagnosticsChoice::kFlags; ++i) choice.flags[i] = boxes[i]->GetValue();
  return true;
}

bool runGraphicsOptions(wxWindow* parent, TGraphicsChoice& choice) {
  CSmallDialog dialog(parent, "Advanced graphics options");
  wxStaticBoxSizer* capture = dialog.group("Screen capture pixel format");
  auto* titles = new wxBoxSizer(wxHORIZONTAL);
  titles->Add(new wxStaticText(&dialog, wxID_ANY, "Format"), 1, wxLEFT, 12);
  titles->Add(new wxStaticText(&dialog, wxID_ANY, "Colour order"), 1, wxLEFT, 12);
  capture->Add(titles, 0, wxEXPAND);
  // Indexed by value number like ids, names and selections. An entry stays null where no list is
  // made, and the reading loop below relies on that.
  wxChoice* lists[TGraphicsChoice::kValues] = {};
  // Each row pairs the value numbers of its format and its colour order: the 32-bit row uses
  // values 4 and 5, whose lists get ids 1010 and 1011.
  const struct {
    const char* group;
    int format, order;
  } rows[] = {{"16-bit", 0, 1}, {"24-bit", 2, 3}, {"32-bit", 4, 5}};
  // In value order, not ascending: value 6, the texture list, has id 1008. Value 2 has no list, so
  // its id is an unused 0.
  const int ids[TGraphicsChoice::kValues] = {1006, 1007, 0, 1009, 1010, 1011, 1008};
  const char* names[TGraphicsChoice::kValues] = {
      "16-bit format",       "16-bit colour order", "", "24-bit colour order", "32-bit format",
      "32-bit colour order", "Texture bits/pixel"};
  for (const auto& row : rows) {
    auto* group = new wxStaticBoxSizer(wxHORIZONTAL, &dialog, row.group);
    capture->Add(group, 0, wxALL | wxEXPAND, 4);
    for (int value : {row.format, row.order}) {
      // The 24-bit format offers no choice. A text fills its place, which keeps the colour order
      // in the second column.
      if (value == 2) {
        group->Add(new wxStaticText(&dialog, wxID_ANY, "No option"), 1,
                   wxALL | wxALIGN_CENTER_VERTICAL, 4);
        continue;
      }
      auto* list = new wxChoice(&dialog, ids[value]);
      for (const std::string& entry : TGraphicsChoice::entries(value)) list->Append(text(entry));
      // Has to follow the appends, since a row can be selected only once it exists.
      list->SetSelection(choice.shown(value));
      platform::ui::setAccessibleName(list, names[value]);
      group->Add(list, 1, wxALL, 4);
      lists[value] = list;
    }
  }
  wxStaticBoxSizer* texture = dialog.group("Texture bits/pixel");
  // Value 6 has no colour order and so stands outside the row table, in a group of its own.
  lists[6] = new wxChoice(&dialog, ids[6]);
  for (const std::string& entry : TGraphicsChoice::entries(6)) lists[6]->Append(text(entry));
  lists[6]->SetSelection(choice.shown(6));
  platform::ui::setAccessibleName(lists[6], names[6]);
  texture->Add(lists[6], 0, wxALL, 4);
  dialog.finish();
  if (dialog.ShowModal() != wxID_OK) return false;
  int selections[TGraphicsChoice::kValues] = {};
  for (int i = 0; i < TGraphicsChoice::kValues; ++i) {
    // Value 2, which has no list, and a list without a selection both become 0; std::max turns
    // wxNOT_FOUND, -1, into row 0. confirm thus never gets a negative row from here.
    selections[i] = lists[i] ? std::max(0, lists[i]->GetSelection()) : 0;
  }
  choice.confirm(selections);
  return true;
}
