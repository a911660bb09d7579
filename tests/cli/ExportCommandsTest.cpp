// The export and import commands on a game folder of the test's own over the demo folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// An SKN file's lines and its main vertex count, found by walking its sections.
struct TSknLayout {
  std::vector<std::string> lines;  // without their line ends
  bool crlf = true;                // every line ends in CR LF
  // Stays -1 when the file ends before the count of the fourth section, so comparing it with a
  // summary's real count fails the test.
  int vertices = -1;
};

// Reads the file in binary so that CR LF reaches the check unchanged on every system. A missing
// file gives no lines, crlf still true and vertices -1, so callers that index the lines check
// their number first. A count line that does not start with a number makes std::stoi throw.
TSknLayout sknLayout(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TSknLayout layout;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // A last line with no LF clears the flag too. The end == start test also keeps text[end - 1]
    // from reading before the text when the file begins with an LF.
    if (end == std::string::npos || end == start || text[end - 1] != '\r') layout.crlf = false;
    const size_t stop = end == std::string::npos ? text.size() : end;
    std::string line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    layout.lines.push_back(line);
    // With no LF left, stop is the text's size and start passes it, which ends the loop. A closing
    // LF leaves start equal to the size, so no empty extra line is added.
    start = stop + 1;
  }
  // Names, bones, faces, bindings, then the texture coordinates, one per main vertex.
  size_t at = 2;
  for (int section = 0; section < 3 && at < layout.lines.size(); ++section) {
    at += 1 + static_cast<size_t>(std::stoi(layout.lines[at]));
  }
  if (at < layout.lines.size()) layout.vertices = std::stoi(layout.lines[at]);
  return layout;
}

// Each test works on its own game folder and writes into a fresh out_. GoogleTest calls TearDown
// even after a skip in SetUp; out_ is then still the empty path and there is nothing to remove.
class ExportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!game_.available()) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-cli-export");
  }
  void TearDown() override { fs::remove_all(out_); }

  // A wrong status is recorded without ending the test, and the output is still parsed: nothing
  // printed gives a null value, text that is not JSON throws. The arguments are split at blanks,
  // so the paths put into them unquoted must hold none.
  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.out.empty() ? nlohmann::json() : nlohmann::json::parse(run.out);
  }
  std::string game() const { return game_.path(); }
  std::string wave() const { return game() + "/GameData/Animation/Adult/a2o-wave.cmx"; }

  TPrivateGameFolder game_;
  fs::path out_;
};

TEST_F(ExportCommands, ObjExportThenImportAsPropAndSkn) {
  const fs::path obj = out_ / "figure.obj";
  const auto exported =
      runJson("export obj " + game() + " " + obj.string() + " --skill " + wave() + " --frame 4");
  EXPECT_EQ(exported["parts"], nlohmann::json({"Head", "Body", "LHand", "RHand"}));
  EXPECT_GT(exported["vertices"].get<int>(), 100);
  EXPECT_GT(exported["faces"].get<int>(), 100);
  // The export writes this second file beside the OBJ without being asked for it; the import below
  // uses it as bad input.
  EXPECT_TRUE(fs::exists(out_ / "figure.rev"));

  const fs::path skn = out_ / "prop.skn";
  const auto imported =
      runJson("import obj " + game() + " " + obj.string() + " --skn " + skn.string());
  EXPECT_TRUE(imported["error"].is_null());
  // The SKN file gets one vertex per distinct position, normal and texture coordinate: what
  // the summary counts.
  EXPECT_GE(imported["vertices"].get<int>(), exported["vertices"].get<int>());
  // The summary's number is held against the count read back from the file itself, not against
  // another number the program printed.
  EXPECT_EQ(imported["vertices"], sknLayout(skn).vertices);
  EXPECT_EQ(imported["faces"], exported["faces"]);
  EXPECT_GT(imported["bones"].size(), 10u);
  ASSERT_TRUE(fs::exists(skn));

  // This file exists but holds no OBJ data, so the import fails with status 1 and still prints its
  // JSON summary, with the error in it.
  const auto bad = runJson("import obj " + game() + " " + (out_ / "figure.rev").string(), 1);
  EXPECT_EQ(bad["error"], "No data in OBJ file");
  EXPECT_EQ(runCli("import obj " + game() + " " + (out_ / "none.obj").string()).status, 1);
  // Status 2 is for arguments that do not fit together, here --frame without --skill; a file that
  // cannot be imported gives 1.
  EXPECT_EQ(runCli("export obj " + game() + " x.obj --frame 3").status, 2);
}

