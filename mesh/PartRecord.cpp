// The program's own binary form of one mesh part, on a TIntStream: the morph channel names,
// then the mesh body in its compact or full layout, then four unused values.
#include <algorithm>
#include <cstring>

#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/Pose.h"
#include "platform/FileIO.h"

using namespace mesh_messages;

namespace {

constexpr size_t kNameBuffer = 260;

// One value holds three fields: bone in bits 24 to 31, flags in 16 to 23, target in 0 to 15. Bone
// 5, flags 0 and target 300 give 0x0500012C. The bone passes through uint8_t so that a negative
// one cannot spread its sign over the other fields.
int32_t packVertex(const TMeshVertex& v) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(v.bone)) << 24) |
                              (static_cast<uint32_t>(v.flags) << 16) | v.target);
}

// Undoes packVertex. The top byte becomes a signed bone again, so 200 turns into -56, which
// validBone then refuses.
void unpackVertex(int32_t packed, TMeshVertex& v) {
  const uint32_t u = static_cast<uint32_t>(packed);
  v.bone = static_cast<int8_t>(static_cast<uint8_t>(u >> 24));
  v.flags = static_cast<uint8_t>(u >> 16);
  v.target = static_cast<uint16_t>(u & 0xFFFF);
}

void writeXyz(TIntStream& out, const TMeshVertex& v) {
  out.writeReal(v.x);
  out.writeReal(v.y);
  out.writeReal(v.z);
}

void readXyz(TIntStream& in, TMeshVertex& v) {
  v.x = in.readReal();
  v.y = in.readReal();
  v.z = in.readReal();
}

bool validBone(const TMeshVertex& v) {
  return v.bone >= 0 && v.bone < kMaxBones;
}

}  // namespace

// recordBody reads these values back in exactly this order, so the two must change together. The
// format has no field tags, only counts ahead of each run.
void TMesh::writeRecord(TIntStream& out, const TNameTable& names) const {
  const int m = morphCount();
  out.writeInt(m);
  for (const TVertexGroup* g = morphs; g; g = g->next) {
    const char* name = names.name(g->channel);
    out.writeString(name ? name : "");
  }
  if (faces.compact()) {
    // The value after the names tells the layouts apart: a target count of 0 or more for compact,
    // -1 for full.
    out.writeInt(m);
    const auto& list = faces.compactFaces();
    const int f = list.count();
    out.writeInt(f);
    const int64_t indices = int64_t{3} * f;
    for (int64_t i = 0; i < indices; i += 2) {
      // Packs two 16-bit indices per value across face borders. Three faces have 9 indices and
      // take 5 values: the second holds corner 2 of face 0 and corner 0 of face 1, and the last
      // one has 0 in its low half.
      const uint32_t hi = list[static_cast<int>(i / 3)].v[i % 3];
      const uint32_t lo = i + 1 < indices ? list[static_cast<int>((i + 1) / 3)].v[(i + 1) % 3] : 0;
      out.writeInt(static_cast<int32_t>((hi << 16) | lo));
    }
    // Main group, blend group, then the morph targets.
    const int n = main.positions.count();
    out.writeInt(n);
    for (int i = 0; i < n; ++i) {
      writeXyz(out, main.positions[i]);
      // Missing normals and texture coordinates are written as zeros, so that each main vertex
      // takes 9 values, the number recordBody counts on.
      writeXyz(out, i < main.normals.count() ? main.normals[i] : TMeshVertex());
      out.writeInt(packVertex(main.positions[i]));
      const TMeshVertex uv = i < uvs.count() ? uvs[i] : TMeshVertex();
      out.writeReal(uv.x);
      out.writeReal(uv.y);
    }
    const int b = blend.positions.count();
    out.writeInt(b);
    for (int i = 0; i < b; ++i) {
      writeXyz(out, blend.positions[i]);
      writeXyz(out, i < blend.normals.count() ? blend.normals[i] : TMeshVertex());
      out.writeInt(packVertex(blend.positions[i]));
      out.writeReal(blend.positions[i].weight);
    }
    int ordinal = 0;
    for (const TVertexGroup* g = morphs; g; g = g->next, ++ordinal) {
      const int k = g->positions.count();
      out.writeInt(k);
      for (int i = 0; i < k; ++i) {
        writeXyz(out, g->positions[i]);
        writeXyz(out, i < g->normals.count() ? g->normals[i] : TMeshVertex());
        out.writeInt(packVertex(g->positions[i]));
        out.writeInt(out.onRing() ? g->channel : ordinal);
      }
    }
  } else {
    // The full layout stores faces, positions, normals and texture coordinates with their own
    // counts; blended vertices and morph targets have no place in it.
    out.writeInt(-1);
    const auto& list = faces.fullFaces();
    out.writeInt(list.count());
    for (const TMeshFace& f : list) {
      out.writeInt(f.group);
      out.writeInt(f.material);
      out.writeInt((f.visible ? 1 : 0) | (f.smooth ? 2 : 0));
      for (int32_t v : f.vertex) out.writeInt(v);
      for (int32_t v : f.normal) out.writeInt(v);
      for (int32_t v : f.texture) out.writeInt(v);
    }
    out.writeInt(main.positions.count());
    for (const TMeshVertex& v : main.positions) {
      writeXyz(out, v);
      out.writeInt(packVertex(v));
    }
    out.writeInt(main.normals.count());
    for (const TMeshVertex& v : main.normals) writeXyz(out, v);
    out.writeInt(uvs.count());
    for (const TMeshVertex& v : uvs) {
      out.writeReal(v.x);
      out.writeReal(v.y);
    }
  }
  for (int i = 0; i < 4; ++i) out.writeInt(0);
}

