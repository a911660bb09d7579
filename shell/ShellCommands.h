// The main window's own commands as far as they run without a window: the screen capture's
// names and frame counts, the folder a search path is taken from, reloading the file lists,
// the diagnostics report, the Animation menu's loads, saves and trim, and the hand and prop
// changes of "Add Mesh". The window asks the user (file dialogs, the dialogs of panel/ui)
// and hands the answers to these.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "panel/ControlPanelModel.h"
#include "panel/DialogModels.h"
#include "scene/Mdl.h"

class TWorld;
class TKeyframeCommands;

namespace shell {

// --- Screen capture ---------------------------------------------------------------------------
// The first name of a numbered sequence: the extension is the last "." among the name's last
// four characters (none: the end of the name); up to four digits just before it go, and
// "0000.bmp" is appended.
std::string numberedCaptureName(const std::string& chosen);
// Frames captured from the seconds a sequence is to run (seconds x 1000 / 33).
int captureFramesForSeconds(int seconds);
// Frames left out between two captures, so that a capture runs at normal speed: 1 at speed 2
// ("* 2"), 3 at speed 1 ("* 4"), else 0.
int captureSkip(int speed);

struct TCapturePlan {
  bool run = false;         // false: the chosen name was too short
  bool numbered = false;    // an animation plays or a sequence is held
  bool askSeconds = false;  // a sequence is held: the frame count comes from the user
  std::string name;
  int frames = 1;
};
// What a capture to the chosen name does: a name of three characters or fewer does nothing;
// while the current figure plays a keyframe or CFP animation or the sequencer holds a
// sequence, a numbered sequence (of the animation's length, or of the seconds the user gives
// for a sequence); otherwise one picture of that name.
TCapturePlan planCapture(const TWorld& world, const std::string& chosen);
// Whether the sequencer holds a sequence: the selected tree has a node under its root.
bool holdsSequence(const TWorld& world);

// --- Search paths and file lists ----------------------------------------------------------
// The folder of a chosen file: the path cut at its last separator.
std::string folderOfChosenFile(const std::string& path);
// "Delete path" with only the game folder as search path: the message it shows instead of
// its list (nothing when paths were added).
TPanelMessage deletePathRefusal(const TWorld& world);
// Rescans the game folder, the archives and the search paths; the control panel reads its
// state file again and rebuilds its lists afterwards (CControlPanel::SetUpFigures).
void reloadFileLists(TWorld& world);

// --- Diagnostics ---------------------------------------------------------------------------
// The chosen reports into the open file, in order: the catalogue's dump (either of the first
// two flags), the current figure's undo list, and the scan's report of file names while the
// file lists are reloaded (reload, which the window runs with its state file written first).
void writeDiagnostics(TWorld& world, FILE* file, const TDiagnosticsChoice& choice,
                      const std::function<void()>& reload);

// --- Animation menu ------------------------------------------------------------------------
inline constexpr const char* kLoadCfpCaption = "Load CFP Data";
inline constexpr const char* kSaveCfpCaption = "Save CFP Data";
inline constexpr const char* kTrimCaption = "Trim CFP Animation";
// Whether a load may replace the current figure's animation: the keyframe commands' question
// about its unsaved changes first (Yes saves, No drops them). False when the save was
// cancelled or failed, so the work stays; true without a figure or without the commands.
bool mayReplaceAnimation(TWorld& world, TKeyframeCommands* keys);
// "Load CFP Animation": the catalogue's skill animation entry into the current figure.
TPanelMessage loadCfpAnimation(TWorld& world, int entry);
// The skill names of a binary container, or the reader's message.
TPanelMessage listContainerSkills(const std::string& path, std::vector<std::string>& names);
// "Load Animation from File": a text container, or skill `skill` of a binary container.
TPanelMessage loadAnimationFile(TWorld& world, const std::string& path, int skill);
// "Save CFP Animation" (an empty container path: to the CFP path) and "Save ... As".
TPanelMessage saveCfpAnimation(TWorld& world, const std::string& containerPath);
TPanelMessage trimCfpAnimation(TWorld& world);

// --- Props/Hands ---------------------------------------------------------------------------
// The part mask "Add Mesh" opens with for Change Left Hand, Change Right Hand and Add Props.
int partMaskOf(int command);
// The dialog's mesh, then its texture, into the selected figure's left hand (mask 4), right
// hand (8) or a new prop (16); each failure is one message ("Load problem", "Texture load
// problem"), and both loads are tried whatever the first gives.
std::vector<TPanelMessage> changePart(TWorld& world, int partMask, int mesh, int texture);

// --- Import/Export -------------------------------------------------------------------------
inline constexpr const char* kExportCaption = "Export error";
inline constexpr const char* kImportObjCaption = "Import OBJ error";
inline constexpr const char* kMdlCaption = "Save failed";
// The selected figure as OBJ with its ".rev" bone file: the pose of the animation's current
// frame for a static pose, a keyframe or a CFP animation, else the pose it shows.
TPanelMessage exportFigureObj(TWorld& world, const std::string& path);
// The OBJ file as a prop of the selected figure, its other props cleared.
TPanelMessage importObjProp(TWorld& world, const std::string& path);
// The current figure with its animation as glTF ("Export error" on failure).
TPanelMessage exportFigureGltf(TWorld& world, const std::string& path);
// The current figure's skill or keyframes as BVH.
TPanelMessage exportFigureBvh(TWorld& world, const std::string& path);
// A BVH motion retargeted onto the current figure's skeleton, saved as a skill at skillPath
// (with its binary container and CFP file) and played by the figure.
TPanelMessage importBvhSkill(TWorld& world, const std::string& bvhPath,
                             const std::string& skillPath);
// The part slot an "Export ... SKN" command writes (0 head to 3 right hand, 4 the first prop),
// -1 for other commands; and its export (a slot the figure lacks writes nothing).
int sknSlotOf(int command);
TPanelMessage exportPartSkn(TWorld& world, int slot, const std::string& path);
// The MDL mode (0 to 5) of an "Export MDL" command, -1 for other commands.
int mdlModeOf(int command);
// The selected figure as MDL: its current pose (static modes) or the keyed frames of its
// sequence's keyframe animations (animated modes).
TPanelMessage exportFigureMdl(TWorld& world, const std::string& path, const TMdlOptions& options);

}  // namespace shell
