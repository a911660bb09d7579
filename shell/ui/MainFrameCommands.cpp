// The main window's own commands, the Animation menu and the Props/Hands menu: each asks the
// user what it needs (file dialogs, the small dialogs of panel/ui), hands the answers to the
// shell's commands or the model that owns the feature, and shows what comes back.
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "animation/SkillHeader.h"
#include "animation/ui/KeyFrameDialogs.h"
#include "panel/ui/CommandDialogs.h"
#include "panel/ui/ControlPanel.h"
#include "panel/ui/PoserPages.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/FileDialog.h"
#include "render/ui/SimFrame.h"
#include "scene/WorldStart.h"
#include "shell/CommandRules.h"
#include "shell/CommandTable.h"
#include "shell/ShellCommands.h"
#include "shell/ui/GuideWindow.h"
#include "shell/ui/MainFrame.h"

namespace {

// The remembered folders of the file dialogs.
constexpr int kPictureFolder = 2;
constexpr int kAnimationFolder = 3;
// glTF exports use this slot too, just as BVH files share the animation slot, so a folder chosen
// for one format is where the other's dialog next opens.
constexpr int kObjFolder = 4;
constexpr int kSknFolder = 5;
constexpr int kDiagnosticsFolder = 6;

// "Add Mesh" remembers its selections for the life of the program.
TAddMeshMemory gAddMeshMemory;

// Callers pass on whatever a command returned without testing it first: a message that is not to
// be shown opens no box.
void show(wxWindow* parent, const TPanelMessage& message) {
  if (message.shown()) platform::ui::messageBox(parent, message.text, message.caption);
}

// The options start out as those of a save dialog. Callers that open a file replace the title
// afterwards, and the filter and extension where they differ.
platform::ui::TFileDialogOptions dialogOptions(const TWorld& world, int folderSlot,
                                               const char* filter, const char* extension,
                                               const char* initialName) {
  platform::ui::TFileDialogOptions o;
  o.title = "Save As";
  o.filter = filter;
  o.defaultExtension = extension;
  o.initialName = initialName;
  // A slot may hold no folder yet; the initial folder then stays as the options' own default.
  if (const char* folder = world.catalogue.folderSlot(folderSlot)) o.initialFolder = folder;
  return o;
}

}  // namespace

