/*
 * Fills a mesh from SKN text, BMF data or an override record chosen through the catalogue, and
 * derives flat normals, boxes, face chains and group colours from the result. The path readers
 * load the bytes, the byte readers reset the mesh and run a body parser, and the body ends by
 * checking indices and binding vertices to bones. Parsers return null on success and a fixed
 * message on failure; loaded becomes 1 only after a body succeeds, and a failed body leaves the
 * mesh reset. The free morph list, the bucket table and the BMF reader are shared by all meshes
 * without a lock, so this work belongs on one thread at a time.
 */
#include "mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "assets/Catalogue.h"
#include "mesh/BmfReader.h"
#include "mesh/MeshContext.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

using namespace mesh_messages;

namespace {

// Morph target nodes of every mesh, recycled.
TVertexGroup* gFreeMorphs = nullptr;

// The buckets of the de-duplication table.
int32_t gBuckets[256];

// The reader whose buffers are kept between BMF files.
TBmfReader& bmfReader() {
  static TBmfReader reader;
  return reader;
}

// The bucket comes from the signed coordinate of largest magnitude, with -1..1 spread over 0..255:
// a dominant 0 gives t = 256 and bucket 128, and -1 gives bucket 0. Coordinates outside that range
// share the end buckets.
int bucketOf(float x, float y, float z) {
  float m = x;
  if (std::fabs(y) > std::fabs(m)) m = y;
  if (std::fabs(z) > std::fabs(m)) m = z;
  const double t = (static_cast<double>(m) + 1.0) * 256.0;
  // Written as a negated test so that NaN also lands in bucket 0. Both range tests come before the
  // cast, because converting a double that does not fit an int is undefined.
  if (!(t > 0)) return 0;
  if (t >= 512.0) return 255;
  return std::clamp(static_cast<int>(t) / 2, 0, 255);
}

// A mesh file past the bound is no mesh the program can hold.
const char* readMeshFile(const std::string& path, std::vector<uint8_t>& bytes) {
  return platform::readFileOrMessage(path, TMesh::kMeshFileBound, bytes, kOpen, kInvalid);
}

}  // namespace

// Each bucket holds the index of its newest point, and the points' link fields lead on to older
// ones until -1. The bucket table serves one set at a time: it is cleared when a call finds the
// set empty, so a set must be started empty and finished before another is begun.
int addUniquePoint(TVertexArray& set, float x, float y, float z) {
  if (set.empty()) std::fill(std::begin(gBuckets), std::end(gBuckets), -1);
  const int bucket = bucketOf(x, y, z);
  // The walk takes at most as many steps as there are points, so it ends even if the links form a
  // loop.
  int guard = set.count();
  for (int i = gBuckets[bucket]; i >= 0 && i < set.count() && guard-- > 0; i = set[i].link) {
    const TMeshVertex& v = set[i];
    if (std::fabs(v.x - x) <= 1e-6f && std::fabs(v.y - y) <= 1e-6f && std::fabs(v.z - z) <= 1e-6f)
      return i;
  }
  TMeshVertex point(x, y, z);
  // The old bucket head is linked before the push, and the bucket is changed only once the push
  // has succeeded; a failed push thus leaves the chains as they were.
  point.link = gBuckets[bucket];
  if (!set.push(point)) return -1;
  gBuckets[bucket] = set.count() - 1;
  return set.count() - 1;
}

// Without reset, min and max must already hold a box, which is widened. With reset and an empty
// output the box stays inverted, min above max, which a caller can use to recognise it.
void outputBoundingBox(const TOutputArray& output, TVector3& min, TVector3& max, bool reset) {
  if (reset) {
    min = {10000, 10000, 10000};
    max = {-10000, -10000, -10000};
  }
  for (const TOutputVertex& v : output) {
    min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
    max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
  }
}

TMesh::~TMesh() {
  releaseMorphs();
}

// Nodes are emptied and handed to the shared free list rather than deleted, so no pointer to a
// morph group may be kept past a reset of its mesh.
void TMesh::releaseMorphs() {
  while (morphs) {
    TVertexGroup* node = morphs;
    morphs = node->next;
    // The next pointer is saved in morphs first, since the node's own link is about to be reused
    // for the free list.
    node->clear();
    node->next = gFreeMorphs;
    gFreeMorphs = node;
  }
}

