// The five dialogs' models: the slots and lists of "Add Mesh" with its remembered selections,
// the list choosers in their modes, and the option sets of "Diagnostics" and "Advanced
// graphics options".
#include "panel/DialogModels.h"

#include <gtest/gtest.h>

#include <memory>

#include "DemoGame.h"
#include "scene/Assembly.h"
#include "scene/World.h"

namespace {

TEST(AddMesh, SlotsAndMasks) {
  const struct {
    int mask, type, slot, age;
  } cases[] = {
      {8, 3, 12, 4},   // a girl's right hand
      {4, 3, 20, 4},   // her left hand
      {4, 4, 20, 15},  // a cat's left hand would give 22
      {8, 0, 6, 1},    // a man's right hand
      {4, 0, 14, 1},   // his left hand
      {16, 2, 4, 15},  // props, whoever holds them
      {8, 5, 16, 15},  // a dog's right hand
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TAddMeshModel::memorySlot(c.mask, c.type), c.slot) << c.mask << " " << c.type;
    EXPECT_EQ(TAddMeshModel::ageMask(c.mask, c.type), c.age) << c.mask << " " << c.type;
  }
}

using DemoCatalogue = TScannedDemoWorld;

TEST_F(DemoCatalogue, AddMeshListsAndRemembers) {
  TAddMeshMemory memory;
  TAddMeshModel dialog;
  dialog.open(world_->catalogue, 8, 0, memory);
  ASSERT_FALSE(dialog.meshes.items.empty());
  ASSERT_FALSE(dialog.textures.items.empty());
  for (const TListItem& item : dialog.meshes.items) {
    const TCatalogueEntry* e = world_->catalogue.entry(item.data);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind(), TCatalogueEntry::kKindMesh);
    EXPECT_TRUE(e->part() & 8) << item.text;
  }
  EXPECT_EQ(dialog.meshes.selection, 0);
  // A remembered index past the list shows the last item.
  memory.entries[TAddMeshModel::memorySlot(8, 0) + 1] = 500;
  dialog.open(world_->catalogue, 8, 0, memory);
  const int last = static_cast<int>(dialog.meshes.items.size()) - 1;
  EXPECT_EQ(dialog.meshes.selection, last);
  dialog.confirm(memory);
  EXPECT_EQ(dialog.meshResult, dialog.meshes.items.back().data);
  EXPECT_EQ(memory.entries[7], last);
  EXPECT_EQ(dialog.textureResult, dialog.textures.items[0].data);
  // The left hand keeps its own entries.
  dialog.open(world_->catalogue, 4, 0, memory);
  EXPECT_EQ(dialog.meshes.selection, 0);
  // Nothing to choose: -1 as the result and as the remembered index, shown as item 0 later.
  TAddMeshModel empty;
  empty.open(world_->catalogue, 16, 0, memory);
  if (empty.meshes.items.empty()) {
    empty.confirm(memory);
    EXPECT_EQ(empty.meshResult, -1);
    EXPECT_EQ(memory.entries[5], -1);
  }
}

