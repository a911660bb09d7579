// Game folders and programs in folders whose names are not plain ASCII words: accented and
// Cyrillic letters, blanks. The arguments reach the programs whole, the game opens, and the
// render command is handed to its program however its folder is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "DemoGame.h"
#include "cli/CliRun.h"
#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace fs = std::filesystem;

namespace {

// The UTF-8 text of a path, the program's own form of names.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A quoted argument for runCli.
std::string quoted(const fs::path& path) {
  return "\"" + utf8(path) + "\"";
}

class FolderNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(fs::path(TAVORIN_DEMO_DIR) / "GameData"))
      GTEST_SKIP() << "no demo game folder";
    root_ = testFolder("tavorin-names");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(FolderNames, GameFoldersNamedInAnyLanguageOpen) {
  for (const char8_t* name :
       {u8"d\u00e9mo", u8"\u0434\u0435\u043c\u043e", u8"The Sims d\u00e9mo"}) {
    const fs::path game = root_ / fs::path(name);
    fs::create_directories(game);
    ASSERT_TRUE(linkOrCopyFolder(fs::path(TAVORIN_DEMO_DIR) / "GameData", game / "GameData"));
    const std::string label = utf8(game);

    TWorld world;
    const char* message = startWorld(world, utf8(game)).message;
    EXPECT_EQ(message, nullptr) << label << ": " << (message ? message : "");

    const CliRun skeleton = runCli("skeleton " + quoted(game / "GameData" / "adult-skeleton.cmx"));
    EXPECT_EQ(skeleton.status, 0) << label << "\n" << skeleton.err;
    const CliRun catalogue = runCli("catalogue --json " + quoted(game));
    ASSERT_EQ(catalogue.status, 0) << label << "\n" << catalogue.err;
    const auto document = nlohmann::json::parse(catalogue.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << catalogue.out.substr(0, 300);
    EXPECT_GT(document["entries"].size(), 10u) << label;
  }
}

TEST_F(FolderNames, TheRenderCommandIsHandedOverFromAFolderWithBlanks) {
  const fs::path bin = root_ / fs::path(u8"my tools \u0434\u0435\u043c\u043e");
  fs::create_directories(bin);
  for (const char* program : {"tavorin-cli", "tavorin-render"}) {
    const fs::path from = binProgram(program);
    if (!fs::exists(from)) GTEST_SKIP() << from << " is not built";
    fs::copy_file(from, bin / from.filename());
  }
  const CliRun help = runProgram(utf8(bin / fs::path(binProgram("tavorin-cli")).filename()),
                                 {"render", "--help"}, true, 60);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("usage: tavorin-cli render"), std::string::npos) << help.out;
}

}  // namespace
