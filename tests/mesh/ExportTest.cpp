// Exports of the dressed demo figure: every demo part through SKN and back, the figure's OBJ
// with its ".rev" file and the re-import through it, and the MDL layout read field by field.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "Builders.h"
#include "DemoGame.h"
#include "KilledSave.h"
#include "animation/Animation.h"
#include "assets/Catalogue.h"
#include "cli/CliRun.h"
#include "mesh/Deform.h"
#include "mesh/Mesh.h"
#include "mesh/Obj.h"
#include "mesh/Skn.h"
#include "platform/SaveRecovery.h"
#include "scene/Assembly.h"
#include "scene/Mdl.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode so that no byte is translated on the way in. A path that cannot be
// opened yields an empty vector rather than an error, so callers check the size before they index.
std::vector<uint8_t> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own started world, an unhidden figure 0 and a scratch folder. The tests
// export from figure into dir, and most then read the files back and compare them with the
// figure's parts in memory.
class DemoExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with figure
    // still null.
    ASSERT_TRUE(game_.available());
    startWorld(world, game_.path());
    figure = world.figures.figure(0);
    figure->setFigureType(0);
    figure->hidden = 0;
    figure->makeCurrent();
    dir = testFolder("tavorin-export");
  }
  void TearDown() override {
    // The current mesh context is reached through free functions and so outlives the fixture. It
    // is cleared here while world, which owns the figure, still exists.
    setCurrentMeshContext(nullptr);
    fs::remove_all(dir);
  }
  // A non-rest pose: frame 5 of the demo's wave.
  void wave() {
    ASSERT_EQ(
        figure->animation.loadSkillText(game_.path() + "/GameData/Animation/Adult/a2o-wave.cmx",
                                        world.skeletons, figure->skeleton, false),
        nullptr);
    // Tests ask for frame(5), counted from 0, so the animation must hold at least six frames.
    ASSERT_GT(figure->animation.frameCount, 5);
  }

  // Declared before world and therefore destroyed after it: the world is started on this folder's
  // path.
  TPrivateGameFolder game_;
  TWorld world;
  TFigure* figure = nullptr;
  fs::path dir;
};

// The order the SKN writer lays vertices out in: by bone, then by index.
std::vector<int> boneOrder(const TVertexArray& vertices) {
  // Starts from the identity order and sorts it by bone, so entry k of the result is the old index
  // of the vertex written at place k. Bones 2, 0, 2, 1 give 1, 3, 0, 2.
  std::vector<int> order(static_cast<size_t>(vertices.count()));
  for (int i = 0; i < vertices.count(); ++i) order[static_cast<size_t>(i)] = i;
  // The sort has to be stable: vertices of one bone keep their index order, which a plain sort
  // would not promise.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return vertices[a].bone < vertices[b].bone; });
  return order;
}

// Compares x, y and z only, which lets it serve positions, normals and texture coordinates alike.
// Bone, target and weight are left to the caller.
void expectSame(const TMeshVertex& a, const TMeshVertex& b, const std::string& where) {
  EXPECT_NEAR(a.x, b.x, 1e-6) << where;
  EXPECT_NEAR(a.y, b.y, 1e-6) << where;
  EXPECT_NEAR(a.z, b.z, 1e-6) << where;
}

