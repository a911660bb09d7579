/*
 * Turns a posed mesh part into Wavefront OBJ text and reads such text back into a full-mode mesh.
 * Writing deforms the part into the current context's shared output array, then prints vertices,
 * normals, texture coordinates and faces from it, with the caller's base number carrying on from
 * part to part. Reading goes over the bytes twice: the first pass counts lines so that storage can
 * be reserved, the second fills the mesh and checks the indices. A bound import then takes the
 * pose back out of the vertices, with the companion's matrices or the skeleton's rest pose.
 */
#include "mesh/Obj.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/Deform.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"

using namespace obj_messages;

std::string objSiblingPath(const std::string& path, const std::string& extension) {
  const size_t name = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) {
    return path + extension;
  }
  return path.substr(0, dot) + extension;
}

std::string objCompanionPath(const std::string& path) {
  return objSiblingPath(path, ".rev");
}

std::string objMaterialPath(const std::string& path) {
  return objSiblingPath(path, ".mtl");
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

double d(float value) {
  return static_cast<double>(value);
}

const char* boneNameOf(const TSkeletonList* skeletons, int skeleton, int bone) {
  const char* name = skeletons ? skeletons->boneName(skeleton, bone) : nullptr;
  return name ? name : "";
}

}  // namespace

const char* writeObjPart(FILE* file, TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose,
                         int& base, const char* partName, const TSkeletonList* skeletons,
                         int skeleton) {
  TMeshContext* context = currentMeshContext();
  if (!context || !file) return nullptr;
  // This has to come first: it fills the context's output array, and everything below, the vertex
  // count included, is read from there.
  deformMesh(part, matrices, pose);
  const TOutputArray& out = context->output;
  const int n = out.count();

  // The bone of every output vertex, and the mesh vertex behind each face corner.
  std::vector<int> bones(static_cast<size_t>(n), 0);
  const int positions = part.main.positions.count();
  auto positionBone = [&](int vertex) {
    return vertex >= 0 && vertex < positions ? part.main.positions[vertex].bone : 0;
  };
  if (part.faces.compact()) {
    for (int k = 0; k < n; ++k) bones[static_cast<size_t>(k)] = positionBone(k);
  } else {
    // Full mode puts out three vertices for each visible face, one per corner, so slot must skip
    // the same faces as the deformation. With faces 0 and 2 visible and 1 hidden, slots 3 to 5 are
    // the corners of face 2.
    int slot = 0;
    for (const TMeshFace& f : part.faces.fullFaces()) {
      if (!f.visible) continue;
      for (int c = 0; c < 3 && slot < n; ++c, ++slot) {
        bones[static_cast<size_t>(slot)] = positionBone(f.vertex[c]);
      }
    }
  }

  std::fputs("\n", file);
  int previous = -1;
  for (int k = 0; k < n; ++k) {
    const int bone = bones[static_cast<size_t>(k)];
    // A new group line is written only where the bone changes. The starting value of -1 is no
    // bone's number, so the first vertex gets one too.
    if (bone != previous) std::fprintf(file, "g %s\n", boneNameOf(skeletons, skeleton, bone));
    previous = bone;
    std::fprintf(file, "v %.5f %.5f %.5f\n", d(out[k].x), d(out[k].y), d(out[k].z));
  }
  std::fputs("\n", file);
  for (const TOutputVertex& o : out)
    std::fprintf(file, "vn %.5f %.5f %.5f\n", d(o.nx), d(o.ny), d(o.nz));
  std::fputs("\n", file);
  for (const TOutputVertex& o : out) std::fprintf(file, "vt %.5f %.5f\n", d(o.u), d(1 - o.v));
  std::fprintf(file, "\nusemtl %s\n", partName ? partName : "");

  // Starts over, because the last vertex's group would otherwise be taken as already announced for
  // the first face.
  previous = -1;
  auto face = [&](int a, int b, int c) {
    // Takes the bone two of the corners share, or the first corner's when all differ: bones 4, 7,
    // 7 give 7, while 4, 7, 4 and 4, 7, 9 both give 4.
    const int bone = bones[static_cast<size_t>(b)] == bones[static_cast<size_t>(c)]
                         ? bones[static_cast<size_t>(b)]
                         : bones[static_cast<size_t>(a)];
    if (bone != previous) std::fprintf(file, "g %s\n", boneNameOf(skeletons, skeleton, bone));
    previous = bone;
    // Each output vertex wrote one v, one vt and one vn line, so a single number serves all three
    // parts of a corner. With base 7, corner 2 becomes 9/9/9.
    const int x = base + a, y = base + b, z = base + c;
    std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", x, x, x, y, y, y, z, z, z);
  };
  if (part.faces.compact()) {
    for (const TCompactFace& f : part.faces.compactFaces()) {
      // A face beyond the deformed vertices (a mesh whose arrays differ in length) has no
      // vertices to name in the file.
      if (f.v[0] >= n || f.v[1] >= n || f.v[2] >= n) continue;
      face(f.v[0], f.v[1], f.v[2]);
    }
  } else {
    for (int k = 0; 3 * k + 2 < n; ++k) face(3 * k, 3 * k + 1, 3 * k + 2);
  }
  base += n;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Import

namespace {

// Ignores ASCII case in the token only, so the keyword must be given in lower case. Both strings
// have to end together, which keeps "v" from matching "vt".
bool keywordIs(const char* token, const char* keyword) {
  for (; *token && *keyword; ++token, ++keyword) {
    char c = *token;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *keyword) return false;
  }
  return *token == 0 && *keyword == 0;
}

enum class TLine { kOther, kVertex, kTexture, kNormal, kGroup, kMaterial, kFace };

TLine lineKind(const char* keyword) {
  if (keywordIs(keyword, "v")) return TLine::kVertex;
  if (keywordIs(keyword, "vt")) return TLine::kTexture;
  if (keywordIs(keyword, "vn")) return TLine::kNormal;
  if (keywordIs(keyword, "g")) return TLine::kGroup;
  if (keywordIs(keyword, "usemtl")) return TLine::kMaterial;
  if (keywordIs(keyword, "f") || keywordIs(keyword, "fo")) return TLine::kFace;
  return TLine::kOther;
}

// A decimal integer with an optional sign, nothing else; false otherwise or when it does not
// fit an int.
bool parseIndex(const char* begin, const char* end, int64_t& value) {
  bool negative = false;
  if (begin < end && (*begin == '-' || *begin == '+')) negative = *begin++ == '-';
  if (begin == end) return false;
  int64_t v = 0;
  for (; begin < end; ++begin) {
    if (*begin < '0' || *begin > '9') return false;
    v = v * 10 + (*begin - '0');
    // Checked after each digit, so v cannot overflow its 64 bits however long the number is.
    if (v > 0x7FFFFFFF) return false;
  }
  value = negative ? -v : v;
  return true;
}

// An OBJ number made 0-based: negative counts back from the count read so far; -1 for none
// given. False for a number that names nothing (0, or further back than the first).
bool resolveIndex(int64_t number, int readSoFar, int32_t& index) {
  if (number == 0) return false;
  // With 5 read so far, -1 gives 4 and -5 gives 0, while -6 gives -1 and is refused. A positive
  // number is not compared with readSoFar, since it may name a line further down; readPass checks
  // those at the end.
  const int64_t i = number < 0 ? readSoFar + number : number - 1;
  if (i < 0 || i > 0x7FFFFFFF) return false;
  index = static_cast<int32_t>(i);
  return true;
}

struct TCorner {
  int32_t vertex = -1, texture = -1, normal = -1;
};

// v, v/t, v//n or v/t/n.
bool parseCorner(const char* token, int vertices, int textures, int normals, TCorner& corner) {
  const char* end = token;
  while (*end) ++end;
  const char* parts[3];
  const char* partEnds[3];
  int count = 0;
  const char* start = token;
  for (const char* p = token;; ++p) {
    // The end of the token closes a part just as a slash does, so "5//2" yields "5", an empty part
    // and "2"; a third slash makes a fourth part and fails.
    if (*p == '/' || p == end) {
      if (count == 3) return false;
      parts[count] = start;
      partEnds[count] = p;
      ++count;
      start = p + 1;
      if (p == end) break;
    }
  }
  int64_t value = 0;
  if (!parseIndex(parts[0], partEnds[0], value) || !resolveIndex(value, vertices, corner.vertex))
    return false;
  // The caller reuses its corner records, so values from an earlier face are cleared here.
  corner.texture = corner.normal = -1;
  if (count >= 2 && parts[1] != partEnds[1]) {
    if (!parseIndex(parts[1], partEnds[1], value) || !resolveIndex(value, textures, corner.texture))
      return false;
  } else if (count == 2) {
    return false;  // "v/" names no texture coordinate
  }
  if (count == 3) {
    if (!parseIndex(parts[2], partEnds[2], value) || !resolveIndex(value, normals, corner.normal))
      return false;
  }
  return true;
}

struct TObjCounts {
  int64_t vertices = 0, textures = 0, normals = 0, triangles = 0;
};

// Counts what readPass will store, without looking at the numbers themselves. An OBJ with no
// vertices or no faces is refused here; missing texture coordinates or normals are allowed and
// left to importObjBytes.
const char* countPass(std::span<const uint8_t> bytes, TObjCounts& counts) {
  TByteCursor in(bytes);
  TTokenLine line;
  for (int tokens; (tokens = line.readLine(in, ' ')) >= 0;) {
    if (tokens == 0) continue;
    switch (lineKind(line.token(0))) {
      case TLine::kVertex:
        ++counts.vertices;
        break;
      case TLine::kTexture:
        ++counts.textures;
        break;
      case TLine::kNormal:
        ++counts.normals;
        break;
      case TLine::kFace:
        if (tokens < 4) return kData;
        // The keyword is one of the tokens, and a fan of n corners has n - 2 triangles: a quad's
        // line has 5 tokens and gives 2.
        counts.triangles += tokens - 3;
        break;
      default:
        break;
    }
  }
  if (counts.vertices == 0 || counts.triangles == 0) return kNoData;
  // Every count fits the arrays' int indices.
  if (counts.vertices > 0x7FFFFFF || counts.textures > 0x7FFFFFF || counts.normals > 0x7FFFFFF ||
      counts.triangles > 0x7FFFFFF)
    return kData;
  return nullptr;
}

// Fills the reserved arrays from the same bytes. Group, material and bone are running state: a g
// or usemtl line sets them for the lines after it until the next one. On a message the mesh is
// left half filled, and importObjBytes resets it.
const char* readPass(TMesh& mesh, std::span<const uint8_t> bytes, const TObjCounts& counts,
                     const TSkeletonList* skeletons, int skeleton, bool bind) {
  TVertexArray& positions = mesh.main.positions;
  TVertexArray& normals = mesh.main.normals;
  TVertexArray& uvs = mesh.uvs;
  // Reserving the counted totals up front is what lets the pushes below ignore their results; each
  // is preceded by a check against the same totals.
  if (!positions.reserve(counts.vertices) || !normals.reserve(counts.normals) ||
      !uvs.reserve(counts.textures) || !mesh.faces.reserve(counts.triangles))
    return mesh_messages::kMemory;

  TByteCursor in(bytes);
  TTokenLine line;
  int group = -1, material = -1;
  int bone = 0;
  int64_t triangles = 0;
  const bool byName = bind && skeletons;
  std::vector<TCorner> corners;
  for (int tokens; (tokens = line.readLine(in, ' ')) >= 0;) {
    if (tokens == 0) continue;
    switch (lineKind(line.token(0))) {
      case TLine::kVertex: {
        if (tokens < 4) return kData;
        if (positions.count() >= counts.vertices) return kData;  // more than the first pass saw
        TMeshVertex v(line.tokenFloat(1), line.tokenFloat(2), line.tokenFloat(3));
        v.bone = static_cast<int8_t>(bone);
        positions.push(v);
        break;
      }
      case TLine::kTexture:
        if (tokens < 3) return kData;
        if (uvs.count() >= counts.textures) return kData;
        uvs.push(TMeshVertex(line.tokenFloat(1), line.tokenFloat(2), 0));
        break;
      case TLine::kNormal:
        if (tokens != 4) return kData;
        if (normals.count() >= counts.normals) return kData;
        normals.push(TMeshVertex(line.tokenFloat(1), line.tokenFloat(2), line.tokenFloat(3)));
        break;
      case TLine::kGroup:
        if (tokens < 2) break;  // a bare "g" keeps the current group
        // Groups and materials share one name table; the leading letter keeps a group "arm"
        // ("garm") apart from a material "arm" ("marm").
        group = mesh.groupNames.find(std::string("g") + line.token(1), true);
        if (byName) {
          const int found = skeletons->boneIndex(skeleton, line.token(1));
          bone = found >= 0 && found < kMaxBones ? found : 0;
        } else {
          bone = 0;
        }
        break;
      case TLine::kMaterial:
        if (tokens < 2) break;
        material = mesh.groupNames.find(std::string("m") + line.token(1), true);
        break;
      case TLine::kFace: {
        if (tokens < 4) return kData;
        corners.resize(static_cast<size_t>(tokens - 1));
        for (int k = 1; k < tokens; ++k) {
          if (!parseCorner(line.token(k), positions.count(), uvs.count(), normals.count(),
                           corners[static_cast<size_t>(k - 1)]))
            return kData;
        }
        triangles += tokens - 3;
        if (triangles > counts.triangles) return kData;
        // Fans out from the first corner: corners 0 1 2 3 give triangles 0 1 2 and 0 2 3. The
        // winding is kept.
        for (size_t k = 2; k < corners.size(); ++k) {
          TMeshFace face;
          const TCorner* tri[3] = {&corners[0], &corners[k - 1], &corners[k]};
          for (int c = 0; c < 3; ++c) {
            face.setCorner(c, tri[c]->vertex, tri[c]->normal, tri[c]->texture, group, material);
          }
          mesh.faces.addFull(face);
        }
        break;
      }
      default:
        break;
    }
  }
  // Counts the first pass saw and the second did not meet mean the file changed under us.
  if (positions.count() != counts.vertices || uvs.count() != counts.textures ||
      normals.count() != counts.normals || triangles != counts.triangles)
    return kData;

  // Every corner names a vertex, texture coordinate and normal that the file holds.
  const int nv = positions.count(), nt = uvs.count(), nn = normals.count();
  // Has to wait until the whole file is read, since a face may name a later vertex. -1 is accepted
  // for texture and normal only, where a corner gave none.
  for (const TMeshFace& f : mesh.faces.fullFaces()) {
    for (int c = 0; c < 3; ++c) {
      if (f.vertex[c] < 0 || f.vertex[c] >= nv) return kData;
      if (f.texture[c] < -1 || f.texture[c] >= nt) return kData;
      if (f.normal[c] < -1 || f.normal[c] >= nn) return kData;
    }
  }
  return nullptr;
}

// Projects the positions along z and scales them by the mesh's bounding box: with a box from x =
// -2 to x = 2, a vertex at x = 1 gets u = 0.75.
void planarMapping(TMesh& mesh) {
  TVector3 min, max;
  mesh.boundingBox(min, max, true);
  float spanX = max.x - min.x, spanY = max.y - min.y;
  if (spanX < 1e-6f) spanX = 1;
  if (spanY < 1e-6f) spanY = 1;
  mesh.uvs.clear();
  if (!mesh.uvs.reserve(mesh.main.positions.count())) return;
  for (const TMeshVertex& v : mesh.main.positions) {
    mesh.uvs.push(TMeshVertex((v.x - min.x) / spanX, (v.y - min.y) / spanY, 0));
  }
  // There is now one texture coordinate per position, in the same order, so the vertex index
  // serves for both.
  for (TMeshFace& f : mesh.faces.fullFaces()) {
    for (int c = 0; c < 3; ++c) f.texture[c] = f.vertex[c];
  }
}

// Treats position i and normal i as a pair, as writeObjPart writes them, and puts each through its
// own matrix.
void transformVertex(TMesh& mesh, int i, const TMatrix4& point, const TMatrix4& normal) {
  TMeshVertex& p = mesh.main.positions[i];
  TVector3 v{p.x, p.y, p.z};
  point.transformPoint(v);
  p.x = v.x, p.y = v.y, p.z = v.z;
  if (i < mesh.main.normals.count()) {
    TMeshVertex& n = mesh.main.normals[i];
    TVector3 w{n.x, n.y, n.z};
    normal.transformPoint(w);
    n.x = w.x, n.y = w.y, n.z = w.z;
  }
}

// Applies each bone's record to the vertices of that bone; vertices of bones the file does
// not name take the first record.
void unposeWithCompanion(TMesh& mesh, std::span<const uint8_t> bytes,
                         const TSkeletonList* skeletons, int skeleton) {
  TByteCursor in(bytes);
  TTokenLine line;
  bool met[kMaxBones] = {};
  TMatrix4 firstPoint, firstNormal;
  bool haveFirst = false;
  const int n = mesh.main.positions.count();
  for (;;) {
    if (line.readNonEmptyLine(in, ' ') < 0) break;
    // Copied, because reading the matrices below reuses line.
    const std::string name = line.token(0);
    TMatrix4 point, normal;
    if (!point.read(line, in) || !normal.read(line, in)) break;
    if (!haveFirst) {
      firstPoint = point;
      firstNormal = normal;
      haveFirst = true;
    }
    const int bone = skeletons ? skeletons->boneIndex(skeleton, name.c_str()) : -1;
    // A second record for a bone is skipped, or its vertices would be transformed twice.
    if (bone < 0 || bone >= kMaxBones || met[bone]) continue;
    met[bone] = true;
    for (int i = 0; i < n; ++i) {
      if (mesh.main.positions[i].bone == bone) transformVertex(mesh, i, point, normal);
    }
  }
  if (!haveFirst) return;
  for (int i = 0; i < n; ++i) {
    const int bone = mesh.main.positions[i].bone;
    if (bone >= 0 && bone < kMaxBones && !met[bone]) {
      transformVertex(mesh, i, firstPoint, firstNormal);
    }
  }
}

// Without a companion file: the inverse of bone 0 in the skeleton's rest pose.
void unposeWithRestPose(TMesh& mesh, TSkeletonList* skeletons, int skeleton) {
  if (!skeletons || !skeletons->skeleton(skeleton)) return;
  TPose rest;
  if (!skeletons->restPose(skeleton, rest)) return;
  TBoneMatrixSet set;
  skeletons->allBoneTransforms(set, skeleton, rest, false);
  TMatrix4 point = set.bones[0], normal = set.rotations[0];
  // Both matrices are inverted before anything is changed, so a failure leaves positions and
  // normals as they were instead of half un-posed.
  if (!point.invert() || !normal.invert()) return;
  for (TMeshVertex& p : mesh.main.positions) {
    TVector3 v{p.x, p.y, p.z};
    point.transformPoint(v);
    p.x = v.x, p.y = v.y, p.z = v.z;
  }
  for (TMeshVertex& q : mesh.main.normals) {
    TVector3 v{q.x, q.y, q.z};
    normal.transformPoint(v);
    q.x = v.x, q.y = v.y, q.z = v.z;
  }
}

}  // namespace

