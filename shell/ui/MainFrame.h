// The main window of Tavorin: the menu bar, the splitter with the control panel pane on the
// left and the 3D view on the right, the world held by value, the one timer that drives
// everything, the title, and the settings and workspace files written on closing.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <string>

#include "scene/World.h"
#include "shell/WindowPlacement.h"
#include "shell/ui/ToolsMenu.h"

class wxEventFilter;
class wxPanel;
class wxSplitterWindow;
class CKeyStrip;
class CControlPanel;
class CSimFrame;

class CMainFrame : public wxFrame {
 public:
  // programFolder: the folder of the executable, which is the game folder.
  explicit CMainFrame(const std::string& programFolder);
  ~CMainFrame() override;

  // The splitter, the panes, the world's start-up, the timer and the workspace file. False
  // when the splitter or a pane cannot be made.
  bool CreateClient();

  const std::string& programFolder() const { return programFolder_; }
  TWorld& world() { return world_; }
  CSimFrame* view() const { return view_; }
  CControlPanel* ControlPanel() const { return panel_; }
  bool TimerRunning() const { return timerRunning_; }

  // Leaves without prompts and without writing the settings or the workspace file.
  void exitNoSave();
  // The title from the view's status text and the sequencer's state.
  void UpdateTitle();
  // An input, a command or a call came in: the timer ticks and the view draws again.
  void Wake();

  static constexpr int kPanelWidth = 370;
  static constexpr int kPanelHeight = 400;

 private:
  void BuildMenuBar();
  // Once, right after the window shows (its view's first paint): the world starts on the game
  // folder, the panel attaches to it and sets up the figures, and the timer starts.
  void OnFirstViewPaint(wxPaintEvent& event);
  void startAfterFirstPaint();
  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnMove(wxMoveEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void WriteSettings();
  void RememberPlacement();
  // The shell's own commands and the Animation and Props/Hands menus; false for others.
  bool RunShellCommand(int id);
  void UpdateShellCommand(wxUpdateUIEvent& event, int id);
  void reloadFileLists();
  void CaptureScreen(bool half);
  void OpenHelp();
  void writeDiagnostics();
  void AnimationCommand(int id);
  void ObjCommand(bool import);
  // Export glTF, Import BVH Motion, Export BVH Motion.
  void ExchangeCommand(int id);
  void SknCommand(int slot);
  void MdlCommand(int mode);
  // The question about the current figure's changed animation before a load replaces it:
  // false when the load must not go on (the user's save was cancelled or failed).
  bool askSaveChanges();

  wxSplitterWindow* splitter_ = nullptr;
  TWorld world_{true};
  CControlPanel* panel_ = nullptr;
  CSimFrame* view_ = nullptr;
  wxPanel* viewPane_ = nullptr;
  CKeyStrip* strip_ = nullptr;
  bool saveOnClose_ = true;
  int lastTitleMode_ = -1;
  bool timerRunning_ = false;
  // Nothing came in for a while and nothing plays: the timer ticks slowly, the view draws
  // nothing new.
  bool resting_ = false;
  uint32_t lastWake_ = 0;
  std::unique_ptr<wxEventFilter> wakeFilter_;
  std::string programFolder_;
  wxTimer timer_;
  CToolsMenu tools_{world_, this};
  std::string lastTitle_;
  TWindowRect normalPlacement_;
};
