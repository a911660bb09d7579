// The catalogue's folder and name rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/Catalogue.h"

namespace {

using E = TCatalogueEntry;
using namespace catalogue_rules;

// Keeps custom names in memory for the classifiers. It compares letter by letter, so case counts
// here, and a name's position is the index from which the classifiers derive body numbers,
// starting at 1000.
class CustomList : public TCustomNames {
 public:
  // Returns the position of an equal name, or appends the name and returns its new position. The
  // first name in an empty list gets 0, and adding it again gives 0 once more.
  int findOrAdd(std::string_view name) override {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int>(i);
    }
    names.emplace_back(name);
    return static_cast<int>(names.size()) - 1;
  }
  // Takes the first stored name that begins the text, in order of insertion and not by length:
  // with "My" stored before "MyCool", the text "MyCoolSkin" gives "My" and length 2. The length is
  // written only on a match. A text shorter than a name simply does not match, since substr stops
  // at its end.
  int firstPrefixOf(std::string_view text, size_t& length) const override {
    for (size_t i = 0; i < names.size(); ++i) {
      if (text.substr(0, names[i].size()) == names[i]) {
        length = names[i].size();
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  // Names are only appended, so an index given out stays valid.
  std::vector<std::string> names;
};

TDirectoryClass folder(const char* path) {
  return classifyDirectory(path);
}

// Checks which age and part a folder alone implies, before any file name is looked at. A path that
// fits no rule yields the widest values, 15 and 31.
TEST(CatalogueRules, DirectoryRuleReadsTheGameFolders) {
  struct Case {
    const char* path;
    int age;
    int part;
  };
  // Both numbers are bit sets. For age, 1 is man, 2 woman, 4 girl and 8 boy, so Adult gives 1 + 2
  // = 3, Child gives 4 + 8 = 12 and 15 is anyone. For part, 12 is the left hand's 4 plus the right
  // hand's 8, and 31 has all five bits. ObjX/Body and ObjM/Feet show that one unknown half drops
  // the other as well: both stay at 15 and 31.
  const Case cases[] = {
      {"C:\\Games\\Sims\\GameData\\ObjG\\Body", 4, 1},
      {"/home/u/sims/gamedata/objg/body", 4, 1},  // copied from Windows, other case
      {"/games/sims/GameData/TexM/Head", 1, 2},
      {"/games/sims/GameData/ObjF/Hand", 2, 12},
      {"/games/sims/GameData/ObjB/Hand", 8, 12},
      {"/games/sims/GameData/ObjP", 15, 16},
      {"/games/sims/GameData/TexP", 15, 16},
      {"/games/sims/GameData/Animation/Adult", 3, 31},
      {"/games/sims/GameData/Animation/Child", 12, 31},
      {"/games/sims/GameData/ObjX/Body", 15, 31},
      {"/games/sims/GameData/ObjM/Feet", 15, 31},
      {"/games/sims/GameData/Skins", 15, 31},
      {"short", 15, 31},
  };
  for (const Case& c : cases) {
    const TDirectoryClass d = folder(c.path);
    EXPECT_EQ(d.age, c.age) << c.path;
    EXPECT_EQ(d.part, c.part) << c.path;
  }
}

// A mesh name is judged together with its folder, so several names appear twice, once in a folder
// that says nothing and once in one that decides the case.
TEST(CatalogueRules, MeshNames) {
  struct Case {
    const char* name;
    const char* folder;
    // When this is false the remaining columns are placeholders and are not compared.
    bool mesh;
    int age, part, species, bodyId, build;
  };
  // The three digits in the name become the body number, so b001 gives 1 and c006 gives 6. A mesh
  // accepted without such a code, like the hands and the hat, has -1. The letters after the digits
  // give the age: ma is 1, fa 2, fc 4 and mc 8.
  const Case cases[] = {
      // Girl code, build "chd" unknown, no suffix of the table: only its folder makes it a mesh.
      {"xskin-b001fcchd_01-PELVIS-BODYCHD", "/games/sims/GameData/Skins", false, 0, 0, 0, 0, 0},
      {"xskin-b001fcchd_01-PELVIS-BODYCHD", "/games/sims/GameData/ObjG/Body", true, 4, 1,
       E::kPerson, 1, E::kAnyBuild},
      {"xskin-b001mafit_01-PELVIS-BODY", "/games/sims", true, 1, 1, E::kPerson, 1, E::kFit},
      {"xskin-C001MA_Ross-HEAD-HEADB", "/games/sims", false, 0, 0, 0, 0, 0},
      {"xskin-C001MA_Ross-HEAD-HEADB", "/games/sims/GameData/ObjM/Head", true, 1, 2, E::kPerson, 1,
       E::kAnyBuild},
      {"xskin-c006fa_deb-HEAD-HEAD", "/games/sims", true, 2, 2, E::kPerson, 6, E::kAnyBuild},
      {"Skins\\xskin-b003faskn_01-PELVIS-BODY", "/games/sims", true, 2, 1, E::kPerson, 3,
       E::kSkinny},
      {"xskin-c001fc_amanda-HEAD-HEAD", "/games/sims", true, 4, 2, E::kPerson, 1, E::kAnyBuild},
      {"xskin-b001mcchd_01-PELVIS-BODY", "/games/sims", true, 8, 1, E::kPerson, 1, E::kAnyBuild},
      // An adult body needs its build.
      {"xskin-b001maxyz_01-PELVIS-BODY", "/games/sims", false, 0, 0, 0, 0, 0},
      {"xskin-c001cat_01-HEAD-CATBODY-HEAD", "/games/sims", true, 15, 2, E::kCat, 1, E::kAnyBuild},
      {"xskin-c001dog_01-HEAD-DOGBODY-HEAD", "/games/sims", true, 15, 2, E::kDog, 1, E::kAnyBuild},
      {"xskin-b001cat_01-PELVIS-CATBODY", "/games/sims", true, 15, 1, E::kCat, 1, E::kAnyBuild},
      {"xskin-b001dog_01-PELVIS-DOGBODY", "/games/sims", true, 15, 1, E::kDog, 1, E::kAnyBuild},
      // Hands in a Hand folder: R_HAND and L_HAND (case sensitive) pick the side.
      {"xskin-hflo-L_HAND-HANDFL", "/games/sims/GameData/ObjF/Hand", true, 2, 4, E::kPerson, -1,
       E::kAnyBuild},
      {"xskin-hfro-R_HAND-HANDFR", "/games/sims/GameData/ObjF/Hand", true, 2, 8, E::kPerson, -1,
       E::kAnyBuild},
      {"xskin-hfro-r_hand-HANDFR", "/games/sims/GameData/ObjF/Hand", true, 2, 12, E::kPerson, -1,
       E::kAnyBuild},
      {"xskin-hat-HEAD-HAT", "/games/sims/GameData/ObjP", true, 15, 16, E::kPerson, -1,
       E::kAnyBuild},
      {"plainname", "/games/sims", false, 0, 0, 0, 0, 0},
      {"", "/games/sims", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new list for each case keeps a custom name registered by one case from changing how the
    // next is read.
    CustomList custom;
    E entry;
    const bool mesh = classifyMesh(c.name, folder(c.folder), custom, entry);
    // The name and the folder are both printed, as the same name may pass in one folder and fail
    // in another.
    ASSERT_EQ(mesh, c.mesh) << c.name << " in " << c.folder;
    if (!mesh) continue;
    EXPECT_EQ(entry.kind(), E::kKindMesh) << c.name;
    EXPECT_EQ(entry.age(), c.age) << c.name;
    EXPECT_EQ(entry.part(), c.part) << c.name;
    EXPECT_EQ(entry.species(), c.species) << c.name;
    EXPECT_EQ(entry.bodyId, c.bodyId) << c.name;
    EXPECT_EQ(entry.build(), c.build) << c.name;
  }
}

// A mesh registers the custom name found in its file name, and a texture is then matched against
// the registered names. The mesh must therefore be classified before the texture. The empty folder
// argument leaves the decision to the names alone.
TEST(CatalogueRules, CustomSkinsNameMeshesAndTheirTextures) {
  CustomList custom;
  E mesh;
  ASSERT_TRUE(classifyMesh("xskin-MyCoolSkinmafit_01-PELVIS-BODY", {}, custom, mesh));
  // The name is what lies between "xskin-" and the marker "mafit". It gets position 0, which makes
  // the body number 1000 + 0.
  ASSERT_EQ(custom.names, std::vector<std::string>{"MyCoolSkin"});
  EXPECT_EQ(mesh.bodyId, 1000);
  EXPECT_EQ(mesh.age(), E::kMan);
  EXPECT_EQ(mesh.build(), E::kFit);
  EXPECT_EQ(mesh.part(), E::kBody);

  // The texture's marker follows the custom name: gender, build and tone before it.
  E texture;
  // The registered name covers the first ten characters. The rest is read as MA for man, Fit for
  // the build and lgt for the light tone.
  ASSERT_TRUE(classifyTexture("MyCoolSkinMAFitlgt_shirt", {}, custom, texture));
  EXPECT_EQ(texture.bodyId, 1000);
  EXPECT_EQ(texture.age(), E::kMan);
  EXPECT_EQ(texture.build(), E::kFit);
  EXPECT_EQ(texture.tone(), E::kLight);
  EXPECT_EQ(texture.part(), E::kBody);

  // The same skin again reuses its index; a name too short before its marker names none.
  E again;
  // The marker is now mafat, yet the same name comes out, so the build is no part of the custom
  // name.
  ASSERT_TRUE(classifyMesh("xskin-MyCoolSkinmafat_02-PELVIS-BODY", {}, custom, again));
  EXPECT_EQ(again.bodyId, 1000);
  E tooShort;
  EXPECT_FALSE(classifyMesh("xskin-mafit_01-PELVIS-BODY", {}, custom, tooShort));
  // Neither the repeated skin nor the refused mesh may add to the list.
  EXPECT_EQ(custom.names.size(), 1u);
}

TEST(CatalogueRules, TextureNames) {
  struct Case {
    const char* name;
    const char* folder;
    bool texture;
    int age, part, species, bodyId, build, tone;
  };
  // For people the first letter gives the part, B the body (1) and C the head (2), while cat and
  // dog textures get 31 with either letter. Hand and prop textures are accepted because of their
  // folder. They keep age 15 even under TexM or TexF, and any tone even though the hand names end
  // in lgt.
  const Case cases[] = {
      {"B001FCChdlgt_girl02", "/games/sims", true, 4, 1, E::kPerson, 1, E::kAnyBuild, E::kLight},
      {"C001MAlgt_Ross", "/games/sims", true, 1, 2, E::kPerson, 1, E::kAnyBuild, E::kLight},
      {"B001MAFitlgt_relax", "/games/sims", true, 1, 1, E::kPerson, 1, E::kFit, E::kLight},
      {"B002MAFatmed_plaid", "/games/sims", true, 1, 1, E::kPerson, 2, E::kFat, E::kMedium},
      {"Textures\\C002MAdrk_dan", "/games/sims", true, 1, 2, E::kPerson, 2, E::kAnyBuild, E::kDark},
      {"C001FClgt_Amanda01", "/games/sims", true, 4, 2, E::kPerson, 1, E::kAnyBuild, E::kLight},
      // Without a tone an adult body texture is nothing.
      {"B001MAFitxyz_relax", "/games/sims", false, 0, 0, 0, 0, 0, 0},
      {"B001cat_tabby", "/games/sims", true, 15, 31, E::kCat, 1, E::kAnyBuild, E::kAnyTone},
      {"C001dog_spot", "/games/sims", true, 15, 31, E::kDog, 1, E::kAnyBuild, E::kAnyTone},
      {"B001Dog_spot", "/games/sims", false, 0, 0, 0, 0, 0, 0},  // "dog" is case sensitive
      {"HMROlgt", "/games/sims/GameData/TexM/Hand", true, 15, 8, E::kPerson, -1, E::kAnyBuild,
       E::kAnyTone},
      {"HFLOlgt", "/games/sims/GameData/TexF/Hand", true, 15, 4, E::kPerson, -1, E::kAnyBuild,
       E::kAnyTone},
      {"prop-hat", "/games/sims/GameData/TexP", true, 15, 16, E::kPerson, -1, E::kAnyBuild,
       E::kAnyTone},
      {"readme", "/games/sims", false, 0, 0, 0, 0, 0, 0},
      {"", "/games/sims", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // As with the meshes, each case starts without any custom names.
    CustomList custom;
    E entry;
    const bool texture = classifyTexture(c.name, folder(c.folder), custom, entry);
    ASSERT_EQ(texture, c.texture) << c.name << " in " << c.folder;
    if (!texture) continue;
    EXPECT_EQ(entry.kind(), E::kKindTexture) << c.name;
    EXPECT_EQ(entry.age(), c.age) << c.name;
    EXPECT_EQ(entry.part(), c.part) << c.name;
    EXPECT_EQ(entry.species(), c.species) << c.name;
    EXPECT_EQ(entry.bodyId, c.bodyId) << c.name;
    EXPECT_EQ(entry.build(), c.build) << c.name;
    EXPECT_EQ(entry.tone(), c.tone) << c.name;
  }
}

TEST(CatalogueRules, AnimationNames) {
  struct Case {
    const char* name;
    const char* folder;
    // Passed on to classifyAnimation. A bare name such as "stretch" is an animation for an adult
    // person when this is set and nothing when it is not, unless the folder decides.
    bool keyframe;
    bool animation;
    int species, age;
  };
  // The prefix before "2o" selects the species and age, with or without "xskill-" ahead of it. A
  // folder under Animation overrides the prefix: k2o-walk is a cat's animation elsewhere, but in
  // the Adult folder it belongs to a person of age 3.
  const Case cases[] = {
      {"a2o-walk", "/games/sims", false, true, E::kPerson, 3},
      {"c2o-walk", "/games/sims", false, true, E::kPerson, 12},
      {"k2o-walk", "/games/sims", false, true, E::kCat, 15},
      {"d2o-wag", "/games/sims", false, true, E::kDog, 15},
      {"xskill-d2o-wag", "/games/sims", false, true, E::kDog, 15},
      {"xskill-c2o-walk", "/games/sims", false, true, E::kPerson, 12},
      {"xskill-a2o-walk", "/games/sims", false, true, E::kPerson, 3},
      {"stretch", "/games/sims", false, false, 0, 0},
      {"stretch", "/games/sims", true, true, E::kPerson, 3},
      {"stretch", "/games/sims/GameData/Animation/Child", false, true, E::kPerson, 12},
      {"k2o-walk", "/games/sims/GameData/Animation/Adult", false, true, E::kPerson, 3},
  };
  for (const Case& c : cases) {
    E entry;
    const bool animation = classifyAnimation(c.name, folder(c.folder), c.keyframe, entry);
    ASSERT_EQ(animation, c.animation) << c.name << " in " << c.folder;
    if (!animation) continue;
    EXPECT_EQ(entry.species(), c.species) << c.name;
    EXPECT_EQ(entry.age(), c.age) << c.name;
  }
}

// Entries are packed in one of three forms, and each is written, measured and read back. The
// longer ones are built by copying the shorter entry and adding to it.
TEST(CatalogueRules, PackedRecordsKeepEveryField) {
  E loose;
  loose.kindAge = E::kKindMesh | E::kWoman;
  loose.buildTone = E::kFit | E::kAnyTone;
  loose.speciesPart = E::kPerson | E::kBody;
  loose.file = 32766;
  loose.bodyId = -1;
  E archived = loose;
  // An archived entry needs its place in the archive, which takes the packed form from 11 bytes to
  // 19.
  archived.archiveName = 300;
  archived.size = 2500;
  archived.offset = 16;
  E skill = archived;
  skill.kindAge = E::kKindSkill | E::kAdult;
  // A loose skill, which still uses the long form because of its channels.
  skill.archiveName = -1;
  skill.channels.firstFrame = 3;
  skill.channels.frameCount = 9;
  skill.channels.translated = {0, 1};
  // 255 is the largest joint number that fits the single byte each joint takes.
  skill.channels.rotated = {0, 1, 2, 255};

  struct Case {
    const E* entry;
    size_t length;
  };
  // The skill's length is 19 bytes for the common part, 10 for the fixed channel fields and 6 for
  // the joints, two translated and four rotated.
  for (const Case& c : {Case{&loose, 11}, Case{&archived, 19}, Case{&skill, 19 + 10 + 6}}) {
    std::vector<uint8_t> packed;
    c.entry->appendPacked(packed);
    ASSERT_EQ(packed.size(), c.length);
    E back;
    ASSERT_TRUE(back.readPacked(packed));
    EXPECT_EQ(back.kindAge, c.entry->kindAge);
    EXPECT_EQ(back.file, c.entry->file);
    EXPECT_EQ(back.archiveName, c.entry->archiveName);
    // The short form has no room for the size, so a loose mesh comes back with -1. The other two
    // forms must return the size they were given.
    EXPECT_EQ(back.size, c.entry->archived() || c.length > 19 ? c.entry->size : -1);
    EXPECT_EQ(back.bodyId, c.entry->bodyId);
    EXPECT_EQ(back.channels.translated, c.entry->channels.translated);
    EXPECT_EQ(back.channels.rotated, c.entry->channels.rotated);
    EXPECT_EQ(back.channels.frameCount, c.entry->channels.frameCount);
  }
  // The file index is stored high byte first.
  std::vector<uint8_t> packed;
  loose.appendPacked(packed);
  // The index 32766 is 0x7FFE, so byte 7 holds 0x7F and byte 8 holds 0xFE.
  EXPECT_EQ(packed[7], 0x7F);
  EXPECT_EQ(packed[8], 0xFE);
  // Lengths between the forms, and channel sets that do not fill the record, are refused.
  E back;
  // One byte less than the shortest form.
  EXPECT_FALSE(back.readPacked(std::span<const uint8_t>(packed.data(), 10)));
  // Growing the record from 11 to 15 bytes leaves it between the short form and the 19-byte one.
  packed.resize(15);
  EXPECT_FALSE(back.readPacked(packed));

  // The check a warm scan makes of cached records without unpacking them takes exactly what
  // readPacked takes: every prefix of a skill record, and every value of its channel counts.
  std::vector<uint8_t> record;
  skill.appendPacked(record);
  // The 70 filler bytes let a raised channel count still be satisfied. With 69 in one count and 4
  // in the other, the record needs 19 + 10 + 73 = 102 bytes, and 105 are there.
  record.resize(record.size() + 70, 7);
  // The length 0 and the full length are both included.
  for (size_t n = 0; n <= record.size(); ++n) {
    for (const size_t at : {size_t{19 + 8}, size_t{19 + 9}}) {
      // Counts below 70 are tried one by one. From there the step of 37 visits 70, 107, 144, 181,
      // 218 and 255, so the largest byte value is covered without trying all of them.
      for (int value = 0; value < 256; value += (value < 70 ? 1 : 37)) {
        // A fresh copy for each value, so that only one count differs from the valid record.
        std::vector<uint8_t> bytes = record;
        bytes[at] = static_cast<uint8_t>(value);
        const std::span<const uint8_t> prefix(bytes.data(), n);
        EXPECT_EQ(E::wellPacked(prefix), back.readPacked(prefix)) << n << " " << at << " " << value;
      }
    }
  }
}

}  // namespace
