// MDL export: the selected figure, or its head alone, as a model for engines that read MDL
// files beginning "MDL4": one 16-bit skin (an atlas of the parts' textures when several
// parts are exported), texture vertices, triangles and frames of 16-bit packed positions
// with quantised normals.
//
// Beside the MDL file the companion file (extension "mdc") holds the figure's skeleton block
// and the parts as part records; an animated export also writes a frame list, the MDL path
// with its last character replaced by "t".
//
// The format's axes are right-handed with z up, ours right-handed with y up: our x, -z, y
// are the format's x, y, z (a turn about x, not a mirror, so that readers that turn the
// format's z up back to y up see the figure as an OBJ export shows it). Each of the format's
// axes is packed: a value is (coordinate x 13.5 - offset) / scale, truncated and clamped to
// 0..65535, where the offset is the box minimum x 13.5 and the scale the box span x 13.5 /
// 65535. Normals are quantised to the format's table in its own axes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mesh/MeshTypes.h"
#include "model/Math.h"

class TAnimation;
class TFileCatalogue;
class TPoseLibrary;
class TWorld;
class TFigure;
class TMesh;
class TNameTable;

namespace mdl_messages {
inline constexpr const char* kAccess = "Fail to access data";
inline constexpr const char* kOpenMdl = "Failed to open MDL file";
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kCompressed = "Skin files must be uncompressed";
inline constexpr const char* kDepth = "Invalid colour depth";
inline constexpr const char* kWidth = "Invalid texture width";
inline constexpr const char* kHeight = "Invalid texture height";
}  // namespace mdl_messages

// Export modes: 0 static head, 1 animated head, 2 static figure, 3 animated figure, 4 static
// figure without its head, 5 animated figure without its head.
constexpr int kMdlModes = 6;
inline bool mdlAnimated(int mode) {
  return mode % 2 == 1;
}

// The index of the format's standard normal nearest to the normal (in our axes), through the
// table of 27 vectors of one octant.
int mdlNormalIndex(float nx, float ny, float nz);

// A point in our axes as the format's x, y, z.
TVector3 mdlAxes(const TVector3& v);

// A packed coordinate: 0 for a scale below 1e-8.
uint16_t mdlPack(float coordinate, float scale, float offset);

// A skin bitmap read into 5-6-5 pixels (red in bits 11..15), rows in file order. Widths and
// heights are 32 to 1024, powers of two; 8, 16, 24 and 32 bits per pixel, uncompressed.
class TMdlSkin {
 public:
  // The most a skin bitmap file is read: a skin is at most 1024 x 1024 pixels of 32 bits, 4 MB
  // after its headers and colour table; 16 MB leaves room for a far pixel offset and bytes
  // after the rows. A larger file is refused without being read, as one that does not open.
  static constexpr uint64_t kFileBound = uint64_t{16} << 20;
  const char* open(const std::string& path);
  const char* openBytes(std::span<const uint8_t> bytes);
  void close();
  bool isOpen() const { return open_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Black outside the bitmap or when no file is open.
  uint16_t pixel(int row, int column) const;

 private:
  std::vector<uint16_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  bool open_ = false;
};

// Fills a cell of w x h pixels from a skin of W x H, one output row after another: a new
// source row is due every max(h / H, 1) output rows and then max(H / h, 1) source rows are
// read, keeping the last; within a row a new pixel is due every max(w / W, 1) output pixels
// and max(W / w, 1) source pixels are read, keeping the last. Otherwise the previous value
// repeats.
class TMdlCellSampler {
 public:
  TMdlCellSampler(const TMdlSkin* skin, int width, int height);
  // The next output row (width pixels) appended to out.
  void nextRow(std::vector<uint16_t>& out);