bool TMesh::writeRecordFile(const std::string& path, const TNameTable& names) const {
  TIntStream out;
  if (!out.openWrite(path)) return false;
  writeRecord(out, names);
  return out.close();
}

// The mesh is emptied before the file is read, so a file that cannot be opened leaves it blank;
// without a current context it is not touched at all.
const char* TMesh::readRecord(const std::string& path, TNameTable& names) {
  if (!currentMeshContext()) return kOpen;
  reset(TFaceList::Mode::kCompact, true);
  std::vector<uint8_t> bytes;
  if (const char* message =
          platform::readFileOrMessage(path, kRecordFileBound, bytes, kOpen, kInvalid)) {
    return message;
  }
  return readRecordBytes(bytes, names);
}

const char* TMesh::readRecordBytes(std::span<const uint8_t> bytes, TNameTable& names) {
  TIntStream in;
  in.attachBytes(bytes);
  return readRecordFrom(in, names);
}

const char* TMesh::readRecordFrom(TIntStream& in, TNameTable& names) {
  TMeshContext* context = currentMeshContext();
  if (!context) return kOpen;
  reset(TFaceList::Mode::kCompact, true);
  // recordBody may stop with the mesh half filled, so each message, kMorphs included, ends in a
  // reset, and loaded is set only after a read without one.
  const char* message = recordBody(in, names, *context);
  if (!message && in.failed()) message = kInvalid;
  if (message) {
    reset(TFaceList::Mode::kCompact, true);
    return message;
  }
  loaded = 1;
  return nullptr;
}