// OnCommand comes here last, after the Tools menu and the poser pages have declined the command.
// True means that the identifier was recognised, not that anything was done: a cancelled dialog or
// an absent pane also gives true. Only an identifier that no case and neither range test in the
// default branch knows gives false.
bool CMainFrame::RunShellCommand(int id) {
  using namespace command;
  TWorld& world = world_;
  // The speed commands must stay consecutive, as the distance from the first one is the speed
  // itself: kSpeedNormal sets 0, the identifier after it sets 1.
  if (id >= kSpeedNormal && id <= kSpeedSingleStep) {
    world.sequencer.SetSpeed(id - kSpeedNormal);
    // Choosing a speed also steps the sequencer: the identifier is rewritten so that the switch
    // below takes the Step case, with the new speed already set.
    id = kStep;
  }
  switch (id) {
    case kAbout:
      platform::ui::messageBox(this, "Tavorin Version 9.04", "Tavorin");
      return true;
    case kStep:
      // The Wait node selected in the Sequencing tab's tree is the one the Step releases.
      world.sequencer.Step(panel_ ? panel_->Poser().SelectedSequenceNode() : -1);
      return true;
    case kShowBlend:
      world.context.blend = world.context.blend ? 0 : 1;
      return true;
    case kShowStats:
      if (view_) view_->setStatistics(!view_->statistics());
      return true;
    case kShowDirectories:
      if (panel_) {
        TControlPanelModel& model = panel_->Model();
        model.SetShowDirectories(!model.showDirectories());
        // The setting is flipped before this refresh, so the Character tab is rebuilt with the new
        // value, and any message comes up before the controls are redrawn.
        show(this, model.RefreshCharacterTab(true, true, true, true));
        panel_->RefreshAll();
      }
      return true;
    case kShowDirectoryList: {
      TListChoice choice = TListChoice::directories(world.catalogue);
      // The answer is not used: the list is only there to be read.
      runListChoice(this, choice, dialog_id::kAnimationList);
      return true;
    }
    case kOldSliderOrder:
      world.context.oldSliderOrder = !world.context.oldSliderOrder;
      return true;
    case kPinFeet:
      if (panel_) panel_->Model().SetPinFeet(!panel_->Model().pinFeet());
      return true;
    case kExportGltf:
    case kImportBvh:
    case kExportBvh:
      ExchangeCommand(id);
      return true;
    case kAdvancedGraphics: {
      if (!view_) return true;
      // The dialog works on a copy of the options. They are written back only after it is
      // accepted, so cancelling leaves the view as it was.
      TGraphicsChoice choice;
      for (int i = 0; i < TGraphicsChoice::kValues; ++i)
        choice.values[i] = view_->Options().value[i];
      // The texture depth is taken from the uploader, which holds the value in use, and replaces
      // the one just copied from the options. On acceptance both places are written, which keeps
      // them equal.
      choice.values[TGraphicsOptions::kTextureBits] = view_->Scene().uploader.bitsPerPixel;
      if (!runGraphicsOptions(this, choice)) return true;
      for (int i = 0; i < TGraphicsChoice::kValues; ++i)
        view_->Options().value[i] = choice.values[i];
      view_->Scene().uploader.bitsPerPixel = choice.values[TGraphicsOptions::kTextureBits];
      return true;
    }
    case kAddSearchPath: {
      platform::ui::TFileDialogOptions o;
      o.title = "Open";
      o.filter = "Any file (*.*)|*.*||";
      o.defaultExtension = ".*";
      o.initialName = "*.*";
      const std::optional<std::string> chosen = platform::ui::chooseFileToOpen(this, o);
      if (!chosen) return true;
      // A file dialog stands in for a folder dialog: the user picks any file, and only its folder
      // joins the search paths.
      world.catalogue.addSearchPath(shell::folderOfChosenFile(*chosen));
      reloadFileLists();
      return true;
    }
    case kDeletePath: {
      // The refusal is settled before the list opens, so the user is not asked to pick a path that
      // may not be deleted.
      if (const TPanelMessage refused = shell::deletePathRefusal(world); refused.shown()) {
        show(this, refused);
        return true;
      }
      TListChoice choice = TListChoice::searchPaths(world.catalogue);
      // Accepting the dialog is not enough: the result is the index handed to the catalogue, and a
      // negative one means that no path was picked.
      if (runListChoice(this, choice, dialog_id::kAnimationList) && choice.result >= 0) {
        world.catalogue.deleteSearchPath(choice.result);
        reloadFileLists();
      }
      return true;
    }
    case kDeleteAllPaths:
      world.catalogue.keepFirstSearchPath();
      reloadFileLists();
      return true;
    case kReloadFileLists:
      reloadFileLists();
      return true;
    case kResetCameraLights:
      world.resetCameraAndLights();
      markLightsChanged(world);
      if (panel_) panel_->RefreshAll();
      return true;
    case kResetWorldOffset:
      world.figures.resetPlaces();
      return true;
    case kCaptureFull:
    case kCaptureHalf:
      CaptureScreen(id == kCaptureHalf);
      return true;
    case kHelp:
      OpenHelp();
      return true;
    case kDiagnostics:
      writeDiagnostics();
      return true;
    case kBeep:
      platform::ui::beep();
      return true;
    case kLoadCfp:
    case kLoadAnimationFile:
    case kSaveCfp:
    case kSaveCfpAs:
    case kTrimCfp:
      AnimationCommand(id);
      return true;
    case kChangeLeftHand:
    case kChangeRightHand:
    case kAddProps: {
      if (!panel_) return true;
      // One dialog serves both hands and the props. The part mask derived from the command tells
      // the dialog, and later the change itself, which of them is meant.
      TAddMeshModel dialog;
      dialog.open(world.catalogue, shell::partMaskOf(id), panel_->Model().figureType(),
                  gAddMeshMemory);
      if (!runAddMesh(this, dialog, gAddMeshMemory)) return true;
      // The view's OpenGL context is made current first, as it is before the timer's tick, because
      // textures can only be created in a current context.
      if (view_) view_->makeCurrent();
      // One change can bring back several messages; each gets its own box, in the order returned.
      for (const TPanelMessage& m : shell::changePart(world, shell::partMaskOf(id),
                                                      dialog.meshResult, dialog.textureResult)) {
        show(this, m);
      }
      return true;
    }
    case kExportObj:
    case kImportObj:
      ObjCommand(id == kImportObj);
      return true;
    case kClearProps:
      if (TFigure* figure = world.figures.current()) figure->clearProps();
      return true;
    default:
      // The mesh and MDL exports are families of commands, recognised by a helper instead of a
      // case each. The helper gives the slot or the mode, from 0 up, or a negative number for a
      // command outside its family.
      if (shell::sknSlotOf(id) >= 0) {
        SknCommand(shell::sknSlotOf(id));
        return true;
      }
      if (shell::mdlModeOf(id) >= 0) {
        MdlCommand(shell::mdlModeOf(id));
        return true;
      }
      return false;
  }
}

