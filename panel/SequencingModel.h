// The Sequencing tab without a window: the selected node, what the tab shows for it (which
// buttons are enabled, which edits and lists show, the node type list and the action lists),
// and its handlers on the world's sequencer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/ControlPanelModel.h"

class TWorld;
struct TSequenceNode;

class TSequencingModel {
 public:
  void Attach(TWorld* world, TControlPanelModel* panel);

  // The tree view's contents: every node below the root, a node before its children, with
  // its depth (1 for the root's children).
  struct TTreeItem {
    int id = 0;
    int parent = 0;  // 1 for a top-level item
    std::string label;
  };
  std::vector<TTreeItem> TreeItems() const;

  // What the tab shows for the selected node.
  struct TView {
    bool addEnabled = false, childEnabled = false, deleteEnabled = false;
    bool countShown = false, lowerShown = false, typeShown = false;
    std::string count, lower;
    int figures = 0;           // radio button 0 Sim1, 1 Sim2, 2 Both
    bool actionShown[4] = {};  // lists 1077, 1078, 1126, 1127
    const char* firstActionLabel = "Sim1 Action";
  };
  TView view() const;
  // Refreshes the type list and the action lists for the selected node.
  void RefreshLists();

  int selectedNode() const { return selected_; }
  void Select(int id);
  // "Add", "+Child": the new node's id (selected), or 0.
  int add();
  int AddChild();
  void Delete();
  void ChooseType(int item);
  // List 0..3 (1077, 1078, 1126, 1127).
  void ChooseAction(int list, int item);
  // Edit 1075 (which 1) or 1076 (which 0) left with the text; a message for a negative value.
  TPanelMessage SetLoop(int which, const std::string& text);
  // The radio buttons: halts and selects the sequence; the layout changes only when it hides
  // a figure the sequence plays on (the pair layout then shows them).
  void ChooseFigures(int index);
  // "Run": the messages to show (validation or load errors); the offending node is selected.
  // A layout that hides a figure the sequence plays on gives way to the pair layout.
  std::vector<TPanelMessage> run();
  void Halt();
  // After a state file was read: the tree is the selected sequence's, the root selected.
  void reset() { selected_ = 1; }

  TPanelList types;
  TPanelList actions[4];

 private:
  TSequenceNode* node() const;
  // The animations of that length (-1: any) for a figure of the species.
  std::vector<TListItem> AnimationItems(int length, uint8_t species) const;
  // The species of the figure the action list animates.
  uint8_t SpeciesOfList(int list) const;
  int EditLength() const;
  void ShowPlayers(int sequence);

  TWorld* world_ = nullptr;
  TControlPanelModel* panel_ = nullptr;
  int selected_ = 1;
  int typeGroup_ = -2;
};