// Takes a recycled node if there is one, else allocates; null means memory failed. The node comes
// back blank and unlinked, and the caller has to put it on a mesh's list for releaseMorphs to find
// it.
TVertexGroup* TMesh::takeMorphNode() {
  TVertexGroup* node = gFreeMorphs;
  if (node) {
    gFreeMorphs = node->next;
  } else {
    node = new (std::nothrow) TVertexGroup;
    if (!node) return nullptr;
  }
  node->next = nullptr;
  node->channel = 0;
  node->flags = 0;
  node->clear();
  return node;
}

// textureIndex is kept along with the texture, so notification 10 can still reload the texture
// after a reset. meshIndex is lost, which is why loadPart sets it again after reading.
void TMesh::reset(TFaceList::Mode mode, bool isSkinned) {
  skinned = isSkinned ? 1 : 0;
  loaded = 0;
  meshIndex = -1;
  groupNames.clear();
  colourStrings.clear();
  stream.close();
  main.clear();
  main.channel = 0;
  uvs.clear();
  blend.clear();
  releaseMorphs();
  faces.reset(mode);
}

int TMesh::morphCount() const {
  int n = 0;
  for (const TVertexGroup* g = morphs; g; g = g->next) ++n;
  return n;
}

// The ordered set both drops duplicates and gives the ascending order of the result.
std::vector<int> TMesh::bonesUsed() const {
  std::set<int> used;
  for (const TMeshVertex& v : main.positions) used.insert(v.bone);
  for (const TMeshVertex& v : blend.positions) used.insert(v.bone);
  for (const TVertexGroup* g = morphs; g; g = g->next)
    for (const TMeshVertex& v : g->positions) used.insert(v.bone);
  return {used.begin(), used.end()};
}

// Main vertices take the bones of the usable bindings in file order, each binding the next
// vertexCount vertices; blended vertices likewise. Vertices left over are an error.
const char* TMesh::bind(const int* boneMap, int mapCount, const TMeshBinding* bindings, int count) {
  const int mainCount = main.positions.count();
  const int blendTotal = blend.positions.count();
  int nextMain = 0, nextBlend = 0;
  for (int j = 0; j < count; ++j) {
    const TMeshBinding& b = bindings[j];
    const int bone = j < mapCount ? boneMap[j] : -1;
    if (b.firstVertex >= 0 && b.vertexCount >= 1 && nextMain < mainCount) {
      // An unmapped bone is an error only when its binding would claim vertices; an unused binding
      // may lack one.
      if (bone < 0) return kInvalid;
      // The sum is made in 64 bits because a count taken from a file could overflow an int.
      const int end =
          static_cast<int>(std::min<int64_t>(int64_t{nextMain} + b.vertexCount, mainCount));
      for (; nextMain < end; ++nextMain) {
        main.positions[nextMain].bone = static_cast<int8_t>(bone);
        main.normals[nextMain].bone = static_cast<int8_t>(bone);
      }
    }
    if (b.firstBlend >= 0 && b.blendCount >= 1 && nextBlend < blendTotal) {
      if (bone < 0) return kInvalid;
      const int end =
          static_cast<int>(std::min<int64_t>(int64_t{nextBlend} + b.blendCount, blendTotal));
      for (; nextBlend < end; ++nextBlend) {
        blend.positions[nextBlend].bone = static_cast<int8_t>(bone);
        blend.normals[nextBlend].bone = static_cast<int8_t>(bone);
      }
    }
  }
  if (nextMain < mainCount || nextBlend < blendTotal) return kInvalid;
  return nullptr;
}

// Every face index must name a main vertex, every blend target too.
const char* TMesh::checkFaces() const {
  const int n = main.positions.count();
  for (const TCompactFace& f : faces.compactFaces())
    for (uint16_t v : f.v)
      if (v >= n) return kInvalid;
  for (const TMeshVertex& v : blend.positions)
    if (v.target >= n) return kInvalid;
  return nullptr;
}

// The reset comes before any file access, so a file that cannot be read leaves an empty mesh and
// not the previous part.
const char* TMesh::readSkn(const std::string& path, int skeleton) {
  reset(TFaceList::Mode::kCompact, true);
  std::vector<uint8_t> bytes;
  if (!currentMeshContext()) return kOpen;
  if (const char* message = readMeshFile(path, bytes)) return message;
  return readSknBytes(bytes, skeleton);
}

const char* TMesh::readSknBytes(std::span<const uint8_t> bytes, int skeleton) {
  reset(TFaceList::Mode::kCompact, true);
  const char* message = sknBody(bytes, skeleton);
  if (message) {
    // Drops whatever the body had stored before it failed, so a half-read part cannot be used.
    reset(TFaceList::Mode::kCompact, true);
    return message;
  }
  loaded = 1;
  return nullptr;
}

