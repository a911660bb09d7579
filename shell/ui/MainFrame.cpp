#include "shell/ui/MainFrame.h"

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/utils.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "panel/ui/ControlPanel.h"
#include "panel/ui/KeyStrip.h"
#include "panel/ui/PoserPages.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/WindowIcon.h"
#include "render/ui/SimFrame.h"
#include "scene/WorldStart.h"
#include "shell/CommandTable.h"
#include "shell/ui/TavorinIcon.h"

namespace {

constexpr const char* kSettingsFile = "Tavorin7.ini";
constexpr int kTimerId = 1;
constexpr const char* kTitle = "Tavorin9";
constexpr const char* kProgramName = "Tavorin v9.04";
// The view draws on every tick for this long after the last input, then rests.
constexpr uint32_t kAwakeMs = 500;
constexpr int kTickMs = 4;
constexpr int kRestingTickMs = 200;

int settingInt(const char* section, const char* key, int fallback) {
  return platform::getPrivateProfileInt(section, key, fallback, kSettingsFile);
}

void writeSetting(const char* section, const char* key, int value) {
  platform::writePrivateProfileString(section, key, std::to_string(value), kSettingsFile);
}

// The stored placement kept on the screen's work area.
TWindowRect openingPlacement() {
  TWindowRect stored;
  stored.x = settingInt("Frame", "X", 100);
  stored.y = settingInt("Frame", "Y", 100);
  stored.width = settingInt("Frame", "W", 756);
  stored.height = settingInt("Frame", "H", 576);
  const wxRect screen = wxDisplay(0u).GetClientArea();
  // GetMetric gives -1 where the platform has no such metric, which would shorten the height limit
  // by a pixel.
  const int caption = std::max(0, wxSystemSettings::GetMetric(wxSYS_CAPTION_Y));
  return placeOnScreen(stored, screen.width, screen.height, caption);
}

// The window system keeps menu identifiers below 0x8000: "E&xit" takes one of the free ones.
// Not the standard exit identifier: GTK gives that its stock key (Ctrl+Q), which the program's
// accelerator table does not have, and shows it beside the menu text.
constexpr int kExitMenuId = wxID_HIGHEST + 1;
// Applied when an item is made; commandOf undoes it when the item's event arrives, so the code
// behind the handlers sees command numbers only.
int menuId(int command) {
  return command == command::kExit ? kExitMenuId : command;
}
int commandOf(int menuIdentifier) {
  return menuIdentifier == kExitMenuId ? command::kExit : menuIdentifier;
}

// Whether the identifier is one of the menu's or the accelerator table's commands.
bool isCommand(int id) {
  // Popup and end rows only shape the menu tree, so their identifiers do not count as commands.
  for (const TMenuEntry& e : menuBarEntries()) {
    if (e.kind != TMenuKind::kPopup && e.kind != TMenuKind::kEnd && e.id == id) return true;
  }
  for (const TAccelerator& a : acceleratorEntries()) {
    if (a.id == id) return true;
  }
  return false;
}

// Enter leaves the switch and gets its entry from the last line.
wxAcceleratorEntry acceleratorOf(const TAccelerator& a) {
  switch (a.key) {
    case TAcceleratorKey::kF1:
      return wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F1, a.id);
    case TAcceleratorKey::kF2:
      return wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F2, a.id);
    case TAcceleratorKey::kF5:
      return wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F5, a.id);
    case TAcceleratorKey::kEnter:
      break;
  }
  return wxAcceleratorEntry(wxACCEL_NORMAL, WXK_RETURN, a.id);
}