// Loads each mesh entry of the catalogue, writes it as SKN and reads it into a second mesh. Since
// the writer reorders vertices, the comparison goes through the order computed by boneOrder
// instead of index by index.
TEST_F(DemoExportTest, EveryDemoPartReadsBackFromSknWithItsGeometryBonesAndBlends) {
  TFileCatalogue& catalogue = world.catalogue;
  int parts = 0;
  for (int i = 0; i < catalogue.entryCount(); ++i) {
    if (catalogue.entry(i)->kind() != TCatalogueEntry::kKindMesh) continue;
    const int category = catalogue.category(i);
    // The part has to be loaded, written and read with one and the same skeleton. Categories 2 and
    // 3 take skeleton 1, 4 the cat's, 5 the dog's, and the others 0.
    const int skeleton = category == 2 || category == 3 ? 1
                         : category == 4                ? world.skeletons.catIndex()
                         : category == 5                ? world.skeletons.dogIndex()
                                                        : 0;
    const std::string name = catalogue.displayName(i);
    TMesh mesh, back;
    // loadPart reports success as false, while exportSkn and readSkn return null on success and a
    // message on failure.
    ASSERT_FALSE(mesh.loadPart(i, skeleton)) << name;
    // Display names may hold a backslash, a folder separator on Windows: files are numbered.
    const fs::path out = dir / (std::to_string(i) + ".skn");
    ASSERT_EQ(exportSkn(mesh, out.string(), skeleton), nullptr) << name;
    ASSERT_EQ(back.readSkn(out.string(), skeleton), nullptr) << name;
    ++parts;

    const std::vector<int> mains = boneOrder(mesh.main.positions);
    const std::vector<int> blends = boneOrder(mesh.blend.positions);
    // The inverse of mains, from old index to new place. With mains 1, 3, 0, 2 it becomes 2, 0, 3,
    // 1: old vertex 0 is now at place 2.
    std::vector<int> newIndex(mains.size());
    for (size_t k = 0; k < mains.size(); ++k)
      newIndex[static_cast<size_t>(mains[k])] = static_cast<int>(k);
    // These counts must match before the loops below index both meshes with the same ranges, hence
    // fatal checks.
    ASSERT_EQ(back.main.positions.count(), mesh.main.positions.count()) << name;
    ASSERT_EQ(back.blend.positions.count(), mesh.blend.positions.count()) << name;
    ASSERT_EQ(back.faces.countFaces(), mesh.faces.countFaces()) << name;
    for (size_t k = 0; k < mains.size(); ++k) {
      const int i0 = mains[k], i1 = static_cast<int>(k);
      const std::string where = name + " vertex " + std::to_string(i0);
      expectSame(back.main.positions[i1], mesh.main.positions[i0], where);
      expectSame(back.main.normals[i1], mesh.main.normals[i0], where);
      expectSame(back.uvs[i1], mesh.uvs[i0], where);
      EXPECT_EQ(back.main.positions[i1].bone, mesh.main.positions[i0].bone) << where;
    }
    for (size_t k = 0; k < blends.size(); ++k) {
      const TMeshVertex& a = back.blend.positions[static_cast<int>(k)];
      const TMeshVertex& b = mesh.blend.positions[blends[k]];
      const std::string where = name + " blend " + std::to_string(blends[k]);
      expectSame(a, b, where);
      expectSame(back.blend.normals[static_cast<int>(k)], mesh.blend.normals[blends[k]], where);
      EXPECT_EQ(a.bone, b.bone) << where;
      // A blended vertex names its main vertex by index, and main vertices were renumbered, so the
      // expected target goes through newIndex. The place of the blended vertex itself comes from
      // blends.
      EXPECT_EQ(a.target, newIndex[b.target]) << where;
      // The weight is allowed to differ by 1/32768, about 3e-5, which is looser than the 1e-6 used
      // for coordinates.
      EXPECT_NEAR(a.weight, b.weight, 1.0 / 32768) << where;
    }
    for (int f = 0; f < mesh.faces.countFaces(); ++f) {
      for (int c = 0; c < 3; ++c) {
        // Faces and their corners keep their order through the file; only the vertex numbers
        // inside them change.
        EXPECT_EQ(back.faces.compactFaces()[f].v[c], newIndex[mesh.faces.compactFaces()[f].v[c]])
            << name << " face " << f;
      }
    }
  }
  // Without a lower bound the test would also pass if the catalogue held no mesh entries and the
  // loop compared nothing.
  EXPECT_GE(parts, 10);
}

