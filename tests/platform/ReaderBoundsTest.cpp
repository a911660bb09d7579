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
#include "animation/BcfReader.h"
#include "animation/Bvh.h"
#include "animation/BvhRetarget.h"
#include "animation/SkillHeader.h"
#include "assets/Catalogue.h"
#include "mesh/Bitmap.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "mesh/Obj.h"
#include "model/IntStream.h"
#include "model/NameTable.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"
#include "poselib/PoseLibrary.h"
#include "scene/Mdl.h"
#include "sequencer/Sequencer.h"

namespace fs = std::filesystem;

namespace {

// Pads a file with blank lines (zeros for a binary one) to size bytes.
void padTo(const fs::path& path, uint64_t size, char fill) {
  // Append mode keeps the good content in front; only the filler is added.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  const std::string block(1 << 20, fill);
  // Starts from the present length, so a second call for one byte more writes just that byte, and
  // a file already long enough is left alone.
  for (uint64_t at = fs::file_size(path); at < size;) {
    const uint64_t n = std::min<uint64_t>(block.size(), size - at);
    out.write(block.data(), static_cast<std::streamsize>(n));
    at += n;
  }
}

// Reads four bytes, lowest first: 54 0 0 0 gives 54. The top byte is widened to unsigned before
// its shift, because a value of 128 or more shifted by 24 would not fit a signed int. The caller
// must keep at + 3 inside the vector.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}
void putU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  // The reverse of u32At: lowest byte first, into bytes that must already exist.
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A binary container of one suit whose name (a long string, consumed and cut) makes the file
// size bytes long: a good container of any size.
void writeContainerOfSize(const fs::path& path, uint64_t size) {
  std::vector<uint8_t> bytes;
  // Appends one number by growing the vector by four bytes and filling the new end.
  const auto put = [&](uint32_t v) {
    bytes.resize(bytes.size() + 4);
    putU32At(bytes, bytes.size() - 4, v);
  };
  put(0);  // skeletons
  put(1);  // suits
  bytes.push_back(255);
  // Everything but the name's characters takes 29 bytes: 8 for the two counts, 5 for the 255 and
  // this length, 16 for the four numbers after the name. A 4096-byte file so gets a name of 4067
  // characters. A size under 29 would wrap around.
  const uint32_t name = static_cast<uint32_t>(size - 29);
  put(name);
  bytes.resize(bytes.size() + name, 'n');
  put(0);  // suit type
  put(0);  // props
  put(0);  // skins
  put(0);  // skills
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

// A cache file made size bytes long with zeros before its checks, sealed again: a good cache
// of any size.
void growCache(const fs::path& path, uint64_t size) {
  std::vector<uint8_t> bytes;
  // The target size serves as the read limit, so the cache must not already be longer than it is
  // to become. A failed assertion leaves this helper only, not the test that called it.
  ASSERT_TRUE(platform::readFileBounded(path.string(), size, bytes) == platform::TReadStatus::kOk);
  const size_t grow = static_cast<size_t>(size - bytes.size());
  // The offsets are followed from the end backwards: the number 8 bytes before the end of the file
  // gives trailer, the number 8 bytes before trailer gives loose, and the checks start 20 bytes
  // before loose.
  const size_t trailer = u32At(bytes, bytes.size() - 8);
  const size_t loose = u32At(bytes, trailer - 8);
  const size_t checks = loose - 20;
  // The zeros go in front of the checks, so what precedes them keeps its place and everything from
  // the checks on moves up by grow.
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(checks), grow, 0);
  // Three stored offsets point into the part that moved: the one inside the checks, the one before
  // the trailer and the one near the end of the file. Each is found at its new place and raised by
  // grow. Left as they were, they would point into the old layout.
  putU32At(bytes, checks + grow + 12, static_cast<uint32_t>(checks + grow));
  putU32At(bytes, trailer + grow - 8, static_cast<uint32_t>(loose + grow));
  putU32At(bytes, bytes.size() - 8, static_cast<uint32_t>(trailer + grow));
  // Sealing comes last, after the bytes and offsets are final, since it has to cover the changed
  // contents.
  ASSERT_TRUE(TFileCatalogue::sealCacheBytes(bytes));
  ASSERT_TRUE(platform::writeFileAtomic(path.string(), bytes.data(), bytes.size()));
}

// Runs one table of formats through the same steps: make a good file, read it, pad it to exactly
// the bound and read it again, then add one byte and expect the row's message. The two good reads
// show that the refusal comes from the size and not from the content or the padding.
TEST(ReaderBounds, AGoodFilePaddedPastItsFormatsBoundIsRefusedWithTheFormatsMessage) {
  const fs::path demo = fs::path(TAVORIN_DEMO_DIR) / "GameData";
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path root =
      fs::temp_directory_path() / ("tavorin-bounds-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  TSkeletonList skeletons;
  // The demo skeleton is loaded first because the skill, pose library and catalogue rows below are
  // read against it. The loader returns nullptr for success, the convention that the table's read
  // functions follow too.
  ASSERT_EQ(skeletons.loadTextSkeleton((demo / "adult-skeleton.cmx").string(), nullptr), nullptr);
  TNameTable names;
  TMeshContext context;
  context.skeletons = &skeletons;
  context.morphNames = &names;
  setCurrentMeshContext(&context);

  // One row of the table. make writes the smallest useful good file at the path it is given; read
  // gives nullptr when the file is accepted and a message when it is refused.
  struct Case {
    const char* file;
    uint64_t bound;
    const char* message;  // past the bound
    std::function<void(const fs::path&)> make;
    std::function<const char*(const std::string&)> read;
    // Makes the good file size bytes long; blank lines (zeros after a binary record) unless
    // given.
    std::function<void(const fs::path&, uint64_t)> pad = {};
  };
  const auto copyOf = [&](const char* from) {
    // from is captured by value because the returned function runs long after copyOf has returned;
    // demo may be a reference, as it outlives the table.
    return [&demo, from](const fs::path& path) { fs::copy_file(demo / from, path); };
  };
  const auto text = [](const char* contents) {
    return [contents](const fs::path& path) { std::ofstream(path, std::ios::binary) << contents; };
  };
  const Case cases[] = {
      {"adult-skeleton.cmx", TSkeletonList::kFileBound, skeleton_messages::kFormat,
       copyOf("adult-skeleton.cmx"),
       [](const std::string& path) {
         // A new list for each read, so a skeleton loaded by the read before cannot affect this
         // one.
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
         // Static because the returned pointer refers to this string's characters, which must
         // outlive the call. The next read overwrites it, so a caller has to be done with the
         // message by then.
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
         // The limit is an argument of openRead here, not a constant of the class, so the row
         // passes the same 1 MiB that it names as its bound. Only success or failure comes back,
         // hence the made-up word "refused".
         TIntStream in;
         return in.openRead(path, 1 << 20) ? nullptr : "refused";
       }},
      {"head.skn", TMesh::kMeshFileBound, mesh_messages::kInvalid,
       copyOf("ObjM/Head/xskin-C001MA_Ross-HEAD-HEADB.skn"),
       [](const std::string& path) {
         TMesh mesh;
         return mesh.readSkn(path, 0);
       }},
      {"body.bmf", TMesh::kMeshFileBound, mesh_messages::kInvalid,
       copyOf("ObjM/Body/xskin-b001mafit_01-PELVIS-BODY.bmf"),
       [](const std::string& path) {
         TMesh mesh;
         return mesh.readBmf(path, 0);
       }},
      {"skin.bmp", TMdlSkin::kFileBound, mdl_messages::kOpen, copyOf("TexF/Hand/HFROlgt.bmp"),
       [](const std::string& path) {
         static TMdlSkin skin;
         return skin.open(path);
       }},
      {"skills.cmx.bcf", TBcfReader::kFileBound, bcf_messages::kNotAllRead,
       [](const fs::path& path) { writeContainerOfSize(path, 4096); },
       [](const std::string& path) {
         // Kept alive between calls, since the error text is asked of the reader and used after
         // this function has returned.
         static TBcfReader reader;
         return reader.listSkills(path) ? nullptr : reader.errorText();
       },
       writeContainerOfSize},
      {"poses.psl", TPoseLibrary::kFileBound, pose_library_messages::kTooLarge,
       [&](const fs::path& path) {
         // A library that was just created and holds no added poses is enough for a good file.
         TPoseLibrary library;
         library.create(skeletons, path.string().c_str());
         ASSERT_EQ(library.save(path.string().c_str()), nullptr);
       },
       [&](const std::string& path) {
         static TPoseLibrary library;
         return library.load(path, skeletons);
       }},
      {"wave.bvh", kBvhFileBound, bvh_messages::kTooLong,
       text("HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
            " End Site\n {\n  OFFSET 0 1 0\n }\n}\nMOTION\nFrames: 1\n"
            "Frame Time: 0.0333333\n0 0 0\n"),
       [](const std::string& path) {
         TBvhMotion motion;
         return readBvhFile(path, motion);
       }},
      {"wave.map", kBvhJointMapBound, bvh_messages::kMapFormat, text("# joints\nHips PELVIS\n"),
       [](const std::string& path) {
         TBvhJointMap map;
         return readBvhJointMap(path, map);
       }},
      // What a scan reads of a skill container: a container past its bound gives no skill.
      {"scan/a2o-wave.cmx", kSkillTextFileBound, "no skill",
       [&](const fs::path& path) {
         // The skill gets a folder of its own, so the scan below meets no other row's files and
         // its count can be compared with exactly 1.
         fs::create_directories(path.parent_path());
         fs::copy_file(demo / "Animation/Adult/a2o-wave.cmx", path);
         fs::copy_file(demo / "Animation/Adult/a2o-wave.cfp", path.parent_path() / "a2o-wave.cfp");
       },
       [&](const std::string& path) {
         // A scan gives no message for a container it passes over, so the number of entries stands
         // in for one: 1 is accepted, anything else becomes "no skill".
         TFileCatalogue catalogue;
         catalogue.addSearchPath(fs::path(path).parent_path().string());
         catalogue.reload(skeletons, nullptr);
         return catalogue.entryCount() == 1 ? nullptr : "no skill";
       }},
      // The catalogue's cache: a cache past its bound is not used, and the archive is read.
      {"cache/TavorinFARdata.fdf", TFileCatalogue::kCacheFileBound, "archive read",
       [&](const fs::path& path) {
         // An archive is put in the folder and scanned once, so that there is something to write
         // to the cache.
         fs::create_directories(path.parent_path());
         fs::copy_file(demo / "Skins/skins.far", path.parent_path() / "skins.far");
         TFileCatalogue catalogue;
         catalogue.addSearchPath(path.parent_path().string());
         catalogue.reload(skeletons, nullptr);
         ASSERT_TRUE(catalogue.writeCache());
       },
       [&](const std::string& path) {
         // A new catalogue has to get its contents from the disk. No archive directory read means
         // that the cache was used; otherwise it fell back to the archive.
         TFileCatalogue catalogue;
         catalogue.addSearchPath(fs::path(path).parent_path().string());
         catalogue.reload(skeletons, nullptr);
         return catalogue.archiveDirectoriesRead() == 0 ? nullptr : "archive read";
       },
       growCache},
  };
  // The rows share one root folder but have different file names, so each works on its own file.
  for (const Case& c : cases) {
    const fs::path path = root / c.file;
    c.make(path);
    EXPECT_EQ(c.read(path.string()), nullptr) << c.file;
    // Blank lines, or zeros after a binary record, change nothing of what the file holds.
    const std::string name = c.file;
    // Decided by the end of the name. The container and the cache are binary as well but bring
    // their own pad, because their sizes and offsets must agree with the new length.
    const bool binary = name.ends_with(".ske") || name.ends_with(".bmf") || name.ends_with(".bmp");
    const auto pad = c.pad ? c.pad : [binary](const fs::path& file, uint64_t size) {
      padTo(file, size, binary ? '\0' : '\n');
    };
    // Exactly at the bound is still accepted, which pins the limit as inclusive.
    pad(path, c.bound);
    EXPECT_EQ(c.read(path.string()), nullptr) << c.file << " at its bound";
    // The file already has c.bound bytes, so padTo adds a single one; the container is written
    // anew and the cache grows by one zero.
    pad(path, c.bound + 1);
    const char* message = c.read(path.string());
    // Stops at a reader that accepted the file, as there is then no message to compare.
    ASSERT_NE(message, nullptr) << c.file;
    EXPECT_STREQ(message, c.message) << c.file;
  }
  // The context is a local of this test, so it is withdrawn before it goes out of scope.
  setCurrentMeshContext(nullptr);
  fs::remove_all(root);
}

// A bitmap is read as far as its headers say, however long the file: what they ask for is
// within the bound, or the picture is refused before a row is read.
TEST(ReaderBounds, ABitmapIsReadOnlyAsFarAsItsHeadersSay) {
  const fs::path root =
      fs::temp_directory_path() / ("tavorin-bitmap-bounds-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path padded = root / "padded.bmp";
  fs::copy_file(fs::path(TAVORIN_DEMO_DIR) / "GameData/TexF/Hand/HFROlgt.bmp", padded);
  // Growing a file with resize_file fills the new part with zeros, so the picture in front stays
  // whole while the file is one byte past the bound.
  fs::resize_file(padded, COGLBitmap::kFileBound + 1);
  COGLBitmap bitmap;
  EXPECT_EQ(bitmap.readFile(padded.string()), nullptr);
  EXPECT_EQ(bitmap.width(), 32);

  // 8 192 x 11 000 true-colour pixels: 270 MB of rows, all of them in the file.
  std::vector<uint8_t> head(54, 0);
  // A minimal bitmap header of 54 bytes, 14 for the file header and 40 for the picture header. It
  // gives the start of the pixels (54), the size of the picture header (40), the width, the
  // height, one plane and 24 bits a pixel.
  head[0] = 'B';
  head[1] = 'M';
  putU32At(head, 10, 54);
  putU32At(head, 14, 40);
  putU32At(head, 18, 8192);
  putU32At(head, 22, 11000);
  head[26] = 1;
  head[28] = 24;
  const fs::path large = root / "large.bmp";
  std::ofstream(large, std::ios::binary)
      .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A row is 8192 * 3 = 24576 bytes, already a multiple of 4 and so without padding; 11000 rows
  // make 270336000 bytes. With the file really that long, the refusal cannot come from missing
  // data, only from what the headers ask for.
  fs::resize_file(large, 54 + uint64_t{8192} * 3 * 11000);
  EXPECT_STREQ(bitmap.readFile(large.string()), bitmap_messages::kMemory);
  fs::remove_all(root);
}

}  // namespace