// Wakes the main window on every input, command and call of the program's windows. What the
// windows do by themselves (idle time, paints, timers) and a pointer passing over them with
// no button held change nothing.
class CWakeFilter : public wxEventFilter {
 public:
  explicit CWakeFilter(CMainFrame& frame) : frame_(frame) { wxEvtHandler::AddFilter(this); }
  ~CWakeFilter() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    const bool quiet =
        type == wxEVT_IDLE || type == wxEVT_UPDATE_UI || type == wxEVT_PAINT ||
        type == wxEVT_ERASE_BACKGROUND || type == wxEVT_TIMER || type == wxEVT_SET_CURSOR ||
        type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW ||
        (type == wxEVT_MOTION && !static_cast<wxMouseEvent&>(event).ButtonIsDown(wxMOUSE_BTN_ANY));
    if (!quiet) frame_.Wake();
    return Event_Skip;
  }

 private:
  CMainFrame& frame_;
};

}  // namespace

CMainFrame::CMainFrame(const std::string& programFolder)
    : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE),
      programFolder_(programFolder),
      timer_(this, kTimerId) {
  const TWindowRect place = openingPlacement();
  // WriteSettings falls back on this rectangle when the window is closed minimised or maximised
  // before a move or resize was recorded.
  normalPlacement_ = place;
  SetSize(place.x, place.y, place.width, place.height);
  world_.setAlternativeElevations(settingInt("Texture", "View", 0) != 0);
  BuildMenuBar();
  platform::ui::setWindowIcons(*this, tavorinIconPictures());
  Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_MOVE, &CMainFrame::OnMove, this);
  Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
  Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this);
}

CMainFrame::~CMainFrame() {
  wakeFilter_.reset();
  timer_.Stop();
  // The panes point at the world: they go before it.
  DestroyChildren();
}

// Builds the tree from a flat list with a stack of open menus. For popup A, popup B, end, end, the
// first end hangs B under A and the second puts A on the bar. Each end needs an open popup and
// each item must lie inside one, because back() of an empty vector is undefined.
void CMainFrame::BuildMenuBar() {
  auto* bar = new wxMenuBar;
  std::vector<wxMenu*> open;
  std::vector<const char*> titles;
  for (const TMenuEntry& e : menuBarEntries()) {
    switch (e.kind) {
      case TMenuKind::kPopup:
        open.push_back(new wxMenu);
        titles.push_back(e.text);
        break;
      case TMenuKind::kEnd: {
        wxMenu* menu = open.back();
        const char* title = titles.back();
        open.pop_back();
        titles.pop_back();
        if (open.empty()) {
          bar->Append(menu, title);
        } else {
          open.back()->AppendSubMenu(menu, title);
        }
        break;
      }
      case TMenuKind::kItem:
      case TMenuKind::kRadio:
      case TMenuKind::kCheck: {
        const wxItemKind kind = e.kind == TMenuKind::kRadio   ? wxITEM_RADIO
                                : e.kind == TMenuKind::kCheck ? wxITEM_CHECK
                                                              : wxITEM_NORMAL;
        open.back()->Append(menuId(e.id), e.text, wxEmptyString, kind);
        break;
      }
    }
  }
  SetMenuBar(bar);

  std::vector<wxAcceleratorEntry> keys;
  for (const TAccelerator& a : acceleratorEntries()) keys.push_back(acceleratorOf(a));
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
}

