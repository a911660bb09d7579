// Each reader reads its file within what its format can hold: a file one byte past that is
// refused by its size, with the format's own message, before a byte of it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/SkillHeader.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "mesh/Obj.h"
#include "model/IntStream.h"
#include "model/NameTable.h"
#include "model/Skeleton.h"
#include "sequencer/Sequencer.h"

namespace fs = std::filesystem;

namespace {

// Pads a file with blank lines (zeros for a binary one) to size bytes.
void padTo(const fs::path& path, uint64_t size, char fill) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  const std::string block(1 << 20, fill);
  for (uint64_t at = fs::file_size(path); at < size;) {
    const uint64_t n = std::min<uint64_t>(block.size(), size - at);
    out.write(block.data(), static_cast<std::streamsize>(n));
    at += n;
  }
}

TEST(ReaderBounds, AGoodFilePaddedPastItsFormatsBoundIsRefusedWithTheFormatsMessage) {
  const fs::path demo = fs::path(TAVORIN_DEMO_DIR) / "GameData";
  const fs::path root =
      fs::temp_directory_path() / ("tavorin-bounds-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  TSkeletonList skeletons;
  ASSERT_EQ(skeletons.loadTextSkeleton((demo / "adult-skeleton.cmx").string(), nullptr), nullptr);
  TNameTable names;
  TMeshContext context;
  context.skeletons = &skeletons;
  context.morphNames = &names;
  setCurrentMeshContext(&context);

  struct Case {
    const char* file;
    uint64_t bound;
    const char* message;  // past the bound
    std::function<void(const fs::path&)> make;
    std::function<const char*(const std::string&)> read;
  };
  const auto copyOf = [&](const char* from) {
    return [&demo, from](const fs::path& path) { fs::copy_file(demo / from, path); };
  };
  const auto text = [](const char* contents) {
    return [contents](const fs::path& path) { std::ofstream(path, std::ios::binary) << contents; };
  };
  const Case cases[] = {
      {"adult-skeleton.cmx", TSkeletonList::kFileBound, skeleton_messages::kFormat,
       copyOf("adult-skeleton.cmx"),
       [](const std::string& path) {
         TSkeletonList fresh;
         return fresh.loadTextSkeleton(path, nullptr);
       }},
      {"a2o-wave.cmx", kSkillTextFileBound, skill_messages::kData,
       copyOf("Animation/Adult/a2o-wave.cmx"),
       [&](const std::string& path) {
         TSkillHeader header;
         return readSkillHeaderText(path, skeletons, 0, header);
       }},
      {"a2o-idle.cmx", kSkillTextFileBound, skill_messages::kData,
       copyOf("Animation/Adult/a2o-idle.cmx"),
       [&](const std::string& path) {
         TAnimation animation;
         return animation.loadSkillText(path, skeletons, 0, true);
       }},
      {"moves.sps", TSequencer::kStateFileBound, sequencer_messages::kUnexpected,
       [](const fs::path& path) { TSequencer().writeState(path.string()); },
       [](const std::string& path) {
         static TSequencerMessage result;
         TSequencer sequencer;
         result = sequencer.readState(path);
         return result.text.empty() ? nullptr : result.text.c_str();
       }},
      {"chair.obj", kObjFileBound, obj_messages::kData,
       text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
       [](const std::string& path) {
         TMesh mesh;
         return importObj(mesh, path, nullptr, 0, false);
       }},
      {"b001fafit_01.ske", TMesh::kRecordFileBound, mesh_messages::kInvalid,
       [&](const fs::path& path) { TMesh().writeRecordFile(path.string(), names); },
       [&](const std::string& path) {
         TMesh mesh;
         return mesh.readRecord(path, names);
       }},
      {"record.int", 1 << 20, "refused", text("\1\0\0\0"),
       [](const std::string& path) {
         TIntStream in;
         return in.openRead(path, 1 << 20) ? nullptr : "refused";
       }},
  };
  for (const Case& c : cases) {
    const fs::path path = root / c.file;
    c.make(path);
    EXPECT_EQ(c.read(path.string()), nullptr) << c.file;
    // Blank lines, or zeros after a binary record, change nothing of what the file holds.
    padTo(path, c.bound, std::string(c.file).ends_with(".ske") ? '\0' : '\n');
    EXPECT_EQ(c.read(path.string()), nullptr) << c.file << " at its bound";
    padTo(path, c.bound + 1, std::string(c.file).ends_with(".ske") ? '\0' : '\n');
    const char* message = c.read(path.string());
    ASSERT_NE(message, nullptr) << c.file;
    EXPECT_STREQ(message, c.message) << c.file;
  }
  setCurrentMeshContext(nullptr);
  fs::remove_all(root);
}

}  // namespace
