// The commands of the KeyFrame menu and the save prompt that runs before the animation of the
// current figure is replaced, without a window: the dialogs are asked through the prompts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Prompts.h"

class TWorld;
class TFigure;
class TAnimation;

namespace keyframe_command {
constexpr int kLoad = 10020;
constexpr int kSave = 10021;
constexpr int kSaveAs = 10022;
constexpr int kConvert = 10023;
constexpr int kNewBounce = 10024;
constexpr int kNewTranslation = 10025;
constexpr int kAddKey = 10026;
constexpr int kMoveKey = 10027;
constexpr int kScale = 10028;
}  // namespace keyframe_command

// The range of "Input value": a maximum below the minimum becomes the minimum + 1.
struct TValueRange {
  TValueRange(int minimum, int maximum);
  std::string text() const;  // "Allowed values in range %d..%d"
  int start() const { return (maximum - minimum) / 2; }
  bool accepts(int value) const { return value >= minimum && value <= maximum; }
  int minimum, maximum;
};

// "New Key Frame"'s length: below 3 it becomes 3 (corrected is then set).
int newKeyLength(int typed, bool& corrected);

// The range "Move Keyframe" offers for the key at time a.
void moveKeyRange(const TAnimation& animation, int a, int& minimum, int& maximum);

// The span of a keyframe animation in frames: length / 66 with bounce, else length / 33.
int keySpan(const TAnimation& animation);

// The question askSaveChanges asks for an animation of that kind; nullptr for none.
const char* saveChangesQuestion(int kind);

class TKeyframeCommands {
 public:
  // What the control panel does after a command.
  enum TOutcome { kNothing = 0, kRefresh = 1, kKeysChanged = 2 };

  // savePose runs "Save Pose To Library" for the figure (false when nothing was saved).
  TKeyframeCommands(TWorld& world, platform::TPrompts& prompts,
                    std::function<bool(TFigure&)> savePose);

  static bool Enabled(int id, const TFigure* figure);
  TOutcome Run(int id, TFigure* figure);

  // The save prompt for the figure (mode 0, 1, 2; 3 asks nothing). True when the work may be
  // replaced: unchanged, answered No, or saved. With cancel (at close) the question has a
  // Cancel button, which returns false; so does a save that failed or whose file dialog was
  // cancelled, so the work is not lost.
  bool askSaveChanges(int mode, TFigure& figure, bool withCancel = false);
  // The questions about every figure's changed work before the program closes (with Cancel),
  // each figure made current first so the user sees which one is asked about. False when
  // the user cancelled or a save failed.
  bool askAboutEveryFigure(const std::function<void(int)>& makeCurrent);
  // The keyframe save: false when nothing was written.
  bool saveKeyframes(TFigure& figure, bool forceName);
  bool SaveCfpAs(TFigure& figure);

 private:
  TWorld& world_;
  platform::TPrompts& prompts_;
  std::function<bool(TFigure&)> savePose_;
};