bool CMainFrame::CreateClient() {
  splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE);
  panel_ = new CControlPanel(splitter_);
  // The starting size is no minimum: the sash moves both ways.
  panel_->SetMinSize(wxSize(20, 20));
  // The right pane: the view, with the timeline strip under it.
  viewPane_ = new wxPanel(splitter_);
  view_ = new CSimFrame(viewPane_);
  if (!view_->ok()) return false;
  view_->SetMinSize(wxSize(20, 20));
  strip_ = new CKeyStrip(viewPane_, panel_->Model(), [this](int change) {
    if (change & TKeyStrip::kKeys) panel_->RefreshAll();
    view_->Refresh(false);
  });
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(view_, 1, wxEXPAND);
  column->Add(strip_, 0, wxEXPAND);
  viewPane_->SetSizer(column);
  tools_.SetView(view_);
  tools_.SetSaveQuestion([this](TFigure& figure) {
    TKeyframeCommands* keys = panel_->Poser().keys();
    return !keys || keys->askSaveChanges(0, figure);
  });
  splitter_->SetMinimumPaneSize(20);
  splitter_->SplitVertically(panel_, viewPane_, kPanelWidth);

  panel_->Attach(&world_,
                 platform::nativeGamePath(platform::stateFolder(programFolder_), "\\Tavorin7.fig"));
  // A press on a figure in the view picks the joint under it for the Joint control; a drag
  // turns it, or with Ctrl on a hand or a foot reaches with it.
  view_->SetGrabHandlers(
      {[this](const TPickRay& ray, bool control) {
         const bool taken = panel_->Model().GrabJoint(ray, control);
         if (taken) panel_->RefreshAll();
         return taken;
       },
       [this](const TPickRay& ray, int dx, int dy) { panel_->Model().DragJoint(ray, dx, dy); },
       [this] {
         panel_->Model().ReleaseJoint();
         panel_->RefreshAll();
       }});
  // The world starts once the view is on the screen, where its OpenGL context can be made
  // current for the textures the start-up loads; until then the view draws no world.
  view_->Bind(wxEVT_PAINT, &CMainFrame::OnFirstViewPaint, this);
  return true;
}

void CMainFrame::OnFirstViewPaint(wxPaintEvent& event) {
  view_->Unbind(wxEVT_PAINT, &CMainFrame::OnFirstViewPaint, this);
  CallAfter(&CMainFrame::startAfterFirstPaint);
  event.Skip();
}

void CMainFrame::startAfterFirstPaint() {
  view_->SetWorld(&world_);
  view_->InitialUpdate();
  // The scan loads meshes: the view's context is current for their textures.
  view_->makeCurrent();
  const TWorldStart started = startWorld(world_, programFolder_, &view_->Options());
  if (started.message) wxMessageBox(started.message, programFolder_, wxOK, nullptr);
  view_->Scene().uploader.bitsPerPixel = view_->Options().value[TGraphicsOptions::kTextureBits];
  panel_->SetUpFigures();
  wakeFilter_ = std::make_unique<CWakeFilter>(*this);
  Wake();
  timer_.Start(kTickMs);
  timerRunning_ = true;
}

void CMainFrame::Wake() {
  lastWake_ = platform::milliseconds();
  if (!resting_) return;
  resting_ = false;
  if (timerRunning_) timer_.Start(kTickMs);
}

void CMainFrame::OnTimer(wxTimerEvent& event) {
  if (event.GetId() == kTimerId && view_) {
    // The panel's tick loads meshes: the view's context is current for their textures.
    view_->makeCurrent();
    panel_->Tick();
    if (TPoseImage* picture = panel_->Poser().TakePictureRequest()) {
      view_->Scene().requestPicture(picture);
    }
    resting_ =
        platform::milliseconds() - lastWake_ >= kAwakeMs && !view_->Busy() && !panel_->Busy();
    if (!resting_) view_->TimerTick();
    strip_->Tick();
    UpdateTitle();
  }
  timer_.Start(resting_ ? kRestingTickMs : kTickMs);
  timerRunning_ = true;
}

void CMainFrame::UpdateTitle() {
  if (lastTitleMode_ == -1) lastTitle_.clear();
  if (!view_) return;
  const std::string& library = world_.currentPoseLibrary()->displayName();
  std::string title = std::string(kProgramName) + ": Library-" + library;
  if (!view_->statusText().empty()) title += "    << " + view_->statusText() + " >>";
  // The joint picked in the view.
  const std::string picked = panel_ ? panel_->Model().pickedJointText() : std::string();
  if (!picked.empty()) title += "    Joint: " + picked;
  title = title.substr(0, 199);
  const int mode = world_.sequencer.state;
  if (mode == lastTitleMode_ && title == lastTitle_) return;
  lastTitleMode_ = mode;
  lastTitle_ = title;
  if (mode == 0) {
    SetTitle(title);
  } else if (mode == 1) {
    SetTitle("Running animation sequence");
  } else if (mode == 2) {
    SetTitle("Press space bar to continue");
  }
}

