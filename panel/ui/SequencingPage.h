// The Sequencing page's handlers: the tree view of the selected sequence, the figure radio
// buttons, the node edits and lists, Run, Halt, Write and Load. The control panel builds the
// page's controls; this object takes their events and shows TSequencingModel.
#pragma once

#include <wx/treelist.h>

#include <map>

#include "panel/SequencingModel.h"

class wxPanel;
class wxCommandEvent;
class wxFocusEvent;
class wxChoice;
class TControlPanelModel;
class TWorld;

namespace platform {
class TPrompts;
}

class CSequencingPage {
 public:
  CSequencingPage(wxPanel* page, TControlPanelModel& panel, platform::TPrompts& prompts);

  void Attach(TWorld* world);
  // Builds the tree the first time the page shows.
  void Shown();
  // "Write": false when nothing was written.
  bool Write();
  // The selected node, for the Step command.
  int selectedNode() const { return model_.selectedNode(); }

 private:
  void BuildTree();
  void Show();
  void OnButton(wxCommandEvent& event);
  void OnChoice(wxCommandEvent& event);
  void OnRadio(wxCommandEvent& event);
  void OnTreeSelection(wxTreeListEvent& event);
  void OnLoopLeft(wxFocusEvent& event, int which);
  void SelectInTree(int id);
  void ShowMessages(const std::vector<TPanelMessage>& messages);

  wxPanel* page_;
  wxTreeListCtrl* tree_;
  TControlPanelModel& panel_;
  platform::TPrompts& prompts_;
  TSequencingModel model_;
  TWorld* world_ = nullptr;
  bool built_ = false;
  bool filling_ = false;
  std::map<int, wxTreeListItem> items_;
  std::map<wxChoice*, unsigned> shown_;
};
