// Builds resource headers and folders of them for the renamer's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "renamer/ResourceHeader.h"

namespace brindle_test {

// Writes the low byte first whatever the host's byte order, so 0xDEADBEEF goes out as EF BE AD DE.
inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A header string with its 7-bit variable-length prefix.
inline void putString(std::vector<uint8_t>& out, const std::string& text) {
  uint64_t n = text.size();
  // The test comes last so that an empty text still gets its one prefix byte, 0. A size of 200
  // gives 0xC8 (72 plus the continue bit), then 0x01.
  do {
    uint8_t byte = n & 0x7F;
    n >>= 7;
    if (n) byte |= 0x80;
    out.push_back(byte);
  } while (n);
  out.insert(out.end(), text.begin(), text.end());
}

// The defaults make a complete texture header, so a test sets just the fields it is about.
struct THeaderRecipe {
  bool versionMark = true;
  uint32_t links = 0;
  std::vector<uint32_t> items = {TResourceHeader::kTextureType};
  std::string name = "wall_txtr";
};

// A header the way the game writes it, followed by a little body.
inline std::vector<uint8_t> buildResource(const THeaderRecipe& recipe) {
  std::vector<uint8_t> out;
  if (recipe.versionMark) putU32(out, TResourceHeader::kVersionMark);
  putU32(out, recipe.links);
  for (uint32_t i = 0; i < recipe.links; ++i) {
    // A link is four words with the version mark and three without it: 3 unversioned links take 9
    // words.
    for (int w = 0; w < (recipe.versionMark ? 4 : 3); ++w) putU32(out, 0x1000 + i);
  }
  putU32(out, static_cast<uint32_t>(recipe.items.size()));
  for (uint32_t id : recipe.items) putU32(out, id);
  putString(out, "cImageData");
  // Repeats the first item's id as the block's type. An empty list has no first item to read, so 0
  // goes in its place.
  putU32(out, recipe.items.empty() ? 0 : recipe.items[0]);
  putU32(out, 9);
  putString(out, "cSGResource");
  putU32(out, 0);
  putU32(out, 2);
  putString(out, recipe.name);
  // Tests find the name by counting back from the end of the buffer, so a body of another length
  // than these 4 bytes breaks their offsets.
  putU32(out, 0xDEADBEEF);
  return out;
}

inline std::vector<uint8_t> texture(const std::string& name) {
  THeaderRecipe recipe;
  recipe.name = name;
  return buildResource(recipe);
}

inline std::vector<uint8_t> geometry(const std::string& name) {
  THeaderRecipe recipe;
  recipe.items = {TResourceHeader::kGeometryType};
  recipe.name = name;
  return buildResource(recipe);
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Every regular file and link under a folder, as paths relative to it, sorted.
inline std::vector<std::string> filesUnder(const std::filesystem::path& root) {
  std::vector<std::string> found;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // is_directory() follows links, so a link to a folder needs the second test to be listed. The
    // iterator does not descend into such links by default.
    if (!it->is_directory() || it->is_symlink()) {
      found.push_back(std::filesystem::relative(it->path(), root).generic_string());
    }
  }
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(found.begin(), found.end());
  return found;
}

// A fresh folder of its own under the system's temporary folder, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The counter keeps folders apart within one process, the random number between processes
    // running the same test.
    root_ = std::filesystem::temp_directory_path() /
            ("brindle-" + std::string(info->name()) + "-" + std::to_string(std::random_device{}()) +
             "-" + std::to_string(serial++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full rights again, in case a test took them from the root folder, or
    // remove_all could not empty it. The error code keeps a failed cleanup from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  std::string rootPath() const { return root_.string(); }

  std::filesystem::path root_;
};

}  // namespace brindle_test