void CMainFrame::RememberPlacement() {
  // GetRect would give the maximised or minimised rectangle here and overwrite the normal one.
  if (IsIconized() || IsMaximized()) return;
  const wxRect r = GetRect();
  normalPlacement_ = {r.x, r.y, r.width, r.height};
}

void CMainFrame::OnMove(wxMoveEvent& event) {
  RememberPlacement();
  if (view_) view_->MeasureClientSize();
  event.Skip();
}

// The view measures itself when the splitter has resized it.
void CMainFrame::OnSize(wxSizeEvent& event) {
  RememberPlacement();
  // Skip lets wxFrame handle the event as well, which fits the splitter to the new client area.
  event.Skip();
}

void CMainFrame::WriteSettings() {
  // A minimised window keeps the placement it had before it was minimised.
  TWindowRect r = normalPlacement_;
  if (!IsIconized() && !IsMaximized()) {
    const wxRect now = GetRect();
    r = {now.x, now.y, now.width, now.height};
  }
  writeSetting("Frame", "X", r.x);
  writeSetting("Frame", "W", r.width);
  writeSetting("Frame", "Y", r.y);
  writeSetting("Frame", "H", r.height);
  writeSetting("Frame", "M", IsMaximized() ? 1 : 0);
  // The constructor reads this back, taking any value but 0 as true.
  writeSetting("Texture", "View", world_.lights.alternativeElevations ? 1 : 0);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (timerRunning_) {
    timer_.Stop();
    timerRunning_ = false;
  }
  // The unsaved-changes questions of sequences, animations and pose libraries. Cancel, or a
  // save that failed, keeps the program open with the work.
  if (panel_ && event.CanVeto() && !panel_->Poser().AskBeforeClose()) {
    event.Veto();
    timer_.Start(4);
    timerRunning_ = true;
    return;
  }
  WriteSettings();
  // A window closed before its world started has nothing of the user's to write.
  if (world_.scanPending) saveOnClose_ = false;
  if (saveOnClose_ && view_) writeWorkspace(world_, view_->Options(), programFolder_);
  if (saveOnClose_ && panel_) panel_->WriteFigureState();
  if (saveOnClose_) world_.catalogue.writeCache();
  Destroy();
}

void CMainFrame::exitNoSave() {
  saveOnClose_ = false;
  timer_.Stop();
  timerRunning_ = false;
  Destroy();
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
  const int id = commandOf(event.GetId());
  if (tools_.run(id)) return;
  if (panel_ && panel_->Poser().RunCommand(id)) return;
  if (!commandBuilt(id)) return;
  switch (id) {
    case command::kExitNoSave:
      exitNoSave();
      break;
    case command::kExit:
      Close();
      break;
    default:
      RunShellCommand(id);
      break;
  }
}

// Update-UI events of every window of the frame come here; only the commands' are answered.
void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
  // Only the menus' items: the control panel's controls share numbers with some commands, and
  // their update-UI events pass on untouched.
  if (!dynamic_cast<wxMenu*>(event.GetEventObject())) {
    event.Skip();
    return;
  }
  const int id = commandOf(event.GetId());
  if (!isCommand(id)) {
    event.Skip();
    return;
  }
  bool enabled = false;
  // Stays -1 for an item without a check state, and Check is then not called.
  int checked = -1;
  // Same order of owners as in OnCommand, so an item's state comes from the owner that would run
  // it.
  if (tools_.State(id, enabled, checked) ||
      (panel_ && panel_->Poser().CommandEnabled(id, enabled, checked))) {
    event.Enable(enabled);
    if (checked >= 0) event.Check(checked != 0);
    return;
  }
  UpdateShellCommand(event, id);
}
