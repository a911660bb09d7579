/*
 * Fills the lists that the panel's small dialogs offer and turns the user's choice back into data
 * for the caller. A list row carries its text and a number, such as a catalogue index or a slot,
 * so rows left out do not shift the meaning of a choice. A model is filled first, the dialog then
 * sets its selections, and confirm reads them. The selections of the mesh and texture lists
 * outlive the dialog in a memory that the caller passes in.
 */
#include "panel/DialogModels.h"

#include <algorithm>
#include <cstdio>

#include "assets/Catalogue.h"
#include "scene/World.h"

namespace {

using E = TCatalogueEntry;

// The first call passes false to start the enumeration and the later ones true to go on from the
// last entry; a negative index ends it. The index becomes the row's data.
void fillParts(TFileCatalogue& catalogue, uint8_t kind, int partMask, int ageMask,
               TPanelList& list) {
  list.refill();
  std::string text;
  for (int i = catalogue.enumerate(false, kind, static_cast<uint8_t>(partMask),
                                   static_cast<uint8_t>(ageMask), 7, 56, -1, E::kAnySpecies, false,
                                   false, text);
       i >= 0; i = catalogue.enumerate(true, kind, static_cast<uint8_t>(partMask),
                                       static_cast<uint8_t>(ageMask), 7, 56, -1, E::kAnySpecies,
                                       false, false, text)) {
    list.items.push_back({text, i});
  }
}

int clampedSelection(const TPanelList& list, int remembered) {
  // The early return keeps std::clamp from getting an upper bound of -1. The caller replaces this
  // 0 with -1 for an empty list.
  if (list.items.empty()) return 0;
  return std::clamp(remembered, 0, static_cast<int>(list.items.size()) - 1);
}

int selectedData(const TPanelList& list) {
  if (list.selection < 0 || list.selection >= static_cast<int>(list.items.size())) return -1;
  return list.items[static_cast<size_t>(list.selection)].data;
}

const char* const kOrders[] = {"rgb", "gbr", "brg", "grb", "rbg", "bgr"};

}  // namespace

int TAddMeshModel::memorySlot(int partMask, int figureType) {
  if (partMask == 16) return 4;
  // A slot uses the two entries after it, so figure types lie two apart: a right hand of type 3
  // has slot 12 and entries 13 and 14, a left hand of type 0 has slot 14 and entries 15 and 16.
  const int base = partMask == 4 ? 14 : 6;
  return std::clamp(base + 2 * figureType, 4, 20);
}

int TAddMeshModel::ageMask(int partMask, int figureType) {
  // Indexed by figure type; the masks do not ascend, as type 2 takes 8 and type 3 takes 4.
  static const int kMasks[4] = {1, 2, 8, 4};
  if (partMask == 16 || figureType < 0 || figureType > 3) return 15;
  return kMasks[figureType];
}

void TAddMeshModel::open(TFileCatalogue& catalogue, int partMask, int figureType,
                         const TAddMeshMemory& memory) {
  slot_ = memorySlot(partMask, figureType);
  const int age = ageMask(partMask, figureType);
  fillParts(catalogue, E::kKindMesh, partMask, age, meshes);
  fillParts(catalogue, E::kKindTexture, partMask, age, textures);
  meshes.selection = clampedSelection(meshes, memory.entries[slot_ + 1]);
  textures.selection = clampedSelection(textures, memory.entries[slot_ + 2]);
  if (meshes.items.empty()) meshes.selection = -1;
  if (textures.items.empty()) textures.selection = -1;
  meshResult = textureResult = -1;
}

void TAddMeshModel::confirm(TAddMeshMemory& memory) {
  // An empty list stores -1 here, which the next open clamps to row 0 if the list then has items.
  memory.entries[slot_ + 1] = meshes.selection;
  memory.entries[slot_ + 2] = textures.selection;
  meshResult = selectedData(meshes);
  textureResult = selectedData(textures);
}