// Sections are read in file order: two names, bones, faces, bindings, texture points, blends,
// vertices. Sizes are known before the data they govern, so arrays are reserved first and then
// filled.
const char* TMesh::sknBody(std::span<const uint8_t> bytes, int skeleton) {
  TMeshContext* context = currentMeshContext();
  if (!context || !context->skeletons) return kOpen;
  TByteCursor in(bytes);
  TTokenLine line;
  auto next = [&]() { return line.readNonEmptyLine(in, ' '); };
  // A count line: exactly one token, not negative, and no more lines than bytes are left.
  auto count = [&](int& n) -> const char* {
    const int tokens = next();
    if (tokens < 0) return kEof;
    if (tokens != 1) return kInvalid;
    n = line.tokenInt(0);
    // Each counted item takes at least one byte, so a count above the bytes left is false;
    // refusing it here also keeps a tiny file from asking for a huge reservation.
    if (n < 0 || !in.fits(static_cast<uint64_t>(n), 1)) return kInvalid;
    return nullptr;
  };

  if (next() < 0 || next() < 0) return kEof;  // skin name, texture name
  int boneTotal = 0;
  if (const char* m = count(boneTotal)) return m;
  if (boneTotal < 1 || boneTotal > kMaxFileBones) return kInvalid;
  int boneMap[kMaxFileBones];
  for (int i = 0; i < boneTotal; ++i) {
    const int tokens = next();
    if (tokens < 0) return kEof;
    if (tokens != 1) return kInvalid;
    // Turns the file's bone number i into the skeleton's own index; bindings below refer to bones
    // by file position.
    boneMap[i] = context->skeletons->boneIndex(skeleton, line.token(0));
    if (boneMap[i] < 0) return kUnknownPart;
  }

  int faceTotal = 0;
  if (const char* m = count(faceTotal)) return m;
  if (!faces.reserve(faceTotal)) return kMemory;
  for (int i = 0; i < faceTotal; ++i) {
    const int tokens = next();
    if (tokens < 0) return kEof;
    if (tokens != 3) return kInvalid;
    int v[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = line.tokenInt(k);
      // Compact faces hold 16-bit indices, so 65536 would wrap to vertex 0 if let through. Whether
      // the vertex exists is left to checkFaces.
      if (v[k] < 0 || v[k] > 0xFFFF) return kInvalid;
    }
    if (!faces.add(v[0], v[1], v[2])) return kMemory;
  }

  int bindingTotal = 0;
  if (const char* m = count(bindingTotal)) return m;
  // Bindings pair with bones by position, so there must be one for each bone or none at all.
  if (bindingTotal != 0 && bindingTotal != boneTotal) return kUnexpectedName;
  TMeshBinding bindings[kMaxFileBones];
  for (int i = 0; i < bindingTotal; ++i) {
    const int tokens = next();
    if (tokens < 0) return kEof;
    if (tokens != 5) return kInvalid;
    // With several bindings the leading number must equal the line's position, as bind relies on
    // that order; for a lone binding it is ignored.
    if (bindingTotal > 1 && line.tokenInt(0) != i) return kUnexpectedName;
    bindings[i] = {line.tokenInt(1), line.tokenInt(2), line.tokenInt(3), line.tokenInt(4)};
  }

  int uvTotal = 0;
  if (const char* m = count(uvTotal)) return m;
  // The number of texture points is also the number of main vertices, so positions and normals are
  // reserved here, ahead of their own section.
  if (!uvs.reserve(uvTotal) || !main.positions.reserve(uvTotal) || !main.normals.reserve(uvTotal))
    return kMemory;
  for (int i = 0; i < uvTotal; ++i) {
    const int tokens = next();
    if (tokens < 0) return kEof;
    if (tokens != 2) return kInvalid;
    uvs.push(TMeshVertex(line.tokenFloat(0), line.tokenFloat(1), 0));
  }

  int blendTotal = 0;
  if (const char* m = count(blendTotal)) return m;
  if (!blend.positions.reserve(blendTotal) || !blend.normals.reserve(blendTotal)) return kMemory;
  for (int i = 0; i < blendTotal; ++i) {
    const int tokens = next();
    if (tokens < 0) return kEof;
    if (tokens != 2) return kInvalid;
    const int target = line.tokenInt(0);
    if (target < 0 || target > 0xFFFF) return kInvalid;
    TMeshVertex v;
    v.target = static_cast<uint16_t>(target);
    // The file gives weights as integers in units of 1/32768: 16384 becomes 0.5.
    v.weight = static_cast<float>(line.tokenInt(1)) / 32768.0f;
    // Only target and weight are known yet; the coordinates are filled in by the vertex section.
    // Both arrays get an entry so that they stay parallel.
    blend.positions.push(v);
    blend.normals.push(v);
  }

  int vertexTotal = 0;
  if (const char* m = count(vertexTotal)) return m;
  if (int64_t{vertexTotal} != int64_t{uvTotal} + blendTotal) return kUnexpectedName;
  for (int i = 0; i < vertexTotal; ++i) {
    const int tokens = next();
    // The message depends on where the data ends: invalid data among the main vertices, unexpected
    // EOF among the blended ones.
    if (tokens < 0) return i < uvTotal ? kInvalid : kEof;
    if (tokens != 6) return kInvalid;
    const TMeshVertex p(line.tokenFloat(0), line.tokenFloat(1), line.tokenFloat(2));
    const TMeshVertex n(line.tokenFloat(3), line.tokenFloat(4), line.tokenFloat(5));
    if (i < uvTotal) {
      main.positions.push(p);
      main.normals.push(n);
    } else {
      TMeshVertex& bp = blend.positions[i - uvTotal];
      TMeshVertex& bn = blend.normals[i - uvTotal];
      bp.x = p.x, bp.y = p.y, bp.z = p.z;
      bn.x = n.x, bn.y = n.y, bn.z = n.z;
    }
  }

  // A single binding line is parsed for its form, but its ranges are replaced here.
  if (bindingTotal <= 1) {
    // All main vertices on the file's first bone; blended vertices cannot then be bound.
    bindings[0] = {0, uvTotal, -1, 0};
    bindingTotal = 1;
  }
  if (const char* m = checkFaces()) return m;
  return bind(boneMap, boneTotal, bindings, bindingTotal);
}