// Exports the figure in a waving pose, checks the numbering in the OBJ text, then imports the file
// and expects the unposed part vertices back. The pose matters: at rest, an import that ignored
// the bones could pass as well.
TEST_F(DemoExportTest, ObjOfTheFigureContinuesItsNumberingAndReimportsToTheRestFrames) {
  wave();
  const fs::path obj = dir / "figure.obj";
  ASSERT_EQ(figure->exportObj(obj.string(), figure->animation.frame(5)), nullptr);
  ASSERT_TRUE(fs::exists(dir / "figure.rev"));

  // Four material sections whose faces name the vertices written since the section before:
  // one numbering from 1 across the parts.
  std::ifstream in(obj);
  std::vector<std::string> materials;
  // low and high bound the vertex numbers that faces of the current section may use, both
  // inclusive and counted from 1 as OBJ does.
  int vertices = 0, low = 1, high = 0, faces = 0;
  for (std::string line; std::getline(in, line);) {
    // The space after the letter keeps "vt" and "vn" lines out of the count.
    if (line.rfind("v ", 0) == 0) ++vertices;
    if (line.rfind("usemtl ", 0) == 0) {
      materials.push_back(line.substr(7));
      // A section's vertices are written before its usemtl line, so the range moves on here. If
      // 100 vertices precede the first section and 40 more the second, the ranges are 1 to 100 and
      // 101 to 140.
      low = high + 1;
      high = vertices;
    }
    if (line.rfind("f ", 0) == 0) {
      int a[9];
      // Nine converted numbers mean a triangle whose corners each give position, texture and
      // normal; a shorter form would stop the scan early and fail.
      ASSERT_EQ(std::sscanf(line.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d", &a[0], &a[1], &a[2],
                            &a[3], &a[4], &a[5], &a[6], &a[7], &a[8]),
                9);
      for (int k = 0; k < 9; ++k) {
        ASSERT_GE(a[k], low) << line;
        ASSERT_LE(a[k], high) << line;
        // k / 3 * 3 rounds down to the first number of the same corner, so k = 4 is compared with
        // a[3] and k = 8 with a[6]. Position, texture and normal thus share one number.
        ASSERT_EQ(a[k], a[k / 3 * 3]) << line;
      }
      ++faces;
    }
  }
  EXPECT_EQ(materials, (std::vector<std::string>{"Head", "Body", "LHand", "RHand"}));
  // After the last section low is above 1 only if the numbering carried on instead of restarting
  // with each part.
  EXPECT_GT(low, 1);
  EXPECT_GT(faces, 0);

  // Imported with its ".rev" file, the vertices come back to their rest frames (those mixed
  // with a blended vertex excepted: they were exported between two bones).
  TMesh prop;
  ASSERT_EQ(importObj(prop, obj.string(), &world.skeletons, figure->skeleton, true), nullptr);
  ASSERT_EQ(prop.main.positions.count(), vertices);
  // The import puts the four parts into one mesh, one after another; base is where the current
  // part's vertices begin in it.
  int base = 0, compared = 0;
  for (int p = 0; p < 4; ++p) {
    const TMesh& part = *figure->part(p);
    std::vector<bool> blended(static_cast<size_t>(part.main.positions.count()), false);
    // Marks the main vertices that a blended vertex points at, which the loop below leaves out.
    for (const TMeshVertex& b : part.blend.positions) blended[b.target] = true;
    for (int i = 0; i < part.main.positions.count(); ++i) {
      if (blended[static_cast<size_t>(i)]) continue;
      const TMeshVertex& a = prop.main.positions[base + i];
      const TMeshVertex& b = part.main.positions[i];
      // The tolerance is much wider than in the SKN round trip, as these coordinates were posed,
      // written as text and transformed back.
      EXPECT_NEAR(a.x, b.x, 2e-4) << p << " " << i;
      EXPECT_NEAR(a.y, b.y, 2e-4) << p << " " << i;
      EXPECT_NEAR(a.z, b.z, 2e-4) << p << " " << i;
      EXPECT_EQ(a.bone, b.bone) << p << " " << i;
      ++compared;
    }
    base += part.main.positions.count();
  }
  // Makes sure that skipping mixed vertices still leaves more than half of the figure compared.
  EXPECT_GT(compared, vertices / 2);
}