const char* TMesh::recordBody(TIntStream& in, TNameTable& names, TMeshContext& context) {
  // Here and below, a count is compared with what the stream still holds before memory is reserved
  // for it, so a damaged count is refused instead of asking for a huge array.
  const int32_t m = in.readInt();
  // Each name takes at least its length value.
  if (m < 0 || !in.fits(static_cast<uint64_t>(m), 1)) return kInvalid;
  TValueArray& kept = context.recordNames;
  kept.clear();
  if (!kept.reserve(m)) return kMemory;
  char name[kNameBuffer];
  for (int32_t i = 0; i < m; ++i) {
    in.readString(name, sizeof name);
    if (in.failed()) return kInvalid;
    // Channels are kept as numbers from this table, so the record can be read into a table
    // numbered differently from the writer's.
    kept.push(names.find(name, true));
  }

  const int32_t first = in.readInt();
  if (first == -1) {
    faces.reset(TFaceList::Mode::kFull);
    const int32_t f = in.readInt();
    if (f < 0 || !in.fits(static_cast<uint64_t>(f), 12)) return kInvalid;
    if (!faces.reserve(f)) return kMemory;
    for (int32_t i = 0; i < f; ++i) {
      TMeshFace face;
      face.group = in.readInt();
      face.material = in.readInt();
      const int32_t flags = in.readInt();
      face.visible = (flags & 1) ? 1 : 0;
      face.smooth = (flags & 2) ? 1 : 0;
      for (int32_t& v : face.vertex) v = in.readInt();
      for (int32_t& v : face.normal) v = in.readInt();
      for (int32_t& v : face.texture) v = in.readInt();
      faces.addFull(face);
    }
    const int32_t n = in.readInt();
    if (n < 0 || !in.fits(static_cast<uint64_t>(n), 4)) return kInvalid;
    if (!main.positions.reserve(n)) return kMemory;
    for (int32_t i = 0; i < n; ++i) {
      TMeshVertex v;
      readXyz(in, v);
      unpackVertex(in.readInt(), v);
      if (!validBone(v)) return kInvalid;
      main.positions.push(v);
    }
    const int32_t normals = in.readInt();
    if (normals < 0 || !in.fits(static_cast<uint64_t>(normals), 3)) return kInvalid;
    if (!main.normals.reserve(normals)) return kMemory;
    for (int32_t i = 0; i < normals; ++i) {
      TMeshVertex v;
      readXyz(in, v);
      main.normals.push(v);
    }
    const int32_t uvTotal = in.readInt();
    if (uvTotal < 0 || !in.fits(static_cast<uint64_t>(uvTotal), 2)) return kInvalid;
    if (!uvs.reserve(uvTotal)) return kMemory;
    for (int32_t i = 0; i < uvTotal; ++i) {
      const float u = in.readReal();
      const float v = in.readReal();
      uvs.push(TMeshVertex(u, v, 0));
    }
  } else {
    if (first < 0 || !in.fits(static_cast<uint64_t>(first), 1)) return kInvalid;
    const int32_t targets = first;
    const int32_t f = in.readInt();
    if (f < 0 || !in.fits((uint64_t{3} * static_cast<uint64_t>(f) + 1) / 2, 1)) return kInvalid;
    if (!faces.reserve(f)) return kMemory;
    const int64_t indices = int64_t{3} * f;
    // corner lives outside the loop because a face can straddle two values. The first value fills
    // corners 0 and 1, the second completes face 0 and starts face 1, and the third completes face
    // 1. With an odd number of indices the last low half is padding and is skipped.
    uint16_t corner[3];
    for (int64_t i = 0; i < indices; i += 2) {
      const uint32_t pair = static_cast<uint32_t>(in.readInt());
      corner[i % 3] = static_cast<uint16_t>(pair >> 16);
      if (i % 3 == 2) faces.add(corner[0], corner[1], corner[2]);
      if (i + 1 < indices) {
        corner[(i + 1) % 3] = static_cast<uint16_t>(pair & 0xFFFF);
        if ((i + 1) % 3 == 2) faces.add(corner[0], corner[1], corner[2]);
      }
    }
    // Group 0 is main, 1 is blend and the rest are morph targets. Counting in 64 bits keeps
    // targets + 2 from overflowing.
    for (int64_t g = 0; g < int64_t{targets} + 2; ++g) {
      const int32_t n = in.readInt();
      const uint64_t valuesEach = g == 0 ? 9 : 8;
      if (n < 0 || !in.fits(static_cast<uint64_t>(n), valuesEach)) return kInvalid;
      TVertexGroup* group = &main;
      if (g == 1) {
        group = &blend;
      } else if (g >= 2) {
        group = takeMorphNode();
        if (!group) return kMemory;
        // Each target goes in front, so the list ends up in the reverse of the record's order.
        group->next = morphs;
        morphs = group;
      }
      group->clear();
      if (!group->positions.reserve(n) || !group->normals.reserve(n)) return kMemory;
      if (g == 0) {
        uvs.clear();
        if (!uvs.reserve(n)) return kMemory;
      }
      for (int32_t i = 0; i < n; ++i) {
        TMeshVertex p, q;
        readXyz(in, p);
        readXyz(in, q);
        unpackVertex(in.readInt(), p);
        if (!validBone(p)) return kInvalid;
        q.bone = p.bone;
        q.flags = p.flags;
        q.target = p.target;
        if (g == 0) {
          const float u = in.readReal();
          const float v = in.readReal();
          uvs.push(TMeshVertex(u, v, 0));
        } else if (g == 1) {
          p.weight = q.weight = in.readReal();
        } else {
          in.readInt();  // the target's ordinal or channel; channels come from the names
        }
        group->positions.push(p);
        group->normals.push(q);
      }
      if (in.failed()) return kInvalid;
    }
    // Every face and every blended or morph vertex names a main vertex.
    const int mainCount = main.positions.count();
    // Faces precede the main group in the record, so their indices can be checked only now. With
    // 10 main vertices, 9 passes and 10 is refused.
    for (const TCompactFace& face : faces.compactFaces())
      for (uint16_t v : face.v)
        if (v >= mainCount) return kInvalid;
    for (const TMeshVertex& v : blend.positions)
      if (v.target >= mainCount) return kInvalid;
    for (const TVertexGroup* g = morphs; g; g = g->next)
      for (const TMeshVertex& v : g->positions)
        if (v.target >= mainCount) return kInvalid;
  }

  // The last target read takes the last name, and so on towards the first.
  int k = kept.size() - 1;
  // With names a, b, c the list now runs third, second, first target: the third takes c, the
  // second b and the first a. If the counts differ, the loop stops at the shorter of the two.
  for (TVertexGroup* g = morphs; g && k >= 0; g = g->next, --k) g->channel = kept[k];
  const char* message = nullptr;
  // The name count and the target count are separate values in a compact record and must agree. A
  // record cut short in the last four values reports kInvalid ahead of this.
  if (faces.compact() && morphCount() != m) message = kMorphs;
  for (int i = 0; i < 4; ++i) in.readInt();
  if (in.failed()) return kInvalid;
  return message;
}
