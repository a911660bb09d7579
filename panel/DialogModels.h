// What the five small dialogs of the main window's commands show and give back, without a
// window: "Add Mesh" (a mesh and a texture of a part), the two single-list choosers ("Select
// required skill" and "Select required animation" with their other modes) and the option
// sets of "Diagnostics" and "Advanced graphics options". The caller fills a model, the
// dialog shows it and, on OK, writes the user's choices back; a model never changes the
// world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/ControlPanelModel.h"

class TFileCatalogue;
class TSkeletonList;
class TWorld;

// The selections "Add Mesh" remembers for the life of the program: the mesh's and the
// texture's list index after each slot (slots 4 to 20, so the last entry used is 22).
struct TAddMeshMemory {
  static constexpr int kEntries = 23;
  int entries[kEntries] = {};
};

// "Add Mesh" (CChangeProp): a mesh list and a texture list of the catalogue's entries for a
// part mask (4 left hand, 8 right hand, 16 prop) and a figure type.
class TAddMeshModel {
 public:
  // The first of the two remembered entries: 4 for props, else 14 (left hand) or 6 (other
  // masks) plus twice the figure type, kept within 4..20.
  static int memorySlot(int partMask, int figureType);
  // The catalogue age and gender mask: 15 for props and for figure types past 3.
  static int ageMask(int partMask, int figureType);

  // Fills both lists and selects the remembered items, clamped to each list.
  void open(TFileCatalogue& catalogue, int partMask, int figureType, const TAddMeshMemory& memory);
  // OK: the selections are remembered and the results are the selected items' data (-1 for
  // none).
  void confirm(TAddMeshMemory& memory);

  TPanelList meshes, textures;
  int meshResult = -1, textureResult = -1;

 private:
  int slot_ = 4;
};

// A dialog that offers one list to choose a line from: "Select required skill" (skills of a
// container, or pose library slots) and "Select required animation" (skill animations of the
// catalogue, or the known directories, or the search paths to delete).
struct TListChoice {
  std::string caption;
  std::string group;
  std::vector<TListItem> items;
  int selection = -1;
  int result = -1;  // after OK: the selected line's data, -1 when none

  void confirm();

  // CSelectSkill, mode 0: the skill names in order, data = position.
  static TListChoice skills(const std::vector<std::string>& names);
  // CSelectSkill, mode 1: the four pose library slots that hold poses, data = slot.
  static TListChoice poseLibraries(const TWorld& world);
  // CSelectCFP, mode 0: every skill animation entry of the catalogue by name, data = index.
  // The skills a figure of that species plays (a catalogue species code; 0 lists every skill):
  // a person is offered no cat or dog animation.
  static TListChoice animations(const TFileCatalogue& catalogue, uint8_t species = 0);
  // The species code of a figure of that skeleton: cat, dog, or a person.
  static uint8_t speciesOfSkeleton(const TSkeletonList& skeletons, int skeleton);
  // CSelectCFP, mode 1: "%03d %s" for each known directory, data = index.
  static TListChoice directories(const TFileCatalogue& catalogue);
  // CSelectCFP, mode 2: the search paths the user added (from the second on), data = index.
  static TListChoice searchPaths(const TFileCatalogue& catalogue);
};

// "Diagnostics" (CDlgDiag): recognised files and folders, mesh/texture/animation entities,
// undo structure, unclassified file names. The first three open unchecked, the fourth as given.
struct TDiagnosticsChoice {
  static constexpr int kFlags = 4;
  static const char* const kTexts[kFlags];
  bool flags[kFlags] = {};
  static TDiagnosticsChoice opening(bool unclassified);
};

// "Advanced graphics options" (CAdvGraphic): seven values, each an index into its list; the
// 24-bit format (value 2) has no list and is always 0.
struct TGraphicsChoice {
  static constexpr int kValues = 7;
  int values[kValues] = {};
  // The entries of value i's list; empty for value 2.
  static std::vector<std::string> entries(int value);
  // Values set from the lists' selections; value 2 becomes 0.
  void confirm(const int selections[kValues]);
  // The selection value i's list shows: its value, clamped to the list.
  int shown(int value) const;
};
