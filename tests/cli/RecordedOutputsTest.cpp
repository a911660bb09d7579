// Every command's output, and the files it writes, on the demo game folder and on a larger
// made-up folder, compared byte for byte with the outputs recorded in recorded/ (the folder paths
// replaced by $GAME, $SCALE and $OUT, and the archives' times by $TIME). A change of any document,
// dump or message shows here. After a change of the output that is meant, record them again with
//   TAVORIN_RECORD_OUTPUTS=1 build-test/bin/test_cli --gtest_filter='RecordedOutputs*'
// and look at the difference before committing it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "DemoGame.h"
#include "assets/Catalogue.h"
#include "cli/CliRun.h"
#include "model/Skeleton.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRecorded = fs::path(__FILE__).parent_path() / "recorded";

struct Case {
  const char* name;
  const char* arguments;  // $GAME, $SCALE and $OUT stand for the folders
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The record with the folder, as the program prints it, replaced by its token. Paths printed
// on Windows have backslashes after the folder, and a JSON document doubles each: after a
// token they read as the '/' of the records.
std::string withFolderToken(std::string text, const std::string& folder, const std::string& token) {
  std::string escaped;
  for (const char c : folder) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  text = replaced(replaced(text, escaped, token), folder, token);
#if defined(_WIN32)
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
    for (size_t i = at + token.size(); i < text.size() && !std::strchr("\" \n\t,:]}", text[i]);
         ++i) {
      if (text[i] != '\\') continue;
      const size_t width = i + 1 < text.size() && text[i + 1] == '\\' ? 2 : 1;
      text.replace(i, width, "/");
    }
  }
#endif
  return text;
}

// The dump shows each archive's last-write time, which is the time the folder was written.
std::string withoutTimes(std::string text) {
  static const std::string created = "created: ";
  for (size_t at = text.find(created); at != std::string::npos; at = text.find(created, at + 1)) {
    const size_t start = at + created.size();
    const size_t end = text.find('\n', start);
    text.replace(start, end == std::string::npos ? std::string::npos : end - start, "$TIME");
  }
  return text;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecordedOutputs : public ::testing::Test {
 protected:
  void SetUp() override { out_ = testFolder("tavorin-recorded"); }
  void TearDown() override { fs::remove_all(out_); }

  // Runs the case and compares (or, when recording, writes) its record: the exit status, the
  // output and what was printed on stderr.
  void check(const Case& c) {
    const auto folders = {
        std::pair{std::string("$GAME"), game_}, {"$SCALE", scale_}, {"$OUT", out_.string()}};
    std::string arguments = c.arguments;
    for (const auto& [token, folder] : folders) arguments = replaced(arguments, token, folder);
    const std::map<std::string, std::string> before = writtenFiles();
    const CliRun run = runCli(arguments);
    std::string record = "exit " + std::to_string(run.status) + "\n" + run.out;
    // The files the command wrote, by size and digest: the same bytes on every system. What
    // the render commands draw, through the system's OpenGL, is recorded by its size alone.
    for (const auto& [name, digest] : writtenFiles()) {
      const auto old = before.find(name);
      if (old != before.end() && old->second == digest) continue;
      const bool drawn = std::string_view(c.name).substr(0, 6) == "render";
      record +=
          "--- wrote " + name + " " + (drawn ? digest.substr(0, digest.find(' ')) : digest) + "\n";
    }
    // The leak checker of a sanitized build lists the suppressions it used as the program ends.
    std::string err = run.err.substr(0, run.err.find("\nSuppressions used:"));
    while (!err.empty() && err.back() == '-') err.pop_back();
    if (!err.empty()) record += "--- stderr\n" + err;
    for (const auto& [token, folder] : folders) record = withFolderToken(record, folder, token);
    record = withoutTimes(record);

    const fs::path file = kRecorded / (std::string(c.name) + ".txt");
    if (std::getenv("TAVORIN_RECORD_OUTPUTS")) {
      fs::create_directories(kRecorded);
      std::ofstream(file, std::ios::binary) << record;
      return;
    }
    ASSERT_TRUE(fs::exists(file)) << "no record " << file;
    const std::string expected = readText(file);
    EXPECT_TRUE(record == expected)
        << c.name << ": tavorin-cli " << c.arguments << "\n--- recorded (" << expected.size()
        << " bytes)\n"
        << expected.substr(0, 2000) << "\n--- now (" << record.size() << " bytes)\n"
        << record.substr(0, 2000);
  }

  // Each file of the output folder (its path in it, with '/') and its "SIZE DIGEST".
  std::map<std::string, std::string> writtenFiles() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(out_, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string bytes = readText(it->path());
      uint64_t digest = 1469598103934665603ull;  // FNV-1a
      for (const char c : bytes) digest = (digest ^ static_cast<uint8_t>(c)) * 1099511628211ull;
      char text[48];
      std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(),
                    static_cast<unsigned long long>(digest));
      files[it->path().lexically_relative(out_).generic_string()] = text;
    }
    return files;
  }

  fs::path out_;
  std::string game_, scale_;
};

