/*
 * Writes a figure as an MDL4 file, with a companion file holding its skeleton and part records
 * and, for an animation, a text list of frames. exportFigure registers the parts, then poses and
 * deforms every frame once to find the common box, because the scale and offset derived from it
 * stand in the header and are needed to pack each vertex. The file is built in out_ in a fixed
 * order: header, skins, texture vertices, triangles, frames. Frame sources supply the poses and
 * names, TMdlSkin and TMdlCellSampler the pixels. Parts, vertices and triangle indices all follow
 * the order of parts_.
 */
#include "scene/Mdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "animation/Animation.h"
#include "assets/Catalogue.h"
#include "mesh/Deform.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/ByteCursor.h"
#include "model/NameTable.h"
#include "platform/FileIO.h"
#include "scene/Figure.h"
#include "scene/World.h"

using namespace mdl_messages;

// ---------------------------------------------------------------------------------------
// Normals and packing

namespace {

// One direction folded into the all-positive octant, with an answer for each combination of signs.
// Where a component is 0 its sign makes no difference, so numbers repeat within the row.
struct TNormalEntry {
  float a, b, c;
  uint8_t index[8];
};

// Unit vectors with all components >= 0, compared with (|nx|, |nz|, |ny|), and the 1-based
// index of the format's standard normal for each octant 4 (nx < 0) + 2 (nz < 0) + (ny < 0).
const TNormalEntry kNormals[27] = {
    {0.000000f, 0.000000f, 1.000000f, {6, 85, 6, 85, 6, 85, 6, 85}},
    {0.000000f, 0.525731f, 0.850651f, {10, 80, 138, 94, 10, 80, 138, 94}},
    {0.000000f, 0.850651f, 0.525731f, {7, 29, 107, 91, 7, 29, 107, 91}},
    {0.000000f, 0.955423f, 0.295242f, {34, 31, 108, 104, 34, 31, 108, 104}},
    {0.000000f, 1.000000f, 0.000000f, {33, 33, 105, 105, 33, 33, 105, 105}},
    {0.147621f, 0.716567f, 0.681718f, {9, 72, 137, 93, 8, 78, 131, 92}},
    {0.162460f, 0.262866f, 0.951056f, {15, 87, 135, 97, 5, 84, 133, 90}},
    {0.238856f, 0.864188f, 0.442863f, {36, 39, 109, 98, 24, 30, 122, 114}},
    {0.262866f, 0.951056f, 0.162460f, {37, 40, 110, 106, 35, 32, 123, 116}},
    {0.295242f, 0.000000f, 0.955423f, {13, 86, 13, 86, 3, 83, 3, 83}},
    {0.309017f, 0.500000f, 0.809017f, {11, 73, 136, 95, 4, 79, 130, 89}},
    {0.425325f, 0.688191f, 0.587785f, {46, 74, 139, 100, 25, 159, 132, 160}},
    {0.442863f, 0.238856f, 0.864188f, {14, 75, 134, 96, 2, 82, 128, 88}},
    {0.500000f, 0.809017f, 0.309017f, {38, 41, 111, 99, 23, 27, 121, 115}},
    {0.525725f, 0.000000f, 0.850650f, {12, 65, 12, 65, 1, 81, 1, 81}},
    {0.525731f, 0.850651f, 0.000000f, {45, 45, 113, 113, 28, 28, 120, 120}},
    {0.587785f, 0.425325f, 0.688191f, {51, 76, 140, 103, 18, 158, 129, 161}},
    {0.681718f, 0.147621f, 0.716567f, {50, 66, 60, 67, 16, 154, 127, 155}},
    {0.688191f, 0.587785f, 0.425325f, {48, 77, 141, 102, 22, 157, 126, 162}},
    {0.716567f, 0.681718f, 0.147621f, {43, 44, 112, 101, 21, 26, 119, 118}},
    {0.809017f, 0.309017f, 0.500000f, {49, 63, 59, 69, 17, 150, 125, 153}},
    {0.850651f, 0.000000f, 0.525731f, {61, 68, 61, 68, 145, 156, 145, 156}},
    {0.850651f, 0.525731f, 0.000000f, {42, 42, 55, 55, 19, 19, 117, 117}},
    {0.864188f, 0.442863f, 0.238856f, {47, 62, 57, 70, 20, 148, 124, 151}},
    {0.951056f, 0.162460f, 0.262866f, {54, 64, 58, 71, 143, 149, 147, 152}},
    {0.955423f, 0.295242f, 0.000000f, {52, 52, 56, 56, 142, 142, 146, 146}},
    {1.000000f, 0.000000f, 0.000000f, {53, 53, 53, 53, 144, 144, 144, 144}},
};

}  // namespace