const char* TMesh::readBmf(const std::string& path, int skeleton) {
  reset(TFaceList::Mode::kCompact, true);
  std::vector<uint8_t> bytes;
  if (!currentMeshContext()) return kOpen;
  if (const char* message = readMeshFile(path, bytes)) return message;
  return readBmfBytes(bytes, skeleton);
}

const char* TMesh::readBmfBytes(std::span<const uint8_t> bytes, int skeleton) {
  reset(TFaceList::Mode::kCompact, true);
  const char* message = bmfBody(bytes, skeleton);
  if (message) {
    reset(TFaceList::Mode::kCompact, true);
    return message;
  }
  loaded = 1;
  return nullptr;
}

// Copies everything out of the shared reader, whose contents last only until the next BMF file is
// read. Binding j, bone name j and boneMap[j] belong together.
const char* TMesh::bmfBody(std::span<const uint8_t> bytes, int skeleton) {
  TMeshContext* context = currentMeshContext();
  if (!context || !context->skeletons) return kOpen;
  TBmfReader& reader = bmfReader();
  if (reader.read(bytes)) return kInvalid;
  const int bindingTotal = reader.bindingCount;
  if (bindingTotal < 1 || bindingTotal > kMaxFileBones) return kInvalid;

  int boneMap[kMaxFileBones];
  TMeshBinding bindings[kMaxFileBones];
  for (int j = 0; j < bindingTotal; ++j) {
    // A binding beyond the name list is looked up by an empty name instead of reading past the
    // list.
    const char* name =
        j < static_cast<int>(reader.boneNames.size()) ? reader.boneNames[j].c_str() : "";
    boneMap[j] = context->skeletons->boneIndex(skeleton, name);
    if (boneMap[j] < 0) return kUnknownPart;
    const TBmfBinding& b = reader.bindings[static_cast<size_t>(j)];
    bindings[j] = {b.firstVertex, b.vertexCount, b.firstBlend, b.blendCount};
  }

  if (!faces.reserve(reader.faceCount)) return kMemory;
  for (int i = 0; i < reader.faceCount; ++i) {
    const int32_t* f = reader.faces.data() + static_cast<size_t>(i) * 3;
    for (int k = 0; k < 3; ++k)
      if (f[k] < 0 || f[k] > 0xFFFF) return kInvalid;
    if (!faces.add(f[0], f[1], f[2])) return kMemory;
  }
  const int uvTotal = reader.uvCount, blendTotal = reader.blendCount;
  if (!uvs.reserve(uvTotal) || !main.positions.reserve(uvTotal) || !main.normals.reserve(uvTotal) ||
      !blend.positions.reserve(blendTotal) || !blend.normals.reserve(blendTotal))
    return kMemory;
  for (int i = 0; i < uvTotal; ++i) {
    // Eight floats per vertex: position at 0..2, normal at 3..5, texture point at 6..7.
    const float* v = reader.vertex(i);
    main.positions.push(TMeshVertex(v[0], v[1], v[2]));
    main.normals.push(TMeshVertex(v[3], v[4], v[5]));
    uvs.push(TMeshVertex(v[6], v[7], 0));
  }
  for (int j = 0; j < blendTotal; ++j) {
    // Blended vertices follow the main ones in the reader's vertex table, hence the offset; their
    // texture point is not used.
    const float* v = reader.vertex(uvTotal + j);
    const int target = reader.blendTarget(j);
    if (target < 0 || target > 0xFFFF) return kInvalid;
    TMeshVertex p(v[0], v[1], v[2]), n(v[3], v[4], v[5]);
    p.target = n.target = static_cast<uint16_t>(target);
    p.weight = n.weight = reader.blendWeight(j);
    blend.positions.push(p);
    blend.normals.push(n);
  }
  if (const char* m = checkFaces()) return m;
  return bind(boneMap, bindingTotal, bindings, bindingTotal);
}