// Answers for the menu items that neither the Tools menu nor the poser pages claimed. commandState
// fills in what the world knows; the view and panel facts are added here, each false while its
// pane does not exist. commandUi then decides from that state alone.
void CMainFrame::UpdateShellCommand(wxUpdateUIEvent& event, int id) {
  TCommandState state = commandState(world_);
  state.view = view_ != nullptr;
  state.statistics = view_ && view_->statistics();
  state.showDirectories = panel_ && panel_->Model().showDirectories();
  state.pinFeet = panel_ && panel_->Model().pinFeet();
  const TCommandUi ui = commandUi(id, state);
  event.Enable(ui.enabled && commandBuilt(id));
  // Check is called only for commands that carry a mark, since a plain menu item cannot be ticked.
  if (ui.mark != TCommandMark::kNone) event.Check(ui.mark == TCommandMark::kChecked);
}

// The order matters: the panel writes its figures' state while the old lists still stand, the
// context is made current for the textures of meshes loaded by the scan, and the figures are set
// up again only once the new lists are in place. Go through this method rather than calling the
// shell's function alone.
void CMainFrame::reloadFileLists() {
  if (panel_) panel_->WriteFigureState();
  if (view_) view_->makeCurrent();
  shell::reloadFileLists(world_);
  if (panel_) panel_->SetUpFigures();
}

void CMainFrame::CaptureScreen(bool half) {
  if (!view_) return;
  const std::optional<std::string> chosen = platform::ui::chooseFileToSave(
      this, dialogOptions(world_, kPictureFolder,
                          "Bitmap files (*.bmp)|*.bmp|All files (*.*)|*.*||", ".bmp", "*.bmp"));
  if (!chosen) return;
  // The folder is remembered as soon as a file is chosen, so it stays remembered even if the
  // capture is given up at a later question.
  world_.catalogue.setFolderSlot(kPictureFolder, *chosen);
  shell::TCapturePlan plan = shell::planCapture(world_, *chosen);
  if (!plan.run) return;
  // Only some plans need a length from the user; the others keep the frame count that the planning
  // step gave them.
  if (plan.askSeconds) {
    CIntValue seconds(this, 1, 99, "How many seconds of animation do you want?");
    if (seconds.ShowModal() != wxID_OK) return;
    plan.frames = shell::captureFramesForSeconds(seconds.Value());
  }
  view_->StartCaptureSequence(plan.name, plan.frames, half,
                              shell::captureSkip(world_.sequencer.speed));
}

void CMainFrame::OpenHelp() {
  const std::string path = platform::nativeGamePath(programFolder_, "\\Help\\operations1.htm");
  // With an error code the check does not throw: a missing folder or a path that cannot be read
  // counts as no help file and leads to the message.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(platform::pathFromUtf8(path), ec)) {
    platform::ui::messageBox(this, "Help file not found", "Help error");
    return;
  }
  // The document's own path, made into a file URL here: nothing of it reaches a shell. A
  // machine without a browser shows the guide in a window of ours, with no error box first.
  bool opened = false;
  {
    // Log messages are silenced only until the closing brace, so whatever the guide window logs
    // later is still reported.
    wxLogNull quiet;
    opened =
        wxLaunchDefaultBrowser(wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(path))));
  }
  if (!opened) showGuideWindow(this, path);
}

void CMainFrame::writeDiagnostics() {
  const std::optional<std::string> chosen = platform::ui::chooseFileToSave(
      this,
      dialogOptions(world_, kDiagnosticsFolder, "Text file (*.txt)|*.txt||", ".txt", "*.txt"));
  if (!chosen) return;
  world_.catalogue.setFolderSlot(kDiagnosticsFolder, *chosen);
  // The report is gathered first and written over the chosen file in one step, so a
  // cancelled dialog leaves no file behind and an existing one whole.
  TDiagnosticsChoice choice = TDiagnosticsChoice::opening(false);
  if (!runDiagnostics(this, choice)) return;
  // The temporary file has no name to clean up: it is removed when it is closed.
  FILE* report = std::tmpfile();
  if (!report) return;
  // The report may ask for a reload of the file lists. It gets the window's own method, so that
  // the panel's figures and the OpenGL context are looked after as well.
  shell::writeDiagnostics(world_, report, choice, [this] { reloadFileLists(); });
  std::vector<uint8_t> bytes;
  // C requires a flush or a repositioning between writing to a stream and reading from it; the
  // rewind also brings the reading back to the start.
  std::fflush(report);
  std::rewind(report);
  uint8_t buffer[4096];
  // Only the count actually read is appended, as the last block is usually short: a report of
  // 10000 bytes arrives as 4096, 4096 and 1808, and the next read gives 0 and ends the loop.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, report)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(report);
  if (!platform::writeFileAtomic(*chosen, bytes.data(), bytes.size())) {
    platform::ui::messageBox(this, "Failed to write", "Diagnostics");
  }
}

