// A save that fails, as a user meets it: the message box says which file could not be saved
// and why, in the system's words, and the file the user had is still there as it was.
#include <sys/mount.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "PanelSession.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

// A folder on a file system of its own, made read-only once the user's old file is in it, as
// a write-protected card or a share the user may only read; unmounted when the test ends.
class TReadOnlyFolder {
 public:
  explicit TReadOnlyFolder(const fs::path& path, const std::string& oldName,
                           const std::string& oldText)
      : path_(path) {
    fs::create_directories(path);
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") != 0) return;
    mounted_ = true;
    std::ofstream(path / oldName, std::ios::binary) << oldText;
    readOnly_ = ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~TReadOnlyFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  TReadOnlyFolder(const TReadOnlyFolder&) = delete;
  TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
  bool ok() const { return readOnly_; }

 private:
  fs::path path_;
  bool mounted_ = false;
  bool readOnly_ = false;
};

class FailedSaves : public TPanelTest {
 protected:
  // The first label of the program on the screen whose text holds both parts.
  std::optional<TAccessible> labelWith(const std::string& a, const std::string& b) {
    std::optional<TAccessible> found;
    waitUntil([&] {
      for (const TAccessible& object : bus->objects(kProgram)) {
        if (object.role == "label" && object.onScreen() &&
            object.name.find(a) != std::string::npos && object.name.find(b) != std::string::npos)
          found = object;
      }
      return found.has_value();
    });
    return found;
  }
};

TEST_F(FailedSaves, TheMessageNamesTheFileAndTheSystemsReasonAndTheOldFileStays) {
  const fs::path cards = fs::path(folder) / "card";
  const TReadOnlyFolder card(cards, "sim.obj", "# my old figure\n");
  if (!card.ok()) GTEST_SKIP() << "no read-only file system can be mounted here";

  choose(menuPlace({"Import/Export", "Export OBJ"}));
  const std::optional<TWindow> chooser = dialogTitled("Save As");
  ASSERT_TRUE(chooser) << "no file dialog";
  ASSERT_TRUE(desktop->activate(*chooser));
  desktop->tap(XK_a, {XK_Control_L});
  desktop->type((cards / "sim.obj").string());
  desktop->grabSettled(*chooser);
  desktop->tap(XK_Return);
  // The file is there: the user is asked whether to replace it, and says yes.
  const std::optional<TAccessible> replace = bus->waitFor(kProgram, "Replace", "push button");
  ASSERT_TRUE(replace) << "no question whether to replace the file";
  desktop->click(replace->rect.centreX(), replace->rect.centreY());
  ASSERT_TRUE(desktop->waitUntilGone(*chooser));

  const std::optional<TWindow> box = dialogTitled("Export error");
  ASSERT_TRUE(box) << "no message that the export failed";
  const std::optional<TAccessible> text =
      labelWith(cards.string() + "/sim", "Read-only file system");
  screenshot(desktop->rect(*box), "failed-save-message");
  ASSERT_TRUE(text) << "the message does not say which file and why";
  EXPECT_EQ(text->name.rfind("Failed to open output file", 0), 0u) << text->name;
  desktop->tap(XK_Return);
  EXPECT_TRUE(desktop->waitUntilGone(*box));
  EXPECT_EQ(readFile((cards / "sim.obj").string()), "# my old figure\n");
}

}  // namespace
}  // namespace gui