TEST_F(DemoExportTest, ObjExportThatCannotWriteItsCompanionLeavesNoFile) {
  // A folder that already bears the companion's name makes opening it as a file fail, without
  // relying on file permissions.
  fs::create_directories(dir / "figure.rev");  // a folder where the companion goes
  EXPECT_STREQ(figure->exportObj((dir / "figure.obj").string(), nullptr),
               "Failed to open output file");
  EXPECT_FALSE(fs::exists(dir / "figure.obj"));
  // The one entry left is the blocking folder itself, so the failed export left no partly written
  // file under another name either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------------------------------
// The MDL file read field by field.

struct MdlReader {
  // Walks through the bytes with a cursor and decodes little-endian fields. Running past the end
  // sets overrun, which stays set, so a caller can read many fields and check once at the end.
  explicit MdlReader(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  std::vector<uint8_t> bytes;
  size_t at = 0;
  bool overrun = false;
  // Takes n bytes, lowest first, with n at most 4 to fit the result: bytes 34 12 (hex) read as
  // 0x1234. A field that does not fit gives 0 and leaves the cursor where it was.
  uint32_t u(int n) {
    if (at + static_cast<size_t>(n) > bytes.size()) {
      overrun = true;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
    at += static_cast<size_t>(n);
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u(4)); }
  uint16_t u16() { return static_cast<uint16_t>(u(2)); }
  // The cast restores the sign: the bytes FF FF become -1, where u16 gives 65535.
  int16_t i16() { return static_cast<int16_t>(u(2)); }
  float f32() {
    const uint32_t v = u(4);
    float f;
    // Copies the bits, because reading the integer through a float pointer would break the
    // language's aliasing rules.
    std::memcpy(&f, &v, 4);
    return f;
  }
};

// The decoded file. Frame positions are packed 16-bit steps: a real coordinate is the step times
// scale plus offset, taken axis by axis, and both are shared by the whole file.
struct MdlFile {
  float scale[3], offset[3];
  int skins, width, height, vertices, triangles, frames, textureVertices;
  std::vector<std::vector<uint16_t>> skinPixels;
  std::vector<std::array<int16_t, 2>> st;
  // Three position indices followed by the three texture vertex indices of the same corners.
  std::vector<std::array<int16_t, 6>> triangleIndices;
  struct Frame {
    uint16_t min[3], max[3];
    std::string name;
    std::vector<std::array<uint16_t, 3>> position;
    std::vector<uint8_t> normal;
  };
  std::vector<Frame> frameList;
};

// Reads the whole file; every field where the layout puts it and nothing after the frames.
void readMdl(const fs::path& path, MdlFile& m) {
  MdlReader r(fileBytes(path));
  // The header takes 84 bytes: 4 for the mark, 4 for a zero, 24 for scale and offset, 16 for four
  // zero floats, 28 for seven counts and sizes, and 8 for two zeros.
  ASSERT_GE(r.bytes.size(), 84u);
  ASSERT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 4), "MDL4");
  r.at = 4;
  EXPECT_EQ(r.i32(), 0);
  for (float& s : m.scale) s = r.f32();
  for (float& o : m.offset) o = r.f32();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.f32(), 0);
  m.skins = r.i32();
  m.width = r.i32();
  m.height = r.i32();
  m.vertices = r.i32();
  m.triangles = r.i32();
  m.frames = r.i32();
  m.textureVertices = r.i32();
  EXPECT_EQ(r.i32(), 0);
  EXPECT_EQ(r.i32(), 0);
  ASSERT_EQ(r.at, 84u);
  // One texture vertex per vertex is what lets the tests index st with vertex numbers.
  ASSERT_EQ(m.textureVertices, m.vertices);
  for (int s = 0; s < m.skins; ++s) {
    EXPECT_EQ(r.i32(), 2);
    std::vector<uint16_t> pixels(static_cast<size_t>(m.width * m.height));
    for (uint16_t& p : pixels) p = r.u16();
    m.skinPixels.push_back(std::move(pixels));
  }
  // Inside braces the two reads are evaluated from left to right, so the first coordinate is taken
  // from the file first. Ordinary function arguments would not guarantee that.
  for (int i = 0; i < m.vertices; ++i) m.st.push_back({r.i16(), r.i16()});
  for (int i = 0; i < m.triangles; ++i) {
    std::array<int16_t, 6> t;
    for (int16_t& v : t) v = r.i16();
    m.triangleIndices.push_back(t);
  }
  for (int f = 0; f < m.frames; ++f) {
    MdlFile::Frame frame;
    EXPECT_EQ(r.i32(), 2);
    // Each corner of the box is three 16-bit values and a zero one, 8 bytes in total.
    for (uint16_t& v : frame.min) v = r.u16();
    EXPECT_EQ(r.u16(), 0);
    for (uint16_t& v : frame.max) v = r.u16();
    EXPECT_EQ(r.u16(), 0);
    // The name is taken straight from the buffer and not through u(), so its 16 bytes need a
    // bounds check of their own.
    ASSERT_LE(r.at + 16, r.bytes.size());
    // A name that fills all 16 bytes has no terminator, so the length is capped there.
    frame.name.assign(reinterpret_cast<const char*>(r.bytes.data() + r.at),
                      strnlen(reinterpret_cast<const char*>(r.bytes.data() + r.at), 16));
    r.at += 16;
    // A vertex takes 8 bytes: three packed coordinates, the normal's index and a zero byte.
    for (int i = 0; i < m.vertices; ++i) {
      frame.position.push_back({r.u16(), r.u16(), r.u16()});
      frame.normal.push_back(static_cast<uint8_t>(r.u(1)));
      EXPECT_EQ(r.u(1), 0u);
    }
    m.frameList.push_back(std::move(frame));
  }
  // Needed besides the size check below: a failed read does not move the cursor, so the cursor
  // alone would not tell how far the reading went wrong.
  EXPECT_FALSE(r.overrun);
  EXPECT_EQ(r.at, r.bytes.size());
}

// The deformed vertices of the parts of a mode, for the figure's shown pose.
std::vector<TOutputVertex> deformed(TFigure& figure, const std::vector<int>& slots) {
  std::vector<TOutputVertex> out;
  // Has to come before the deformation, which uses the figure's matrices and pose.
  figure.updatePartForExport(-1);
  for (int slot : slots) {
    deformMesh(*figure.part(slot), figure.matrices, figure.pose);
    // The output belongs to the current mesh context and not to the part, so it is copied out
    // before the next part is deformed.
    const TOutputArray& array = currentMeshContext()->output;
    out.insert(out.end(), array.begin(), array.end());
  }
  return out;
}

