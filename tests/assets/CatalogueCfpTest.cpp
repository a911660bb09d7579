// Skill animations loaded through their catalogue entries, and the catalogue commands of
// tavorin-cli.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "DemoGame.h"
#include "animation/Animation.h"
#include "assets/Catalogue.h"
#include "cli/CliRun.h"
#include "model/Skeleton.h"
#include "scene/CatalogueCfp.h"

namespace fs = std::filesystem;

namespace {

// The folder is the first member and so is destroyed last, after the catalogue and skeletons that
// were read from it. The skeletons are loaded before the reload because the catalogue works with
// that list.
struct Demo {
  // Archived skills are extracted into the game folder: this one is the test's own.
  TPrivateGameFolder game;
  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  Demo() {
    skeletons.loadStartupSkeletons(game.path(), nullptr);
    catalogue.addSearchPath(game.path());
    catalogue.reload(skeletons, nullptr);
  }
};

// GTEST_SKIP leaves just the function it stands in, so this helper answers with a bool and the
// tests skip themselves, before Demo tries to copy the folder.
bool haveDemo() {
  return fs::is_directory(fs::path(TAVORIN_DEMO_DIR) / "GameData");
}

TEST(CatalogueCfp, LoadsLooseAndArchivedSkillsAsClipsOfTheirChannels) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  Demo demo;
  struct Case {
    const char* name;
    // The cat's index is known only once the game folder has been read, so the table holds -2 and
    // the loop replaces it with catIndex().
    int skeleton;  // -2: the cat skeleton
    int frames;
  };
  for (const Case c :
       {Case{"a2o-walk", 0, 32}, Case{"c2o-wave", 1, 40}, Case{"Animations\\k2o-walk", -2, 24},
        Case{"Animations\\a2o-shrug", 0, 20}}) {
    const int entry = demo.catalogue.findByDisplayName(c.name);
    ASSERT_GE(entry, 0) << c.name;
    const int skeleton = c.skeleton == -2 ? demo.skeletons.catIndex() : c.skeleton;
    // A new animation per case keeps channels or frames of the previous clip from hiding a failed
    // load.
    TAnimation animation;
    ASSERT_EQ(loadCatalogueCfp(animation, entry, demo.catalogue, demo.skeletons, skeleton), nullptr)
        << c.name;
    EXPECT_EQ(animation.kind, TAnimation::kCfpClip) << c.name;
    // A frame counts 33 in the length: the 32 frames of a2o-walk give 1056.
    EXPECT_EQ(animation.length, c.frames * 33) << c.name;
    EXPECT_EQ(animation.channels.rotatedCount,
              static_cast<int>(demo.catalogue.entry(entry)->channels.rotated.size()));
    EXPECT_TRUE(animation.cfpPath.empty());
  }
}

TEST(CatalogueCfp, OnlySkillEntriesLoad) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  Demo demo;
  TAnimation animation;
  const int mesh = demo.catalogue.findByDisplayName("xskin-b001fcchd_01-PELVIS-BODYCHD");
  const int keyframes = demo.catalogue.findByDisplayName("a2o-stretch");
  // A mesh, a keyframe animation, an index below the range and one just past its end get the same
  // message, so callers cannot tell a wrong kind from a bad index.
  for (const int entry : {mesh, keyframes, -1, demo.catalogue.entryCount()}) {
    EXPECT_STREQ(loadCatalogueCfp(animation, entry, demo.catalogue, demo.skeletons, 0),
                 "Invalid entity");
  }
}

TEST(CatalogueCfp, SavedSkillsComeBackInTheCatalogue) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  // A game folder of the test's own, with the demo's skeletons and one of its skills.
  const fs::path root = testFolder("tavorin-saved-skill");
  const fs::path demo = fs::path(TAVORIN_DEMO_DIR) / "GameData";
  fs::create_directories(root / "GameData" / "Animation");
  // Startup loads the adult and child skeletons from GameData, so both must be in place before
  // loadStartupSkeletons runs.
  for (const char* skeleton : {"adult-skeleton.cmx", "child-skeleton.cmx"}) {
    fs::copy_file(demo / skeleton, root / "GameData" / skeleton);
  }
  TSkeletonList skeletons;
  ASSERT_EQ(skeletons.loadStartupSkeletons(root.string(), nullptr), nullptr);
  TAnimation source;
  ASSERT_EQ(
      source.loadSkillText((demo / "Animation/Adult/a2o-wave.cmx").string(), skeletons, 0, false),
      nullptr);
  const fs::path saved = root / "GameData" / "Animation" / "a2o-mine.cmx";
  // Saving comes before the catalogue is filled, so that the reload finds the new files in its
  // scan.
  ASSERT_EQ(source.saveCfp(skeletons, 0, saved.string()), nullptr);

  // The data file is named after the skill's animation name, xskill-a2o-mine.
  TFileCatalogue catalogue;
  catalogue.addSearchPath(root.string());
  catalogue.reload(skeletons, nullptr);
  const int entry = catalogue.findByDisplayName("xskill-a2o-mine");
  ASSERT_GE(entry, 0);
  EXPECT_EQ(catalogue.entry(entry)->kind(), TCatalogueEntry::kKindSkill);
  // For a skill entry, bodyId holds the number of frames.
  EXPECT_EQ(catalogue.entry(entry)->bodyId, source.frameCount);
  TAnimation back;
  ASSERT_EQ(loadCatalogueCfp(back, entry, catalogue, skeletons, 0), nullptr);
  // Equal frame counts must be certain before the loop, which uses one index for both animations.
  ASSERT_EQ(back.frameCount, source.frameCount);
  for (int f = 0; f < back.frameCount; ++f) {
    for (int j = 0; j < skeletons.boneCount(0); ++j) {
      const TQuaternion& a = source.frame(f)->rotation(j);
      const TQuaternion& b = back.frame(f)->rotation(j);
      // Quaternions q and -q describe the same rotation, but comparing components also demands the
      // same sign. The tolerance allows for rounding in the saved data.
      ASSERT_NEAR(b.x, a.x, 1e-5) << f << " " << j;
      ASSERT_NEAR(b.w, a.w, 1e-5) << f << " " << j;
    }
    ASSERT_NEAR(back.frame(f)->translation(1).y, source.frame(f)->translation(1).y, 1e-5) << f;
  }

  // Both containers name the data file; why says so.
  for (const char* container : {"a2o-mine.cmx", "a2o-mine.cmx.bcf"}) {
    const CliRun run = runCli("why " + root.string() + " " + container);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    // The name a2o-mine.cmx is also the beginning of a2o-mine.cmx.bcf, yet a query must match just
    // the one file.
    ASSERT_EQ(doc["files"].size(), 1u) << run.out;
    EXPECT_EQ(doc["files"][0]["outcome"], "a skill animation entry") << container;
  }
  fs::remove_all(root);
}

