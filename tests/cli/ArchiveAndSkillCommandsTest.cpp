// The archive and skill commands on the demo game folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

class DemoCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = fs::path(TAVORIN_DEMO_DIR) / "GameData";
    if (!fs::exists(game_ / "adult-skeleton.cmx")) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-cli");
  }
  void TearDown() override { fs::remove_all(out_); }

  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    // Parses whatever was printed, also after a failed run: far list prints its JSON with the
    // error in it and still exits 1, and the test reads that text.
    return run.out.empty() ? nlohmann::json() : nlohmann::json::parse(run.out);
  }
  // Has no blank in front, so callers put one before it.
  std::string skeleton() const { return "--skeleton " + (game_ / "adult-skeleton.cmx").string(); }

  fs::path game_, out_;
};

TEST_F(DemoCommands, FarListAndExtract) {
  const fs::path archive = game_ / "Skins" / "skins.far";
  const auto listing = runJson("far list " + archive.string());
  EXPECT_TRUE(listing["error"].is_null());
  // The test goes on to use member 1, so a shorter listing has to end it here.
  ASSERT_GT(listing["members"].size(), 2u);
  const auto& member = listing["members"][1];
  const fs::path target = out_ / "member.bin";
  runJson("far extract " + archive.string() + " 1 " + target.string());
  EXPECT_EQ(fs::file_size(target), member["size"].get<uintmax_t>());

  // A file that is no archive lists nothing, says why and exits 1.
  const auto bad = runJson("far list " + (game_ / "adult-skeleton.cmx").string(), 1);
  EXPECT_EQ(bad["error"], "Not a FAR archive (v1)");
  EXPECT_TRUE(bad["members"].empty());
  // An index past the last member fails with 1, while a missing argument is a usage error with 2.
  EXPECT_EQ(runCli("far extract " + archive.string() + " 99999 " + target.string()).status, 1);
  EXPECT_EQ(runCli("far list").status, 2);
}

TEST_F(DemoCommands, SkillsOfBothContainerKinds) {
  const fs::path binary = game_ / "Animation" / "animations.cmx.bcf";
  const auto skills = runJson("skills " + binary.string());
  ASSERT_FALSE(skills["skills"].empty());
  const fs::path text = game_ / "Animation" / "Adult" / "a2o-wave.cmx";
  EXPECT_EQ(runJson("skills " + text.string())["skills"], nlohmann::json::parse("[\"a2o-wave\"]"));

  const auto header = runJson("skill " + binary.string() + " 0 " + skeleton());
  // Index 0 must mean the first name in the listing, so that a listed position can be passed on as
  // the skill number.
  EXPECT_EQ(header["skill"], skills["skills"][0]);
  EXPECT_GT(header["frames"].get<int>(), 0);
  EXPECT_FALSE(header["rotated"].empty());

  const auto animation = runJson("cfp " + text.string() + " " + skeleton());
  ASSERT_GT(animation["frames"].get<int>(), 0);
  // The length counts 33 for each frame, the last one included: 40 frames give 1320.
  EXPECT_EQ(animation["length"].get<int>(), animation["frames"].get<int>() * 33);
  EXPECT_EQ(animation["poses"].size(), animation["frames"].get<size_t>());
  EXPECT_EQ(animation["poses"][0]["rotations"][0].size(), 4u);
}

TEST_F(DemoCommands, SavedSkillsReadBackWithTheirTrimmedLength) {
  const fs::path text = game_ / "Animation" / "Adult" / "a2o-wave.cmx";
  const fs::path target = out_ / "wave-part.cmx";
  const auto saved = runJson("cfp-save " + text.string() + " " + skeleton() + " --out " +
                             target.string() + " --trim 330 660");
  const int frames = saved["frames"].get<int>();
  EXPECT_GT(frames, 0);
  // The exact count is not fixed here: the trim must leave something shorter than the whole, and
  // both containers must then read back with the count the save reported.
  EXPECT_LT(frames, runJson("cfp " + text.string() + " " + skeleton())["frames"].get<int>());
  for (const fs::path& written : {target, fs::path(target.string() + ".bcf")}) {
    const auto back = runJson("cfp " + written.string() + " " + skeleton());
    EXPECT_EQ(back["frames"].get<int>(), frames) << written;
  }
  EXPECT_TRUE(fs::exists(out_ / "xskill-wave-part.cfp"));
}

