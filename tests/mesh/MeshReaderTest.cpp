// The SKN and BMF readers: what a mesh holds after a load, binding to bones and the failures.
#include <functional>

#include "Builders.h"
#include "mesh/Mesh.h"

using namespace mesh_messages;

namespace {

enum class Format { kSkn, kBmf };

// Both formats are built from the same recipe, so a test can state one set of expectations. The
// result is null on success and otherwise a message.
const char* load(TMesh& mesh, const SkinRecipe& recipe, Format format) {
  return format == Format::kSkn ? mesh.readSknBytes(bytesOf(sknText(recipe)), 0)
                                : mesh.readBmfBytes(bmfBytes(recipe), 0);
}

class MeshReaderTest : public MeshContextTest, public ::testing::WithParamInterface<Format> {};

TEST_P(MeshReaderTest, LoadsVerticesBonesBlendsAndFaces) {
  TMesh mesh;
  ASSERT_EQ(load(mesh, SkinRecipe{}, GetParam()), nullptr);
  EXPECT_TRUE(mesh.loaded);
  EXPECT_TRUE(mesh.skinned);
  EXPECT_TRUE(mesh.faces.compact());
  ASSERT_EQ(mesh.main.positions.count(), 4);
  ASSERT_EQ(mesh.main.normals.count(), 4);
  ASSERT_EQ(mesh.uvs.count(), 4);
  const int expectedBones[4] = {bone("PELVIS"), bone("PELVIS"), bone("SPINE"), bone("SPINE")};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.main.positions[i].bone, expectedBones[i]) << i;
  EXPECT_FLOAT_EQ(mesh.main.positions[3].z, 0.5f);
  EXPECT_FLOAT_EQ(mesh.main.normals[3].x, 1.0f);
  EXPECT_FLOAT_EQ(mesh.uvs[3].x, 0.5f);
  EXPECT_FLOAT_EQ(mesh.uvs[3].y, 0.2f);
  ASSERT_EQ(mesh.blend.positions.count(), 1);
  // The blended vertex is kept apart from the four main ones, with its own bone. Its target, main
  // vertex 1, hangs on PELVIS while the blend hangs on SPINE, so the two bones share that point.
  EXPECT_EQ(mesh.blend.positions[0].target, 1);
  EXPECT_FLOAT_EQ(mesh.blend.positions[0].weight, 0.5f);
  EXPECT_EQ(mesh.blend.positions[0].bone, bone("SPINE"));
  EXPECT_FLOAT_EQ(mesh.blend.positions[0].x, 2.0f);
  ASSERT_EQ(mesh.faces.countFaces(), 2);
  EXPECT_EQ(mesh.faces.compactFaces()[1].v[2], 3);
  EXPECT_EQ(mesh.bonesUsed(), (std::vector<int>{bone("PELVIS"), bone("SPINE")}));
}

// Weights are stored as fractions of 32768, so 16384 reads as 0.5. Target 12 is the last of the 13
// main vertices, the highest index allowed.
TEST_P(MeshReaderTest, BlendTargetTwelveAtHalfWeight) {
  SkinRecipe recipe;
  recipe.uv.assign(13, {0, 0});
  recipe.vertices.assign(14, {0, 0, 0, 0, 1, 0});
  // A binding is a bone index, then first and count of its main vertices, then first and count of
  // its blended ones. Here bone 0 takes 0 to 5 and bone 1 takes 6 to 12 plus the blended vertex.
  recipe.bindings = {{0, 0, 6, -1, 0}, {1, 6, 7, 0, 1}};
  recipe.blends = {{12, 16384}};
  TMesh mesh;
  ASSERT_EQ(load(mesh, recipe, GetParam()), nullptr);
  EXPECT_EQ(mesh.blend.positions[0].target, 12);
  EXPECT_FLOAT_EQ(mesh.blend.positions[0].weight, 0.5f);
}