TEST(CatalogueCommands, CatalogueJsonAndDump) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  const CliRun json = runCli(std::string("catalogue --json ") + TAVORIN_DEMO_DIR);
  ASSERT_EQ(json.status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["skeletons"]["cat"], 2);
  EXPECT_EQ(doc["skeletons"]["dog"], 3);
  // Without this flag the test would pass when the entry is missing, since none of the checks in
  // the loop would run.
  bool girl = false;
  for (const auto& e : doc["entries"]) {
    if (e["name"] == "xskin-b001fcchd_01-PELVIS-BODYCHD") {
      girl = true;
      EXPECT_EQ(e["kind"], "mesh");
      EXPECT_EQ(e["category"], 3);
      EXPECT_EQ(e["age"], 4);
      EXPECT_EQ(e["part"], 1);
      EXPECT_EQ(e["species"], 32);
      EXPECT_EQ(e["archive"], false);
    }
  }
  EXPECT_TRUE(girl);

  const CliRun dump = runCli(std::string("catalogue ") + TAVORIN_DEMO_DIR + " --path " +
                             TAVORIN_DEMO_DIR + "/GameData/ObjP");
  ASSERT_EQ(dump.status, 0) << dump.err;
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // dump begins with the heading.
  EXPECT_EQ(dump.out.rfind("\n\n*********************** File Manager", 0), 0u);
  // The folder as the system names it in full ("Z:\\...\\GameData\\ObjP" on Windows).
  const std::string objP = fs::absolute(fs::path(TAVORIN_DEMO_DIR) / "GameData/ObjP")
                               .lexically_normal()
                               .make_preferred()
                               .string();
  EXPECT_NE(dump.out.find("       1: " + objP + "\n"), std::string::npos)
      << dump.out.substr(0, 600);
  // A missing folder and a --path without its value are both usage errors with exit status 2.
  EXPECT_EQ(runCli("catalogue").status, 2);
  EXPECT_EQ(runCli("catalogue a --path").status, 2);
}

TEST(CatalogueCommands, WhyTellsWhichRuleDecided) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  struct Case {
    const char* name;
    bool entry;
    // Null means that no file should be listed, and the reason is then expected at the top level
    // of the answer.
    const char* outcome;
  };
  // A file can be named by its path, by its bare name without extension and in other letter case,
  // or by its path inside an archive. The .cfp file holds a skill's data and has no entry itself,
  // because the entry comes from the container that names it.
  const Case cases[] = {
      {"GameData/ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn", true, "a mesh entry"},
      {"xskin-b001fcchd_01-pelvis-bodychd", true, "a mesh entry"},
      {"Skins\\xskin-c002ma_dan-HEAD-HEAD.skn", true, "a mesh entry"},
      {"Animations/a2o-shrug.cfp", false, "no entry of its own"},
      {"readme.txt", false, nullptr},  // an archive member of no game type is not listed
  };
  for (const Case& c : cases) {
    const CliRun run = runCli(std::string("why ") + TAVORIN_DEMO_DIR + " '" + c.name + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    if (!c.outcome) {
      EXPECT_TRUE(doc["files"].empty()) << c.name;
      EXPECT_TRUE(doc.contains("outcome")) << c.name;
      continue;
    }
    // Exactly one match is required before the first element is read below.
    ASSERT_EQ(doc["files"].size(), 1u) << c.name << run.out;
    const auto& file = doc["files"][0];
    EXPECT_EQ(file["outcome"], c.outcome) << c.name;
    // The entry is null exactly when the case expects none, hence the negation.
    EXPECT_EQ(file["entry"].is_null(), !c.entry) << c.name;
    EXPECT_FALSE(file["steps"].empty()) << c.name;
  }
}

}  // namespace