const char* TMesh::readTexture(const std::string& path) {
  // Cleared because a texture loaded by path or bytes has no catalogue entry; loadPart sets the
  // index afterwards.
  textureIndex = -1;
  TMeshContext* context = currentMeshContext();
  if (!context) return kTexture;
  return context->textureLoader.loadTexture(path.c_str(), texture);
}

const char* TMesh::readTextureBytes(std::span<const uint8_t> bytes) {
  textureIndex = -1;
  TMeshContext* context = currentMeshContext();
  if (!context) return kTexture;
  return context->textureLoader.loadTexture(bytes, texture);
}

// An override record takes precedence over the catalogue's own SKN (type 1) or BMF (type 2) data.
// The returned flag simply mirrors errorText, except that without a context there is nowhere to
// leave a message.
bool TMesh::loadPart(int index, int skeleton) {
  TMeshContext* context = currentMeshContext();
  if (!context) return true;
  // Set in advance so that the early returns below leave a reason behind; cleared once the entry
  // is found.
  context->errorText = kNoEntity;
  TFileCatalogue* catalogue = context->catalogue;
  if (!catalogue) return true;
  const TCatalogueEntry* entry = catalogue->entry(index);
  if (!entry) return true;
  const uint8_t kind = entry->kind();
  context->errorText = nullptr;

  if (kind == TCatalogueEntry::kKindMesh) {
    meshIndex = index;
    const int type = catalogue->fileType(index);
    std::vector<uint8_t> bytes;
    const std::string overridePath = platform::findCaseInsensitive(catalogue->overridePath(index));
    const platform::TReadStatus override =
        platform::readFileBounded(overridePath, kRecordFileBound, bytes);
    if (override == platform::TReadStatus::kOk) {
      // Stands in when the context has no morph name table. Being static, it keeps the names added
      // by earlier records.
      static TNameTable unnamedChannels;
      context->errorText =
          readRecordBytes(bytes, context->morphNames ? *context->morphNames : unnamedChannels);
    } else if (override == platform::TReadStatus::kTooLarge) {
      // An override too large for a part record stands for the part all the same.
      reset(TFaceList::Mode::kCompact, true);
      context->errorText = kInvalid;
    } else if (type == 1 || type == 2) {
      const char* extractMessage = nullptr;
      const std::string path = catalogue->extractedPath(index, &extractMessage);
      if (path.empty()) {
        reset(TFaceList::Mode::kCompact, true);
        context->errorText = extractMessage ? extractMessage : kOpen;
      } else {
        context->errorText = type == 1 ? readSkn(path, skeleton) : readBmf(path, skeleton);
      }
    }
    // The readers reset the mesh and with it meshIndex, so the index is stored again, also after a
    // failed read.
    meshIndex = index;
  } else if (kind == TCatalogueEntry::kKindTexture) {
    const char* extractMessage = nullptr;
    const std::string path = catalogue->extractedPath(index, &extractMessage);
    if (path.empty()) {
      context->errorText = extractMessage ? extractMessage : kOpen;
    } else {
      context->errorText = readTexture(path);
    }
    textureIndex = index;
  }
  return context->errorText != nullptr;
}