// In the cases below, break leads to the panel refresh at the end, while return skips it. Return
// is therefore for paths where nothing was loaded, saved or trimmed.
void CMainFrame::AnimationCommand(int id) {
  using namespace command;
  TFigure* figure = world_.figures.current();
  if (!figure) return;
  const char* filter = "Animations (*.cmx)|*.cmx||";
  switch (id) {
    case kLoadCfp: {
      const TFigure* figure = world_.figures.current();
      TListChoice choice = TListChoice::animations(
          world_.catalogue,
          TListChoice::speciesOfSkeleton(world_.skeletons, figure ? figure->skeleton : 0));
      if (!runListChoice(this, choice, dialog_id::kAnimationList)) return;
      // The question about unsaved changes waits until an animation has been picked, so a
      // cancelled list does not raise it.
      if (!askSaveChanges()) return;
      show(this, shell::loadCfpAnimation(world_, choice.result));
      break;
    }
    case kLoadAnimationFile: {
      platform::ui::TFileDialogOptions o =
          dialogOptions(world_, kAnimationFolder, filter, ".cmx; *cmx.bcf", "*.cmx; *cmx.bcf");
      o.title = "Open";
      o.filter = "Animations (*.cmx)|*.cmx;*.cmx.bcf||";
      o.defaultExtension.clear();
      const std::optional<std::string> chosen = platform::ui::chooseFileToOpen(this, o);
      if (!chosen) return;
      world_.catalogue.setFolderSlot(kAnimationFolder, *chosen);
      if (!askSaveChanges()) return;
      // Skill 0 is loaded unless the user picks another. A text container is not listed at all;
      // another container with one skill loads it without a question, and two or more bring up the
      // list.
      int skill = 0;
      if (!isTextContainerName(*chosen)) {
        std::vector<std::string> names;
        const TPanelMessage listed = shell::listContainerSkills(*chosen, names);
        if (listed.shown()) return show(this, listed);
        if (names.size() >= 2) {
          TListChoice choice = TListChoice::skills(names);
          if (!runListChoice(this, choice, dialog_id::kSkillList) || choice.result < 0) return;
          skill = choice.result;
        }
      }
      show(this, shell::loadAnimationFile(world_, *chosen, skill));
      if (panel_) panel_->Model().ResetTimeSliders();
      break;
    }
    case kSaveCfp:
    case kSaveCfpAs: {
      // Save needs no dialog once the animation has a path. Without one it goes on below exactly
      // as Save As does.
      if (id == kSaveCfp && figure->animation.hasCfpPath()) {
        show(this, shell::saveCfpAnimation(world_, ""));
        break;
      }
      const std::optional<std::string> chosen = platform::ui::chooseFileToSave(
          this, dialogOptions(world_, kAnimationFolder, filter, ".cmx", "*.cmx"));
      if (!chosen) return;
      world_.catalogue.setFolderSlot(kAnimationFolder, *chosen);
      show(this, shell::saveCfpAnimation(world_, *chosen));
      break;
    }
    case kTrimCfp:
      show(this, shell::trimCfpAnimation(world_));
      break;
    default:
      return;
  }
  if (panel_) panel_->RefreshAll();
}

void CMainFrame::ObjCommand(bool import) {
  if (!world_.figures.current()) return;
  const char* filter = "Wavefront object (*.obj)|*.obj||";
  platform::ui::TFileDialogOptions o = dialogOptions(world_, kObjFolder, filter, ".obj", "*.obj");
  if (import) o.title = "Open";
  const std::optional<std::string> chosen =
      import ? platform::ui::chooseFileToOpen(this, o) : platform::ui::chooseFileToSave(this, o);
  if (!chosen) return;
  world_.catalogue.setFolderSlot(kObjFolder, *chosen);
  if (view_) view_->makeCurrent();
  show(this,
       import ? shell::importObjProp(world_, *chosen) : shell::exportFigureObj(world_, *chosen));
}

