/*
 * Turns a mesh into the text of a skin file and saves it. exportSkn drives the steps:
 * convertToCompact merges the separate position, normal and texture indices of full faces into
 * single vertices, sknText sorts the result by bone and prints it, and only then is the file
 * opened. The conversion works in the output and conversion arrays of the current mesh context, so
 * it overwrites whatever they held. Each step reports failure as a message, and the first message
 * ends the export.
 */
#include "mesh/Skn.h"

#include <array>
#include <cstdio>
#include <vector>

#include "assets/Catalogue.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/Skeleton.h"
#include "model/TextFormat.h"
#include "platform/FileIO.h"

using namespace skn_messages;

// Walks the faces chained to each position and gives every new pair of normal and texture index
// met there its own output vertex. A cube of 8 positions meets 3 side normals at each one, so it
// ends with 24 vertices, provided the triangles of one side share their texture indices.
const char* convertToCompact(TMesh& mesh) {
  if (mesh.faces.compact()) return nullptr;
  TMeshContext* context = currentMeshContext();
  if (!context) return kConvert;
  auto& faces = mesh.faces.fullFaces();
  const int faceTotal = faces.count();
  if (mesh.faceChains() != faceTotal) return kConvert;

  TOutputArray& out = context->output;
  TValueArray& bones = context->conversion;
  out.clear();
  bones.clear();
  const int positions = mesh.main.positions.count();
  const int normals = mesh.main.normals.count();
  const int textures = mesh.uvs.count();
  struct TPair {
    int32_t normal, texture, vertex;
  };
  std::vector<TPair> table;
  for (int i = 0; i < positions; ++i) {
    table.clear();
    const TMeshVertex& p = mesh.main.positions[i];
    // A walk may take at most as many steps as there are faces, so it ends even if the links form
    // a loop.
    int guard = faceTotal;
    for (int f = p.chain; f >= 0 && f < faceTotal && guard-- > 0;) {
      TMeshFace& face = faces[f];
      int c = 0;
      while (c < 3 && face.vertex[c] != i) ++c;
      if (c == 3) return kConvert;
      const int32_t n = face.normal[c], t = face.texture[c];
      if (n < 0 || n >= normals || t < 0 || t >= textures) return kConvert;
      int32_t made = -1;
      // The table holds just the pairs met at the current position, so faces can share a vertex
      // but two positions cannot.
      for (const TPair& pair : table) {
        if (pair.normal == n && pair.texture == t) made = pair.vertex;
      }
      if (made < 0) {
        made = out.count();
        TOutputVertex v;
        v.x = p.x, v.y = p.y, v.z = p.z;
        const TMeshVertex& q = mesh.main.normals[n];
        v.nx = q.x, v.ny = q.y, v.nz = q.z;
        v.u = mesh.uvs[t].x, v.v = mesh.uvs[t].y;
        // Both arrays grow together: entry k of bones is the bone of output vertex k.
        if (!out.push(v) || !bones.push(p.bone)) return mesh_messages::kMemory;
        table.push_back({n, t, made});
      }
      // From here on this slot holds an output vertex number instead of a texture index; the pass
      // that fills kept reads it that way.
      face.texture[c] = made;
      f = face.chain[c];
    }
  }
  const int made = out.count();
  // At most 65536 vertices are accepted, which makes 65535 the highest index a face can carry.
  if (bones.size() != made || made > 0x10000) return kConvert;

  // The corner numbers are checked and copied out before the mesh arrays are cleared and the face
  // list is reset.
  std::vector<std::array<int32_t, 3>> kept(static_cast<size_t>(faceTotal));
  for (int f = 0; f < faceTotal; ++f) {
    for (int c = 0; c < 3; ++c) {
      const int32_t v = faces[f].texture[c];
      if (v < 0 || v >= made) return kConvert;
      kept[static_cast<size_t>(f)][static_cast<size_t>(c)] = v;
    }
  }
  mesh.main.positions.clear();
  mesh.main.normals.clear();
  mesh.uvs.clear();
  if (!mesh.main.positions.reserve(made) || !mesh.main.normals.reserve(made) ||
      !mesh.uvs.reserve(made))
    return mesh_messages::kMemory;
  for (int i = 0; i < made; ++i) {
    const TOutputVertex& v = out[i];
    TMeshVertex p(v.x, v.y, v.z), n(v.nx, v.ny, v.nz);
    p.bone = n.bone = static_cast<int8_t>(bones[i]);
    mesh.main.positions.push(p);
    mesh.main.normals.push(n);
    mesh.uvs.push(TMeshVertex(v.u, v.v, 0));
  }
  mesh.faces.reset(TFaceList::Mode::kCompact);
  if (!mesh.faces.reserve(faceTotal)) return mesh_messages::kMemory;
  for (const auto& f : kept) mesh.faces.add(f[0], f[1], f[2]);
  return nullptr;
}