const char* importObjBytes(TMesh& mesh, std::span<const uint8_t> obj,
                           std::optional<std::span<const uint8_t>> companion,
                           TSkeletonList* skeletons, int skeleton, bool bind) {
  mesh.reset(TFaceList::Mode::kFull, bind);
  TObjCounts counts;
  const char* message = countPass(obj, counts);
  if (!message) message = readPass(mesh, obj, counts, skeletons, skeleton, bind);
  if (message) {
    mesh.reset(TFaceList::Mode::kFull, bind);
    return message;
  }
  // Missing normals and texture coordinates are made from the positions as the file gives them, so
  // both steps come before the un-posing moves the vertices.
  if (counts.normals == 0) mesh.buildFlatNormals();
  if (bind) {
    if (counts.textures == 0) planarMapping(mesh);
    if (companion) {
      unposeWithCompanion(mesh, *companion, skeletons, skeleton);
    } else {
      unposeWithRestPose(mesh, skeletons, skeleton);
    }
    mesh.addColourStrings(false);
  }
  mesh.loaded = 1;
  return nullptr;
}

const char* importObj(TMesh& mesh, const std::string& path, TSkeletonList* skeletons, int skeleton,
                      bool bind) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(path, kObjFileBound, bytes, kOpen, kData)) {
    mesh.reset(TFaceList::Mode::kFull, bind);
    return message;
  }
  std::vector<uint8_t> rev;
  std::optional<std::span<const uint8_t>> companion;
  // Only a bound import looks for the companion. One that is missing, unreadable or over the limit
  // counts as none and does not fail the import.
  if (bind && platform::readFileBounded(objCompanionPath(path), kObjFileBound, rev) ==
                  platform::TReadStatus::kOk) {
    companion = rev;
  }
  return importObjBytes(mesh, bytes, companion, skeletons, skeleton, bind);
}