// Exports the whole wave and checks the three files it yields: the MDL with its header, skin and
// frames, the ".mdt" frame list and the ".mdc" companion. Positions are compared with vertices
// deformed afresh from the same animation frames.
TEST_F(DemoExportTest, AnimatedFigureMdlLaysOutHeaderSkinTrianglesAndFrames) {
  wave();
  const fs::path path = dir / "wave.mdl";
  TMdlOptions options;
  options.mode = 3;
  TMdlAnimationFrames frames(figure->animation, "walk");
  TMdlWriter writer;
  TMdlSummary summary;
  ASSERT_EQ(writer.exportFigure(figure, path.string(), options, frames, world.morphNames, &summary),
            nullptr);
  MdlFile m;
  readMdl(path, m);
  const int frameCount = figure->animation.frameCount;
  int vertices = 0, triangles = 0;
  // The file joins the four parts in slot order, so its totals are the sums over the parts.
  for (int p = 0; p < 4; ++p) {
    vertices += figure->part(p)->main.positions.count();
    triangles += figure->part(p)->faces.countFaces();
  }
  EXPECT_EQ(m.skins, 1);
  EXPECT_EQ(m.width, 256);
  EXPECT_EQ(m.height, 512);
  EXPECT_EQ(m.vertices, vertices);
  EXPECT_EQ(m.triangles, triangles);
  EXPECT_EQ(m.frames, frameCount);
  EXPECT_EQ(summary.frames, frameCount);
  EXPECT_EQ(summary.vertices, vertices);

  // Texture vertices stay in their part's cell: head, body, left hand, right hand.
  const int cells[4][4] = {
      {0, 256, 127, 383}, {0, 0, 255, 255}, {0, 384, 63, 447}, {64, 384, 127, 447}};
  // Runs on across the parts, as st is one list for the whole file. Each cell row holds the
  // smallest column and row, then the largest ones, both inclusive; the head's cell is thus 128 by
  // 128.
  int at = 0;
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < figure->part(p)->main.positions.count(); ++i, ++at) {
      EXPECT_GE(m.st[at][0], cells[p][0]);
      EXPECT_GE(m.st[at][1], cells[p][1]);
      EXPECT_LE(m.st[at][0], cells[p][2]);
      EXPECT_LE(m.st[at][1], cells[p][3]);
    }
  }
  for (const auto& t : m.triangleIndices) {
    for (int c = 0; c < 3; ++c) {
      // Positions and texture vertices are numbered alike, so both halves of a triangle agree.
      EXPECT_EQ(t[c], t[c + 3]);
      EXPECT_GE(t[c], 0);
      EXPECT_LT(t[c], vertices);
    }
  }
  // The body's texture fills its cell; the cells of the missing props stay black.
  EXPECT_NE(m.skinPixels[0][128 * 256 + 128], 0);
  for (int r = 448; r < 512; ++r)
    for (int c = 0; c < 128; ++c) ASSERT_EQ(m.skinPixels[0][static_cast<size_t>(r * 256 + c)], 0);

  // Frames: names, boxes and positions unpacked back to the deformed vertices.
  std::ifstream list(dir / "wave.mdt");
  std::string line;
  std::getline(list, line);
  EXPECT_EQ(line, std::to_string(frameCount));
  for (int f = 0; f < frameCount; ++f) {
    const MdlFile::Frame& frame = m.frameList[static_cast<size_t>(f)];
    EXPECT_EQ(frame.name, "walk" + std::to_string(f + 1));
    std::getline(list, line);
    char expected[64];
    // Each line holds the frame's number from 0, the frames until the next one and the name
    // numbered from 1. The first reads "  0   1 walk1", and the last frame has 0 in the middle as
    // nothing follows it.
    std::snprintf(expected, sizeof expected, "%3d %3d walk%d", f, f + 1 < frameCount ? 1 : 0,
                  f + 1);
    EXPECT_EQ(line, expected);
    // Names and list lines are checked for every frame, but deforming the figure is done only for
    // frames 0, 13, 26 and so on, and there for every seventh vertex.
    if (f % 13 != 0) continue;
    figure->setShownPose(*figure->animation.frame(f));
    const std::vector<TOutputVertex> out = deformed(*figure, {0, 1, 2, 3});
    ASSERT_EQ(static_cast<int>(out.size()), vertices);
    for (int i = 0; i < vertices; i += 7) {
      // The format's x, y, z are our x, -z, y.
      const float axis[3] = {out[static_cast<size_t>(i)].x, -out[static_cast<size_t>(i)].z,
                             out[static_cast<size_t>(i)].y};
      for (int a = 0; a < 3; ++a) {
        // Undoes the packing, then the factor 13.5 between the game's units and the file's. One
        // packed step is therefore scale / 13.5 in game units, and the tolerance allows two of
        // them.
        const float unpacked =
            (frame.position[static_cast<size_t>(i)][a] * m.scale[a] + m.offset[a]) / 13.5f;
        EXPECT_NEAR(unpacked, axis[a], 2 * m.scale[a] / 13.5f + 1e-5) << f << " " << i << " " << a;
        EXPECT_GE(frame.position[static_cast<size_t>(i)][a], frame.min[a]);
        EXPECT_LE(frame.position[static_cast<size_t>(i)][a], frame.max[a]);
      }
      // The normal is looked up with the axes in the game's own order, unlike the position, which
      // was turned to the file's axes above.
      EXPECT_EQ(frame.normal[static_cast<size_t>(i)],
                mdlNormalIndex(out[static_cast<size_t>(i)].nx, out[static_cast<size_t>(i)].ny,
                               out[static_cast<size_t>(i)].nz));
    }
  }

  // The companion: the skeleton block, the part count and the four part records.
  const std::vector<uint8_t> mdc = fileBytes(dir / "wave.mdc");
  std::vector<uint8_t> block;
  ASSERT_TRUE(world.skeletons.appendSkeletonBlock(figure->skeleton, block));
  // Keeps the comparison and the subspan below within the bytes read.
  ASSERT_GT(mdc.size(), block.size() + 4);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), mdc.begin()));
  TIntStream stream;
  stream.attachBytes(std::span<const uint8_t>(mdc).subspan(block.size()));
  EXPECT_EQ(stream.readInt(), 4);
  TNameTable names;
  for (int p = 0; p < 4; ++p) {
    TMesh record;
    // Records follow each other without an index, so each has to be read completely for the next
    // to start at the right place.
    ASSERT_EQ(record.readRecordFrom(stream, names), nullptr) << p;
    EXPECT_EQ(record.main.positions.count(), figure->part(p)->main.positions.count());
  }
}

