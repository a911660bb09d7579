// The "&Tools" menu: our additions to the poser, on the current figure. Mirror its pose or
// its whole animation, report and mend the seam of a loop, blend a library pose in at a
// weight, and show the onion skin in the view.
#pragma once

#include <functional>
#include <utility>

class TFigure;
class TWorld;
class CSimFrame;
class wxWindow;

class CToolsMenu {
 public:
  CToolsMenu(TWorld& world, wxWindow* parent) : world_(world), parent_(parent) {}
  void SetView(CSimFrame* view) { view_ = view; }
  // The save question asked before a blended pose replaces the figure's animation (true: go
  // on), as before a library pose is selected.
  void SetSaveQuestion(std::function<bool(TFigure&)> ask) { askSave_ = std::move(ask); }

  // Carries out a command of this menu; false for the commands of others.
  bool Run(int id);
  // The enabled and checked state (-1: no check) of a command of this menu; false for
  // others.
  bool State(int id, bool& enabled, int& checked) const;

 private:
  void MirrorPose();
  void mirrorAnimation();
  void loopSeam();
  void blendPose();
  void OnionFrames();

  TWorld& world_;
  wxWindow* parent_;
  CSimFrame* view_ = nullptr;
  std::function<bool(TFigure&)> askSave_;
};
