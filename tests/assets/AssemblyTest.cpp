// Character assembly on the demo game folder: default characters, dressing by figure type,
// part choices, the hand and prop commands, and figure records with their parts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace fs = std::filesystem;

namespace {

// A private copy of the demo game folder: loading an archived part extracts it into the game
// folder's temporary file, which other test programs use at the same time.
class GameCopy {
 public:
  // The process id in the folder name keeps programs running at the same time apart. Within one
  // process the name argument does that job, so two live copies need different names: the second
  // would wipe the first here before copying. A folder left under the same name by an earlier run
  // goes first, since files remaining in it would mix with the fresh copy.
  explicit GameCopy(const std::string& name)
      : root_(fs::temp_directory_path() /
              ("tavorin-assembly-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    fs::copy(TAVORIN_DEMO_DIR, root_, fs::copy_options::recursive);
  }
  // Declare the copy before the worlds that use it. Locals are destroyed in reverse order, so the
  // worlds are gone before their folder is deleted.
  ~GameCopy() { fs::remove_all(root_); }
  std::string folder() const { return root_.string(); }
  fs::path data() const { return root_ / "GameData"; }

 private:
  fs::path root_;
};

// A null message means the start succeeded. EXPECT is used because ASSERT cannot stand in a
// function that returns a value, so after a failed start the caller still gets the world and the
// test runs on, marked as failed.
std::unique_ptr<TWorld> startedWorld(const std::string& folder) {
  auto world = std::make_unique<TWorld>();
  EXPECT_EQ(startWorld(*world, folder).message, nullptr);
  return world;
}

// Lookups answer with a negative index when they find nothing. Turning that into an empty string
// makes a missing entry show up as a failed name comparison instead of a bad index.
std::string nameOf(const TWorld& world, int entry) {
  return entry >= 0 ? world.catalogue.displayName(entry) : "";
}

// The writers under test take a FILE*, so their output goes through a temporary file and is read
// back whole.
std::string textOf(const std::function<void(FILE*)>& write) {
  FILE* file = std::tmpfile();
  write(file);
  // Between writing and reading on one stream the position has to be reset, which also flushes
  // what was written.
  std::rewind(file);
  std::string text;
  // The character is held in an int so that a byte of value 255 is not taken for EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// Reads pairs of part choice lines as the control panel does.
void readPartChoices(TWorld& world, const std::string& text) {
  TByteCursor cursor(text.data(), text.size());
  TTokenLine tokens;
  // A choice takes two lines: numbers, then the entry's name. Five numbers are used; the sixth
  // that the writer adds, the entry index, is ignored because the entry is found by name. A line
  // with fewer than five tokens ends the loop, as does the end of the text.
  while (tokens.readNonEmptyLine(cursor, ' ') >= 5) {
    int v[5];
    // The numbers must be copied out now, because reading the name line reuses the same token
    // object.
    for (int i = 0; i < 5; ++i) v[i] = tokens.tokenInt(i);
    if (tokens.readNonEmptyLine(cursor, ' ') < 0) break;
    // Names may contain blanks, so the split line is joined again and the whole name taken as
    // token 0.
    tokens.rejoin(true);
    assembly::readPartChoice(world.figures, world.catalogue, v[0], v[1], v[2], v[3], v[4],
                             tokens.token(0));
  }
}

class Assembly : public ::testing::Test {
 protected:
  // One copy serves the tests of this fixture, which saves copying the folder for each. They
  // therefore must leave its game files as they found them: tests that rename, remove or add
  // files, or write the catalogue cache, belong in AssemblyFolders with a GameCopy of their own.
  static void SetUpTestSuite() { game_ = new GameCopy("shared"); }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite; deleting it there removes the folder
  // from disk.
  static GameCopy* game_;
};
GameCopy* Assembly::game_ = nullptr;

TEST_F(Assembly, DefaultCharactersOfTheDemoFolder) {
  auto world = startedWorld(game_->folder());
  // Indexed by figure type (0 man, 2 boy, 3 girl), then slot (head, body, left hand, right hand),
  // then 0 for the texture and 1 for the mesh. The children have no hands of their own: row 2
  // repeats the hand entries of row 0, and row 3 those of row 1.
  const char* expected[4][4][2] = {
      {{"C001MAlgt_Ross", "xskin-C001MA_Ross-HEAD-HEADB"},
       {"B001MAFitlgt_relax", "xskin-b001mafit_01-PELVIS-BODY"},
       {"HMLOlgt", "xskin-hmlo-L_HAND-HANDML"},
       {"HMROlgt", "xskin-hmro-R_HAND-HANDMR"}},
      {{"C006FAlgt_deb", "xskin-c006fa_deb-HEAD-HEAD"},
       {"B008FAFitlgt_TWif", "xskin-b008fafit_01-PELVIS-BODY"},
       {"HFLOlgt", "xskin-hflo-L_HAND-HANDFL"},
       {"HFROlgt", "xskin-hfro-R_HAND-HANDFR"}},
      {{"C001MClgt_ave", "xskin-c001mc_ave-HEAD-HEAD"},
       {"B001MCChdlgt_boy01", "xskin-b001mcchd_01-PELVIS-BODYCHD"},
       {"HMLOlgt", "xskin-hmlo-L_HAND-HANDML"},
       {"HMROlgt", "xskin-hmro-R_HAND-HANDMR"}},
      {{"C001FClgt_Amanda01", "xskin-c001fc_amanda-HEAD-HEAD"},
       {"B001FCChdlgt_girl02", "xskin-b001fcchd_01-PELVIS-BODYCHD"},
       {"HFLOlgt", "xskin-hflo-L_HAND-HANDFL"},
       {"HFROlgt", "xskin-hfro-R_HAND-HANDFR"}},
  };
  for (int t = 0; t < 4; ++t) {
    for (int s = 0; s < 4; ++s) {
      for (int m = 0; m < 2; ++m) {
        const int entry = assembly::defaultPart(world->catalogue, t, s, m == 1);
        EXPECT_EQ(nameOf(*world, entry), expected[t][s][m]) << t << " " << s << " " << m;
        // Every figure's unset choices were filled with them.
        EXPECT_EQ(world->figures.figure(3)->OutfitEntry(m, t, s, -2), entry);
      }
    }
  }
  // Defaults exist for types 0 to 3 and slots 0 to 3. Type 4, the cat, and slot 4, the first prop,
  // are the first values past those ranges.
  EXPECT_EQ(assembly::defaultPart(world->catalogue, 4, 0, true), -1);
  EXPECT_EQ(assembly::defaultPart(world->catalogue, 0, 4, true), -1);
  EXPECT_EQ(world->figures.figure(0)->OutfitEntry(1, 0, 4, -2), -1);  // props stay unset
}

TEST(AssemblyFolders, AMissingDefaultFallsBackToTheClassification) {
  // The man's default body mesh gets a name the default lookup does not expect, yet it can still
  // be classified as a man's body. The girl's body mesh is removed outright, which leaves nothing
  // to fall back to.
  GameCopy game("fallback");
  fs::rename(game.data() / "ObjM/Body/xskin-b001mafit_01-PELVIS-BODY.bmf",
             game.data() / "ObjM/Body/xskin-b007mafit_01-PELVIS-BODY.bmf");
  fs::remove(game.data() / "ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn");
  auto world = startedWorld(game.folder());
  const int man = assembly::defaultPart(world->catalogue, 0, 1, true);
  ASSERT_GE(man, 0);
  // The test does not pin down which mesh is picked, just that it has the man's category and the
  // body flag.
  EXPECT_EQ(world->catalogue.category(man), 0);
  EXPECT_TRUE(world->catalogue.entry(man)->part() & TCatalogueEntry::kBody);
  EXPECT_EQ(assembly::defaultPart(world->catalogue, 3, 1, true), -1);

  // A girl without a body mesh is dressed with everything else.
  TFigure& girl = *world->figures.figure(3);
  // setFigureType can report a message per outfit part, so the array needs kOutfitParts places,
  // cleared beforehand. A part with no mesh to choose counts as left out, not as an error, and its
  // message stays null.
  const char* errors[kOutfitParts] = {};
  girl.setFigureType(3, errors);
  EXPECT_EQ(girl.skeleton, 1);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(girl.part(p)->loaded, p == kBodyPart ? 0 : 1) << p;
    EXPECT_EQ(errors[p], nullptr) << p;
  }
  // Mesh and texture defaults are found separately, so the texture is set even though the body has
  // no mesh.
  EXPECT_EQ(nameOf(*world, girl.part(kBodyPart)->textureIndex), "B001FCChdlgt_girl02");
}

// The skeleton list as names and bone counts, in order.
std::vector<std::string> skeletonList(const TWorld& world) {
  std::vector<std::string> out;
  for (int s = 0; s < world.skeletons.count(); ++s) {
    const char* name = world.skeletons.skeletonName(s);
    out.push_back(std::string(name ? name : "?") + "/" +
                  std::to_string(world.skeletons.boneCount(s)));
  }
  return out;
}

TEST(AssemblyFolders, AWarmStartFindsTheSkeletonsOfAColdOne) {
  GameCopy game("warm");
  std::vector<std::string> cold;
  std::string coldEntries;
  {
    // The inner scope destroys this world before the second start, so the second one can get its
    // knowledge of the archives only from disk.
    auto world = startedWorld(game.folder());
    // Proves that this start really was cold; otherwise the comparison below would set one cached
    // start against another.
    EXPECT_GT(world->catalogue.archiveDirectoriesRead(), 0);
    cold = skeletonList(*world);
    coldEntries = world->catalogue.dumpText(false, true);
    // What the main window does at close.
    ASSERT_TRUE(world->catalogue.writeCache());
  }
  ASSERT_EQ(cold.size(), 4u);
  auto world = startedWorld(game.folder());
  EXPECT_EQ(world->catalogue.archiveDirectoriesRead(), 0);  // every archive from the cache
  EXPECT_EQ(skeletonList(*world), cold);
  EXPECT_EQ(world->catalogue.dumpText(false, true), coldEntries);
  // The pets are dressed on their own skeletons.
  const struct {
    int type;
    const char* head;
    int skeleton;
  } pets[] = {{4, "xskin-c001cat_01-HEAD-CATBODY-HEAD", 2},
              {5, "xskin-c001dog_01-HEAD-DOGBODY-HEAD", 3}};
  for (const auto& pet : pets) {
    TFigure& f = *world->figures.figure(1);
    // Pets have no default parts, so the head must be stored for the type before setFigureType,
    // which dresses the figure from the stored choices.
    f.OutfitEntry(1, pet.type, 0, world->catalogue.findByDisplayName(pet.head));
    f.setFigureType(pet.type);
    EXPECT_EQ(f.skeleton, pet.skeleton) << pet.type;
    EXPECT_EQ(f.part(0)->loaded, 1) << pet.type;
  }
}

TEST_F(Assembly, ManToBoyAndBackRestoresTheMansParts) {
  auto world = startedWorld(game_->folder());
  TFigure& f = *world->figures.figure(0);
  f.setFigureType(0);
  std::vector<int> man;
  for (int p = 0; p < 4; ++p) {
    ASSERT_EQ(f.part(p)->loaded, 1) << p;
    // Mesh and texture alternate in the list: part 2 has its mesh at man[4] and its texture at
    // man[5].
    man.push_back(f.part(p)->meshIndex);
    man.push_back(f.part(p)->textureIndex);
  }
  EXPECT_EQ(f.skeleton, 0);
  f.setFigureType(2);
  EXPECT_EQ(f.skeleton, 1);
  EXPECT_EQ(f.figureType, 2);
  EXPECT_EQ(nameOf(*world, f.part(0)->meshIndex), "xskin-c001mc_ave-HEAD-HEAD");
  // Choices are kept per figure type, so dressing as a boy must not have overwritten those stored
  // for type 0.
  f.setFigureType(0);
  EXPECT_EQ(f.skeleton, 0);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(f.part(p)->loaded, 1) << p;
    EXPECT_EQ(f.part(p)->meshIndex, man[2 * p]) << p;
    EXPECT_EQ(f.part(p)->textureIndex, man[2 * p + 1]) << p;
  }
}

TEST_F(Assembly, CatsAndDogsGetTheirSkeletons) {
  auto world = startedWorld(game_->folder());
  const struct {
    int type;
    const char* head;
    int skeleton;
  } cases[] = {{4, "xskin-c001cat_01-HEAD-CATBODY-HEAD", world->skeletons.catIndex()},
               {5, "xskin-c001dog_01-HEAD-DOGBODY-HEAD", world->skeletons.dogIndex()}};
  for (const auto& c : cases) {
    // Indices 0 and 1 are the adult and child skeletons; a smaller value than 2 would mean the
    // pet's skeleton was not found.
    ASSERT_GE(c.skeleton, 2);
    TFigure& f = *world->figures.figure(1);
    const int head = world->catalogue.findByDisplayName(c.head);
    ASSERT_GE(head, 0);
    f.OutfitEntry(1, c.type, 0, head);
    f.setFigureType(c.type);
    EXPECT_EQ(f.skeleton, c.skeleton) << c.type;
    EXPECT_EQ(f.part(0)->loaded, 1) << c.type;
  }
}

TEST_F(Assembly, HandsAndProps) {
  auto world = startedWorld(game_->folder());
  TFigureSet& figures = world->figures;
  // changePart and clearProps take no figure and work on the current one, so the checks have to
  // look at this same figure.
  TFigure& f = *figures.current();
  f.setFigureType(1);
  const TFileCatalogue& catalogue = world->catalogue;
  // Type 1 wears xskin-hflo by default. Choosing the other left hand ensures that the checks
  // cannot pass on an unchanged default.
  const int hand = catalogue.findByDisplayName("xskin-hmlo-L_HAND-HANDML");
  const int handTexture = catalogue.findByDisplayName("HMLOlgt");
  auto result = assembly::changePart(figures, world->context, assembly::TPartChange::kLeftHand,
                                     hand, handTexture);
  EXPECT_EQ(result.meshError, nullptr);
  EXPECT_EQ(result.textureError, nullptr);
  EXPECT_EQ(f.part(kLeftHandPart)->meshIndex, hand);
  EXPECT_EQ(f.OutfitEntry(1, 1, kLeftHandPart, -2), hand);
  EXPECT_EQ(f.OutfitEntry(0, 1, kLeftHandPart, -2), handTexture);

  // Both loads are tried; an unknown mesh is reported and nothing is remembered for it.
  result = assembly::changePart(figures, world->context, assembly::TPartChange::kRightHand, -7,
                                handTexture);
  EXPECT_STREQ(result.meshError, "No entity found");
  EXPECT_EQ(result.textureError, nullptr);
  EXPECT_NE(f.OutfitEntry(1, 1, kRightHandPart, -2), -7);
  // The left hand's texture serves here because it differs from the default right one, so finding
  // it proves the texture was stored despite the failed mesh.
  EXPECT_EQ(f.OutfitEntry(0, 1, kRightHandPart, -2), handTexture);

  const int hat = catalogue.findByDisplayName("xskin-hat-HEAD-HAT");
  const int hatTexture = catalogue.findByDisplayName("prop-hat");
  // Each new prop goes to the next free part. Five hats fill parts 4 to 8, which makes nine parts,
  // while the outfit has room for slots 4 to 7.
  for (int i = 0; i < 5; ++i) {
    result = assembly::changePart(figures, world->context, assembly::TPartChange::kProp, hat,
                                  hatTexture);
    EXPECT_EQ(result.meshError, nullptr);
  }
  ASSERT_EQ(f.partCount(), 9);
  for (int p = kFirstProp; p < 9; ++p) EXPECT_EQ(f.part(p)->loaded, 1) << p;
  for (int p = kFirstProp; p < kOutfitParts; ++p) EXPECT_EQ(f.OutfitEntry(1, 1, p, -2), hat);
  EXPECT_EQ(f.OutfitEntry(1, 1, 8, -2), -1);  // the fifth prop's choice is not kept

  // Clearing unloads the props and forgets their choices, but part 8 can still be asked for
  // afterwards and the hands stay on.
  assembly::clearProps(figures);
  for (int p = kFirstProp; p < 9; ++p) EXPECT_EQ(f.part(p)->loaded, 0) << p;
  for (int p = kFirstProp; p < kOutfitParts; ++p) EXPECT_EQ(f.OutfitEntry(1, 1, p, -2), -1);
  EXPECT_EQ(f.part(kLeftHandPart)->loaded, 1);
}

TEST_F(Assembly, PartChoicesRoundTrip) {
  auto world = startedWorld(game_->folder());
  const TFileCatalogue& catalogue = world->catalogue;
  const int hat = catalogue.findByDisplayName("xskin-hat-HEAD-HAT");
  const int cup = catalogue.findByDisplayName("prop-cup");
  TFigure& f = *world->figures.figure(2);
  f.OutfitEntry(1, 5, 6, hat);
  f.OutfitEntry(0, 4, 4, cup);
  f.OutfitEntry(0, 3, 0, 32000);  // no such entry: not written
  const std::string text =
      textOf([&](FILE* file) { assembly::writePartChoices(file, world->figures, catalogue); });
  // Figure 2, type 5, then slot 6 split into 4 and 2 (first prop slot plus prop number), then 0
  // for a mesh, then the entry index. The cup below is a texture in slot 4, so it reads 4 0 1.
  const std::string hatLine = "2 5 4 2 0 " + std::to_string(hat) + "\nxskin-hat-HEAD-HAT\n";
  EXPECT_NE(text.find(hatLine), std::string::npos);
  EXPECT_NE(text.find("2 4 4 0 1 " + std::to_string(cup) + "\nprop-cup\n"), std::string::npos);
  EXPECT_EQ(text.find("32000"), std::string::npos);

  TWorld fresh;
  ASSERT_EQ(fresh.startUp(game_->folder()), nullptr);
  // The catalogue must be filled before the choices are read, since their names are looked up in
  // it.
  fresh.scanGameFiles();
  std::string renamed = text;
  // The name is 18 characters long. The index on the line before it stays valid, so losing this
  // choice shows that the name decides.
  renamed.replace(renamed.find("xskin-hat-HEAD-HAT"), 18, "xskin-gone");
  readPartChoices(fresh, renamed);
  for (int i = 0; i < 4; ++i) {
    for (int type = 0; type < 6; ++type) {
      for (int slot = 0; slot < kOutfitParts; ++slot) {
        for (int what = 0; what < 2; ++what) {
          // Indices can be compared directly because both worlds scanned the same folder. Two
          // choices must come back unset: the unwritten 32000 and the hat whose name was changed.
          int expected = world->figures.figure(i)->OutfitEntry(what, type, slot, -2);
          if (expected == 32000 || (i == 2 && type == 5 && slot == 6)) expected = -1;
          EXPECT_EQ(fresh.figures.figure(i)->OutfitEntry(what, type, slot, -2), expected)
              << i << " " << type << " " << slot << " " << what;
        }
      }
    }
  }
}

TEST(AssemblyFolders, FigureRecordsRestorePartsAndPlaces) {
  GameCopy game("records");
  // Two blanks in a row in the name show whether the records keep a name exactly or squeeze it
  // when splitting lines.
  fs::copy_file(game.data() / "ObjP/xskin-hat-HEAD-HAT.skn",
                game.data() / "ObjP/xskin-big  hat-HEAD-HAT.skn");
  auto world = startedWorld(game.folder());
  TFigureSet& figures = world->figures;
  // A fifth figure makes the reader create one too, because a started world has four.
  figures.addFigure();
  for (int i = 0; i < 5; ++i) {
    TFigure& f = *figures.figure(i);
    f.setFigureType(i % 4);
    // Offsets run from -2 to 2 in whole steps, which text holds exactly, so they can be compared
    // without a tolerance.
    f.slotOffset = static_cast<float>(i) - 2;
    f.hidden = i == 3;
  }
  TFigure& first = *figures.figure(0);
  ASSERT_EQ(first.loadIntoPart(4, "xskin-big  hat-HEAD-HAT"), nullptr);
  first.loadIntoPart(4, "prop-hat");
  ASSERT_EQ(first.part(4)->loaded, 1);
  const std::string text = textOf([&](FILE* file) { figures.writeFigureRecords(file); });
  EXPECT_NE(text.find("\nm 4 xskin-big  hat-HEAD-HAT\nt 4 prop-hat\n"), std::string::npos);

  // Starting on the same folder gives equal entry indices, which the comparisons of meshes and
  // textures below depend on.
  auto read = startedWorld(game.folder());
  TByteCursor cursor(text.data(), text.size());
  TTokenLine tokens;
  ASSERT_EQ(read->figures.readFigureRecords(tokens, cursor), nullptr);
  ASSERT_EQ(read->figures.count(), 5);
  for (int i = 0; i < 5; ++i) {
    const TFigure& a = *figures.figure(i);
    const TFigure& b = *read->figures.figure(i);
    EXPECT_EQ(b.skeleton, a.skeleton) << i;
    EXPECT_EQ(b.hidden, a.hidden) << i;
    EXPECT_EQ(b.slotOffset, a.slotOffset) << i;
    // The figure type follows the category of each part read, so shared hands can change it.
    for (int p = 0; p < 5; ++p) {
      // Part 4 is the prop loaded on the first figure; on the others it must come back as empty as
      // it was.
      EXPECT_EQ(b.part(p)->loaded, a.part(p)->loaded) << i << " " << p;
      EXPECT_EQ(b.part(p)->meshIndex, a.part(p)->meshIndex) << i << " " << p;
      EXPECT_EQ(b.part(p)->textureIndex, a.part(p)->textureIndex) << i << " " << p;
    }
  }
}

TEST_F(Assembly, DressCommand) {
  const CliRun run = runCli("dress " + game_->folder() + " --type 3 --figure 2");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["skeleton"], 1);
  ASSERT_EQ(document["parts"].size(), 8u);
  EXPECT_EQ(document["parts"][1]["mesh"], "xskin-b001fcchd_01-PELVIS-BODYCHD");
  EXPECT_EQ(document["parts"][1]["texture"], "B001FCChdlgt_girl02");
  EXPECT_EQ(document["parts"][1]["loaded"], true);
  // The girl has no props, so part 4 is listed without a mesh; the eight parts are the outfit
  // slots, loaded or not.
  EXPECT_TRUE(document["parts"][4]["mesh"].is_null());

  const CliRun pose = runCli("pose " + game_->folder() + " --figure 1");
  ASSERT_EQ(pose.status, 0) << pose.err;
  const nlohmann::json bones = nlohmann::json::parse(pose.out)["bones"];
  ASSERT_EQ(bones.size(), 29u);
  EXPECT_EQ(bones[1]["name"], "PELVIS");
  // Figure types end at 5, so 9 is refused with exit status 2.
  EXPECT_EQ(runCli("dress " + game_->folder() + " --type 9").status, 2);
}

}  // namespace