// The demo's three-key stretch twice over, as a sequence would name it twice.
TEST_F(DemoExportTest, AnimatedHeadMdlPlaysTheKeysOfItsKeyframeAnimations) {
  const int stretch = world.catalogue.findByDisplayName("a2o-stretch");
  ASSERT_GE(stretch, 0);
  ASSERT_EQ(world.catalogue.entry(stretch)->kind(), TCatalogueEntry::kKindKeyframe);
  TAnimation animation;
  TNameTable names;
  ASSERT_EQ(mdlLoadKeyframeSequence(world.catalogue, {stretch, 0, stretch}, nullptr,
                                    figure->skeleton, &world.morphNames, animation, names),
            nullptr);
  // Three keys played twice make six frames; the 0 between the two entries adds none.
  ASSERT_EQ(animation.frameCount, 6);
  TMdlKeyframeFrames frames(animation, names);
  TMdlOptions options;
  options.mode = 1;
  TMdlWriter writer;
  TMdlSummary summary;
  ASSERT_EQ(writer.exportFigure(figure, (dir / "head.mdl").string(), options, frames,
                                world.morphNames, &summary),
            nullptr);
  EXPECT_EQ(summary.frames, 6);
  MdlFile m;
  readMdl(dir / "head.mdl", m);
  ASSERT_EQ(m.frames, 6);
  std::ifstream list(dir / "head.mdt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(list, line);) lines.push_back(line);
  // The keys' times 0, 15 and 29 become the frames to the next key.
  EXPECT_EQ(lines, (std::vector<std::string>{"6", "  0  15 aostretchkfd1", "  1  14 aostretchkfd2",
                                             "  2   0 aostretchkfd3", "  3  15 aostretchkfd1",
                                             "  4  14 aostretchkfd2", "  5   0 aostretchkfd3"}));
  EXPECT_EQ(m.frameList[0].name, "aostretchkfd1");
  EXPECT_EQ(m.frameList[5].name, "aostretchkfd3");
}

// Exports the current pose in several modes, each to its own file: a head with extra skins, the
// figure without and with its head, and the figure in the DLL box.
TEST_F(DemoExportTest, StaticModesSkinsExcludedHeadsAndTheDllBox) {
  // A static head with two extra skins: three skins of the head skin's size.
  const fs::path extra1 = dir / "a.bmp", extra2 = dir / "b.bmp";
  {
    std::ofstream(extra1, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmpBytes({32, 32, 24, 256, 0}).data()),
               static_cast<std::streamsize>(bmpBytes({32, 32, 24, 256, 0}).size()));
    // One extra skin is 32 by 32 and the other 512 by 256, so fitting skins to a common size is
    // tried with quite different sources.
    const std::vector<uint8_t> big = bmpBytes({512, 256, 24, 256, 0});
    std::ofstream(extra2, std::ios::binary)
        .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
  }
  TMdlOptions head;
  head.mode = 0;
  head.extraSkins = {extra1.string(), extra2.string()};
  TMdlCurrentPose pose;
  TMdlWriter writer;
  ASSERT_EQ(writer.exportFigure(figure, (dir / "head.mdl").string(), head, pose, world.morphNames),
            nullptr);
  MdlFile m;
  readMdl(dir / "head.mdl", m);
  EXPECT_EQ(m.skins, 3);
  EXPECT_EQ(m.vertices, figure->part(0)->main.positions.count());
  EXPECT_EQ(m.frames, 1);
  EXPECT_EQ(m.frameList[0].name, "frame1");
  // Texture vertices stay on the skin: the last column and row are width - 1, height - 1.
  ASSERT_EQ(m.st.size(), static_cast<size_t>(m.vertices));
  int rightmost = 0;
  for (const auto& st : m.st) {
    EXPECT_LT(st[0], m.width);
    EXPECT_LT(st[1], m.height);
    rightmost = std::max(rightmost, static_cast<int>(st[0]));
  }
  // Coordinates all crowded at the left edge would pass the upper limits above, so some must lie
  // in the right half.
  EXPECT_GT(rightmost, m.width / 2);
  EXPECT_FALSE(fs::exists(dir / "head.mdt"));
  TMdlSkin skin;
  ASSERT_EQ(skin.openBytes(bmpBytes({32, 32, 24, 256, 0})), nullptr);
  // How many skin columns and rows one pixel of the 32 by 32 picture covers. On a skin 256 wide up
  // is 8, and source column 7 covers columns 56 to 63. The checks below take the first and last
  // pixel of that block.
  const int up = m.width / 32, upRows = m.height / 32;
  EXPECT_EQ(m.skinPixels[1][static_cast<size_t>((5 * upRows) * m.width + 7 * up)],
            skin.pixel(5, 7));
  EXPECT_EQ(
      m.skinPixels[1][static_cast<size_t>((5 * upRows + upRows - 1) * m.width + 7 * up + up - 1)],
      skin.pixel(5, 7));

  // Exclude Head: no head geometry, its cell black; with the head the cell has its texture.
  TMdlOptions noHead;
  noHead.mode = 4;
  ASSERT_EQ(
      writer.exportFigure(figure, (dir / "nohead.mdl").string(), noHead, pose, world.morphNames),
      nullptr);
  TMdlOptions all;
  all.mode = 2;
  ASSERT_EQ(writer.exportFigure(figure, (dir / "all.mdl").string(), all, pose, world.morphNames),
            nullptr);
  MdlFile without, with;
  readMdl(dir / "nohead.mdl", without);
  readMdl(dir / "all.mdl", with);
  // The two exports differ only in mode, so the difference in their counts must be exactly the
  // head part.
  EXPECT_EQ(with.vertices - without.vertices, figure->part(0)->main.positions.count());
  EXPECT_EQ(with.triangles - without.triangles, figure->part(0)->faces.countFaces());
  int headPixels = 0;
  // Rows 256 to 383 and columns 0 to 127 are the head's cell. It is checked in both files, since
  // black in the first proves little unless the second has a texture there.
  for (int r = 256; r < 384; ++r) {
    for (int c = 0; c < 128; ++c) {
      ASSERT_EQ(without.skinPixels[0][static_cast<size_t>(r * 256 + c)], 0);
      headPixels += with.skinPixels[0][static_cast<size_t>(r * 256 + c)] != 0;
    }
  }
  EXPECT_GT(headPixels, 0);

  // The DLL box: a cube from the smallest minimum (at most -0.75) to at least 5.6, the frame
  // box the whole range and the first eight vertices of each part on the cube's corners.
  TMdlOptions dll = all;
  dll.dll = true;
  ASSERT_EQ(writer.exportFigure(figure, (dir / "dll.mdl").string(), dll, pose, world.morphNames),
            nullptr);
  MdlFile cube;
  readMdl(dir / "dll.mdl", cube);
  // A packed 0 unpacks to the offset, so the offset is the box's minimum in file units; -0.75 *
  // 13.5 is -10.125.
  EXPECT_LE(cube.offset[0], -0.75f * 13.5f);
  for (int a = 1; a < 3; ++a) {
    EXPECT_FLOAT_EQ(cube.offset[a], cube.offset[0]);
    EXPECT_FLOAT_EQ(cube.scale[a], cube.scale[0]);
  }
  // The largest packed value, 65535, unpacks to the box's maximum. The small allowance absorbs
  // float rounding.
  EXPECT_GE((65535 * cube.scale[0] + cube.offset[0]) / 13.5f, 5.6f - 1e-4f);
  const MdlFile::Frame& frame = cube.frameList[0];
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(frame.min[a], 0);
    EXPECT_EQ(frame.max[a], 65535);
  }
  int base = 0;
  for (int p = 0; p < 4; ++p) {
    for (int j = 0; j < 8; ++j) {
      const auto& v = frame.position[static_cast<size_t>(base + j)];
      // The three bits of j choose a corner, a set bit meaning the minimum on that axis. j = 0 is
      // 65535, 65535, 65535 and j = 5 is 0, 65535, 0.
      EXPECT_EQ(v[0], (j & 1) ? 0 : 65535);
      EXPECT_EQ(v[1], (j & 2) ? 0 : 65535);
      EXPECT_EQ(v[2], (j & 4) ? 0 : 65535);
    }
    base += figure->part(p)->main.positions.count();
  }
}