TEST_F(DemoCommands, SaveTargetNamedAsTheBinaryContainer) {
  const fs::path text = game_ / "Animation" / "Adult" / "a2o-wave.cmx";
  int run = 0;
  for (const char* name : {"wave.cmx.bcf", "Wave.cmx.BCF", "wave.cmx"}) {
    // A folder each, numbered: names differing in case alone are one folder on Windows.
    const fs::path folder = out_ / ("as-" + std::to_string(++run));
    fs::create_directories(folder);
    const auto saved = runJson("cfp-save " + text.string() + " " + skeleton() + " --out " +
                               (folder / name).string());
    std::string stem = name;
    // Cuts a last extension that is not ".cmx": "Wave.cmx.BCF" becomes "Wave.cmx", while
    // "wave.cmx" stays whole. The case of the rest is kept.
    if (stem.size() > 4 && stem.substr(stem.size() - 4) != ".cmx") stem.resize(stem.size() - 4);
    EXPECT_EQ(saved["cmx"], (folder / stem).string()) << name;
    EXPECT_EQ(saved["bcf"], (folder / stem).string() + ".bcf") << name;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files.push_back(entry.path().filename().string());
    }
    // A directory is walked in no set order, so the names are sorted to match the expected list,
    // which is written in sorted order.
    std::sort(files.begin(), files.end());
    const std::string skill = stem.substr(0, stem.find('.'));
    // Compares the whole folder, so a stray file such as "wave.cmx.bcf.bcf" fails the test too.
    EXPECT_EQ(files, (std::vector<std::string>{stem, stem + ".bcf", "xskill-" + skill + ".cfp"}))
        << name;
    const auto back = runJson("cfp " + (folder / (stem + ".bcf")).string() + " " + skeleton());
    EXPECT_EQ(back["frames"], saved["frames"]) << name;
  }
}

// ---------------------------------------------------------------------------------------------
// What cfp-save writes, read back as the game and other tools read it: with readers of the
// test's own, not the program's.

std::string fileBytes(const fs::path& path) {
  // Binary mode keeps line ends from being translated on Windows, which would spoil the CFP and
  // BCF bytes.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The items of the lines that hold any, split at blanks.
std::vector<std::vector<std::string>> itemLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream items(line);
    std::vector<std::string> out;
    for (std::string item; items >> item;) out.push_back(item);
    // Blank lines are dropped, so an index into the result counts the lines with items and not the
    // lines of the file. A carriage return counts as a blank and vanishes as well.
    if (!out.empty()) lines.push_back(out);
  }
  return lines;
}