TEST_F(ExportCommands, ImportSummaryCountsTheVerticesTheSknFileGets) {
  // A cube of 8 corners with a normal a side: its SKN file gets 24 vertices, 4 a side.
  const fs::path obj = out_ / "cube.obj";
  // Each corner lies on three sides with different normals, so 8 corners give 8 * 3 = 24 vertices.
  // The two triangles of a side share two corners under one normal: 6 references, 4 vertices. The
  // unnamed stream closes at the end of the statement, so the file is complete before the program
  // reads it.
  std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\n"
                        "v 0 1 1\nvn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\n"
                        "vn 1 0 0\ng HEAD\nf 1//1 3//1 2//1\nf 1//1 4//1 3//1\n"
                        "f 5//2 6//2 7//2\nf 5//2 7//2 8//2\nf 1//3 2//3 6//3\n"
                        "f 1//3 6//3 5//3\nf 4//4 8//4 7//4\nf 4//4 7//4 3//4\n"
                        "f 1//5 5//5 8//5\nf 1//5 8//5 4//5\nf 2//6 3//6 7//6\n"
                        "f 2//6 7//6 6//6\n";
  const fs::path skn = out_ / "cube.skn";
  const auto imported =
      runJson("import obj " + game() + " " + obj.string() + " --skn " + skn.string());
  EXPECT_TRUE(imported["error"].is_null());
  EXPECT_EQ(imported["vertices"], 24);
  EXPECT_EQ(sknLayout(skn).vertices, 24);
  EXPECT_EQ(imported["faces"], 12);
}

TEST_F(ExportCommands, ObjNamesItsMaterialsAndTheTexturesBesideIt) {
  const fs::path obj = out_ / "sim.obj";
  runJson("export obj " + game() + " " + obj.string() + " --type 1");
  std::ifstream in(obj);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "mtllib sim.mtl");
  std::ifstream mtl(out_ / "sim.mtl");
  std::vector<std::string> materials, maps;
  for (std::string line; std::getline(mtl, line);) {
    // rfind from position 0 matches only at the start of the line. Both keywords are 7 characters
    // long with their blank, hence substr(7).
    if (line.rfind("newmtl ", 0) == 0) materials.push_back(line.substr(7));
    if (line.rfind("map_Kd ", 0) == 0) maps.push_back(line.substr(7));
  }
  EXPECT_EQ(materials, (std::vector<std::string>{"Head", "Body", "LHand", "RHand"}));
  ASSERT_EQ(maps, (std::vector<std::string>{"sim-Head.bmp", "sim-Body.bmp", "sim-LHand.bmp",
                                            "sim-RHand.bmp"}));
  for (const std::string& map : maps) {
    std::ifstream bitmap(out_ / map, std::ios::binary);
    // Zero-filled, so a missing or too short bitmap compares unequal to "BM".
    char magic[2] = {};
    bitmap.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM") << map;
  }
}

TEST_F(ExportCommands, AFigureWithoutPartsHasNothingToExport) {
  // A game folder of the two skeletons only: the figure wears nothing.
  const fs::path empty = out_ / "bare";
  fs::create_directories(empty / "GameData");
  for (const char* skeleton : {"adult-skeleton.cmx", "child-skeleton.cmx"}) {
    fs::copy_file(fs::path(game()) / "GameData" / skeleton, empty / "GameData" / skeleton);
  }
  const fs::path obj = out_ / "nothing.obj";
  // Run without runJson because the whole of stderr is compared.
  const CliRun run = runCli("export obj " + empty.string() + " " + obj.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, obj.string() + ": Nothing to export: the figure has no part\n");
  for (const char* name : {"nothing.obj", "nothing.rev", "nothing.mtl"}) {
    EXPECT_FALSE(fs::exists(out_ / name)) << name;
  }
}

TEST_F(ExportCommands, SknFilesAreWrittenAsTheGamesFilesAreAndNameTheTexture) {
  // The same --type is given to dress and to each export, so both speak of the same figure and
  // slot n matches parts[n].
  const auto dressed = runJson("dress " + game() + " --type 1");
  for (int slot = 0; slot < 4; ++slot) {
    const fs::path skn = out_ / ("part" + std::to_string(slot) + ".skn");
    const auto part = runJson("export skn " + game() + " " + std::to_string(slot) + " " +
                              skn.string() + " --type 1");
    const TSknLayout layout = sknLayout(skn);
    ASSERT_GT(layout.lines.size(), 10u) << slot;
    EXPECT_TRUE(layout.crlf) << slot;
    EXPECT_EQ(layout.lines[0], "part" + std::to_string(slot)) << slot;
    EXPECT_EQ(layout.lines[1], dressed["parts"][static_cast<size_t>(slot)]["texture"]) << slot;
    EXPECT_EQ(part["vertices"], layout.vertices) << slot;
    // Numbers are separated by single blanks, with none at either end of a line.
    for (const std::string& line : layout.lines) {
      ASSERT_EQ(line.find("  "), std::string::npos) << slot << ": " << line;
      ASSERT_TRUE(line.empty() || (line.front() != ' ' && line.back() != ' ')) << line;
    }
  }
}

