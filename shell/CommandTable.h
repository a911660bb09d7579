// The main window's menu bar and accelerators as data: the menu texts with their mnemonics
// and key names, the command identifiers, and which commands this build carries out.
#pragma once

#include <span>

namespace command {
// The shell's own commands.
constexpr int kAbout = 128;
constexpr int kHelp = 1090;
constexpr int kSpeedNormal = 10000;
constexpr int kSpeedSingleStep = 10005;
constexpr int kStep = 10006;
constexpr int kShowBlend = 10007;
constexpr int kShowStats = 10008;
constexpr int kOldSliderOrder = 10009;
constexpr int kReloadFileLists = 10010;
constexpr int kCaptureFull = 10011;
constexpr int kCaptureHalf = 10012;
constexpr int kResetCameraLights = 10013;
constexpr int kDiagnostics = 10043;
constexpr int kAddSearchPath = 10044;
constexpr int kAdvancedGraphics = 10045;
constexpr int kDeleteAllPaths = 10047;
constexpr int kExitNoSave = 10049;
constexpr int kResetWorldOffset = 10050;
constexpr int kDeletePath = 10053;
constexpr int kBeep = 10095;
constexpr int kExit = 57665;
constexpr int kShowDirectories = 10051;
constexpr int kShowDirectoryList = 10052;
// The commands of the other menus.
constexpr int kChoosePoseLibrary = 10056;
constexpr int kSaveKeyframes = 10021;
constexpr int kSaveKeyframesAs = 10022;
constexpr int kAddKeyframe = 10026;
constexpr int kMoveKeyframe = 10027;
constexpr int kScaleAnimation = 10028;
constexpr int kConvertToCfp = 10023;
constexpr int kLoadCfp = 10048;
constexpr int kLoadAnimationFile = 10029;
constexpr int kSaveCfp = 10030;
constexpr int kSaveCfpAs = 10031;
constexpr int kTrimCfp = 10057;
constexpr int kChangeLeftHand = 10032;
constexpr int kChangeRightHand = 10033;
constexpr int kAddProps = 10034;
constexpr int kClearProps = 10035;
constexpr int kExportObj = 10036;
constexpr int kImportObj = 10037;
constexpr int kExportHeadSkn = 10038;
constexpr int kExportPropSkn = 10042;
constexpr int kMdlStaticHead = 10089;
constexpr int kMdlAnimatedHead = 10090;
constexpr int kMdlStaticFigure = 10091;
constexpr int kMdlAnimatedFigure = 10092;
constexpr int kMdlStaticNoHead = 10093;
constexpr int kMdlAnimatedNoHead = 10094;
// The "&Tools" menu.
constexpr int kMirrorPose = 10100;
constexpr int kMirrorAnimation = 10101;
constexpr int kLoopSeam = 10102;
constexpr int kBlendPose = 10103;
constexpr int kOnionSkin = 10104;
constexpr int kOnionFrames = 10105;
// Grabbing the figure and the exchange formats.
constexpr int kPinFeet = 10200;
constexpr int kExportGltf = 10201;
constexpr int kImportBvh = 10202;
constexpr int kExportBvh = 10203;
}  // namespace command

// A popup opens a submenu that runs to its matching end; items are plain, radio-marked or
// check-marked.
enum class TMenuKind { kPopup, kEnd, kItem, kRadio, kCheck };

struct TMenuEntry {
  TMenuKind kind;
  int id;            // 0 for popups and ends
  const char* text;  // with "&" before the mnemonic and "\t" before the key name
};

// The menu bar from left to right, each popup followed by its items and closed by an end.
std::span<const TMenuEntry> menuBarEntries();

enum class TAcceleratorKey { kF1, kF2, kF5, kEnter };
struct TAccelerator {
  TAcceleratorKey key;
  int id;
};
std::span<const TAccelerator> acceleratorEntries();

// Whether this build carries the command out; the menu shows every other command disabled.
bool commandBuilt(int id);