TEST_F(DemoCatalogue, ListChoosersInTheirModes) {
  const TListChoice animations = TListChoice::animations(world_->catalogue);
  EXPECT_EQ(animations.caption, "Select required animation");
  ASSERT_FALSE(animations.items.empty());
  for (const TListItem& item : animations.items) {
    EXPECT_EQ(world_->catalogue.entry(item.data)->kind(), TCatalogueEntry::kKindSkill);
  }
  // A person is offered the people's skills alone, a cat the cats'.
  bool pets = false;
  for (const TListItem& item : animations.items) {
    pets = pets || world_->catalogue.entry(item.data)->species() != TCatalogueEntry::kPerson;
  }
  EXPECT_TRUE(pets) << "the demo folder has cat and dog skills";
  const uint8_t person = TListChoice::speciesOfSkeleton(world_->skeletons, 0);
  const TListChoice people = TListChoice::animations(world_->catalogue, person);
  ASSERT_FALSE(people.items.empty());
  for (const TListItem& item : people.items) {
    EXPECT_EQ(world_->catalogue.entry(item.data)->species(), TCatalogueEntry::kPerson) << item.text;
  }
  const int cat = world_->skeletons.catIndex();
  ASSERT_GE(cat, 0);
  const TListChoice cats = TListChoice::animations(
      world_->catalogue, TListChoice::speciesOfSkeleton(world_->skeletons, cat));
  ASSERT_FALSE(cats.items.empty());
  for (const TListItem& item : cats.items) {
    EXPECT_EQ(world_->catalogue.entry(item.data)->species(), TCatalogueEntry::kCat) << item.text;
  }
  const TListChoice directories = TListChoice::directories(world_->catalogue);
  EXPECT_EQ(directories.caption, "Directory list");
  EXPECT_EQ(directories.group, "Know directories");
  ASSERT_EQ(static_cast<int>(directories.items.size()), world_->catalogue.directoryCount());
  EXPECT_EQ(directories.items[0].text, std::string("000 ") + world_->catalogue.directory(0));
  // The game folder is never offered for deletion.
  EXPECT_TRUE(TListChoice::searchPaths(world_->catalogue).items.empty());
  world_->catalogue.addSearchPath(game_.path() + "/GameData");
  const TListChoice paths = TListChoice::searchPaths(world_->catalogue);
  EXPECT_EQ(paths.caption, "Select search path for deletion");
  ASSERT_EQ(paths.items.size(), 1u);
  EXPECT_EQ(paths.items[0].data, 1);
  // OK with nothing chosen gives -1; with a line, its data.
  TListChoice chosen = paths;
  chosen.confirm();
  EXPECT_EQ(chosen.result, -1);
  chosen.selection = 0;
  chosen.confirm();
  EXPECT_EQ(chosen.result, 1);
}

TEST_F(DemoCatalogue, LibraryChooserOffersOnlySlotsWithPoses) {
  TPose pose;
  world_->poseLibraries[2].addPose("stand", pose, 0, "");
  world_->poseLibraries[2].setDisplayName("third.psl");
  const TListChoice libraries = TListChoice::poseLibraries(*world_);
  EXPECT_EQ(libraries.caption, "Select required library");
  EXPECT_EQ(libraries.group, "Libraries available");
  for (const TListItem& item : libraries.items) {
    EXPECT_GT(world_->poseLibraries[item.data].poseCount(), 0) << item.text;
  }
  bool third = false;
  for (const TListItem& item : libraries.items) third |= item.data == 2 && item.text == "third.psl";
  EXPECT_TRUE(third);
}

TEST(SkillChooser, NamesInOrder) {
  const TListChoice c = TListChoice::skills({"a2o-walk", "a2o-jump"});
  EXPECT_EQ(c.caption, "Select required skill");
  EXPECT_EQ(c.group, "Skills available in CMX file");
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[1].text, "a2o-jump");
  EXPECT_EQ(c.items[1].data, 1);
}

TEST(OptionDialogs, DiagnosticsAndGraphics) {
  const TDiagnosticsChoice d = TDiagnosticsChoice::opening(true);
  EXPECT_FALSE(d.flags[0] || d.flags[1] || d.flags[2]);
  EXPECT_TRUE(d.flags[3]);
  EXPECT_EQ(TGraphicsChoice::entries(0).size(), 3u);
  EXPECT_EQ(TGraphicsChoice::entries(2).size(), 0u);
  EXPECT_EQ(TGraphicsChoice::entries(4)[3], "X-8-8-8");
  EXPECT_EQ(TGraphicsChoice::entries(6)[3], "24 or 32");
  EXPECT_EQ(TGraphicsChoice::entries(5)[5], "bgr");
  TGraphicsChoice g;
  g.values[6] = 16;  // a value from the workspace file past the list
  EXPECT_EQ(g.shown(6), 3);
  const int chosen[7] = {2, 5, 4, 1, 3, 0, 1};
  g.confirm(chosen);
  EXPECT_EQ(g.values[2], 0);
  EXPECT_EQ(g.values[3], 1);
  EXPECT_EQ(g.values[6], 1);
}

}  // namespace