TEST_F(ExportCommands, SknOfEachSlotAndMdlOfEachMode) {
  for (int slot = 0; slot < 4; ++slot) {
    const fs::path skn = out_ / ("part" + std::to_string(slot) + ".skn");
    const auto part = runJson("export skn " + game() + " " + std::to_string(slot) + " " +
                              skn.string() + " --type 1");
    EXPECT_GT(part["vertices"].get<int>(), 0) << slot;
    EXPECT_TRUE(fs::exists(skn)) << slot;
  }
  // A slot that does not exist fails with status 1, while a mode out of range, at the end of this
  // test, gives 2.
  EXPECT_EQ(runCli("export skn " + game() + " 6 " + (out_ / "x.skn").string()).status, 1);

  int frames[6] = {};
  for (int mode = 0; mode < 6; ++mode) {
    const fs::path mdl = out_ / ("m" + std::to_string(mode) + ".mdl");
    const auto model = runJson("export mdl " + game() + " " + mdl.string() + " --mode " +
                               std::to_string(mode) + " --skill " + wave());
    frames[mode] = model["frames"].get<int>();
    EXPECT_EQ(model["skins"], 1) << mode;
    EXPECT_GT(model["triangles"].get<int>(), 0) << mode;
    EXPECT_TRUE(fs::exists(out_ / ("m" + std::to_string(mode) + ".mdc"))) << mode;
    // Only the odd modes, 1, 3 and 5, write the .mdt list.
    EXPECT_EQ(fs::exists(out_ / ("m" + std::to_string(mode) + ".mdt")), mode % 2 == 1) << mode;
  }
  // Mode 0 gives a single frame although a skill is passed; modes 1 and 3 give the same larger
  // number for the same skill.
  EXPECT_EQ(frames[0], 1);
  EXPECT_GT(frames[1], 1);
  EXPECT_EQ(frames[3], frames[1]);
  EXPECT_EQ(runCli("export mdl " + game() + " x.mdl --mode 6").status, 2);
}

// Sim1's sequence plays the wave (a skill), the Both sequence the stretch (three keys) for
// Sim1: the animated export plays the keyframe animation's keys.
TEST_F(ExportCommands, AnimatedMdlPlaysTheKeyframeAnimationsOfTheFiguresSequence) {
  // Three Start to End blocks: the first names the wave, the second no animation, the third the
  // stretch and then the walk.
  const fs::path state = out_ / "run.sps";
  std::ofstream(state) << "TavorinSPS 1\n|Start\nN 0 0 0 1 0 0\nN 4 1 0 2 0 0\nA a2o-wave\n"
                          "|End\n|Start\nN 0 0 0 1 0 0\n|End\n|Start\nN 0 0 0 1 0 0\n"
                          "N 4 1 0 2 0 0\nA a2o-stretch\nA a2o-walk\n|End\nSelected 0\n";
  const fs::path mdl = out_ / "run.mdl";
  const auto model = runJson("export mdl " + game() + " " + mdl.string() + " --mode 3 --sequence " +
                             state.string());
  // One frame for each key of the stretch; neither the wave nor the walk adds any.
  EXPECT_EQ(model["frames"], 3);
  std::ifstream list(out_ / "run.mdt");
  std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  // The list starts with the number of frames, then has a line for each frame with its index from
  // 0, a number and the frame's name, numbered from 1.
  EXPECT_EQ(text, "3\n  0  15 aostretchkfd1\n  1  14 aostretchkfd2\n  2   0 aostretchkfd3\n");
  // --sequence and --skill exclude each other, which is a usage error (2); a sequence file that
  // does not exist is a failure of the run (1).
  EXPECT_EQ(runCli("export mdl " + game() + " x.mdl --mode 3 --sequence " + state.string() +
                   " --skill " + wave())
                .status,
            2);
  EXPECT_EQ(runCli("export mdl " + game() + " " + mdl.string() + " --mode 3 --sequence " +
                   (out_ / "none.sps").string())
                .status,
            1);
}

}  // namespace