// Either kind of slash separates, so "out/body.v2.skn" gives "body". A path that ends in a
// separator, or a file name that starts with a full stop, gives an empty name.
std::string sknSkinName(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return "UnnameSKN";
  std::string name = path.substr(separator + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string sknTextureName(const TMesh& mesh, const TFileCatalogue* catalogue) {
  if (!catalogue || mesh.textureIndex < 0) return {};
  return catalogue->displayName(mesh.textureIndex);
}

namespace {

double d(float value) {
  return static_cast<double>(value);
}

// Where each vertex of one kind goes when the vertices are laid out bone by bone.
struct TBoneLayout {
  int count[kMaxBones] = {};
  int first[kMaxBones] = {};  // new index of the bone's first vertex
  std::vector<int> newIndex;  // old index -> new index
  std::vector<int> order;     // new index -> old index

  // A stable counting sort by bone. Vertices with bones 2, 0, 2, 0 give first[0] = 0 and first[2]
  // = 2, newIndex 2, 0, 3, 1 and order 1, 3, 0, 2. Call it once on a fresh object, because the
  // counts are added to and not reset.
  void build(const TVertexArray& vertices) {
    const int n = vertices.count();
    for (int i = 0; i < n; ++i) ++count[vertices[i].bone];
    int next = 0;
    for (int b = 0; b < kMaxBones; ++b) {
      first[b] = next;
      next += count[b];
    }
    newIndex.assign(static_cast<size_t>(n), 0);
    order.assign(static_cast<size_t>(n), 0);
    int placed[kMaxBones] = {};
    for (int i = 0; i < n; ++i) {
      const int b = vertices[i].bone;
      const int at = first[b] + placed[b]++;
      newIndex[static_cast<size_t>(i)] = at;
      order[static_cast<size_t>(at)] = i;
    }
  }
};

// Must pass before TBoneLayout::build, which uses the bone number as an array index without
// checking it.
bool bonesValid(const TVertexArray& vertices) {
  for (const TMeshVertex& v : vertices)
    if (v.bone < 0 || v.bone >= kMaxBones) return false;
  return true;
}

}  // namespace

const char* sknText(const TMesh& mesh, const TSkeletonList& skeletons, int skeleton,
                    const std::string& name, std::string& text, const std::string& texture) {
  if (!mesh.faces.compact()) return kConvert;
  const TVertexArray& main = mesh.main.positions;
  const TVertexArray& blend = mesh.blend.positions;
  if (main.empty()) return kNoData;
  if (!bonesValid(main) || !bonesValid(blend)) return kConvert;
  TBoneLayout mains, blends;
  mains.build(main);
  blends.build(blend);
  // Bones with a main or a blend vertex, in ascending order. The name list and the binding list
  // both follow this order, so binding k belongs to the k-th name.
  std::vector<int> used;
  for (int b = 0; b < kMaxBones; ++b)
    if (mains.count[b] > 0 || blends.count[b] > 0) used.push_back(b);

  text.clear();
  text.reserve(static_cast<size_t>(main.count() + blend.count()) * 80 +
               static_cast<size_t>(mesh.faces.size()) * 20 + 1024);
  appendf(text, "%s\r\n%s\r\n", name.c_str(), (texture.empty() ? name : texture).c_str());
  appendf(text, "%d\r\n", static_cast<int>(used.size()));
  for (int b : used) {
    const char* boneName = skeletons.boneName(skeleton, b);
    text += boneName ? boneName : "";
    text += "\r\n";
  }
  const int mainCount = main.count();
  appendf(text, "%d\r\n", mesh.faces.size());
  for (const TCompactFace& f : mesh.faces.compactFaces()) {
    int v[3];
    for (int c = 0; c < 3; ++c) {
      // An error from here on leaves the part written so far in text, so use text only when
      // nullptr is returned.
      if (f.v[c] >= mainCount) return kConvert;
      v[c] = mains.newIndex[f.v[c]];
    }
    appendf(text, "%d %d %d\r\n", v[0], v[1], v[2]);
  }
  appendf(text, "%d\r\n", static_cast<int>(used.size()));
  int binding = 0;
  for (int b : used) {
    // A bone without vertices of a kind still has a running total in first, so -1 is written in
    // its place. Blend starts count from 0 within the blend vertices, not after the main ones.
    appendf(text, "%d %d %d %d %d\r\n", binding++, mains.count[b] ? mains.first[b] : -1,
            mains.count[b], blends.count[b] ? blends.first[b] : -1, blends.count[b]);
  }
  appendf(text, "%d\r\n", mainCount);
  for (int i : mains.order) {
    // A vertex without a texture coordinate still gets a line, which keeps the number of lines
    // equal to the count written above.
    const TMeshVertex uv = i < mesh.uvs.count() ? mesh.uvs[i] : TMeshVertex();
    appendf(text, "%.7f %.7f\r\n", d(uv.x), d(uv.y));
  }
  appendf(text, "%d\r\n", blend.count());
  for (int j : blends.order) {
    const TMeshVertex& v = blend[j];
    if (v.target >= mainCount) return kConvert;
    // The target is an old main index and needs the main renumbering. The weight becomes a whole
    // number, cut towards zero: 0.5 is written as 16384 and 1.0 as 32768.
    appendf(text, "%d %d\r\n", mains.newIndex[v.target], static_cast<int>(v.weight * 32768.0f));
  }
  appendf(text, "%d\r\n", mainCount + blend.count());
  auto vertexLine = [&](const TMeshVertex& p, const TMeshVertex& n) {
    appendf(text, "%.7f %.7f %.7f %.7f %.7f %.7f\r\n", d(p.x), d(p.y), d(p.z), d(n.x), d(n.y),
            d(n.z));
  };
  for (int i : mains.order) {
    vertexLine(main[i], i < mesh.main.normals.count() ? mesh.main.normals[i] : TMeshVertex());
  }
  for (int j : blends.order) {
    vertexLine(blend[j], j < mesh.blend.normals.count() ? mesh.blend.normals[j] : TMeshVertex());
  }
  return nullptr;
}

const char* exportSkn(TMesh& mesh, const std::string& path, int skeleton) {
  TMeshContext* context = currentMeshContext();
  if (!context || !context->skeletons) return nullptr;
  if (const char* message = convertToCompact(mesh)) return message;
  // The whole text is built before the file is opened, so a mesh that cannot be written never
  // touches the path.
  std::string text;
  if (const char* message = sknText(mesh, *context->skeletons, skeleton, sknSkinName(path), text,
                                    sknTextureName(mesh, context->catalogue)))
    return message;
  platform::TAtomicFile file;
  if (!file.open(path, false)) return kOpen;
  std::fwrite(text.data(), 1, text.size(), file.file());
  if (!file.commit()) return kOpen;
  return nullptr;
}
