// SKN export: one mesh part written as the game's text mesh, in its own rest geometry.
//
// A mesh with full faces (an OBJ prop) is first converted in place to compact faces, one
// vertex per distinct position, normal and texture coordinate. The game needs the vertices
// of one bone to be consecutive, so the writer lays them out bone by bone (in bone order,
// each bone's vertices in index order) and renumbers the faces and blend targets to match.
#pragma once

#include <string>

class TFileCatalogue;
class TMesh;
class TSkeletonList;

namespace skn_messages {
inline constexpr const char* kConvert = "Error converting to SKN format";
inline constexpr const char* kNoData = "No data in mesh";
inline constexpr const char* kOpen = "Failed to open file";
}  // namespace skn_messages

// Full faces to compact: nullptr on success, else the message (the mesh may then be partly
// rewritten; loading the part again restores it).
const char* convertToCompact(TMesh& mesh);

// The skin name written at the head of the file: the file name of the path (after its last
// separator) cut at its first full stop; "UnnameSKN" for a path without a separator.
std::string sknSkinName(const std::string& path);

// The name of the texture the mesh wears, as an SKN file names it (the catalogue's name of
// it, without extension); "" when it wears none.
std::string sknTextureName(const TMesh& mesh, const TFileCatalogue* catalogue);

// The SKN text of a compact mesh, bones named from the skeleton, written as the game's files
// are: reals with single blanks between them, CR LF line ends. The second line names the
// texture (the skin name when none is given). nullptr on success, else the message.
const char* sknText(const TMesh& mesh, const TSkeletonList& skeletons, int skeleton,
                    const std::string& name, std::string& text, const std::string& texture = {});

// Converts a full mesh first, then writes the file (through a temporary file beside it).
// Without a current mesh context nothing is written and nullptr is returned.
const char* exportSkn(TMesh& mesh, const std::string& path, int skeleton);
