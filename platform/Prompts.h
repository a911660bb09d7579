// The questions a command asks the user, without a window: message boxes, file dialogs and
// the small input dialogs. The window side answers them with real dialogs; tests answer them
// from a script. A command is handed the prompts it uses.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TFileChoice {
  std::string filter;  // "Pose library (*.psl)|*.psl||"
  std::string defaultExtension;
  std::string initialName;
  std::string initialFolder;
};

// What "New Key Frame" returns.
struct TNewKeyFrameAnswer {
  int length = 30;
  std::string start, finish;
};

// What "Add Key Frame" returns.
struct TAddKeyFrameAnswer {
  int time = 0;
  bool usePose = false;
  std::string pose, subset;
};

// What "Access Pose Library" shows: the poses with their comments and the subsets, the
// places the two lists open at (held to the lists), and who takes a comment the user edits
// while the dialog is open (the pose's place in the list, the new text).
struct TSelectPoseRequest {
  std::vector<std::string> poses, comments, subsets;
  bool apply = false;
  int pose = 0, subset = 0;
  std::function<void(int, const std::string&)> commentChanged;
};

// What "Access Pose Library" returns: the texts of its lists and comment box, and the places
// chosen in the lists (-1 for none).
struct TSelectPoseAnswer {
  std::string pose, subset, comment;
  int posePlace = -1, subsetPlace = -1;
};

// What "Select joints required for subset" returns: the rows chosen and the name typed.
struct TSubsetAnswer {
  std::vector<int> rows;
  std::string name;
};

class TPrompts {
 public:
  enum TAnswer { kYes, kNo, kCancel };
  virtual ~TPrompts() = default;

  // A box with an OK button.
  virtual void message(const std::string& text, const std::string& caption) = 0;
  // Yes/No, or Yes/No/Cancel.
  virtual TAnswer question(const std::string& text, const std::string& caption,
                           bool withCancel) = 0;
  // OK/Cancel: true for OK.
  virtual bool confirm(const std::string& text, const std::string& caption) = 0;
  virtual std::optional<std::string> openFile(const TFileChoice& choice) = 0;
  // With an overwrite prompt.
  virtual std::optional<std::string> saveFile(const TFileChoice& choice) = 0;
  // "Input name": nothing for Cancel; without cancel the dialog has no Cancel button.
  virtual std::optional<std::string> inputName(const std::string& initial,
                                               const std::string& caption, bool noCancel) = 0;
  // "Input value" with the range and the prompt as its caption.
  virtual std::optional<int> inputValue(int minimum, int maximum, const std::string& prompt) = 0;
  // "New Key Frame" listing the poses; the finish pose is not asked in bounce mode.
  virtual std::optional<TNewKeyFrameAnswer> newKeyFrame(const std::vector<std::string>& poses,
                                                        bool bounce) = 0;
  // "Add Key Frame" listing the poses and subsets, with the time range.
  virtual std::optional<TAddKeyFrameAnswer> addKeyFrame(const std::vector<std::string>& poses,
                                                        const std::vector<std::string>& subsets,
                                                        int minimum, int maximum) = 0;
  // "Access Pose Library" in apply mode (a subset chosen too) or save mode. Comments edited
  // while it is open go to the request's commentChanged, also when it is cancelled.
  virtual std::optional<TSelectPoseAnswer> selectPose(const TSelectPoseRequest& request) = 0;
  // "Select joints required for subset" listing the rows.
  virtual std::optional<TSubsetAnswer> selectSubset(const std::vector<std::string>& rows) = 0;
};

}  // namespace platform
