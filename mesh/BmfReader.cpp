/*
 * Parses a BMF mesh by walking the same bytes twice. The counting pass checks that each section
 * fits, grows the face and vertex buffers and stores the counts; the second pass then fills names,
 * faces, bindings and vertices. It must follow a successful counting pass over the same bytes,
 * because it writes to the buffers without checking their size.
 */
#include "mesh/BmfReader.h"

#include <algorithm>

#include "model/ByteCursor.h"

namespace {

// A length byte, or 255 and a 32-bit length; the bytes follow. Keeps the first 99.
bool readBmfString(TByteCursor& in, std::string* out) {
  // A string of 300 bytes is stored as 255, then 300 in 32 bits; 99 bytes are kept and the other
  // 201 skipped, so the cursor lands on the next field.
  uint8_t shortLength = 0;
  if (!in.readU8(shortLength)) return false;
  uint64_t length = shortLength;
  if (shortLength == 255) {
    uint32_t longLength = 0;
    if (!in.readU32(longLength)) return false;
    length = longLength;
  }
  if (!in.fits(length, 1)) return false;
  const size_t keep = std::min<uint64_t>(length, TBmfReader::kMaxString);
  if (out) {
    if (!in.readString(*out, keep)) return false;
  } else if (!in.skip(keep)) {
    return false;
  }
  return in.skip(static_cast<size_t>(length - keep));
}

bool readCount(TByteCursor& in, int32_t& count, uint64_t bytesEach) {
  if (!in.readI32(count)) return false;
  // Refuses negative counts and those whose records cannot fit in the remaining bytes, before
  // anything is sized or looped by them.
  return count >= 0 && in.fits(static_cast<uint64_t>(count), bytesEach);
}

}  // namespace

int TBmfReader::blendTarget(int j) const {
  const float t = vertex(uvCount + j)[7];
  // The upper limit keeps the cast within int, and NaN fails both tests. A target of 5 is stored
  // as 5.1 and truncates to 5; the result is not compared with uvCount here.
  return t >= 0.0f && t < 2147483520.0f ? static_cast<int>(t) : -1;
}

const char* TBmfReader::read(std::span<const uint8_t> bytes) {
  if (const char* message = pass(bytes, true)) return message;
  return pass(bytes, false);
}

const char* TBmfReader::pass(std::span<const uint8_t> bytes, bool counting) {
  TByteCursor in(bytes);  // each pass starts at the beginning of the file
  const char* end = bmf_messages::kEnd;
  if (!readBmfString(in, counting ? nullptr : &skinName)) return end;
  if (!readBmfString(in, counting ? nullptr : &textureName)) return end;

  int32_t bones = 0;
  if (!readCount(in, bones, 1)) return end;  // a name takes at least its length byte
  if (!counting) boneNames.clear();
  for (int32_t i = 0; i < bones; ++i) {
    std::string name;
    // Names beyond the first 64 are still parsed, as their lengths lead to the next section.
    const bool keep = !counting && i < kKeptNames;
    if (!readBmfString(in, keep ? &name : nullptr)) return end;
    if (keep) boneNames.push_back(std::move(name));
  }

  int32_t faceTotal = 0;
  if (!readCount(in, faceTotal, 12)) return end;
  if (counting) {
    // 1000 faces make room for 3060 indices; small meshes get at least 2310.
    const size_t room = static_cast<size_t>(std::max(faceTotal, 750) + 20) * 3;
    if (faces.size() < room) faces.resize(room);
    in.skip(static_cast<size_t>(faceTotal) * 12);
  } else {
    for (int32_t i = 0; i < 3 * faceTotal; ++i) in.readI32(faces[static_cast<size_t>(i)]);
  }

  int32_t bindingTotal = 0;
  if (!readCount(in, bindingTotal, 20)) return end;
  if (counting && bindingTotal < 2) {
    bindings[0] = TBmfBinding{};
  }
  for (int32_t i = 0; i < bindingTotal; ++i) {
    TBmfBinding b;
    if (!in.readI32(b.bone) || !in.readI32(b.firstVertex) || !in.readI32(b.vertexCount) ||
        !in.readI32(b.firstBlend) || !in.readI32(b.blendCount))
      return end;
    // bindingCount may exceed the 64 records kept, so loops over bindings must stop there too.
    if (!counting && i < kKeptBindings) bindings[static_cast<size_t>(i)] = b;
  }

  int32_t uvTotal = 0;
  if (!readCount(in, uvTotal, 8)) return end;
  // Remembered because texture coordinates and blends precede the positions but share their vertex
  // records.
  const size_t uvAt = in.position();
  in.skip(static_cast<size_t>(uvTotal) * 8);
  int32_t blendTotal = 0;
  if (!readCount(in, blendTotal, 8)) return end;
  const size_t blendAt = in.position();
  in.skip(static_cast<size_t>(blendTotal) * 8);
  int32_t declared = 0;
  if (!in.readI32(declared)) return end;
  const uint64_t total = static_cast<uint64_t>(uvTotal) + static_cast<uint64_t>(blendTotal);
  if (!in.fits(total, 24)) return end;

  if (counting) {
    const size_t room = static_cast<size_t>(std::max<uint64_t>(total, 950) + 20) * kVertexFloats;
    if (vertices.size() < room) vertices.resize(room);
    // With no bindings, this record covering all main vertices stays; a single one is overwritten
    // by the file's values in the second pass.
    if (bindingTotal < 2) {
      bindings[0].firstVertex = 0;
      bindings[0].vertexCount = uvTotal;
      bindings[0].firstBlend = -1;
      bindings[0].blendCount = 0;
    }
    // Set only after every check, so a failed counting pass leaves the previous counts.
    boneCount = bones;
    faceCount = faceTotal;
    bindingCount = bindingTotal;
    uvCount = uvTotal;
    blendCount = blendTotal;
    vertexCount = declared;
    return nullptr;
  }

  for (uint64_t i = 0; i < total; ++i) {
    float* v = vertices.data() + i * kVertexFloats;
    for (int k = 0; k < 6; ++k) in.readF32(v[k]);
  }
  TByteCursor uv(bytes.data() + uvAt, static_cast<size_t>(uvTotal) * 8);
  for (int32_t i = 0; i < uvTotal; ++i) {
    float* v = vertices.data() + static_cast<size_t>(i) * kVertexFloats;
    uv.readF32(v[6]);
    uv.readF32(v[7]);
  }
  TByteCursor blends(bytes.data() + blendAt, static_cast<size_t>(blendTotal) * 8);
  for (int32_t j = 0; j < blendTotal; ++j) {
    // Blended vertices follow the main ones, so number j sits at uvCount + j.
    float* v = vertices.data() + (static_cast<size_t>(uvTotal) + j) * kVertexFloats;
    int32_t weight = 0, target = 0;
    blends.readI32(weight);
    blends.readI32(target);
    // Weights are fixed point: 16384 becomes 0.5.
    v[6] = static_cast<float>(weight) / 32768.0f;
    // The target is kept as a float plus 0.1 and read back by truncation.
    v[7] = static_cast<float>(target) + 0.1f;
  }
  bindingCount = bindingTotal;
  return in.failed() ? end : nullptr;
}
