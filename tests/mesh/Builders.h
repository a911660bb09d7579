// Small builders of mesh and bitmap files for the mesh tests, and a mesh context bound to a
// small humanoid skeleton.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/MeshContext.h"
#include "model/Skeleton.h"
#include "model/SkeletonText.h"

// A mesh as SKN and BMF files store it.
struct SkinRecipe {
  // The defaults fit together: five vertices are four main ones, matching the four uv pairs, plus
  // one blended. Change one list and the counts in the others must follow.
  std::vector<std::string> bones{"PELVIS", "SPINE"};
  std::vector<std::array<int, 3>> faces{{0, 1, 2}, {1, 2, 3}};
  // Each row is bone, first main vertex, main count, first blended vertex, blended count. The
  // second row gives bone 1 the vertices 2 and 3 and blended vertex 0; -1 with count 0 means no
  // blended ones.
  std::vector<std::array<int, 5>> bindings{{0, 0, 2, -1, 0}, {1, 2, 2, 0, 1}};
  std::vector<std::array<float, 2>> uv{{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.2f}};
  // 16384 / 32768 is a weight of one half on main vertex 1.
  std::vector<std::array<int, 2>> blends{{1, 16384}};  // target, weight x 32768
  // Position first, then normal.
  std::vector<std::array<float, 6>> vertices{{0, 0, 0, 0, 0, 1},
                                             {1, 0, 0, 0, 0, 1},
                                             {0, 1, 0, 0, 1, 0},
                                             {1, 1, 0.5f, 1, 0, 0},
                                             {2, 0.5f, 0, 0, 0, 1}};
  int vertexCountDelta = 0;  // added to the declared vertex count
};

// Each list follows its own count, and lines end in CR LF. The order of the sections is the
// format, so it must match bmfBytes below.
inline std::string sknText(const SkinRecipe& s) {
  std::string out = "skin-name\r\ntexture-name\r\n" + std::to_string(s.bones.size()) + "\r\n";
  for (const auto& b : s.bones) out += b + "\r\n";
  out += std::to_string(s.faces.size()) + "\r\n";
  for (const auto& f : s.faces)
    out += std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\r\n";
  out += std::to_string(s.bindings.size()) + "\r\n";
  for (const auto& b : s.bindings) {
    for (int v : b) out += std::to_string(v) + " ";
    out += "\r\n";
  }
  // Room for six numbers of ordinary size. snprintf cuts a longer line short instead of
  // overrunning, so huge values would lose their line ending.
  char line[200];
  out += std::to_string(s.uv.size()) + "\r\n";
  for (const auto& t : s.uv) {
    std::snprintf(line, sizeof line, "%.6f %.6f\r\n", t[0], t[1]);
    out += line;
  }
  out += std::to_string(s.blends.size()) + "\r\n";
  for (const auto& b : s.blends) out += std::to_string(b[0]) + " " + std::to_string(b[1]) + "\r\n";
  // The delta changes the declared count and not the rows written, which lets a test build a file
  // whose count and contents disagree.
  out += std::to_string(static_cast<int>(s.vertices.size()) + s.vertexCountDelta) + "\r\n";
  for (const auto& v : s.vertices) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f %.6f %.6f\r\n", v[0], v[1], v[2], v[3],
                  v[4], v[5]);
    out += line;
  }
  return out;
}

