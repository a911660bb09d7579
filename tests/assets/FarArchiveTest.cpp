/*
 * Checks TFarArchive against archives assembled in memory, so that a test can bend single header
 * or directory fields. An Archive value describes the contents, build() turns it into bytes, and
 * readDirectory() takes those bytes directly or, by way of TempDir, the path of a file holding
 * them. It returns null on success or a message, and the tests then look at the member list, which
 * can be partly filled after a failure. extract() is static and keeps no link to a listing, so the
 * tests pass it the offset and size read from one. The last test needs the demo game folder and is
 * skipped without it.
 */
#include "assets/FarArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/FileIO.h"

namespace {

namespace fs = std::filesystem;

struct Member {
  std::string name;
  std::string data;
  std::optional<uint32_t> storedSize;  // differs from the size for a "compressed" member
  std::optional<uint32_t> nameLength;  // overrides the real length
};

struct Archive {
  // Replacements in the tests are eight characters too, since build() patches the directory offset
  // at a fixed position behind it.
  std::string signature = "far!byaz";
  uint32_t version = 1;
  std::vector<Member> members;
  std::optional<uint32_t> count;  // overrides the member count
};

// Appends the low byte first: 0x01020304 becomes 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Lays out the signature, version and directory offset, then the member data back to back, then
// the directory: a count and, for each member, size, stored size, data offset, name length and
// name. The overrides change only the written field, never the data or name bytes.
std::vector<uint8_t> build(const Archive& a) {
  std::vector<uint8_t> out(a.signature.begin(), a.signature.end());
  put32(out, a.version);
  put32(out, 0);  // directory offset, patched below
  std::vector<uint32_t> offsets;
  for (const Member& m : a.members) {
    // Taken before the data is appended, so the first member starts at 8 + 4 + 4 = 16.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out.insert(out.end(), m.data.begin(), m.data.end());
  }
  const uint32_t directory = static_cast<uint32_t>(out.size());
  // Byte 12 follows 8 bytes of signature and 4 of version. The offset is known only once the
  // member data is in place.
  for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(directory >> (8 * i));
  put32(out, a.count.value_or(static_cast<uint32_t>(a.members.size())));
  for (size_t i = 0; i < a.members.size(); ++i) {
    const Member& m = a.members[i];
    put32(out, static_cast<uint32_t>(m.data.size()));
    put32(out, m.storedSize.value_or(static_cast<uint32_t>(m.data.size())));
    put32(out, offsets[i]);
    put32(out, m.nameLength.value_or(static_cast<uint32_t>(m.name.size())));
    out.insert(out.end(), m.name.begin(), m.name.end());
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("tavorin-far-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the whole test run.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string p = file(name);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a caller gets the path.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  fs::path path_;
};

// Uses EXPECT because the ASSERT macros return without a value and can't stand in a function
// returning a string.
std::string readAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::readFile(path, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// The data sizes are 4, 4, 9 and 2500 bytes. readme.txt has no known type and is left out of the
// listing, so members[2] and members[3] here are listed members 1 and 2.
Archive sampleArchive() {
  Archive a;
  a.members = {{"Skins\\xskin-b001fcchd_01-PELVIS-BODYCHD.bmf", "mesh", {}, {}},
               {"readme.txt", "text", {}, {}},
               {"Animations\\adult.cmx.bcf", "container", {}, {}},
               {"xskill-a2o-stand.CFP", std::string(2500, 'c'), {}, {}}};
  return a;
}

// Case is ignored and something must stand before the extension, so ".bmp" alone has no type. A
// plain .bcf has none either; only the double extension .cmx.bcf counts.
TEST(FarArchive, TypesFollowTheExtensionTableInOrder) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"a.bmp", 0},     {"A.SKN", 1},       {"x.bmf", 2}, {"big.Far", 3}, {"s.cmx.bcf", 4},
               {"s.CMX.BCF", 4}, {"s.cmx", 5},       {"k.kfd", 6}, {"d.cfp", 7},   {".bmp", -1},
               {".cmx.bcf", -1}, {"readme.txt", -1}, {"bcf", -1},  {"x.bcf", -1},  {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(TFarArchive::typeOfName(c.name), c.type) << c.name;
  EXPECT_STREQ(TFarArchive::extensionOfType(4), ".cmx.bcf");
  EXPECT_STREQ(TFarArchive::extensionOfType(8), "Unknown");
  EXPECT_STREQ(TFarArchive::extensionOfType(-1), "Unknown");
}

// An encoded name is the type digit, three zeros and the name without its extension: type 2 gives
// "2000Skins...", and .cmx.bcf is dropped as a whole.
TEST(FarArchive, ListsUsableMembersWithEncodedNames) {
  const std::vector<uint8_t> bytes = build(sampleArchive());
  TFarArchive archive;
  ASSERT_EQ(archive.readDirectory(bytes), nullptr);
  ASSERT_EQ(archive.memberCount(), 3);
  EXPECT_STREQ(archive.memberName(0), "2000Skins\\xskin-b001fcchd_01-PELVIS-BODYCHD");
  EXPECT_STREQ(archive.memberName(1), "4000Animations\\adult");
  EXPECT_STREQ(archive.memberName(2), "7000xskill-a2o-stand");
  EXPECT_EQ(archive.memberSize(0), 4u);
  EXPECT_EQ(archive.memberOffset(0), 16u);
  EXPECT_EQ(archive.memberSize(2), 2500u);
  // An index on either side of the list gives a null name and a zero size or offset.
  EXPECT_EQ(archive.memberName(3), nullptr);
  EXPECT_EQ(archive.memberName(-1), nullptr);
  EXPECT_EQ(archive.memberSize(3), 0u);
  EXPECT_EQ(archive.memberOffset(-1), 0u);
}

TEST(FarArchive, HeaderChecks) {
  struct Case {
    std::string signature;
    uint32_t version;
    const char* message;
  } cases[] = {{"FAR!byAZ", 1, nullptr},
               {"far!byaz", 2, "Not a FAR archive (v1)"},
               {"far!byax", 1, "Not a FAR archive (v1)"},
               {"far byaz", 1, "Not a FAR archive (v1)"}};
  for (const Case& c : cases) {
    Archive a = sampleArchive();
    a.signature = c.signature;
    a.version = c.version;
    TFarArchive archive;
    const char* message = archive.readDirectory(build(a));
    if (c.message) {
      EXPECT_STREQ(message, c.message) << c.signature;
      EXPECT_EQ(archive.memberCount(), 0);
    } else {
      EXPECT_EQ(message, nullptr) << c.signature;
    }
  }
}

TEST(FarArchive, EmptyArchiveReadsWithoutMembers) {
  TFarArchive archive;
  // Fills the list first, so the next read on the same object shows that old members are dropped.
  ASSERT_EQ(archive.readDirectory(build(sampleArchive())), nullptr);
  EXPECT_EQ(archive.readDirectory(build(Archive{})), nullptr);
  EXPECT_EQ(archive.memberCount(), 0);
  EXPECT_EQ(archive.memberName(0), nullptr);
}

TEST(FarArchive, NameLengthLimit) {
  for (size_t length : {size_t{259}, size_t{260}}) {
    Archive a;
    // The four characters of ".bmp" are part of the length. The short first member shows that what
    // was read before the overlong name stays listed.
    a.members = {{"a.bmp", "x", {}, {}}, {std::string(length - 4, 'n') + ".bmp", "y", {}, {}}};
    TFarArchive archive;
    const char* message = archive.readDirectory(build(a));
    if (length == 259) {
      EXPECT_EQ(message, nullptr);
      EXPECT_EQ(archive.memberCount(), 2);
    } else {
      EXPECT_STREQ(message, "Unexpected data in FAR archive");
      EXPECT_EQ(archive.memberCount(), 1);
    }
  }
}

TEST(FarArchive, CompressedMemberStopsTheReadKeepingEarlierMembers) {
  Archive a = sampleArchive();
  // The member holds 9 bytes, so a stored size of 3 marks it as compressed. The skill after it is
  // never reached, and with readme.txt skipped one member is left.
  a.members[2].storedSize = 3;
  TFarArchive archive;
  EXPECT_STREQ(archive.readDirectory(build(a)), "Archive appears to be compressed");
  ASSERT_EQ(archive.memberCount(), 1);
  // The bytes from build() are gone by now, so the archive must hold its own copy of the name.
  EXPECT_STREQ(archive.memberName(0), "2000Skins\\xskin-b001fcchd_01-PELVIS-BODYCHD");
}

TEST(FarArchive, HugeMemberCountIsAShortRead) {
  Archive a = sampleArchive();
  // Four entries follow, and the read for a fifth runs out of data. Taken as a signed number this
  // count would be -1, and a loop up to it would end at once without a message.
  a.count = 0xFFFFFFFFu;
  TFarArchive archive;
  EXPECT_STREQ(archive.readDirectory(build(a)), "Unexpected data in FAR archive");
  EXPECT_EQ(archive.memberCount(), 3);
}

TEST(FarArchive, EveryPrefixFailsCleanly) {
  const std::vector<uint8_t> bytes = build(sampleArchive());
  TempDir dir;
  // The directory ends with the last name, so even a cut of one byte must be noticed.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
    TFarArchive archive;
    const char* message = archive.readDirectory(prefix);
    ASSERT_NE(message, nullptr) << n;
    EXPECT_TRUE(std::string(message) == "Not a FAR archive (v1)" ||
                std::string(message) == "Unexpected data in FAR archive")
        << n << ": " << message;
    EXPECT_LE(archive.memberCount(), 3);
    // The file reader, which reads only header and directory, agrees.
    if (n % 7 == 0) {
      TFarArchive fromFile;
      EXPECT_STREQ(fromFile.readDirectory(dir.write("prefix.far", prefix)), message) << n;
      EXPECT_EQ(fromFile.memberCount(), archive.memberCount()) << n;
    }
  }
}

TEST(FarArchive, FileReaderMatchesByteReader) {
  TempDir dir;
  const std::string path = dir.write("a.far", build(sampleArchive()));
  TFarArchive archive;
  ASSERT_EQ(archive.readDirectory(path), nullptr);
  ASSERT_EQ(archive.memberCount(), 3);
  EXPECT_STREQ(archive.memberName(2), "7000xskill-a2o-stand");
  // A failed open must also clear the three members of the earlier read.
  EXPECT_STREQ(archive.readDirectory(dir.file("missing.far")), "File not found");
  EXPECT_EQ(archive.memberCount(), 0);
}

TEST(FarArchive, ExtractCopiesTheMember) {
  TempDir dir;
  Archive a = sampleArchive();
  std::string data(2500, '\0');
  // The values run through all 256 bytes, zero and line ends among them, so a copy in text mode or
  // one shifted by a few bytes would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  a.members[3].data = data;
  const std::string path = dir.write("a.far", build(a));
  TFarArchive archive;
  ASSERT_EQ(archive.readDirectory(path), nullptr);
  const std::string out = dir.file("member.cfp");
  ASSERT_EQ(TFarArchive::extract(path, out, archive.memberOffset(2), archive.memberSize(2)),
            nullptr);
  EXPECT_EQ(readAll(out), data);
  // A size of zero is a valid copy: it leaves an empty target in place of the 2500 bytes written
  // before.
  ASSERT_EQ(TFarArchive::extract(path, out, archive.memberOffset(0), 0), nullptr);
  EXPECT_EQ(readAll(out), "");
}

TEST(FarArchive, ExtractFailures) {
  TempDir dir;
  const std::vector<uint8_t> bytes = build(sampleArchive());
  const std::string path = dir.write("a.far", bytes);
  const std::string out = dir.file("out.bin");
  // Existing content in the target, compared at the end after the failed copies.
  dir.write("out.bin", {'o', 'l', 'd'});
  EXPECT_STREQ(TFarArchive::extract(dir.file("none.far"), out, 0, 4), "Failed to open FAR archive");
  EXPECT_STREQ(TFarArchive::extract(path, dir.file("no/such/folder/x"), 0, 4),
               "Failed to open target file");
  // The member runs past the end of the archive, in its last block and beyond one block.
  EXPECT_STREQ(TFarArchive::extract(path, out, static_cast<uint32_t>(bytes.size()) - 10, 20),
               "Extract failed");
  EXPECT_STREQ(TFarArchive::extract(path, out, 0, static_cast<uint32_t>(bytes.size()) + 1500),
               "Extract failed");
  // As a signed 32-bit number this offset would be -16; it has to count as a position far past the
  // end.
  EXPECT_STREQ(TFarArchive::extract(path, out, 0xFFFFFFF0u, 4), "Extract failed");
  EXPECT_EQ(readAll(out), "old");  // a failed copy never replaces the target
}

TEST(FarArchive, DemoFolderArchivesListAndExtract) {
  const fs::path gameData = fs::path(TAVORIN_DEMO_DIR) / "GameData";
  if (!fs::is_directory(gameData)) GTEST_SKIP() << "no demo game folder";
  TempDir dir;
  int archives = 0;
  for (const auto& entry : fs::recursive_directory_iterator(gameData)) {
    if (!entry.is_regular_file() || TFarArchive::typeOfName(entry.path().string()) != 3) continue;
    ++archives;
    const std::string path = entry.path().string();
    TFarArchive archive;
    ASSERT_EQ(archive.readDirectory(path), nullptr) << path;
    std::vector<uint8_t> whole;
    ASSERT_TRUE(platform::readFile(path, whole));
    for (int i = 0; i < archive.memberCount(); ++i) {
      // Widened to 64 bits, since the sum of two 32-bit values could wrap and pass the check.
      ASSERT_LE(uint64_t{archive.memberOffset(i)} + archive.memberSize(i), whole.size());
      const std::string out = dir.file("m.bin");
      ASSERT_EQ(TFarArchive::extract(path, out, archive.memberOffset(i), archive.memberSize(i)),
                nullptr);
      EXPECT_EQ(readAll(out),
                std::string(whole.begin() + archive.memberOffset(i),
                            whole.begin() + archive.memberOffset(i) + archive.memberSize(i)));
    }
  }
  // A demo folder without archives would otherwise pass with the loop body never run.
  EXPECT_GT(archives, 0);
}

}  // namespace