// The result of loadPart is dropped here; a caller learns of a failure from the context's
// errorText.
void TMesh::notify(int code, int skeleton) {
  TMeshContext* context = currentMeshContext();
  switch (code) {
    case 3:
      if (context && context->selection) loadPart(*context->selection, skeleton);
      break;
    case 10:
      loadPart(textureIndex, skeleton);
      break;
    case 39:
      reset(TFaceList::Mode::kCompact, true);
      break;
    default:
      break;
  }
}

// Measures the stored main positions, not the posed ones; outputBoundingBox does that for deformed
// vertices.
void TMesh::boundingBox(TVector3& min, TVector3& max, bool resetBox) const {
  if (resetBox) {
    min = {10000, 10000, 10000};
    max = {-10000, -10000, -10000};
  }
  for (const TMeshVertex& v : main.positions) {
    min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
    max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
  }
}

void TMesh::buildFlatNormals() {
  if (faces.compact()) return;
  TVertexArray& normals = main.normals;
  // Emptying the array also makes the first addUniquePoint call clear its buckets. From here on
  // normals no longer run parallel to positions and are reached through each face's normal
  // indices.
  normals.clear();
  const int oldGrowBy = normals.growBy();
  normals.setGrowBy(faces.size() / 10);
  const int n = main.positions.count();
  for (TMeshFace& f : faces.fullFaces()) {
    TVector3 c[3];
    for (int k = 0; k < 3; ++k) {
      const int v = f.vertex[k];
      if (v >= 0 && v < n) c[k] = {main.positions[v].x, main.positions[v].y, main.positions[v].z};
    }
    // The normal is the cross product of the edges from corner 0, so corner order sets its side:
    // (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
    const TVector3 a{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
    const TVector3 b{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
    TVector3 cross{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float length = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
    // A face with almost no area keeps its tiny cross product, which avoids dividing by zero.
    if (length > 1e-6f) cross = {cross.x / length, cross.y / length, cross.z / length};
    // The index is -1 if memory fails, and the face then stores that.
    const int index = addUniquePoint(normals, cross.x, cross.y, cross.z);
    f.normal[0] = f.normal[1] = f.normal[2] = index;
  }
  normals.setGrowBy(oldGrowBy);
}

// Builds linked lists inside the arrays: a vertex's chain names its newest face, and that face's
// chain at the matching corner names the next older one, ending at -1. If faces 0 and 3 share
// vertex 7, its chain holds 3, face 3 leads to 0, and face 0 to -1.
int TMesh::faceChains() {
  if (faces.compact()) return 0;
  const int n = main.positions.count();
  for (TMeshVertex& v : main.positions) v.chain = -1;
  int linked = 0;
  auto& list = faces.fullFaces();
  for (int i = 0; i < list.count(); ++i) {
    TMeshFace& f = list[i];
    f.chain[0] = f.chain[1] = f.chain[2] = -1;
    const int a = f.vertex[0], b = f.vertex[1], c = f.vertex[2];
    // An out-of-range corner ends the linking of this face; corners before it stay linked, later
    // ones keep -1.
    if (a < 0 || a >= n) continue;
    f.chain[0] = main.positions[a].chain;
    main.positions[a].chain = i;
    if (b < 0 || b >= n) continue;
    // A repeated vertex is linked once, at its first corner. A second link would make the face
    // point to itself and a walk along the chain would never end.
    if (b != a) {
      f.chain[1] = main.positions[b].chain;
      main.positions[b].chain = i;
    }
    if (c < 0 || c >= n) continue;
    if (c != a && c != b) {
      f.chain[2] = main.positions[c].chain;
      main.positions[c].chain = i;
      if (b != a) ++linked;
    }
  }
  return linked;
}

// Only the missing strings are added, so existing groups keep their colours unless renew is set.
void TMesh::addColourStrings(bool renew) {
  if (renew) colourStrings.clear();
  while (colourStrings.count() < groupNames.count()) {
    const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    // Packs three random bytes into 0..16777215: bytes 1, 2 and 3 give 65536 + 512 + 3 = 66051,
    // padded on the right to 12 characters.
    const int value = (r1 & 255) * 65536 + (r2 & 255) * 256 + (r3 & 255);
    char text[32];
    std::snprintf(text, sizeof text, "%-12d", value);
    // Without this exit a failed add would leave the count unchanged and the loop running forever.
    if (colourStrings.add(text) < 0) break;
  }
}