// Reads bytes in order from a string it refers to but does not own, so the string has to outlive
// it and cannot be a temporary.
class LittleEndian {
 public:
  explicit LittleEndian(const std::string& bytes) : bytes_(bytes) {}
  uint32_t u32() {
    uint32_t v = 0;
    // The first byte is the lowest: 00 00 80 3F gives 0x3F800000, which f32 turns into 1.0.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
  }
  float f32() {
    const uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  std::string str() {
    // One byte of length, or 255 followed by the length in 32 bits. A length that runs past the
    // end gives an empty string, yet the position still moves by it.
    uint32_t n = byte();
    if (n == 255) n = u32();
    std::string s = at_ + n <= bytes_.size() ? bytes_.substr(at_, n) : std::string();
    at_ += n;
    return s;
  }
  // Past the end it gives 0 but still counts the position on, so atEnd is false after reading too
  // much as well as too little.
  uint8_t byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : (at_++, 0); }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

// Every sample of a CFP stream: 255 and a float, 254 and a 16-bit count k (k + 1 samples of
// the current value), or a delta from the table round(s 3.9676e-10 (i - 126)^4, 7 places).
std::vector<float> cfpSamples(const std::string& bytes) {
  LittleEndian in(bytes);
  std::vector<float> samples;
  // Kept from one code to the next, since runs repeat it and deltas add to it.
  float value = 0;
  while (!in.atEnd()) {
    const int code = in.byte();
    if (code == 255) {
      value = in.f32();
      samples.push_back(value);
    } else if (code == 254) {
      // The low byte is read in a statement of its own, which fixes the order of the two reads.
      // Bytes 254, 1, 0 give k = 1 and so two samples.
      const int k = in.byte();
      samples.insert(samples.end(), static_cast<size_t>(k | (in.byte() << 8)) + 1, value);
    } else {
      // The fourth power loses the sign, so it is taken from the side of 126 the code lies on.
      // Code 136 has n = 10 and 3.9676e-6, rounded to 0.000004; code 116 gives the same downwards,
      // and 126 gives no change.
      const double n = code - 126;
      const double delta = std::round(3.9676e-10 * n * n * n * n * 1e7) / 1e7;
      value += static_cast<float>(code < 126 ? -delta : delta);
      samples.push_back(value);
    }
  }
  return samples;
}

TEST_F(DemoCommands, SavedSkillsReadRightInOtherReaders) {
  const fs::path source = game_ / "Animation" / "Adult" / "a2o-idle.cmx";
  const auto frames = runJson("cfp " + source.string() + " " + skeleton());
  const int F = frames["frames"].get<int>();
  ASSERT_GT(F, 1);
  const fs::path target = out_ / "a2o-idle-copy.cmx";
  runJson("cfp-save " + source.string() + " " + skeleton() + " --out " + target.string());

  // The text container: the header lines, then nine lines per motion; durations are lines 8
  // and the third of each motion.
  const auto text = itemLines(fileBytes(target));
  // Guards the fixed indices below: the duration is at 7, the motion count at 12, and the motions
  // start at 13.
  ASSERT_GE(text.size(), 13u);
  const float duration = std::stof(text[7][0]);
  const int motions = std::stoi(text[12][0]);
  ASSERT_EQ(text.size(), 13u + 9u * static_cast<size_t>(motions));
  // The duration counts the steps between frames and drops the fraction of 1966.67. It differs
  // from the 33 for each frame that cfp reports, which would be 1980.
  EXPECT_EQ(duration, 1966.0f);  // 60 frames: 59 x 1000 / 30 ms

  // The binary container holds the same durations as floats, and a distance of 0.0.
  const std::string binaryBytes = fileBytes(target.string() + ".bcf");
  LittleEndian bcf(binaryBytes);
  EXPECT_EQ(bcf.u32(), 0u);  // skeletons
  EXPECT_EQ(bcf.u32(), 0u);  // suits
  EXPECT_EQ(bcf.u32(), 1u);  // skills
  EXPECT_EQ(bcf.str(), "a2o-idle-copy");
  EXPECT_EQ(bcf.str(), "xskill-a2o-idle-copy");
  EXPECT_EQ(bcf.f32(), duration);
  EXPECT_EQ(bcf.f32(), 0.0f);
  bcf.u32();  // moving
  const uint32_t translations = bcf.u32(), rotations = bcf.u32();
  ASSERT_EQ(bcf.u32(), static_cast<uint32_t>(motions));
  // Two joints have translations, so 60 frames give 120, while each motion has a rotation in each
  // frame.
  EXPECT_EQ(translations, 2u * F);
  EXPECT_EQ(rotations, static_cast<uint32_t>(motions * F));
  for (int m = 0; m < motions; ++m) {
    EXPECT_EQ(bcf.str(), text[13 + 9 * m][0]);
    EXPECT_EQ(bcf.u32(), static_cast<uint32_t>(F));
    EXPECT_EQ(bcf.f32(), std::stof(text[13 + 9 * m + 2][0])) << m;
    // Steps over the motion's other six words so that the next name is read from the right place;
    // they match the six text lines after the duration.
    for (int k = 0; k < 6; ++k) bcf.u32();
  }
  // Fails when the file has bytes left over and also when it ended too soon.
  EXPECT_TRUE(bcf.atEnd());

  // The CFP file: translations of joints 0 and 1, then the rotations of every joint, within
  // 1e-5 of the frames that were saved.
  const std::vector<float> samples = cfpSamples(fileBytes(out_ / "xskill-a2o-idle-copy.cfp"));
  // Three components for two joints and four for each motion, once per frame; the indexing below
  // relies on this size.
  ASSERT_EQ(samples.size(), static_cast<size_t>(3 * 2 * F + 4 * motions * F));
  double worst = 0;
  for (int f = 0; f < F; ++f) {
    const auto& pose = frames["poses"][f];
    for (int c = 0; c < 3; ++c) {
      for (int j = 0; j < 2; ++j) {
        const double want = pose["translations"][j][c].get<double>();
        // The stream runs by component, then joint, then frame. With 60 frames, component 1 of
        // joint 0 at frame 5 is sample (1 x 2 + 0) x 60 + 5 = 125.
        worst =
            std::max(worst, std::fabs(samples[static_cast<size_t>((c * 2 + j) * F + f)] - want));
      }
    }
    for (int c = 0; c < 4; ++c) {
      for (int j = 0; j < motions; ++j) {
        // Poses print w, x, y, z; the stream holds x, y, z, w.
        const double want = pose["rotations"][j][(c + 1) % 4].get<double>();
        // Rotations follow the 6 x F translation samples in the same order. The shift by one in
        // the pose index pairs stream component 0 with x at 1, and component 3 with w at 0.
        const size_t at = static_cast<size_t>(3 * 2 * F + (c * motions + j) * F + f);
        worst = std::max(worst, std::fabs(samples[at] - want));
      }
    }
  }
  EXPECT_LT(worst, 1e-5);
}

}  // namespace
