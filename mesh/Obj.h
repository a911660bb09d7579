// Wavefront OBJ for the figure's export and for props imported from a modeller.
//
// A part is written deformed into the pose: its positions, normals and texture coordinates
// (v counted from the bottom), a "usemtl" line with the part's name and its faces, with a
// "g" line naming the bone each run of faces follows. Vertex runs are preceded by the "g"
// line of their bone as well, so that a file written here binds its vertices to the right
// bones when it is imported again.
//
// Import reads the subset that is written: "v", "vt", "vn", "g", "usemtl" and "f"/"fo" lines
// with corners v, v/t, v//n or v/t/n (negative numbers count back from the last one read).
// Polygons are cut into fans. A bound import takes each vertex's bone from the "g" line it
// follows and un-poses it with the ".rev" file beside the OBJ file: one record per bone, its
// name on a line and the inverses of its point and normal transforms as matrix text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "model/Pose.h"
#include "model/Skeleton.h"

class TMesh;

namespace obj_messages {
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kNoData = "No data in OBJ file";
inline constexpr const char* kData = "OBJ file data error";
}  // namespace obj_messages

// The ".rev" companion of an OBJ path: its extension (from the last full stop of the file
// name) replaced, or ".rev" appended when the file name has none.
std::string objCompanionPath(const std::string& path);
// The path with its extension replaced (or the extension appended) in the same way.
std::string objSiblingPath(const std::string& path, const std::string& extension);
// The material library beside an OBJ path (".mtl"), which names the parts' textures.
std::string objMaterialPath(const std::string& path);

// Writes the part deformed with the matrices into the open OBJ file under the part name;
// base is the running 1-based OBJ vertex number and grows by the vertices written. Bone
// names come from the skeleton (none without a skeleton list). nullptr on success, else the
// message.
const char* writeObjPart(FILE* file, TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose,
                         int& base, const char* partName, const TSkeletonList* skeletons,
                         int skeleton);

// The most an OBJ file (or its ".rev" file) is read: a part numbers its vertices, normals
// and texture points with 16 bits, so an importable OBJ holds at most 65 536 of each and the
// faces between them, some 20 MB of text at 60 characters a line; 64 MB leaves room for
// comments and groups. A larger OBJ is "OBJ file data error", refused
// without being read; a larger ".rev" file is none.
inline constexpr uint64_t kObjFileBound = uint64_t{64} << 20;

// Imports the OBJ file (and, bound, the ".rev" file beside it) into the mesh: full faces,
// skinned when bind is set. nullptr on success, else the message; a failed import leaves the
// mesh reset and not loaded.
const char* importObj(TMesh& mesh, const std::string& path, TSkeletonList* skeletons, int skeleton,
                      bool bind);
// The same from the bytes of the two files (no companion: nullopt).
const char* importObjBytes(TMesh& mesh, std::span<const uint8_t> obj,
                           std::optional<std::span<const uint8_t>> companion,
                           TSkeletonList* skeletons, int skeleton, bool bind);