// Finds the nearest table direction by squared distance on absolute values, then uses the signs to
// pick the entry. The normal (0, 1, 0) matches the first row in octant 0, whose 6 becomes 5; (0,
// -1, 0) falls in octant 1, where 85 becomes 84.
int mdlNormalIndex(float nx, float ny, float nz) {
  // The table is laid out in our x, z, y; the format's y is our -z.
  nz = -nz;
  const int octant = (nx < 0 ? 4 : 0) + (nz < 0 ? 2 : 0) + (ny < 0 ? 1 : 0);
  const float x = std::fabs(nx), y = std::fabs(nz), z = std::fabs(ny);
  // Larger than any squared distance between unit vectors, so the first row is taken at once; on a
  // tie the earlier row stays.
  float best = 1000;
  int nearest = 0;
  for (int i = 0; i < 27; ++i) {
    const float dx = x - kNormals[i].a, dy = y - kNormals[i].b, dz = z - kNormals[i].c;
    const float distance = dx * dx + dy * dy + dz * dz;
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  // The table counts from 1 and the file from 0; the result is 0 to 161 and fits the single byte
  // writeFrame gives it.
  return kNormals[nearest].index[octant] - 1;
}

// Turns our y-up axes into the format's z-up ones: (1, 2, 3) becomes (1, -3, 2).
TVector3 mdlAxes(const TVector3& v) {
  return {v.x, -v.z, v.y};
}

// Maps a coordinate to 0..65535 within the box. The offset is already multiplied by 13.5, the
// coordinate is not. On an axis from -1 to 4 the offset is -13.5 and the scale 67.5 / 65535, so
// 1.5 gives 33.75 / scale, cut to 32767.
uint16_t mdlPack(float coordinate, float scale, float offset) {
  // A flat axis has a scale of 0; this avoids dividing by it.
  if (scale < 1e-8f) return 0;
  const double value = (static_cast<double>(coordinate) * 13.5 - offset) / scale;
  // Written as a negated test so that a value that is not a number also gives 0 and does not reach
  // the cast.
  if (!(value > 0)) return 0;
  if (value > 65535) return 65535;
  return static_cast<uint16_t>(value);
}

// ---------------------------------------------------------------------------------------
// Skin bitmaps

namespace {

// Keeps the top 5, 6 and 5 bits of components from 0 to 255: (255, 128, 0) gives 63488 + 1024 =
// 64512.
uint16_t rgb565(int red, int green, int blue) {
  return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// Powers of two only, which gives the sampler whole-number steps and the rows no padding. Zero and
// negative sizes are refused here, before they are used to size the pixel array.
bool validSkinSize(int32_t n) {
  return n == 32 || n == 64 || n == 128 || n == 256 || n == 512 || n == 1024;
}

}  // namespace

void TMdlSkin::close() {
  open_ = false;
  width_ = height_ = 0;
  pixels_.clear();
}

// Closes the skin before anything can fail, so after an error it is closed and reads as black. An
// empty path, as a part without a texture has, is such an error.
const char* TMdlSkin::open(const std::string& path) {
  close();
  std::vector<uint8_t> bytes;
  if (path.empty()) return kOpen;
  if (const char* message = platform::readFileOrMessage(path, kFileBound, bytes, kOpen, kOpen)) {
    return message;
  }
  return openBytes(bytes);
}

const char* TMdlSkin::openBytes(std::span<const uint8_t> bytes) {
  close();
  TByteCursor in(bytes);
  uint8_t magic[2];
  uint32_t fileSize = 0, reserved = 0, pixelOffset = 0, infoSize = 0, compression = 0;
  uint32_t imageSize = 0, xppm = 0, yppm = 0, coloursUsed = 0, important = 0;
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  if (!in.readBytes(magic, 2) || !in.readU32(fileSize) || !in.readU32(reserved) ||
      !in.readU32(pixelOffset) || !in.readU32(infoSize) || !in.readI32(width) ||
      !in.readI32(height) || !in.readU16(planes) || !in.readU16(bits) || !in.readU32(compression) ||
      !in.readU32(imageSize) || !in.readU32(xppm) || !in.readU32(yppm) ||
      !in.readU32(coloursUsed) || !in.readU32(important))
    return kOpen;
  if (compression != 0) return kCompressed;
  if (bits < 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return kDepth;
  if (!validSkinSize(width)) return kWidth;
  if (!validSkinSize(height)) return kHeight;

  // The colour table follows the information header (whatever its size); the pixels start
  // where the file header says, or right after the table when that lies outside the file.
  const size_t tableStart = 14 + static_cast<size_t>(std::max<uint32_t>(infoSize, 40));
  uint16_t palette[256] = {};
  // The fallback for 16, 24 and 32 bits, which have no table read here; 8 bits moves it past the
  // table.
  size_t pixelStart = tableStart;
  if (bits == 8) {
    // A count of 0 or above 256 is taken as a full table of 256. With a 40-byte header the pixels
    // then start by default at 54 + 1024 = 1078.
    const int entries =
        coloursUsed >= 1 && coloursUsed <= 256 ? static_cast<int>(coloursUsed) : 256;
    in.seek(std::min(tableStart, bytes.size()));
    for (int i = 0; i < entries; ++i) {
      uint8_t bgrx[4] = {0, 0, 0, 0};
      // A table cut short leaves the remaining colours black; the array has 256 entries whatever
      // the count, so any pixel byte is a valid index.
      if (!in.readBytes(bgrx, 4)) break;
      palette[i] = rgb565(bgrx[2], bgrx[1], bgrx[0]);
    }
    pixelStart = tableStart + 4 * static_cast<size_t>(entries);
  }
  if (pixelOffset >= tableStart && pixelOffset < bytes.size()) pixelStart = pixelOffset;

  // The members are set only after the header has passed every check, so a refused file leaves the
  // skin closed.
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  in.seek(std::min(pixelStart, bytes.size()));
  const int bytesPerPixel = bits / 8;
  uint8_t p[4];
  // Rows of every accepted width are whole multiples of four bytes: no padding to skip.
  for (uint16_t& pixel : pixels_) {
    if (!in.readBytes(p, static_cast<size_t>(bytesPerPixel))) break;  // the rest stays black
    switch (bits) {
      case 8:
        pixel = palette[p[0]];
        break;
      case 16: {
        const int v = p[0] | (p[1] << 8);
        // Five bits per component, widened to eight before packing. Green gains a sixth bit that
        // is always 0: 31 becomes 248 and then 62.
        pixel = rgb565(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
        break;
      }
      default:
        // The bytes come as blue, green, red; at 32 bits the fourth is read, to keep the position
        // right, and ignored.
        pixel = rgb565(p[2], p[1], p[0]);
        break;
    }
  }
  open_ = true;
  return nullptr;
}

// Gives black for a closed skin or a place outside it, so callers can sample without testing
// first.
uint16_t TMdlSkin::pixel(int row, int column) const {
  if (!open_ || row < 0 || row >= height_ || column < 0 || column >= width_) return 0;
  return pixels_[static_cast<size_t>(row) * static_cast<size_t>(width_) +
                 static_cast<size_t>(column)];
}

// Resamples a skin to a cell, one output row per nextRow call. The row last built is kept between
// calls so that it can be repeated, and it starts black.
TMdlCellSampler::TMdlCellSampler(const TMdlSkin* skin, int width, int height)
    : skin_(skin), width_(width), height_(height), row_(static_cast<size_t>(width), 0) {}

void TMdlCellSampler::nextRow(std::vector<uint16_t>& out) {
  const int sourceWidth = skin_ && skin_->isOpen() ? skin_->width() : 0;
  const int sourceHeight = skin_ && skin_->isOpen() ? skin_->height() : 0;
  if (sourceWidth > 0 && sourceHeight > 0) {
    // One of each pair is 1: enlarging repeats a source row, shrinking skips some. A 64-row skin
    // in 128 rows repeats each row twice; a 256-row one reads two rows for each row put out.
    const int rowEvery = std::max(height_ / sourceHeight, 1);
    const int rowsRead = std::max(sourceHeight / height_, 1);
    if (outRow_ % rowEvery == 0) {
      sourceRow_ += rowsRead;
      const int row = sourceRow_ - 1;
      const int pixelEvery = std::max(width_ / sourceWidth, 1);
      const int pixelsRead = std::max(sourceWidth / width_, 1);
      int column = 0;
      uint16_t value = 0;
      for (int c = 0; c < width_; ++c) {
        if (c % pixelEvery == 0) {
          // Advances first and then takes the last column of the group: shrinking 256 to 128 reads
          // columns 1, 3, 5 and so on.
          column += pixelsRead;
          value = skin_->pixel(row, column - 1);
        }
        row_[static_cast<size_t>(c)] = value;
      }
    }
  }
  ++outRow_;
  // Appended even without a usable skin, so that the cells beside and below this one stay in
  // place.
  out.insert(out.end(), row_.begin(), row_.end());
}

// An animation without a name gives "frame1", "frame2" and so on. A name of 12 characters leaves
// four of the 16 bytes in the frame record for the number; from 13 on it is replaced.
std::string mdlFrameName(const TMdlFrameName& name) {
  const std::string base = name.animation.empty()        ? std::string("frame")
                           : name.animation.size() >= 13 ? std::string("nameoverrun")
                                                         : name.animation;
  return base + std::to_string(name.number);
}

TMdlAnimationFrames::TMdlAnimationFrames(const TAnimation& animation, std::string name)
    : animation_(animation), name_(std::move(name)) {}

// With 0 frames exportFigure falls back to the current pose, so a static pose is not exported as
// an animation.
int TMdlAnimationFrames::frameCount() const {
  if (animation_.kind == TAnimation::kNone || animation_.kind == TAnimation::kStaticPose) return 0;
  return animation_.frameCount;
}

void TMdlAnimationFrames::showFrame(TFigure& figure, int i, TMdlFrameName& name) {
  // A frame without a pose keeps the one shown before, but is still named and numbered.
  if (const TPose* pose = animation_.frame(i)) figure.setShownPose(*pose);
  name.animation = name_;
  name.number = i + 1;
  // 1 for every frame but the last: with 5 frames, frames 0 to 3 get 1 and frame 4 gets 0.
  name.key = i + 1 < frameCount() ? 1 : 0;
}

// Numbers the frames in advance, counting from 1 again whenever the animation name changes: owners
// 7, 7, 9, 9, 9 give 1, 2, 1, 2, 3. Frames without a pose count as a name of -1.
TMdlKeyframeFrames::TMdlKeyframeFrames(const TAnimation& animation, const TNameTable& names)
    : animation_(animation), names_(names) {
  int previous = -1, number = 0;
  for (int i = 0; i < frameCount(); ++i) {
    const TPose* pose = animation_.frame(i);
    const int name = pose ? pose->owner[1] : -1;
    number = i > 0 && name == previous ? number + 1 : 1;
    previous = name;
    numbers_.push_back(number);
  }
}

int TMdlKeyframeFrames::frameCount() const {
  if (animation_.kind == TAnimation::kNone || animation_.kind == TAnimation::kStaticPose) return 0;
  return animation_.frameCount;
}

void TMdlKeyframeFrames::showFrame(TFigure& figure, int i, TMdlFrameName& name) {
  const TPose* pose = animation_.frame(i);
  // Leaves the figure's pose and the name as they were; collectFrame has just reset the name, so
  // nothing of the last frame's name remains.
  if (!pose) return;
  figure.setShownPose(*pose);
  const char* animationName = names_.name(pose->owner[1]);
  name.animation = animationName ? animationName : "";
  name.number = i < static_cast<int>(numbers_.size()) ? numbers_[static_cast<size_t>(i)] : 1;
  name.key = pose->owner[0];
}

// Appends the keyframe clips among the entries to one animation, in the order given. Entries of
// other kinds are skipped; the first clip that fails ends the load with its message, leaving
// earlier clips in the animation.
const char* mdlLoadKeyframeSequence(const TFileCatalogue& catalogue,
                                    const std::vector<int>& entries, const TPoseLibrary* library,
                                    int skeleton, TNameTable* morphNames, TAnimation& animation,
                                    TNameTable& names) {
  animation.kind = TAnimation::kKeyframeClip;
  animation.reset(-1);
  for (int index : entries) {
    const TCatalogueEntry* entry = catalogue.entry(index);
    if (!entry || entry->kind() != TCatalogueEntry::kKindKeyframe) continue;
    const char* message = nullptr;
    const std::string path = catalogue.extractedPath(index, &message);
    if (path.empty()) return message ? message : kOpen;
    if (const char* failure =
            animation.loadKeyframes(path, library, skeleton, morphNames, true, &names)) {
      return failure;
    }
  }
  // Every key of every clip appended.
  animation.firstFrame = 0;
  animation.frameCount = animation.ownFrames.frameCount();
  return nullptr;
}

// Takes the entries from the sequencer by the figure's index, so the clips come in the order it
// collects them.
const char* mdlLoadFigureSequence(TWorld& world, const TFigure& figure, TAnimation& animation,
                                  TNameTable& names) {
  const std::vector<int> entries =
      world.sequencer.CollectSequenceAnimations(figure.index, kMdlSequenceAnimations);
  return mdlLoadKeyframeSequence(world.catalogue, entries, world.currentPoseLibrary(),
                                 figure.skeleton, &world.morphNames, animation, names);
}

// ---------------------------------------------------------------------------------------
// The writer

namespace {

void putI32(std::vector<uint8_t>& out, int32_t v) {
  // Shifted as unsigned and pushed lowest byte first, so the file does not depend on the machine's
  // byte order: 258 gives 2, 1, 0, 0.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void putF32(std::vector<uint8_t>& out, float f) {
  uint32_t u;
  // Copies the bits of the float unchanged; a cast would convert the value to an integer.
  std::memcpy(&u, &f, 4);
  putI32(out, static_cast<int32_t>(u));
}

// The cells of the atlas by slot: u offset, v offset, u scale, v scale and the bound flags
// (u min, v min, u max, v max).
struct TCell {
  // Offsets and scales are fractions of the atlas and bounds are eighths of it. Both describe the
  // same rectangle and must change together, along with the sampler sizes in writeSkins.
  float uOffset, vOffset, uScale, vScale;
  int bounds[4];
};
const TCell kCells[8] = {
    {0, 0.5f, 0.5f, 0.25f, {0, 4, 4, 6}},     {0, 0, 1, 0.5f, {0, 0, 8, 4}},
    {0, 0.75f, 0.25f, 0.125f, {0, 6, 2, 7}},  {0.25f, 0.75f, 0.25f, 0.125f, {2, 6, 4, 7}},
    {0.5f, 0.5f, 0.5f, 0.25f, {4, 4, 8, 6}},  {0.5f, 0.75f, 0.5f, 0.25f, {4, 6, 8, 8}},
    {0, 0.875f, 0.25f, 0.125f, {0, 7, 2, 8}}, {0.25f, 0.875f, 0.25f, 0.125f, {2, 7, 4, 8}},
};

// Adds up halves, quarters and eighths of n: flags 6 with n = 512 give 256 + 128 = 384.
int boundPixels(int flags, int n) {
  return ((flags & 8) ? n : 0) + ((flags & 4) ? n / 2 : 0) + ((flags & 2) ? n / 4 : 0) +
         ((flags & 1) ? n / 8 : 0);
}

constexpr int kAtlasWidth = 256;
constexpr int kAtlasHeight = 512;
// Also the length of kCells and of the cell skins, both indexed by slot, so raising it means
// extending the table.
constexpr int kMaxParts = 8;
// The most deformed vertices kept between the two passes over the frames (32 bytes each).
constexpr int64_t kKeptVertices = int64_t{1} << 20;

}  // namespace

void TMdlWriter::registerParts(TFigure& figure, int mode) {
  parts_.clear();
  TFigureContext* context = figure.context();
  TFileCatalogue* catalogue = context ? context->catalogue : nullptr;
  for (int slot = 0; slot < kMaxParts && static_cast<int>(parts_.size()) < kMaxParts; ++slot) {
    // Modes 0 and 1 export the head alone, 4 and 5 everything but the head; other modes take each
    // loaded part.
    if ((mode == 0 || mode == 1) && slot != kHeadPart) continue;
    if ((mode == 4 || mode == 5) && slot == kHeadPart) continue;
    TMesh* mesh = figure.part(slot);
    if (!mesh || !mesh->loaded) continue;
    TPart part;
    part.mesh = mesh;
    part.slot = slot;
    if (catalogue && catalogue->entry(mesh->textureIndex)) {
      if (catalogue->isArchived(mesh->textureIndex)) {
        // The slot is part of the request, so that textures of several parts can be unpacked side
        // by side. If unpacking fails the path stays empty.
        const std::string temporary = catalogue->temporaryPath(slot);
        if (!catalogue->extract(mesh->textureIndex, temporary)) part.skinPath = temporary;
      } else {
        part.skinPath = catalogue->filePath(mesh->textureIndex);
      }
    }
    // A part whose faces are not compact keeps no vertices: it adds no geometry but is still
    // registered, with its skin and its record in the companion.
    if (mesh->faces.compact()) {
      part.vertices =
          std::min({mesh->main.positions.count(), mesh->main.normals.count(), mesh->uvs.count()});
    }
    parts_.push_back(part);
  }
}

// Poses the figure for one frame and gathers the deformed vertices of the parts in frameOut_, in
// the order of parts_. The pose must be set before the matrices are updated, and the matrices
// before deformMesh.
void TMdlWriter::collectFrame(TFigure& figure, int frame, TMdlFrameSource& frames,
                              TMdlFrameName& name) {
  name = TMdlFrameName();
  name.index = frame;
  frames.showFrame(figure, frame, name);
  // The bone matrices of the shown pose, unplaced; no part is deformed by the figure itself.
  figure.updatePartForExport(-1);
  frameOut_.clear();
  TMeshContext* context = currentMeshContext();
  for (const TPart& part : parts_) {
    if (part.vertices == 0 || !context) continue;
    deformMesh(*part.mesh, figure.matrices, figure.pose);
    // This output is shared by the parts, so it is copied before the next one is deformed.
    const TOutputArray& out = context->output;
    for (int i = 0; i < part.vertices; ++i) {
      // Missing output is filled with default vertices, so each part keeps its exact count and the
      // parts after it do not shift.
      frameOut_.push(i < out.count() ? out[i] : TOutputVertex());
    }
  }
}

void TMdlWriter::writeSkins(const TMdlOptions& options) {
  const size_t pixels = static_cast<size_t>(skinWidth_) * static_cast<size_t>(skinHeight_);
  std::vector<uint16_t> skin;
  skin.reserve(pixels);
  // Writes one finished skin and empties the buffer for the next; called once for the atlas and
  // once per skin otherwise.
  auto flush = [&]() {
    putI32(out_, 2);
    for (uint16_t p : skin) putU16(out_, p);
    skin.clear();
  };
  if (parts_.size() == 1) {
    // The first skin at its own size, then each extra skin resampled to it.
    for (int row = 0; row < skinHeight_; ++row)
      for (int column = 0; column < skinWidth_; ++column)
        skin.push_back(skins_[0].pixel(row, column));
    flush();
    for (const std::string& extra : options.extraSkins) {
      skins_[1].open(extra);  // a skin that does not open comes out black
      TMdlCellSampler sampler(&skins_[1], skinWidth_, skinHeight_);
      for (int row = 0; row < skinHeight_; ++row) sampler.nextRow(skin);
      flush();
      skins_[1].close();
    }
    return;
  }
  // The atlas: each cell from the skin of the part of its slot, black without one.
  TMdlSkin cellSkins[kMaxParts];
  for (const TPart& part : parts_) {
    if (part.slot == kBodyPart) continue;  // the first skin, already open
    // A failure is ignored here: the skin stays closed and its cell comes out black. Only the
    // first skin can stop the export.
    cellSkins[part.slot].open(part.skinPath);
  }
  auto skinOf = [&](int slot) -> const TMdlSkin* {
    if (slot == kBodyPart) {
      for (const TPart& part : parts_)
        if (part.slot == kBodyPart) return &skins_[0];
      return nullptr;
    }
    return &cellSkins[slot];
  };
  // The sizes are those of kCells on a 256 x 512 atlas. Each sampler must be asked for exactly its
  // height in rows.
  TMdlCellSampler body(skinOf(1), 256, 256), head(skinOf(0), 128, 128), prop0(skinOf(4), 128, 128),
      left(skinOf(2), 64, 64), right(skinOf(3), 64, 64), prop1(skinOf(5), 128, 128),
      prop2(skinOf(6), 64, 64), prop3(skinOf(7), 64, 64);
  for (int r = 0; r < 256; ++r) body.nextRow(skin);
  // The order of calls sets the columns: head on the left half, prop0 on the right, 128 + 128 =
  // 256 pixels a row.
  for (int r = 0; r < 128; ++r) head.nextRow(skin), prop0.nextRow(skin);
  for (int r = 0; r < 64; ++r) left.nextRow(skin), right.nextRow(skin), prop1.nextRow(skin);
  // prop1 is 128 rows high beside two 64-row cells, so it continues here with its second half. The
  // rows add up to 256 + 128 + 64 + 64 = 512.
  for (int r = 0; r < 64; ++r) prop2.nextRow(skin), prop3.nextRow(skin), prop1.nextRow(skin);
  flush();
}

// Appends one frame: its box, its name and its packed vertices. Needs frameOut_ filled for this
// frame and the scale_ and offset_ of the whole export.
void TMdlWriter::writeFrame(const TMdlFrameName& name, bool dll) {
  putI32(out_, 2);
  TVector3 min, max;
  outputBoundingBox(frameOut_, min, max, true);
  auto packed = [&](const TVector3& v, uint16_t p[3]) {
    const TVector3 axes = mdlAxes(v);
    p[0] = mdlPack(axes.x, scale_[0], offset_[0]);
    p[1] = mdlPack(axes.y, scale_[1], offset_[1]);
    p[2] = mdlPack(axes.z, scale_[2], offset_[2]);
  };
  // The full range, which stays as it is with the dll option, where the box is the whole cube.
  uint16_t low[3] = {0, 0, 0}, high[3] = {65535, 65535, 65535};
  if (!dll && !frameOut_.empty()) {
    // The format's y is our -z: the box's corners swap on that axis.
    packed({min.x, min.y, max.z}, low);
    packed({max.x, max.y, min.z}, high);
  } else if (!dll) {
    high[0] = high[1] = high[2] = 0;
  }
  for (uint16_t v : low) putU16(out_, v);
  // Each corner is three packed coordinates padded with a zero to eight bytes.
  putU16(out_, 0);
  for (uint16_t v : high) putU16(out_, v);
  putU16(out_, 0);
  char text[17] = {};
  const std::string frameName = mdlFrameName(name);
  // Pads a short name with zeros and cuts a long one at 16 bytes; all 16 are written.
  std::strncpy(text, frameName.c_str(), 16);
  out_.insert(out_.end(), text, text + 16);
  // Eight bytes a vertex: three packed coordinates, the normal index and a zero.
  size_t at = 0;
  size_t write = out_.size();
  out_.resize(write + 8 * static_cast<size_t>(frameOut_.count()));
  for (const TPart& part : parts_) {
    for (int j = 0; j < part.vertices; ++j, ++at) {
      const TOutputVertex& v = frameOut_[static_cast<int>(at)];
      uint16_t p[3];
      // With the dll option the first eight vertices of each part are moved to the cube's corners,
      // the bits of j choosing the side: 0 is the high corner on all axes, 7 the low one. Texture
      // vertices and normals are unchanged.
      if (dll && j < 8) {
        p[0] = (j & 1) ? 0 : 65535;
        p[1] = (j & 2) ? 0 : 65535;
        p[2] = (j & 4) ? 0 : 65535;
      } else {
        packed({v.x, v.y, v.z}, p);
      }
      uint8_t* to = out_.data() + write;
      for (int k = 0; k < 3; ++k) {
        to[2 * k] = static_cast<uint8_t>(p[k]);
        to[2 * k + 1] = static_cast<uint8_t>(p[k] >> 8);
      }
      // The normal is passed in our axes, unlike the position, because mdlNormalIndex turns them
      // itself.
      to[6] = static_cast<uint8_t>(mdlNormalIndex(v.nx, v.ny, v.nz));
      to[7] = 0;
      write += 8;
    }
  }
}

// Runs the whole export and returns nullptr or a message. The figure is left in the last pose
// shown, and the summary is filled only on success.
const char* TMdlWriter::exportFigure(TFigure* figure, const std::string& path,
                                     const TMdlOptions& options, TMdlFrameSource& source,
                                     const TNameTable& names, TMdlSummary* summary) {
  if (!figure || !figure->context()) return kAccess;
  // Comes before any deformation, because collectFrame works through the current mesh context.
  figure->makeCurrent();
  // A skeleton change still pending shows the rest pose, as the next frame of the view would,
  // before any frame's pose is set.
  figure->updatePartForExport(-1);
  registerParts(*figure, options.mode);
  TMdlCurrentPose currentPose;
  // The given source is used only in an animated mode and when it has frames; otherwise the pose
  // now shown is exported and no frame list is written.
  TMdlFrameSource& frames =
      mdlAnimated(options.mode) && source.frameCount() > 0 ? source : currentPose;
  const bool animated = &frames == &source && mdlAnimated(options.mode);
  const int frameCount = frames.frameCount();

  // The first skin: the body's with several parts, else the only part's.
  const bool atlas = parts_.size() > 1;
  const TPart* first = nullptr;
  for (const TPart& part : parts_)
    if (!atlas || part.slot == kBodyPart) first = first ? first : &part;
  // Done before any output file is opened. Several parts without a body leave first null, and the
  // empty path then ends the export here.
  if (const char* message = skins_[0].open(first ? first->skinPath : std::string())) return message;
  // The atlas has a fixed size, whatever the body's skin measures; a single part keeps the size of
  // its own skin.
  skinWidth_ = atlas ? kAtlasWidth : skins_[0].width();
  skinHeight_ = atlas ? kAtlasHeight : skins_[0].height();

  // The frame list, the companion and the MDL file, which the others go with, replace their
  // targets together, or not at all.
  platform::TMultiFileSave save;
  FILE* list = nullptr;
  if (animated) {
    // The list takes the path with its last letter changed: "sim.mdl" gives "sim.mdt".
    std::string listPath = path;
    if (!listPath.empty()) listPath.back() = 't';
    list = save.add(listPath, false);
    if (!list) return kOpenMdl;
  }
  std::string companionPath = path;
  const size_t dot = companionPath.rfind('.');
  const size_t separator = companionPath.find_last_of("/\\");
  // A dot counts as the start of an extension only after the last separator: "sim.mdl" gives
  // "sim.mdc", while "my.dir/sim" gives "my.dir/sim.mdc".
  companionPath = dot != std::string::npos && (separator == std::string::npos || dot > separator)
                      ? companionPath.substr(0, dot + 1) + "mdc"
                      : companionPath + ".mdc";
  FILE* companion = save.add(companionPath, true);
  if (!companion) return kOpenMdl;
  FILE* mdl = save.add(path, true);
  if (!mdl) return kOpenMdl;

  int vertexTotal = 0, triangleTotal = 0;
  for (const TPart& part : parts_) {
    vertexTotal += part.vertices;
    // Faces of a part without vertices are not counted, matching the loop below that leaves them
    // out; the header total must equal what is written.
    if (part.vertices > 0) triangleTotal += part.mesh->faces.size();
  }

  // The box over every frame to be written.
  TVector3 min, max;
  TMdlFrameName name;
  // The deformed frames are kept for writing when they take little memory, else deformed
  // again.
  const bool keep = int64_t{frameCount} * vertexTotal <= kKeptVertices;
  // 100 frames of 5000 vertices make 500000 and are kept; 300 frames make 1500000, over the limit
  // of 1048576, and are deformed twice.
  kept_.clear();
  if (keep) kept_.reserve(int64_t{frameCount} * vertexTotal);
  std::vector<TMdlFrameName> keptNames;
  for (int f = 0; f < frameCount; ++f) {
    collectFrame(*figure, f, frames, name);
    // The first frame starts the box and later ones widen it, so no vertex of any frame falls
    // outside the packed range.
    outputBoundingBox(frameOut_, min, max, f == 0);
    if (keep) {
      for (const TOutputVertex& v : frameOut_) kept_.push(v);
      keptNames.push_back(name);
    }
  }
  // The box in the format's axes (its y being our -z, the corners swap on that axis).
  TVector3 low = mdlAxes({min.x, min.y, max.z}), high = mdlAxes({max.x, max.y, min.z});
  if (options.dll) {
    // Up (our y, the format's z) spans at least -0.75 to 5.6; then a cube.
    low.z = std::min(low.z, -0.75f);
    high.z = std::max(high.z, 5.6f);
    // One range serves all three axes: lows of -1, -0.5, -0.75 and highs of 1, 0.5, 5.6 give a
    // cube from -1 to 5.6.
    const float least = std::min({low.x, low.y, low.z}), most = std::max({high.x, high.y, high.z});
    low = {least, least, least};
    high = {most, most, most};
  }
  const float lows[3] = {low.x, low.y, low.z};
  const float highs[3] = {high.x, high.y, high.z};
  for (int axis = 0; axis < 3; ++axis) {
    // Divides the box into 65535 steps, so that mdlPack turns its low side into 0 and its high
    // side into about 65535.
    scale_[axis] = (highs[axis] - lows[axis]) * 13.5f / 65535.0f;
    offset_[axis] = lows[axis] * 13.5f;
  }

  // Must agree with writeSkins, which ignores the extra skins when it builds an atlas.
  const int skinCount = atlas ? 1 : static_cast<int>(options.extraSkins.size()) + 1;

  out_.clear();
  // The header's size: 4 + 4 for the first two fields, 40 for ten floats and 36 for nine integers.
  out_.reserve(84);
  for (const char c : std::string_view("MDL4")) out_.push_back(static_cast<uint8_t>(c));
  putI32(out_, 0);
  for (float s : scale_) putF32(out_, s);
  for (float o : offset_) putF32(out_, o);
  for (int i = 0; i < 4; ++i) putF32(out_, 0);
  putI32(out_, skinCount);
  putI32(out_, skinWidth_);
  putI32(out_, skinHeight_);
  putI32(out_, vertexTotal);
  putI32(out_, triangleTotal);
  putI32(out_, frameCount);
  // The vertex total a second time: the texture vertices written below match the vertices one for
  // one.
  putI32(out_, vertexTotal);
  putI32(out_, 0);
  putI32(out_, 0);

  writeSkins(options);

  // Texture vertices, clamped to each part's cell.
  for (const TPart& part : parts_) {
    const TCell cell = atlas ? kCells[part.slot] : TCell{0, 0, 1, 1, {0, 0, 0, 0}};
    // The last pixel is width - 1 (and height - 1), as in a cell of the atlas.
    int bounds[4] = {0, 0, std::max(skinWidth_ - 1, 0), std::max(skinHeight_ - 1, 0)};
    if (atlas) {
      for (int k = 0; k < 4; ++k) {
        bounds[k] = boundPixels(cell.bounds[k], k % 2 == 0 ? skinWidth_ : skinHeight_);
        // Upper bounds become the last pixel inside the cell, so the neighbouring cell does not
        // show at the edge. The head's rows 256 to 384 become 256 to 383.
        if (k >= 2 && bounds[k] != 0) bounds[k] -= 1;
      }
    }
    for (int i = 0; i < part.vertices; ++i) {
      const TMeshVertex& uv = part.mesh->uvs[i];
      // Places the part's own 0..1 coordinates inside its cell, with v turned over. On the head
      // (1, 0) gives s = 128 and t = 384, clamped to 127 and 383.
      const float s = (cell.uOffset + cell.uScale * uv.x) * static_cast<float>(skinWidth_);
      const float t = (cell.vOffset + cell.vScale * (1 - uv.y)) * static_cast<float>(skinHeight_);
      auto clampTo = [](float value, int low, int high) {
        if (!(value >= static_cast<float>(low))) return low;  // negative (or not a number)
        if (value >= static_cast<float>(high)) return high;
        return static_cast<int>(value);
      };
      putU16(out_, static_cast<uint16_t>(clampTo(s, bounds[0], bounds[2])));
      putU16(out_, static_cast<uint16_t>(clampTo(t, bounds[1], bounds[3])));
    }
  }

  // Triangles: texture vertex and vertex indices are the same. The format's front faces
  // turn clockwise, ours counter-clockwise (as in OBJ): the corners go in reverse.
  int base = 0;
  for (const TPart& part : parts_) {
    if (part.vertices == 0) continue;
    for (const TCompactFace& f : part.mesh->faces.compactFaces()) {
      uint16_t v[3];
      // Indices count from 0 within a part; base moves them past the parts written before. With
      // base 100 the face 0, 1, 2 becomes 102, 101, 100.
      for (int c = 0; c < 3; ++c) v[c] = static_cast<uint16_t>(f.v[2 - c] + base);
      for (int twice = 0; twice < 2; ++twice)
        for (uint16_t i : v) putU16(out_, i);
    }
    base += part.vertices;
  }

  std::string frameList;
  if (animated) frameList = std::to_string(frameCount) + "\n";
  for (int f = 0; f < frameCount; ++f) {
    if (keep) {
      frameOut_.clear();
      for (int i = 0; i < vertexTotal; ++i) frameOut_.push(kept_[f * vertexTotal + i]);
      name = keptNames[static_cast<size_t>(f)];
    } else {
      // Poses and deforms the frame again. The source must give the same pose as in the first
      // pass, because the scale was measured from it.
      collectFrame(*figure, f, frames, name);
    }
    writeFrame(name, options.dll);
    if (animated) {
      char line[64];
      // After a first line with the frame count, each line holds the index from 0, the key value
      // and the name, such as "  0   1 frame1".
      std::snprintf(line, sizeof line, "%3d %3d ", name.index, name.key);
      frameList += line + mdlFrameName(name) + "\n";
    }
  }
  for (TMdlSkin& skin : skins_) skin.close();

  std::fwrite(out_.data(), 1, out_.size(), mdl);
  if (list) std::fwrite(frameList.data(), 1, frameList.size(), list);

  // The companion: the skeleton block, the number of parts and their part records.
  TFigureContext* context = figure->context();
  if (context->skeletons) context->skeletons->writeSkeletonBlock(figure->skeleton, companion);
  TIntStream stream;
  stream.attachFile(companion);
  // Counts every registered part, including those without vertices, because a record follows for
  // each.
  stream.writeInt(static_cast<int32_t>(parts_.size()));
  for (const TPart& part : parts_) part.mesh->writeRecord(stream, names);
  // Lets go of the file before the commit, which deals with the files that save opened.
  stream.detachFile();

  // Up to here the targets are untouched; a failure in this step is reported like one in opening
  // them.
  if (!save.commit()) return kOpenMdl;

  if (summary) *summary = {frameCount, skinCount, vertexTotal, triangleTotal};
  return nullptr;
}
