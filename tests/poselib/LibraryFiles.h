// Skeletons and small pose library files for the pose library tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Skeleton.h"
#include "model/SkeletonText.h"
#include "poselib/PoseLibrary.h"

// Adult (13 bones), child (13 bones) and a third skeleton "cat-skeleton" (3 bones).
inline void loadTestSkeletons(TSkeletonList& list, bool withThird = true) {
  auto load = [&](const char* path, const std::string& text) {
    ASSERT_EQ(list.loadTextSkeleton(path, reinterpret_cast<const uint8_t*>(text.data()),
                                    text.size(), nullptr),
              nullptr);
  };
  load("\\GameData\\adult-skeleton.cmx", skeletonText(humanoidBones(), true));
  load("\\GameData\\child-skeleton.cmx", skeletonText(humanoidBones(), false));
  if (withThird) {
    const std::vector<TestBone> cat = {
        {"CROOT", "NULL"}, {"CPELVIS", "CROOT"}, {"CTAIL", "CPELVIS"}};
    load("\\GameData\\cat-skeleton.cmx", skeletonText(cat, false));
  }
}

// A pose record of J joints whose "Time" line carries the slot.
inline std::string record(int slot, int joints, float rootZ = 0.5f) {
  std::string out = "Time " + std::to_string(slot) + " " + std::to_string(joints) + "\n";
  out += "| 0 1 " + std::to_string(rootZ) + " |\n| 0 0.9 0 |\n";
  for (int j = 0; j < joints; ++j) out += "| 0 0 0.6 0.8 |\n";
  return out;
}

inline std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A fresh folder of the running test's own.
inline std::filesystem::path libraryFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("psl-" + std::string(info->test_suite_name()) + "-" +
                                  info->name() + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A picture of the given size whose pixels follow the pattern.
template <typename Pattern>
TPoseImage pictureOf(int width, int height, Pattern pattern) {
  TPoseImage image;
  image.setSize(width, height);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i)
      image.pixels[static_cast<size_t>(j * width + i)] = static_cast<uint16_t>(pattern(i, j));
  }
  image.valid = true;
  return image;
}
