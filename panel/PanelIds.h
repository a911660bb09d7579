// Control ids of the control panel's form. They are the wx window ids of its controls, so the
// command table, the tests and the accessibility names can find each control.
#pragma once

namespace panel_id {

// Tab controls.
constexpr int kUpperTabs = 1014;
constexpr int kLowerTabs = 1131;

// Lights/Camera page.
constexpr int kPresetList = 1015;
constexpr int kRotationList = 1016;
constexpr int kViewpointGroup = 1030;
constexpr int kCameraLightGroup = 1032;
constexpr int kSelectionList = 1040;
constexpr int kRequired = 1041;
constexpr int kUsePicture = 1042;
constexpr int kDirectionLabel = 1043;
constexpr int kElevationLabel = 1044;
constexpr int kZoomLabel = 1045;
constexpr int kOffsetLabel = 1046;
constexpr int kSliderV1 = 1047;  // direction; V2..V4 follow
constexpr int kSwatchPlace = 1051;
constexpr int kChangeColour = 1052;
constexpr int kSwatch = 1054;
constexpr int kAddPicture = 1055;

// Character tab.
constexpr int kJointList = 1017;
constexpr int kSliderJ1 = 1018;  // J2, J3 follow
constexpr int kFigureTypeList = 1021;
constexpr int kBodyMeshList = 1022;
constexpr int kBodyTextureList = 1023;
constexpr int kHeadMeshList = 1024;
constexpr int kHeadTextureList = 1025;
constexpr int kJointGroup = 1026;
constexpr int kBodyLabel = 1027;
constexpr int kHeadLabel = 1028;
constexpr int kTypeLabel = 1029;
constexpr int kFiguresGroup = 1031;
constexpr int kTimeGroup = 1033;
constexpr int kCourse = 1034;
constexpr int kMedium = 1035;
constexpr int kFine = 1036;
constexpr int kLayoutList = 1037;
constexpr int kControlList = 1038;
constexpr int kKeyTimeList = 1053;
constexpr int kPreLabel = 1057;
constexpr int kEditLabel = 1058;
constexpr int kPostLabel = 1059;
constexpr int kPreSlider = 1060;
constexpr int kEditSlider = 1061;
constexpr int kPostSlider = 1062;
constexpr int kTextureFilter = 1063;
constexpr int kBodyFilter = 1064;
constexpr int kSkinFilter = 1065;
constexpr int kFilterLabel = 1130;
constexpr int kUndo = 10054;

// Lower page "User camera/light positions".
constexpr int kMemoryGroup = 1112;
constexpr int kFirstMemoryButton = 1113;  // PRESET 1113, CLEAR 1114, ... CLEAR 1124
constexpr int kMouseTargetList = 1125;
constexpr int kSetUseLabel = 1132;
constexpr int kClearLabel = 1133;

// Lower page "Animation timeline".
constexpr int kTimelineGroup = 1135;
constexpr int kTimelinePlace = 1134;
constexpr int kTimeline = 1136;

// Library Manager page: the picture box.
constexpr int kBitmapPlace = 10083;
constexpr int kBitmap = 10084;
constexpr int kPosesRadio = 10073;

}  // namespace panel_id

// The pose library menu's commands, which the Library Manager page carries out.
namespace library_command {
constexpr int kNew = 10014;
constexpr int kLoad = 10015;
constexpr int kSave = 10016;
constexpr int kSaveAs = 10017;
constexpr int kSelectPose = 10018;
constexpr int kSavePose = 10019;
constexpr int kRename = 10055;
constexpr int kChoose = 10056;
}  // namespace library_command