 private:
  const TMdlSkin* skin_;
  int width_, height_;
  int outRow_ = 0;
  int sourceRow_ = 0;  // source rows read so far
  std::vector<uint16_t> row_;
};

// How one frame is named: the name of the animation it came from ("frame" when none) and
// its 1-based number within it; the key value and its index in the whole animation go to the
// frame list.
struct TMdlFrameName {
  std::string animation;
  int number = 1;
  int key = 0;
  int index = 0;
};
// "%s%d" of the name and number; "nameoverrun" for a name of 13 characters or more.
std::string mdlFrameName(const TMdlFrameName& name);

// Where the frames of an export come from: each frame's pose is shown on the figure.
class TMdlFrameSource {
 public:
  virtual ~TMdlFrameSource() = default;
  virtual int frameCount() const = 0;
  // Sets frame i's pose as the figure's shown pose and names it.
  virtual void showFrame(TFigure& figure, int i, TMdlFrameName& name) = 0;
};

// One frame: the figure's current pose.
class TMdlCurrentPose : public TMdlFrameSource {
 public:
  int frameCount() const override { return 1; }
  void showFrame(TFigure&, int, TMdlFrameName& name) override { name = TMdlFrameName(); }
};

// Every frame of an animation's current clip, under the name given; the key value of a
// frame is the frames to the next one. No frames for an animation without a clip.
class TMdlAnimationFrames : public TMdlFrameSource {
 public:
  TMdlAnimationFrames(const TAnimation& animation, std::string name);
  int frameCount() const override;
  void showFrame(TFigure& figure, int i, TMdlFrameName& name) override;

 private:
  const TAnimation& animation_;
  std::string name_;
};

// The keys of keyframe animations loaded one after another into one animation in the form
// the animated export uses: each key's first owner integer holds the frames to the next key,
// its second the index of its animation's name in names. A frame is named after its
// animation and numbered from 1 within it.
class TMdlKeyframeFrames : public TMdlFrameSource {
 public:
  TMdlKeyframeFrames(const TAnimation& animation, const TNameTable& names);
  int frameCount() const override;
  void showFrame(TFigure& figure, int i, TMdlFrameName& name) override;

 private:
  const TAnimation& animation_;
  const TNameTable& names_;
  std::vector<int> numbers_;  // each key's number within its animation
};

// Loads the keyframe animations among the catalogue entries (other entries are passed over)
// one after another into one animation, in the form TMdlKeyframeFrames plays: afterwards the
// animation's frames are every key of every animation, their names in names. Start and end
// poses come from the library, new morph names go into morphNames. nullptr on success, else
// the first load's message.
const char* mdlLoadKeyframeSequence(const TFileCatalogue& catalogue,
                                    const std::vector<int>& entries, const TPoseLibrary* library,
                                    int skeleton, TNameTable* morphNames, TAnimation& animation,
                                    TNameTable& names);

// The keyframe animations of the figure's sequence (the distinct animations its own sequence
// and the Both sequence name for it, at most 256) loaded as above with the world's current
// pose library and morph names.
constexpr int kMdlSequenceAnimations = 256;
const char* mdlLoadFigureSequence(TWorld& world, const TFigure& figure, TAnimation& animation,
                                  TNameTable& names);

struct TMdlOptions {
  int mode = 2;
  std::vector<std::string> extraSkins;  // one-part exports only
  bool dll = false;                     // animated by a DLL: a cube box, corner vertices
};

struct TMdlSummary {
  int frames = 0;
  int skins = 0;
  int vertices = 0;
  int triangles = 0;
};

// One export, built on the stack.
class TMdlWriter {
 public:
  // Writes the MDL file, its frame list (animated modes) and its companion; morph channels
  // of the part records are named from names. nullptr on success, else the message; a failed
  // export leaves no file of the set behind.
  const char* exportFigure(TFigure* figure, const std::string& path, const TMdlOptions& options,
                           TMdlFrameSource& frames, const TNameTable& names,
                           TMdlSummary* summary = nullptr);

  struct TPart {
    TMesh* mesh = nullptr;
    int slot = 0;
    std::string skinPath;  // "" when the part has no texture
    int vertices = 0;      // compact parts only contribute geometry
  };
  const std::vector<TPart>& parts() const { return parts_; }

 private:
  void registerParts(TFigure& figure, int mode);
  // Shows the frame and deforms every part into frameOut_.
  void collectFrame(TFigure& figure, int frame, TMdlFrameSource& frames, TMdlFrameName& name);
  void writeSkins(const TMdlOptions& options);
  void writeFrame(const TMdlFrameName& name, bool dll);

  std::vector<TPart> parts_;
  TMdlSkin skins_[3];
  std::vector<uint8_t> out_;
  float scale_[3] = {0, 0, 0};
  float offset_[3] = {0, 0, 0};
  int skinWidth_ = 0;
  int skinHeight_ = 0;
  TOutputArray frameOut_;  // the deformed vertices of every part of one frame
  TOutputArray kept_;      // every frame's, when they are kept between the passes
};