inline void putI32(std::vector<uint8_t>& out, int32_t v) {
  // Shifting an unsigned copy puts the lowest byte first on any machine: 54 becomes 36 00 00 00 in
  // hex, and -1 becomes four FF bytes.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
inline void putF32(std::vector<uint8_t>& out, float f) {
  int32_t v;
  // Copies the bits, not the value: 1.0f is stored as 00 00 80 3F.
  std::memcpy(&v, &f, 4);
  putI32(out, v);
}
inline void putBmfString(std::vector<uint8_t>& out, const std::string& s) {
  // A length byte of 255 announces a four-byte length, so a string of exactly 255 characters
  // already needs the long form.
  if (s.size() < 255) {
    out.push_back(static_cast<uint8_t>(s.size()));
  } else {
    out.push_back(255);
    putI32(out, static_cast<int32_t>(s.size()));
  }
  out.insert(out.end(), s.begin(), s.end());
}

inline std::vector<uint8_t> bmfBytes(const SkinRecipe& s) {
  std::vector<uint8_t> out;
  putBmfString(out, "skin-name");
  putBmfString(out, "texture-name");
  putI32(out, static_cast<int32_t>(s.bones.size()));
  for (const auto& b : s.bones) putBmfString(out, b);
  putI32(out, static_cast<int32_t>(s.faces.size()));
  for (const auto& f : s.faces)
    for (int v : f) putI32(out, v);
  putI32(out, static_cast<int32_t>(s.bindings.size()));
  for (const auto& b : s.bindings)
    for (int v : b) putI32(out, v);
  putI32(out, static_cast<int32_t>(s.uv.size()));
  for (const auto& t : s.uv) {
    putF32(out, t[0]);
    putF32(out, t[1]);
  }
  putI32(out, static_cast<int32_t>(s.blends.size()));
  for (const auto& b : s.blends) {
    putI32(out, b[1]);  // weight first in BMF
    putI32(out, b[0]);
  }
  putI32(out, static_cast<int32_t>(s.vertices.size()) + s.vertexCountDelta);
  for (const auto& v : s.vertices)
    for (float f : v) putF32(out, f);
  return out;
}

inline std::vector<uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// A BMP file: 8-bit (with a palette of paletteEntries) or 24-bit; pixel(x, y) gives blue,
// green, red for 24-bit and the index for 8-bit, y in file order.
struct BmpRecipe {
  // Tests fill this struct by position as well as by name, so new fields belong at the end and the
  // order must stay.
  int width = 3;
  int height = 2;
  int bits = 24;
  int paletteEntries = 256;
  int extraOffset = 0;  // more bytes between the palette and the pixels
};

inline std::vector<uint8_t> bmpBytes(const BmpRecipe& s) {
  const int bytesPerPixel = s.bits / 8;
  const int rows = s.height < 0 ? -s.height : s.height;
  // A depth below 8 bits gives zero bytes per pixel and is written as one, enough for files that
  // are refused for their depth. Rows round up to four bytes: width 3 at 24 bits takes 12, width 5
  // at 8 bits takes 8.
  const int row = (s.width * (bytesPerPixel ? bytesPerPixel : 1) + 3) & ~3;
  const int palette = s.bits == 8 ? 4 * s.paletteEntries : 0;
  // 14 bytes of file header and 40 of info header come before the palette.
  const int offset = 54 + palette + s.extraOffset;
  std::vector<uint8_t> out{'B', 'M'};
  putI32(out, offset + row * rows);
  putI32(out, 0);
  putI32(out, offset);
  putI32(out, 40);
  putI32(out, s.width);
  putI32(out, s.height);
  out.push_back(1), out.push_back(0);
  out.push_back(static_cast<uint8_t>(s.bits)), out.push_back(0);
  // The number of colours used is among these zeros, even for a short palette, so the pixel offset
  // is what shows where the pixels begin.
  for (int i = 0; i < 6; ++i) putI32(out, 0);
  for (int i = 0; i < s.paletteEntries && s.bits == 8; ++i) {
    out.push_back(static_cast<uint8_t>(i));        // blue
    out.push_back(static_cast<uint8_t>(255 - i));  // green
    out.push_back(static_cast<uint8_t>(i / 2));    // red
    out.push_back(0);
  }
  // Filler unlike the headers, so pixels read from too early an offset show up as wrong colours.
  out.insert(out.end(), static_cast<size_t>(s.extraOffset), 0xEE);
  for (int y = 0; y < rows; ++y) {
    int written = 0;
    for (int x = 0; x < s.width; ++x) {
      if (s.bits == 8) {
        // Indices are distinct up to a width of 10; beyond that (10, 0) and (0, 1) share index 10.
        out.push_back(static_cast<uint8_t>(10 * y + x));
        written += 1;
      } else {
        // These values wrap at 256, which matters for wide bitmaps such as the 400-pixel
        // background.
        out.push_back(static_cast<uint8_t>(x));
        out.push_back(static_cast<uint8_t>(y));
        out.push_back(static_cast<uint8_t>(100 + x + y));
        written += 3;
      }
    }
    for (; written < row; ++written) out.push_back(0xAB);  // padding
  }
  return out;
}

// A current mesh context with the humanoid test skeleton as skeleton 0.
class MeshContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = skeletonText(humanoidBones(), true);
    // Loaded into an empty list, so this skeleton gets index 0, the one bone() looks in.
    ASSERT_EQ(skeletons.loadTextSkeleton("\\GameData\\adult-skeleton.cmx",
                                         reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                         nullptr),
              nullptr);
    context.skeletons = &skeletons;
    context.morphNames = &morphNames;
    setCurrentMeshContext(&context);
  }
  // The current context is a global pointer to a member of this fixture, so it must be cleared
  // before the fixture goes.
  void TearDown() override { setCurrentMeshContext(nullptr); }

  int bone(const char* name) const { return skeletons.boneIndex(0, name); }

  TSkeletonList skeletons;
  TNameTable morphNames;
  // Declared last and so destroyed first, while the skeletons and names it points to still exist.
  TMeshContext context;
};