// A null message means that format must accept the changed recipe. The text format repeats some
// counts and numbers that the binary cases do not trip over, so the two columns can differ.
struct FailureCase {
  const char* name;
  std::function<void(SkinRecipe&)> change;
  const char* skn;  // expected message of each format
  const char* bmf;
};

TEST_P(MeshReaderTest, RejectsBadFiles) {
  const FailureCase cases[] = {
      {"unknown bone", [](SkinRecipe& s) { s.bones[1] = "TAIL"; }, kUnknownPart, kUnknownPart},
      {"face index at the vertex count", [](SkinRecipe& s) { s.faces[0][2] = 4; }, kInvalid,
       kInvalid},
      {"face index negative", [](SkinRecipe& s) { s.faces[1][0] = -1; }, kInvalid, kInvalid},
      {"blend target beyond the main vertices", [](SkinRecipe& s) { s.blends[0][0] = 4; }, kInvalid,
       kInvalid},
      {"blend target negative", [](SkinRecipe& s) { s.blends[0][0] = -1; }, kInvalid, kInvalid},
      {"main vertices left unbound", [](SkinRecipe& s) { s.bindings[1][2] = 1; }, kInvalid,
       kInvalid},
      {"blended vertices left unbound", [](SkinRecipe& s) { s.bindings[1][4] = 0; }, kInvalid,
       kInvalid},
      {"no usable binding", [](SkinRecipe& s) { s.bindings[0][1] = s.bindings[1][1] = -1; },
       kInvalid, kInvalid},
      {"vertex count not U + N", [](SkinRecipe& s) { s.vertexCountDelta = 1; }, kUnexpectedName,
       nullptr},
      {"binding count not the bone count", [](SkinRecipe& s) { s.bones.push_back("HEAD"); },
       kUnexpectedName, nullptr},
      {"binding numbers out of order", [](SkinRecipe& s) { s.bindings[1][0] = 5; }, kUnexpectedName,
       nullptr},
      {"43 bones",
       [](SkinRecipe& s) {
         // The first binding covers all four main vertices and the blended one, so nothing is left
         // unbound and the bone count is what gets refused.
         s.bones.assign(43, "PELVIS");
         s.bindings.assign(43, {0, 0, 0, -1, 0});
         s.bindings[0] = {0, 0, 4, 0, 1};
         // The numbers must run in order, or the text reader would stop with kUnexpectedName as in
         // the case above.
         for (int i = 0; i < 43; ++i) s.bindings[i][0] = i;
       },
       kInvalid, kInvalid},
      {"no binding",
       [](SkinRecipe& s) {
         // The blend and its vertex go too, so the vertex count still equals the four texture
         // coordinates plus no blends.
         s.bindings.clear();
         s.blends.clear();
         s.vertices.pop_back();
       },
       nullptr, kInvalid},
  };
  for (const FailureCase& c : cases) {
    // Every case starts from a fresh default recipe, so changes do not add up.
    SkinRecipe recipe;
    c.change(recipe);
    TMesh mesh;
    const char* expected = GetParam() == Format::kSkn ? c.skn : c.bmf;
    const char* message = load(mesh, recipe, GetParam());
    if (expected) {
      EXPECT_STREQ(message, expected) << c.name;
      // A refused file must leave the mesh empty, even when the error comes after vertices were
      // read.
      EXPECT_FALSE(mesh.loaded) << c.name;
      EXPECT_EQ(mesh.main.positions.count(), 0) << c.name;
    } else {
      EXPECT_EQ(message, nullptr) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MeshReaderTest, ::testing::Values(Format::kSkn, Format::kBmf),
                         [](const auto& info) {
                           // These become the test name suffixes. GoogleTest requires them to be
                           // unique and made of letters, digits or underscores.
                           return info.param == Format::kSkn ? std::string("Skn")
                                                             : std::string("Bmf");
                         });

using SknTest = MeshContextTest;

TEST_F(SknTest, OneBindingPutsEveryVertexOnTheFirstBone) {
  SkinRecipe recipe;
  recipe.bones = {"HEAD"};
  // Taken literally, this would name bone 7 of a one-bone list and cover just vertex 3. The text
  // reader must ignore it and put all four vertices on HEAD.
  recipe.bindings = {{7, 3, 1, 9, 9}};  // its values do not matter
  recipe.blends.clear();
  recipe.vertices.pop_back();
  TMesh mesh;
  ASSERT_EQ(mesh.readSknBytes(bytesOf(sknText(recipe)), 0), nullptr);
  for (const TMeshVertex& v : mesh.main.positions) EXPECT_EQ(v.bone, bone("HEAD"));

  // The extra vertex keeps the total at 4 + 1, so the counts agree and the refusal comes from
  // having a blend with a single binding.
  recipe.blends = {{0, 100}};
  recipe.vertices.push_back({0, 0, 0, 0, 0, 1});
  EXPECT_STREQ(mesh.readSknBytes(bytesOf(sknText(recipe)), 0), kInvalid);
}

TEST_F(SknTest, AnyRunOfBlanksSeparatesItems) {
  // The game's tools write single blanks; other writers pad and indent with blanks and tabs.
  std::string padded;
  for (const char c : sknText(SkinRecipe{}))
    padded += c == ' ' ? std::string(" \t  ") : std::string(1, c);
  // The loop widens blanks inside lines, and this adds an indent before the very first item.
  padded = "  " + padded;
  TMesh plain, spaced;
  ASSERT_EQ(plain.readSknBytes(bytesOf(sknText(SkinRecipe{})), 0), nullptr);
  ASSERT_EQ(spaced.readSknBytes(bytesOf(padded), 0), nullptr);
  ASSERT_EQ(spaced.main.positions.count(), plain.main.positions.count());
  for (int i = 0; i < plain.main.positions.count(); ++i) {
    EXPECT_EQ(spaced.main.positions[i].z, plain.main.positions[i].z) << i;
    EXPECT_EQ(spaced.main.positions[i].bone, plain.main.positions[i].bone) << i;
  }
  EXPECT_EQ(spaced.faces.countFaces(), plain.faces.countFaces());
  EXPECT_EQ(spaced.blend.positions.count(), plain.blend.positions.count());
}

TEST_F(SknTest, LinesWithWrongTokenCountsAndEarlyEnds) {
  const std::string good = sknText(SkinRecipe{});
  struct Case {
    std::string from, to;
    const char* message;
  } cases[] = {
      {"2\r\nPELVIS", "2 2\r\nPELVIS", kInvalid},          // bone count with two tokens
      {"\r\n0 1 2\r\n", "\r\n0 1\r\n", kInvalid},          // face line of two tokens
      {"0.500000 0.200000", "0.5", kInvalid},              // uv line of one token
      {"\r\n1 16384\r\n", "\r\n1 16384 3\r\n", kInvalid},  // blend line of three tokens
  };
  for (const Case& c : cases) {
    std::string text = good;
    const size_t at = text.find(c.from);
    // Without this check, a change in the builder's number format would leave the text unaltered
    // and the case would test nothing.
    ASSERT_NE(at, std::string::npos) << c.from;
    // Just the first match is replaced. The line breaks in some patterns pin them to a whole line,
    // so that "0 1 2" cannot match inside a longer one.
    text.replace(at, c.from.size(), c.to);
    TMesh mesh;
    EXPECT_STREQ(mesh.readSknBytes(bytesOf(text), 0), c.message) << c.to;
  }

  // Cut in the main vertex lines: fewer vertex lines than texture coordinates.
  const size_t lastMain = good.find("1.000000 1.000000 0.500000");
  TMesh mesh;
  // Running out of vertex lines is reported as kInvalid, while a missing count, below, gives kEof.
  EXPECT_STREQ(mesh.readSknBytes(bytesOf(good.substr(0, lastMain)), 0), kInvalid);
  // Cut before the first count.
  EXPECT_STREQ(mesh.readSknBytes(bytesOf("skin\r\ntexture\r\n"), 0), kEof);
}

TEST_F(SknTest, EveryLinePrefixFails) {
  const std::string text = sknText(SkinRecipe{});
  // Each prefix ends after a complete line, and the condition on end leaves out the full text,
  // which would load.
  for (size_t end = text.find('\n'); end != std::string::npos && end + 1 < text.size();
       end = text.find('\n', end + 1)) {
    TMesh mesh;
    // Any message will do, since it depends on where the text stops.
    EXPECT_NE(mesh.readSknBytes(bytesOf(text.substr(0, end + 1)), 0), nullptr) << end;
    EXPECT_FALSE(mesh.loaded);
  }
}

using BmfTest = MeshContextTest;

TEST_F(BmfTest, OneBindingIsUsedAsStored) {
  SkinRecipe recipe;
  recipe.bones = {"SPINE", "HEAD"};
  // Unlike the text format, a single binding is followed literally here, may carry a blend, and
  // may be fewer than the bones listed.
  recipe.bindings = {{0, 0, 4, 0, 1}};
  TMesh mesh;
  ASSERT_EQ(mesh.readBmfBytes(bmfBytes(recipe), 0), nullptr);
  for (const TMeshVertex& v : mesh.main.positions) EXPECT_EQ(v.bone, bone("SPINE"));
  EXPECT_EQ(mesh.blend.positions[0].bone, bone("SPINE"));
}

TEST_F(BmfTest, LongStringsAndKeptBuffers) {
  SkinRecipe big;
  big.uv.assign(1200, {0.25f, 0.75f});
  big.vertices.assign(1201, {1, 2, 3, 0, 0, 1});
  // 1199 is the last main vertex, the highest index a face may use.
  big.faces.assign(900, {0, 1, 1199});
  // The second binding has no main vertices but is still needed to bind the blended one.
  big.bindings = {{0, 0, 1200, -1, 0}, {1, 0, 0, 0, 1}};
  std::vector<uint8_t> bytes = bmfBytes(big);
  // A skin name of 300 bytes takes the long length form.
  std::vector<uint8_t> longName;
  putBmfString(longName, std::string(300, 'n'));
  // The first ten bytes are the default skin name with its length, replaced as a whole so that the
  // following fields stay intact.
  bytes.erase(bytes.begin(), bytes.begin() + 10);
  bytes.insert(bytes.begin(), longName.begin(), longName.end());
  TMesh mesh;
  ASSERT_EQ(mesh.readBmfBytes(bytes, 0), nullptr);
  EXPECT_EQ(mesh.main.positions.count(), 1200);
  EXPECT_EQ(mesh.faces.countFaces(), 900);
  // A smaller file read afterwards is read whole, not mixed with the first.
  ASSERT_EQ(mesh.readBmfBytes(bmfBytes(SkinRecipe{}), 0), nullptr);
  EXPECT_EQ(mesh.main.positions.count(), 4);
  EXPECT_EQ(mesh.faces.countFaces(), 2);
}

TEST_F(BmfTest, EveryPrefixFails) {
  const std::vector<uint8_t> bytes = bmfBytes(SkinRecipe{});
  // Length 0 is included and the full length is not. Unlike the text reader, every cut must give
  // the same message.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TMesh mesh;
    EXPECT_STREQ(mesh.readBmfBytes(std::span(bytes.data(), n), 0), kInvalid) << n;
  }
}

TEST(MeshWithoutContext, ReadersFailToOpen) {
  // The mesh is handed no context, so the readers depend on this shared setting. Tests that need
  // bones must set their own.
  setCurrentMeshContext(nullptr);
  TMesh mesh;
  EXPECT_STREQ(mesh.readSkn("/nonexistent", 0), kOpen);
  EXPECT_STREQ(mesh.readBmf("/nonexistent", 0), kOpen);
  EXPECT_STREQ(mesh.readTexture("/nonexistent"), kTexture);
  // With no context, loading a part must still return true, unlike the readers, which report a
  // message.
  EXPECT_TRUE(mesh.loadPart(0, 0));
}

}  // namespace
