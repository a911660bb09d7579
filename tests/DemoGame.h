// A game folder of one test's own over the demo game folder.
//
// The program writes into its game folder (archive members extracted to a temporary file,
// the archive cache, the workspace file), and test programs run in parallel: a test that
// loads from the demo folder's archives works in a folder of its own, with the demo's
// GameData linked (or, where links are not possible, copied) into it.
#pragma once

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

// Links the folder at to to the folder from, or copies it where links cannot be made (Windows
// without the right to make them, wine). False when neither works.
inline bool linkOrCopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directory_symlink(from, to, ec);
  if (ec) {
    ec.clear();
    fs::copy(from, to, fs::copy_options::recursive, ec);
  }
  return !ec;
}

class TPrivateGameFolder {
 public:
  TPrivateGameFolder() {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(TAVORIN_DEMO_DIR) / "GameData";
    if (!fs::is_directory(demo)) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            ("tavorin-game-" + std::string(info ? info->test_suite_name() : "test") + "-" +
             std::string(info ? info->name() : "") + "-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_, ec);
    available_ = linkOrCopyFolder(demo, root_ / "GameData");
  }
  ~TPrivateGameFolder() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  TPrivateGameFolder(const TPrivateGameFolder&) = delete;
  TPrivateGameFolder& operator=(const TPrivateGameFolder&) = delete;

  bool available() const { return available_; }
  std::string path() const { return root_.string(); }

 private:
  std::filesystem::path root_;
  bool available_ = false;
};

// A world started on a game folder of the test's own, its game files scanned.
#include <memory>

#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

class TScannedDemoWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game_.available());
    world_ = std::make_unique<TWorld>();
    ASSERT_EQ(startWorld(*world_, game_.path()).message, nullptr);
    world_->scanGameFiles();
  }
  TPrivateGameFolder game_;
  std::unique_ptr<TWorld> world_;
};