void CMainFrame::ExchangeCommand(int id) {
  if (!world_.figures.current()) return;
  const bool gltf = id == command::kExportGltf, bvhIn = id == command::kImportBvh;
  const char* filter =
      gltf ? "glTF binary (*.glb)|*.glb|glTF (*.gltf)|*.gltf||" : "BVH motion (*.bvh)|*.bvh||";
  // The slot is settled once and used both to open the dialog and to remember the choice, so the
  // two cannot drift apart.
  const int slot = gltf ? kObjFolder : kAnimationFolder;
  platform::ui::TFileDialogOptions o =
      dialogOptions(world_, slot, filter, gltf ? ".glb" : ".bvh", gltf ? "*.glb" : "*.bvh");
  if (bvhIn) o.title = "Open";
  const std::optional<std::string> chosen =
      bvhIn ? platform::ui::chooseFileToOpen(this, o) : platform::ui::chooseFileToSave(this, o);
  if (!chosen) return;
  world_.catalogue.setFolderSlot(slot, *chosen);
  if (view_) view_->makeCurrent();
  if (gltf) {
    show(this, shell::exportFigureGltf(world_, *chosen));
  } else if (!bvhIn) {
    show(this, shell::exportFigureBvh(world_, *chosen));
  } else {
    // The motion becomes a skill of the game, saved where the user says.
    const std::optional<std::string> skill = platform::ui::chooseFileToSave(
        this, dialogOptions(world_, kAnimationFolder, "Skill (*.cmx)|*.cmx||", ".cmx", "*.cmx"));
    // Nothing has been imported yet, so cancelling here leaves the figure alone. This second
    // dialog starts from the folder of the BVH file, as both use the animation slot, which was set
    // just above.
    if (!skill) return;
    show(this, shell::importBvhSkill(world_, *chosen, *skill));
    if (panel_) panel_->RefreshAll();
  }
}

void CMainFrame::SknCommand(int slot) {
  if (!world_.figures.current()) return;
  const std::optional<std::string> chosen = platform::ui::chooseFileToSave(
      this, dialogOptions(world_, kSknFolder, "Sim mesh (*.skn)|*.skn||", ".skn", "*.skn"));
  if (!chosen) return;
  world_.catalogue.setFolderSlot(kSknFolder, *chosen);
  show(this, shell::exportPartSkn(world_, slot, *chosen));
}

void CMainFrame::MdlCommand(int mode) {
  if (!world_.figures.current()) return;
  // The last answer about DLL animation stays for the animated exports.
  static bool dll = false;
  TMdlOptions options;
  options.mode = mode;
  if (mode == 0 || mode == 1) {
    // The question returns after every round, and only an answer other than Yes ends it.
    // Cancelling the file dialog merely skips that skin: Yes with a file, Yes with a cancel, then
    // No leaves one extra skin.
    while (platform::ui::messageBox(this, "Do you want to add another skin?", "Additional skins",
                                    platform::ui::TMessageButtons::YesNo) ==
           platform::ui::TMessageAnswer::Yes) {
      platform::ui::TFileDialogOptions o = dialogOptions(
          world_, kPictureFolder, "Bitmap files (*.bmp)|*.bmp|All files (*.*)|*.*||", "", "");
      o.title = "Open";
      const std::optional<std::string> skin = platform::ui::chooseFileToOpen(this, o);
      if (!skin) continue;
      world_.catalogue.setFolderSlot(kPictureFolder, *skin);
      options.extraSkins.push_back(*skin);
    }
  }
  // Only the exports that are not animated ask. An animated one takes the answer last given in
  // this run of the program, or No if there has been none.
  if (!mdlAnimated(mode)) {
    dll = platform::ui::messageBox(
              this,
              "Is this model going to be animated by a DLL?\n\nHint: If you don't understand the "
              "question, the answer in No",
              "DLL animation",
              platform::ui::TMessageButtons::YesNo) == platform::ui::TMessageAnswer::Yes;
  }
  options.dll = dll;
  // These options are built from scratch, so unlike the other exports this one neither opens in a
  // remembered folder nor remembers the one chosen.
  platform::ui::TFileDialogOptions o;
  o.title = "Save As";
  o.filter = "MDL file (*.mdl)|*.mdl||";
  o.defaultExtension = ".mdl";
  const std::optional<std::string> chosen = platform::ui::chooseFileToSave(this, o);
  if (!chosen) return;
  if (view_) view_->makeCurrent();
  show(this, shell::exportFigureMdl(world_, *chosen, options));
}

bool CMainFrame::askSaveChanges() {
  // Without a panel there are no keyframe commands to ask through, and a null pointer is passed in
  // their place.
  return shell::mayReplaceAnimation(world_, panel_ ? panel_->Poser().Keys() : nullptr);
}