TEST_F(RecordedOutputs, EveryCommandOnTheDemoFolder) {
  TPrivateGameFolder game;
  if (!game.available()) GTEST_SKIP() << "no demo game folder";
  game_ = game.path();
  static const Case kCases[] = {
      {"help-catalogue", "catalogue --help"},
      {"help-render", "render --help"},
      {"usage-cfp", "cfp"},
      {"usage-render", "render $GAME"},
      {"skeleton-adult", "skeleton $GAME/GameData/adult-skeleton.cmx"},
      {"skeleton-child", "skeleton $GAME/GameData/child-skeleton.cmx"},
      {"skeleton-missing", "skeleton $GAME/GameData/none.cmx"},
      {"skills-binary", "skills $GAME/GameData/Animation/animations.cmx.bcf"},
      {"skills-text", "skills $GAME/GameData/Animation/Adult/a2o-wave.cmx"},
      {"skill-binary-1",
       "skill $GAME/GameData/Animation/animations.cmx.bcf 1 --skeleton "
       "$GAME/GameData/adult-skeleton.cmx"},
      {"skill-text",
       "skill $GAME/GameData/Animation/Adult/a2o-idle.cmx --skeleton "
       "$GAME/GameData/adult-skeleton.cmx"},
      {"cfp-text-wave",
       "cfp $GAME/GameData/Animation/Adult/a2o-wave.cmx --skeleton "
       "$GAME/GameData/adult-skeleton.cmx"},
      {"cfp-text-child",
       "cfp $GAME/GameData/Animation/Child/c2o-wave.cmx --skeleton "
       "$GAME/GameData/child-skeleton.cmx"},
      {"cfp-binary-0",
       "cfp $GAME/GameData/Animation/animations.cmx.bcf 0 --skeleton "
       "$GAME/GameData/adult-skeleton.cmx"},
      {"cfp-binary-2",
       "cfp $GAME/GameData/Animation/animations.cmx.bcf 2 --skeleton "
       "$GAME/GameData/child-skeleton.cmx"},
      {"cfp-missing",
       "cfp $GAME/GameData/Animation/none.cmx --skeleton $GAME/GameData/adult-skeleton.cmx"},
      {"kfd-show",
       "kfd show $GAME/GameData/Animation/Adult/a2o-stretch.kfd --skeleton "
       "$GAME/GameData/adult-skeleton.cmx --at 100 --at 500"},
      {"cfp-keys",
       "cfp-keys $GAME/GameData/Animation/Adult/a2o-wave.cmx --skeleton "
       "$GAME/GameData/adult-skeleton.cmx --samples 4 --out $OUT/wave.kfd"},
      {"cfp-save-trimmed",
       "cfp-save $GAME/GameData/Animation/Adult/a2o-wave.cmx --skeleton "
       "$GAME/GameData/adult-skeleton.cmx --out $OUT/wave-part.cmx --trim 330 660"},
      {"loop-check-fixed",
       "loop-check --kfd $OUT/wave.kfd --skeleton $GAME/GameData/adult-skeleton.cmx --fix 2 --out "
       "$OUT/loop.kfd"},
      {"mirror-wave",
       "mirror --skill $GAME/GameData/Animation/Adult/a2o-wave.cmx --skeleton "
       "$GAME/GameData/adult-skeleton.cmx --out $OUT/evaw.cmx"},
      {"export-obj", "export obj $GAME $OUT/sim.obj"},
      {"export-mdl", "export mdl $GAME $OUT/sim.mdl --mode 2"},
      {"far-list-skins", "far list $GAME/GameData/Skins/skins.far"},
      {"far-list-animals", "far list $GAME/GameData/Animation/Animals.far"},
      {"far-list-no-archive", "far list $GAME/GameData/adult-skeleton.cmx"},
      {"far-extract", "far extract $GAME/GameData/Skins/skins.far 2 $OUT/member.bin"},
      {"catalogue-dump", "catalogue $GAME"},
      {"catalogue-json", "catalogue --json $GAME"},
      {"catalogue-json-paths",
       "catalogue --json $GAME --path $GAME/GameData/Skins --path $GAME/GameData/TexP"},
      {"why-girl-body", "why $GAME xskin-b001fcchd_01-PELVIS-BODYCHD"},
      {"why-archived-skill", "why $GAME Animations/d2o-wag.cfp"},
      {"why-nothing", "why $GAME no-such-file"},
      {"mesh-loose-body", "mesh $GAME xskin-b001mafit_01-PELVIS-BODY"},
      {"mesh-archived-head", "mesh $GAME xskin-c006fa_deb-HEAD-HEAD"},
      {"mesh-cat-head", "mesh $GAME xskin-c001cat_01-HEAD-CATBODY-HEAD"},
      {"mesh-texture", "mesh $GAME C001MAlgt_Ross"},
      {"mesh-none", "mesh $GAME no-such-mesh"},
      {"bmp-8", "bmp $GAME/GameData/TexM/Head/C001MAlgt_Ross.bmp"},
      {"bmp-24", "bmp $GAME/GameData/TexP/prop-cup.bmp"},
      {"dress-man", "dress $GAME"},
      {"dress-girl", "dress $GAME --type 3 --figure 1"},
      {"dress-dog", "dress $GAME --type 5"},
      {"pose-woman", "pose $GAME --type 1"},
      {"pose-cat", "pose $GAME --type 4 --figure 2"},
      {"pose-no-figure", "pose $GAME --figure 9"},
  };
  for (const Case& c : kCases) check(c);
}

