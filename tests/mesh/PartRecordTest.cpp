// Int streams on files, bytes and memory rings, and part records written and read back.
#include <cmath>
#include <filesystem>

#include "Builders.h"
#include "mesh/Mesh.h"
#include "platform/FileIO.h"

using namespace mesh_messages;

namespace {

// Reals are stored as integers counting ten-millionths, so 1.25 becomes 12500000. 214 still fits,
// as 2140000000 is below the 32-bit limit of 2147483647.
TEST(IntStreamTest, FixedPointReals) {
  struct Case {
    float value;
    int32_t stored;
  } cases[] = {{1.25f, 12500000}, {-0.5f, -5000000}, {0, 0}, {214.0f, 2140000000}};
  for (const Case& c : cases) {
    EXPECT_EQ(TIntStream::realToFixed(c.value), c.stored) << c.value;
    EXPECT_FLOAT_EQ(TIntStream::fixedToReal(c.stored), c.value);
  }
  // Beyond about 214.75 the low 32 bits wrap.
  EXPECT_EQ(TIntStream::realToFixed(215.0f), static_cast<int32_t>(2150000000u));
  // Not-a-number has no integer value, so it needs a fixed result of its own.
  EXPECT_EQ(TIntStream::realToFixed(std::nanf("")), 0);
}

TEST(IntStreamTest, RingPacksFourCharactersAValueAndWraps) {
  int32_t ring[5] = {};
  TIntStream out;
  // The stream starts at slot 3 of 5, so the length goes to slot 3, "abcd" to slot 4, and "e"
  // wraps round to slot 0.
  out.attachRing(ring, 3, 5);
  out.writeString("abcde");  // length, "abcd", "e"
  EXPECT_EQ(ring[3], 5);
  // The first character sits in the highest byte, and a last value that is not full is padded with
  // zero bytes below.
  EXPECT_EQ(static_cast<uint32_t>(ring[4]), 0x61626364u);
  EXPECT_EQ(static_cast<uint32_t>(ring[0]), 0x65000000u);
  out.writeInt(-7);
  EXPECT_EQ(ring[1], -7);

  TIntStream in;
  in.attachRing(ring, 3, 5);
  char text[4];
  EXPECT_EQ(in.readString(text, sizeof text), 3u);  // buffer of 4 keeps 3 characters
  EXPECT_STREQ(text, "abc");
  // The string read kept only three characters but still passed both values of text. Otherwise
  // this read would meet the text instead of the -7 in slot 1.
  EXPECT_EQ(in.readInt(), -7);
  TIntStream unbound;
  EXPECT_EQ(unbound.readInt(), 0);
}

TEST(IntStreamTest, LongStringIntoASmallBufferSkipsTheRest) {
  const auto path = std::filesystem::temp_directory_path() / "tavorin-intstream-test.bin";
  {
    TIntStream out;
    ASSERT_TRUE(out.openWrite(path.string()));
    out.writeString(std::string(300, 'x').c_str());
    out.writeReal(1.25f);
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFile(path.string(), bytes));
  // In a file a character takes one byte and nothing is padded: four bytes of length, 300 of text
  // and four of the real. No close is called above, so leaving the block must have finished the
  // file.
  EXPECT_EQ(bytes.size(), 4u + 300 + 4);
  TIntStream in;
  ASSERT_TRUE(in.openRead(path.string(), 1 << 20));
  char text[260];
  EXPECT_EQ(in.readString(text, sizeof text), 259u);
  EXPECT_EQ(std::string(text), std::string(259, 'x'));
  // The 41 characters that did not fit must have been skipped, or the real would be read from the
  // middle of the text.
  EXPECT_FLOAT_EQ(in.readReal(), 1.25f);
  EXPECT_FALSE(in.failed());
  in.readInt();
  // Running past the end is what sets the failure flag. A string cut to fit its buffer does not.
  EXPECT_TRUE(in.failed());
  std::filesystem::remove(path);
}

TEST(IntStreamTest, WrittenFileReplacesTheOldOneOnlyOnClose) {
  const auto path = std::filesystem::temp_directory_path() / "tavorin-intstream-replace.bin";
  const uint8_t old[3] = {'o', 'l', 'd'};
  ASSERT_TRUE(platform::writeFileAtomic(path.string(), old, sizeof old));
  std::vector<uint8_t> bytes;
  {
    TIntStream out;
    ASSERT_TRUE(out.openWrite(path.string()));
    out.writeInt(0x01020304);
    // While the stream is open the old file is still whole.
    ASSERT_TRUE(platform::readFile(path.string(), bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>(old, old + sizeof old));
    // close puts the new content in place of the old and reports whether that worked, so its
    // result matters.
    EXPECT_TRUE(out.close());
  }
  ASSERT_TRUE(platform::readFile(path.string(), bytes));
  // File integers are stored lowest byte first, whatever the order within ring values.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
  std::filesystem::remove(path);

  TIntStream nowhere;
  // A missing folder already shows at opening, before anything is written.
  EXPECT_FALSE(nowhere.openWrite((path.parent_path() / "no-such-folder" / "x.bin").string()));
}

// A compact mesh with a blended vertex and two morph targets.
class PartRecordTest : public MeshContextTest {
 protected:
  void SetUp() override {
    // The base class has to run first, since the skeleton that bone() and the SKN reader use comes
    // from its context.
    MeshContextTest::SetUp();
    ASSERT_EQ(mesh.readSknBytes(bytesOf(sknText(SkinRecipe{})), 0), nullptr);
    for (const char* channel : {"smile", "blink"}) {
      // Each group is pushed at the front, so the list ends up as "blink" and then "smile", the
      // reverse of the order of creation. Their x values, 0.75 and 0.25, tell them apart after a
      // round trip.
      TVertexGroup* g = new TVertexGroup;  // handed to the mesh, which recycles it
      g->channel = morphNames.find(channel, true);
      TMeshVertex v(channel[0] == 's' ? 0.25f : 0.75f, -1.5f, 2);
      v.target = 2;
      v.bone = static_cast<int8_t>(bone("HEAD"));
      g->positions.push(v);
      g->normals.push(TMeshVertex(0, 1, 0));
      g->next = mesh.morphs;
      mesh.morphs = g;
    }
  }
  std::vector<uint8_t> recordBytes(const TMesh& m) {
    // The process number and the test's name keep tests running side by side from using each
    // other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tavorin-record-test-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ske");
    // The ASSERT macros return without a value, which a function returning a vector cannot do, so
    // the checks here are EXPECT.
    EXPECT_TRUE(m.writeRecordFile(path.string(), morphNames));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::readFile(path.string(), bytes));
    std::filesystem::remove(path);
    return bytes;
  }
  TMesh mesh;
};

void expectSameVertices(const TVertexArray& a, const TVertexArray& b) {
  // Unequal counts end the comparison here, before the loop could index past the shorter array.
  // Only this helper returns; the calling test goes on.
  ASSERT_EQ(a.count(), b.count());
  for (int i = 0; i < a.count(); ++i) {
    // Reals pass through ten-millionths in the record, so they come back within 1e-6 and not bit
    // for bit. The weight is not compared here, so a test that needs it checks it separately.
    EXPECT_NEAR(a[i].x, b[i].x, 1e-6);
    EXPECT_NEAR(a[i].y, b[i].y, 1e-6);
    EXPECT_NEAR(a[i].z, b[i].z, 1e-6);
    EXPECT_EQ(a[i].bone, b[i].bone);
    EXPECT_EQ(a[i].target, b[i].target);
  }
}

TEST_F(PartRecordTest, CompactMeshRoundTrips) {
  const std::vector<uint8_t> bytes = recordBytes(mesh);
  TNameTable names;
  // The extra name shifts the reader's indices away from the writer's, so the channels only match
  // if the record carries names and the reader looks them up.
  names.add("other");
  TMesh back;
  ASSERT_EQ(back.readRecordBytes(bytes, names), nullptr);
  EXPECT_TRUE(back.loaded);
  EXPECT_TRUE(back.faces.compact());
  ASSERT_EQ(back.faces.countFaces(), 2);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(back.faces.compactFaces()[f].v[k], mesh.faces.compactFaces()[f].v[k]);
  expectSameVertices(back.main.positions, mesh.main.positions);
  expectSameVertices(back.main.normals, mesh.main.normals);
  expectSameVertices(back.uvs, mesh.uvs);
  expectSameVertices(back.blend.positions, mesh.blend.positions);
  EXPECT_NEAR(back.blend.positions[0].weight, 0.5f, 1e-6);
  // Target k of the file is driven by name k, added to the reader's table; reading pushes
  // each target at the front, so the list comes back in the other order.
  ASSERT_EQ(back.morphCount(), 2);
  EXPECT_STREQ(names.name(back.morphs->channel), "smile");
  EXPECT_STREQ(names.name(back.morphs->next->channel), "blink");
  // The writer's list is "blink", "smile" and the reader's is "smile", "blink", so the first
  // target here pairs with the second there.
  expectSameVertices(back.morphs->positions, mesh.morphs->next->positions);
  expectSameVertices(back.morphs->next->positions, mesh.morphs->positions);
}

TEST_F(PartRecordTest, FullMeshKeepsItsOwnNormalAndTextureCounts) {
  TMesh full;
  full.reset(TFaceList::Mode::kFull, false);
  for (int i = 0; i < 4; ++i) full.main.positions.push(TMeshVertex(float(i), 1, 2));
  full.main.normals.push(TMeshVertex(0, 0, 1));
  // Four positions, one normal and three texture coordinates: three different counts, so a reader
  // using one count for all of them would fail.
  for (int i = 0; i < 3; ++i) full.uvs.push(TMeshVertex(0.5f, float(i) / 4, 0));
  TMeshFace face;
  face.setCorner(0, 0, 0, 0, 1, 2);
  face.setCorner(1, 1, 0, 1, 1, 2);
  // setCorner takes the corner, then its vertex, normal and texture coordinate, then the group and
  // material. The -1 stands for a corner without texture coordinate and must survive the record.
  face.setCorner(2, 3, 0, -1, 1, 2);
  face.smooth = 1;
  full.faces.addFull(face);
  face.visible = 0;
  full.faces.addFull(face);

  TMesh back;
  ASSERT_EQ(back.readRecordBytes(recordBytes(full), morphNames), nullptr);
  EXPECT_FALSE(back.faces.compact());
  EXPECT_EQ(back.faces.size(), 2);
  // countFaces leaves out the face whose visible flag is 0, while size counts both.
  EXPECT_EQ(back.faces.countFaces(), 1);
  const TMeshFace& f = back.faces.fullFaces()[0];
  EXPECT_EQ(f.vertex[2], 3);
  EXPECT_EQ(f.texture[2], -1);
  EXPECT_EQ(f.group, 1);
  EXPECT_EQ(f.material, 2);
  EXPECT_EQ(f.smooth, 1);
  EXPECT_EQ(back.main.positions.count(), 4);
  EXPECT_EQ(back.main.normals.count(), 1);
  EXPECT_EQ(back.uvs.count(), 3);
  EXPECT_NEAR(back.uvs[2].y, 0.5f, 1e-6);
}

TEST_F(PartRecordTest, MismatchedMorphCountFails) {
  // Two names but three morph groups.
  TVertexGroup* g = new TVertexGroup;
  g->channel = morphNames.find("", true);
  g->next = mesh.morphs;
  mesh.morphs = g;
  std::vector<uint8_t> bytes = recordBytes(mesh);
  // Drop the third name ("" at the front: the newest target) and lower M to 2.
  bytes[0] = 2;
  // M fills bytes 0 to 3, so the first name starts at byte 4. The groups at the end of the record
  // are untouched, so two names now meet three targets.
  bytes.erase(bytes.begin() + 4, bytes.begin() + 8);
  TMesh back;
  EXPECT_STREQ(back.readRecordBytes(bytes, morphNames), kMorphs);
  EXPECT_FALSE(back.loaded);
}

TEST_F(PartRecordTest, BadIndicesAndEveryPrefixFail) {
  const std::vector<uint8_t> good = recordBytes(mesh);
  // M, the names "blink" and "smile" (a length and five bytes each), T, F, three pairs of
  // face indices, then the main group's count and first vertex.
  const size_t layout = 4 + 2 * 9;
  // M and the two names take 4 + 2 * 9 = 22 bytes, so T is at 22, F at 26 and the face indices
  // begin at 30.
  const size_t facePairs = layout + 8;
  // The two faces have six indices, packed two to a value in twelve bytes. After them come the
  // count at 42 and six reals from 46, which puts the packed value at byte 70 with the bone in its
  // top byte.
  const size_t firstVertexPacked = facePairs + 4 * 3 + 4 + 4 * 6;
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
  } cases[] = {
      {"face index beyond the vertices", facePairs, 0x00090001},
      {"bone beyond the skeleton", firstVertexPacked, 42 << 24},
      {"negative bone", firstVertexPacked, -1},
      {"vertex count beyond the file", facePairs + 4 * 3, 100000},
      {"morph count beyond the file", 0, 0x40000000},
      {"layout neither compact nor full", layout, -2},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so a failure comes from its one changed value alone.
    std::vector<uint8_t> bytes = good;
    // The value is laid down lowest byte first, as the file stores it.
    for (int i = 0; i < 4; ++i)
      bytes[c.at + static_cast<size_t>(i)] =
          static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
    TMesh back;
    EXPECT_STREQ(back.readRecordBytes(bytes, morphNames), kInvalid) << c.name;
    EXPECT_FALSE(back.loaded);
  }
  // The loop stops one byte short of the whole record. Any cut, even to nothing, has to return
  // some message; which one depends on where the cut falls.
  for (size_t n = 0; n < good.size(); ++n) {
    TMesh back;
    EXPECT_NE(back.readRecordBytes(std::span(good.data(), n), morphNames), nullptr) << n;
  }
}

TEST_F(PartRecordTest, MemoryRingCarriesChannelIndices) {
  std::vector<int32_t> ring(512);
  TIntStream out;
  out.attachRing(ring.data(), 0, static_cast<int>(ring.size()));
  // In a ring the channels travel as numbers, so writer and reader must share one name table. 512
  // values leave room for the record without the ring overwriting its own start.
  mesh.writeRecord(out, morphNames);
  TIntStream in;
  in.attachRing(ring.data(), 0, static_cast<int>(ring.size()));
  TMesh back;
  ASSERT_EQ(back.readRecordFrom(in, morphNames), nullptr);
  EXPECT_EQ(back.morphs->channel, mesh.morphs->next->channel);
  // Equal positions show that the reader took exactly as many values as were written, so a next
  // record could follow directly.
  EXPECT_EQ(in.ringPosition(), out.ringPosition());
}

TEST(PartRecordWithoutContext, FailsToOpen) {
  setCurrentMeshContext(nullptr);
  TMesh mesh;
  TNameTable names;
  // The file cannot be opened, and that is the message reported even though no context is set.
  EXPECT_STREQ(mesh.readRecord("/nonexistent.ske", names), kOpen);
}

}  // namespace
