// Character assembly: the default characters, filling unset part choices from them, the part
// choices of the figure state file, and the operations behind Change Left Hand, Change Right
// Hand, Add Props and Clear Props.
//
// Part slots: 0 head, 1 body, 2 left hand, 3 right hand, 4 to 7 props. Figure types: 0 man,
// 1 woman, 2 boy, 3 girl, 4 cat, 5 dog, 6 user meshes.
#pragma once

#include <cstdio>
#include <string>

class TFileCatalogue;
class TFigureSet;
class TFigure;
class TWorld;
struct TFigureContext;

namespace assembly {

// Captions of the load failures of the hand and prop commands.
inline constexpr const char* kLoadProblem = "Load problem";
inline constexpr const char* kTextureLoadProblem = "Texture load problem";

// The catalogue age mask of figure types 0..3 and the part mask of slots 0..7 (-1 outside).
int typeAgeMask(int type);
int slotPartMask(int slot);

// The default character's name for type 0..3 and slot 0..3, or nullptr.
const char* defaultName(int type, int slot, bool mesh);

// The catalogue entry of the default part: the default character's entry when the catalogue
// has it, else the first entry of that kind that suits the type and slot; -1 when none does.
int defaultPart(const TFileCatalogue& catalogue, int type, int slot, bool mesh);

// Sets every unset outfit entry of the first four figures, types 0..3, slots 0..3, texture
// and mesh, to the default part.
void applyDefaults(TFigureSet& figures, const TFileCatalogue& catalogue);

// Writes the part choices of every figure: a line of six numbers (figure, type, slot group,
// sub-slot, kind 0 mesh or 1 texture, catalogue index) and the entry's display name.
void writePartChoices(FILE* file, const TFigureSet& figures, const TFileCatalogue& catalogue);

// Stores one part choice, found again by its display name (-1 when the catalogue has no such
// name). kind: 0 mesh, 1 texture.
void readPartChoice(TFigureSet& figures, const TFileCatalogue& catalogue, int figure, int type,
                    int slotGroup, int subSlot, int kind, const std::string& displayName);

// Which part a Change Left Hand, Change Right Hand or Add Props command dresses.
enum class TPartChange { kLeftHand, kRightHand, kProp };

// What the two loads of a part change reported (nullptr for success). A mesh failure is
// shown with the caption "Load problem", a texture failure with "Texture load problem".
struct TPartChangeResult {
  const char* meshError = nullptr;
  const char* textureError = nullptr;
};

// The selected figure selects the hand slot (or adds a prop part), then loads the chosen mesh
// and then the chosen texture through figure command 3; both loads are attempted.
TPartChangeResult changePart(TFigureSet& figures, TFigureContext& context, TPartChange change,
                             int meshIndex, int textureIndex);

// Figure command 5 on the selected figure.
void clearProps(TFigureSet& figures);

}  // namespace assembly