// The off-screen render, where the build has one: its document (the picture's pixels are the
// render tests' matter).
TEST_F(RecordedOutputs, RenderOnTheDemoFolder) {
  TPrivateGameFolder game;
  if (!game.available()) GTEST_SKIP() << "no demo game folder";
  if (runCli("render --help").status != 0) GTEST_SKIP() << "no off-screen renderer";
  game_ = game.path();
  check({"render-small", "render $GAME $OUT/frame.bmp --width 66 --height 50 --type 1"});
  check({"render-no-folder", "render $OUT/none $OUT/none.bmp --width 8 --height 8"});
  check({"render-bad-size", "render $GAME $OUT/frame.bmp --width 0"});
}

// A folder of hundreds of items, loose and archived, scanned cold and then with the FAR cache
// file that the program writes when it closes.
TEST_F(RecordedOutputs, CatalogueOfALargerFolderColdAndWarm) {
  if (!fs::exists(binProgram("make-gamedata"))) GTEST_SKIP() << "no make-gamedata";
  scale_ = (out_ / "scale").string();
  ASSERT_EQ(runCli(scale_ + " --scale 200 --seed 1", "make-gamedata").status, 0);
  check({"scale-catalogue-dump-cold", "catalogue $SCALE"});
  check({"scale-catalogue-json-cold", "catalogue --json $SCALE"});

  TSkeletonList skeletons;
  skeletons.loadStartupSkeletons(scale_, nullptr);
  TFileCatalogue catalogue;
  catalogue.addSearchPath(scale_);
  catalogue.reload(skeletons, nullptr);
  ASSERT_TRUE(catalogue.writeCache());
  check({"scale-catalogue-dump-warm", "catalogue $SCALE"});
  check({"scale-catalogue-json-warm", "catalogue --json $SCALE"});
}

}  // namespace
