// The exchange formats from the menus, as a user walks them: a skill loaded from a file goes out
// through "Export BVH Motion", comes back through "Import BVH Motion" as a new skill, and the
// figure goes out through "Export glTF".
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TavorinSession.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, which the binary glTF file needs. A file that cannot be opened gives
// an empty string, so a wait can poll a path before it exists.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExchangeMenus : public TTavorinTest {};

const std::vector<int> kLoadAnimationFile = menuPlace({"Animation", "Load Animation from File"});
const std::vector<int> kExportBvh = menuPlace({"Animation", "Export BVH Motion"});
const std::vector<int> kImportBvh = menuPlace({"Animation", "Import BVH Motion"});
const std::vector<int> kExportGltf = menuPlace({"Import/Export", "Export glTF"});

TEST(ExchangeMenuPlaces, CountItemsAsTheMenusShowThem) {
  // A place holds one index for each name on the path, counted from zero: {3, 1} is the second
  // item of the fourth menu.
  EXPECT_EQ(menuPlace({"File", "About"}), (std::vector<int>{0, 0}));
  EXPECT_EQ(menuPlace({"File", "Options", "Pin feet"}).size(), 3u);
  EXPECT_EQ(kLoadAnimationFile, (std::vector<int>{3, 1}));
  for (const auto& place : {kExportBvh, kImportBvh, kExportGltf}) EXPECT_EQ(place.size(), 2u);
}

TEST_F(ExchangeMenus, BvhOutAndInAndGltfOut) {
  const fs::path bvh = fs::path(folder) / "wave.bvh";
  const fs::path skill = fs::path(folder) / "GameData" / "Animation" / "Adult" / "a2o-bvhwave.cmx";
  const fs::path glb = fs::path(folder) / "sim.glb";

  choose(kLoadAnimationFile);
  chooseInFileDialog("Open", folder + "/GameData/Animation/Adult/a2o-wave.cmx");
  waitForMenuBar();
  choose(kExportBvh);
  chooseInFileDialog("Save As", bvh.string());
  // In a BVH file "Frame Time:" follows the whole hierarchy, so once it is found the header
  // checked next is already written.
  ASSERT_TRUE(waitUntil([&] { return fileText(bvh).find("Frame Time:") != std::string::npos; }))
      << "no BVH file written";
  EXPECT_EQ(fileText(bvh).rfind("HIERARCHY\nROOT ROOT\n", 0), 0u);

  waitForMenuBar();
  choose(kImportBvh);
  // The import asks twice: first for the motion to read, then for the skill to write.
  chooseInFileDialog("Open", bvh.string());
  chooseInFileDialog("Save As", skill.string());
  // One import writes three files side by side, and ".bcf" is added after ".cmx", not put in its
  // place.
  EXPECT_TRUE(waitUntil([&] {
    return fs::exists(skill) && fs::exists(skill.string() + ".bcf") &&
           fs::exists(skill.parent_path() / "xskill-a2o-bvhwave.cfp");
  })) << "the imported skill is not written";

  waitForMenuBar();
  choose(kExportGltf);
  chooseInFileDialog("Save As", glb.string());
  // The existence check goes first because file_size throws for a missing file; the size keeps a
  // just created, still empty file from passing.
  ASSERT_TRUE(waitUntil([&] { return fs::exists(glb) && fs::file_size(glb) > 1000; }))
      << "no glTF file written";
  EXPECT_EQ(fileText(glb).substr(0, 4), "glTF");
  screenshot(desktop->rect(window), "after-exports");
}

}  // namespace
}  // namespace gui