void TListChoice::confirm() {
  result = selection >= 0 && selection < static_cast<int>(items.size())
               ? items[static_cast<size_t>(selection)].data
               : -1;
}

TListChoice TListChoice::skills(const std::vector<std::string>& names) {
  TListChoice c{"Select required skill", "Skills available in CMX file", {}, -1, -1};
  for (size_t i = 0; i < names.size(); ++i) c.items.push_back({names[i], static_cast<int>(i)});
  return c;
}

TListChoice TListChoice::poseLibraries(const TWorld& world) {
  TListChoice c{"Select required library", "Libraries available", {}, -1, -1};
  for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
    const TPoseLibrary& library = world.poseLibraries[slot];
    // Empty slots are left out, so row and slot can differ: with poses in slots 0 and 2 only, the
    // second row has data 2.
    if (library.poseCount() > 0) c.items.push_back({library.displayName(), slot});
  }
  return c;
}

TListChoice TListChoice::animations(const TFileCatalogue& catalogue, uint8_t species) {
  TListChoice c{"Select required animation", "Animations available", {}, -1, -1};
  for (int i = 0; i < catalogue.entryCount(); ++i) {
    const TCatalogueEntry* e = catalogue.entry(i);
    if (!e || e->kind() != E::kKindSkill) continue;
    if (species != 0 && e->species() != species) continue;
    c.items.push_back({catalogue.displayName(i), i});
  }
  return c;
}

uint8_t TListChoice::speciesOfSkeleton(const TSkeletonList& skeletons, int skeleton) {
  // Without the test for 0 or more, a skeleton of -1 would match a cat or dog index that is also
  // -1.
  if (skeleton >= 0 && skeleton == skeletons.catIndex()) return E::kCat;
  if (skeleton >= 0 && skeleton == skeletons.dogIndex()) return E::kDog;
  return E::kPerson;
}

TListChoice TListChoice::directories(const TFileCatalogue& catalogue) {
  TListChoice c{"Directory list", "Know directories", {}, -1, -1};
  for (int i = 0; i < catalogue.directoryCount(); ++i) {
    char line[300];
    // Text past 299 characters is cut off, which leaves the choice intact because it rests on the
    // row's data.
    std::snprintf(line, sizeof line, "%03d %s", i, catalogue.directory(i));
    c.items.push_back({line, i});
  }
  return c;
}

TListChoice TListChoice::searchPaths(const TFileCatalogue& catalogue) {
  TListChoice c{"Select search path for deletion", "Know paths", {}, -1, -1};
  for (int i = 1; i < catalogue.searchPathCount(); ++i) {
    c.items.push_back({catalogue.searchPath(i), i});
  }
  return c;
}

const char* const TDiagnosticsChoice::kTexts[kFlags] = {
    "Recognised files and folders", "Mesh, texture and animation entities", "Undo structure",
    "Unclassified filename diagnostic"};

TDiagnosticsChoice TDiagnosticsChoice::opening(bool unclassified) {
  TDiagnosticsChoice c;
  c.flags[3] = unclassified;
  return c;
}

std::vector<std::string> TGraphicsChoice::entries(int value) {
  switch (value) {
    case 0:
      return {"5-6-5", "5-5-5", "4-4-4"};
    case 1:
    case 3:
    case 5:
      return {std::begin(kOrders), std::end(kOrders)};
    case 4:
      return {"8-8-8-X", "8-8-X-8", "8-X-8-8", "X-8-8-8"};
    case 6:
      return {"16", "24", "32", "24 or 32"};
    default:
      return {};
  }
}

void TGraphicsChoice::confirm(const int selections[kValues]) {
  // Selections are stored as given, even a -1; shown clamps them to their list when they are
  // displayed.
  for (int i = 0; i < kValues; ++i) values[i] = selections[i];
  values[2] = 0;
}

int TGraphicsChoice::shown(int value) const {
  const int n = static_cast<int>(entries(value).size());
  if (n == 0) return -1;
  return std::clamp(values[value], 0, n - 1);
}