// Makes exports fail at different points, from a null figure to a companion that cannot be opened,
// and checks both the message and that no output file remains.
TEST_F(DemoExportTest, MdlFailuresLeaveNoFile) {
  TMdlCurrentPose pose;
  TMdlWriter writer;
  TMdlOptions options;
  EXPECT_STREQ(
      writer.exportFigure(nullptr, (dir / "x.mdl").string(), options, pose, world.morphNames),
      mdl_messages::kAccess);
  // A figure without parts has no first skin.
  TFigure* empty = world.figures.figure(1);
  for (int p = 0; p < empty->partCount(); ++p)
    empty->part(p)->reset(TFaceList::Mode::kCompact, true);
  EXPECT_STREQ(
      writer.exportFigure(empty, (dir / "x.mdl").string(), options, pose, world.morphNames),
      mdl_messages::kOpen);
  EXPECT_STREQ(writer.exportFigure(figure, (dir / "none" / "x.mdl").string(), options, pose,
                                   world.morphNames),
               mdl_messages::kOpenMdl);
  // Has to run before the blocking folders are made: it shows that the three failed exports above
  // left the folder empty.
  EXPECT_TRUE(fs::is_empty(dir));
  // An animated export whose frame list cannot be written writes no MDL file either.
  wave();
  fs::create_directories(dir / "walk.mdt");
  TMdlOptions animated;
  animated.mode = 3;
  TMdlAnimationFrames frames(figure->animation, "walk");
  EXPECT_STREQ(
      writer.exportFigure(figure, (dir / "walk.mdl").string(), animated, frames, world.morphNames),
      mdl_messages::kOpenMdl);
  EXPECT_FALSE(fs::exists(dir / "walk.mdl"));
  EXPECT_FALSE(fs::exists(dir / "walk.mdc"));
  // Nor one whose companion cannot be written.
  fs::remove_all(dir / "walk.mdt");
  fs::create_directories(dir / "still.mdc");
  TMdlOptions still;
  still.mode = 2;
  EXPECT_STREQ(
      writer.exportFigure(figure, (dir / "still.mdl").string(), still, pose, world.morphNames),
      mdl_messages::kOpenMdl);
  EXPECT_FALSE(fs::exists(dir / "still.mdl"));
  // Only the blocking folder still.mdc is left, so no leftover under another name survived.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Runs each kind of export once in full, then changes an input and hands a second export to
// expectWholeAfterEveryKill, with the files that belong together and the call that finishes
// interrupted saves.
TEST_F(DemoExportTest, ExportsKilledAtAnyStepAreWholeAtTheNextExport) {
  wave();
  const std::string obj = (dir / "sim.obj").string(), rev = (dir / "sim.rev").string();
  int frame = 5;
  // Captures by reference, so changing frame later changes what the next call writes. Old and new
  // contents then differ and can be told apart.
  const auto exportObj = [&] { figure->exportObj(obj, figure->animation.frame(frame)); };
  exportObj();
  frame = 20;
  expectWholeAfterEveryKill({rev, obj}, exportObj, [&] { platform::finishInterruptedSaves(obj); });

  const std::string mdl = (dir / "walk.mdl").string();
  TMdlOptions options;
  options.mode = 3;
  const auto exportMdl = [&] {
    // Writer and frame source are built anew for each run, so a run that was cut short passes no
    // state on to the next.
    TMdlWriter writer;
    TMdlAnimationFrames source(figure->animation, "walk");
    writer.exportFigure(figure, mdl, options, source, world.morphNames);
  };
  exportMdl();
  options.dll = true;  // another box: every frame differs
  expectWholeAfterEveryKill({(dir / "walk.mdt").string(), (dir / "walk.mdc").string(), mdl},
                            exportMdl, [&] { platform::finishInterruptedSaves(mdl); });
}

// Places links to an outside file under the names of the temporary copies, then exports. Writing
// through a link would overwrite the outside file, so its unchanged text shows that the copies
// went elsewhere.
TEST_F(DemoExportTest, ArchivedTexturesAreCopiedOutsideTheGameFolderAndRemoved) {
  // The woman wears a head and a body whose textures are in an archive.
  figure->setFigureType(1);
  figure->makeCurrent();
  const fs::path outside = dir / "outside.txt";
  std::ofstream(outside) << "keep";
  linkOrStandIn(outside, fs::path(game_.path()) / "TavorinTemp.tmp", "keep");
  linkOrStandIn(outside, fs::path(game_.path()) / "TavorinTemp1.tmp", "keep");
  TMdlCurrentPose pose;
  TMdlWriter writer;
  TMdlOptions options;
  options.mode = 2;
  ASSERT_EQ(
      writer.exportFigure(figure, (dir / "sim.mdl").string(), options, pose, world.morphNames),
      nullptr);
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  // Nothing but the links (or their stand-ins, still holding "keep") named like copies.
  std::vector<std::string> temporaries;
  for (const auto& item : fs::directory_iterator(game_.path())) {
    const std::string name = item.path().filename().string();
    if (name.rfind("TavorinTemp", 0) != 0 || item.is_symlink()) continue;
    std::ifstream standIn(item.path(), std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(standIn), {}) != "keep")
      temporaries.push_back(name);
  }
  EXPECT_EQ(temporaries, std::vector<std::string>{});
  // Removing a link deletes the link and not the file it points to.
  fs::remove(fs::path(game_.path()) / "TavorinTemp.tmp");
  fs::remove(fs::path(game_.path()) / "TavorinTemp1.tmp");
}

}  // namespace
