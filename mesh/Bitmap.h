// Windows bitmap files in memory: reading BMP files for textures and background pictures,
// the background's pan and zoom, and captures of the rendered view written as BMP files or
// sampled into pose pictures. The OpenGL side (texture upload, drawing the background,
// reading the frame buffer) lives in mesh/gl/; this is the data and arithmetic it uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mesh/MeshTypes.h"

class TPoseImage;

namespace bitmap_messages {
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kRead = "Failed to read bitmap data";
inline constexpr const char* kMemory = "Failed to allocate memory";
inline constexpr const char* kColours = "Number of colours not supported";
}  // namespace bitmap_messages

// The file's 40-byte information header as read.
struct TBitmapInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top row first
  uint16_t planes = 0;
  uint16_t bitsPerPixel = 0;
  uint8_t rest[24] = {};  // compression and the other fields, not used
};

// A BMP image as blue, green, red triples, rows in file order, each row padded to a multiple
// of 4 bytes (OpenGL's default unpack alignment).
class COGLBitmap {
 public:
  virtual ~COGLBitmap() = default;

  // The most of a bitmap file that is read: what its headers say its colour table and rows
  // take, never the bytes after them. The game's textures are at most 1024 x 1024 (3 MB) and a
  // background picture as large as a screen some 25 MB; 256 MB is a picture of 9 000 x 9 000
  // pixels. A bitmap whose headers ask for more cannot be held ("Failed to allocate memory"),
  // and is refused before a row of it is read.
  static constexpr uint64_t kFileBound = uint64_t{256} << 20;

  // Reads a file; nullptr on success, else the message. The loaded flag is cleared first.
  const char* readFile(const std::string& path);
  const char* readBytes(std::span<const uint8_t> bytes);

  bool loaded() const { return loaded_ != 0; }
  const TBitmapInfoHeader& info() const { return info_; }
  int width() const { return info_.width; }
  // The number of rows, |height|.
  int rows() const;
  // Bytes of one stored row: 3 x width rounded up to a multiple of 4.
  size_t rowBytes() const;
  const uint8_t* pixels() const { return pixels_.data(); }
  size_t capacity() const { return pixels_.size(); }

 protected:
  uint8_t loaded_ = 0;
  std::vector<uint8_t> pixels_;  // only grows
  TBitmapInfoHeader info_;
};

// Where the texture loader hands a read bitmap to OpenGL (mesh/gl/ provides one).
class TTextureUploader {
 public:
  virtual ~TTextureUploader() = default;
  // Creates a texture from the bitmap and returns its name.
  virtual uint32_t upload(const COGLBitmap& bitmap) = 0;
  virtual void release(uint32_t name) = 0;
};

// Loads BMP files into texture handles. One loader, owned by the figure context, serves every
// mesh. Without an uploader the file is read and checked but the handle stays empty.
class COGLTextureLoader : public COGLBitmap {
 public:
  // Empties the handle (releasing its texture), reads the file and gives it to the uploader.
  // A missing path or a failed read leaves the handle empty; returns the read's message.
  const char* loadTexture(const char* path, TTextureHandle& handle);
  const char* loadTexture(std::span<const uint8_t> bytes, TTextureHandle& handle);
  void setUploader(TTextureUploader* uploader) { uploader_ = uploader; }
  TTextureUploader* uploader() const { return uploader_; }

 private:
  void empty(TTextureHandle& handle);
  const char* finish(const char* message, TTextureHandle& handle);
  TTextureUploader* uploader_ = nullptr;
};

// Key flags of a mouse event, as the window delivers them.
inline constexpr int kMouseKeyShift = 0x0004;
inline constexpr int kMouseKeyControl = 0x0008;

// What one draw of the background shows: the pixel zoom, the drawn size and the first
// column and row of the picture.
struct TBackgroundDraw {
  bool draw = false;
  float zoomX = 1, zoomY = 1;
  int width = 0, height = 0;  // drawn size in image pixels
  int skipColumns = 0, skipRows = 0;
};

// The background picture behind the scene, stretched over the view or zoomed and panned
// with the right mouse button.
class COGLBackground : public COGLBitmap {
 public:
  // The zoom, offsets and drawn part for a view of the given size; stores the view size and
  // the adjusted zoom and offsets.
  TBackgroundDraw layout(int viewWidth, int viewHeight);
  // phase 0: right button pressed, 1: released; keys: kMouseKeyShift, kMouseKeyControl.
  void mouse(int phase, int keys, int x, int y);

  float offsetX = 0, offsetY = 0;
  uint8_t fit = 1;
  float zoom = 1;
  float viewWidth = 0, viewHeight = 0;

 private:
  int pressX_ = 0, pressY_ = 0;
  int pressOffsetX_ = 0, pressOffsetY_ = 0;
};

// A thumbnail sampled from a capture: width x height colours (red + 256 green + 65536 blue),
// row j, column i at j * width + i.
struct TThumbnailPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> colours;
};

// A copy of the frame buffer: rows of red, green, blue, bottom row first, each row padded to a
// multiple of 4 bytes (OpenGL's default pack alignment).
class COGLCapture {
 public:
  virtual ~COGLCapture() = default;

  // Makes room for a width x height capture and marks it taken; returns the buffer the frame
  // buffer is read into (nullptr for an empty size or when memory cannot be had).
  uint8_t* prepare(int width, int height);
  // Takes a capture from a buffer laid out as above.
  bool setCapture(int width, int height, const uint8_t* rgbRows);

  // Writes the capture as a 24-bit BMP (width cut to a multiple of 4, of 8 and halved when
  // half); false when nothing was captured or the file cannot be written.
  bool writeBmp(const std::string& path, bool half) const;
  // The BMP file bytes writeBmp writes.
  std::vector<uint8_t> bmpBytes(bool half) const;
  // The size of the file writeBmp writes for a width x height capture.
  static uint64_t bmpFileSize(int width, int height, bool half);
  // The colour at u, v (0..1, v = 0 the top row); 0 when nothing was captured.
  uint32_t sample(float u, float v) const;
  // A thumbnail whose longer side is maxSide.
  TThumbnailPixels thumbnail(int maxSide) const;
  // Fills the pose picture with the thumbnail of its maximum side and marks it valid; false
  // (the picture invalid) when nothing was captured.
  bool fillThumbnail(TPoseImage& image) const;
  // Takes a read bitmap as the capture, as if the view had shown it.
  bool setFromBitmap(const COGLBitmap& bitmap);

  bool captured() const { return captured_ != 0; }
  // The rows as laid out above; nullptr when nothing was captured.
  const uint8_t* pixels() const { return captured_ ? buffer_.data() : nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t rowBytes() const;

 private:
  uint8_t captured_ = 0;
  std::vector<uint8_t> buffer_;  // only grows
  int width_ = 0;
  int height_ = 0;
};

// A pose picture as a 24-bit BMP file (its 5-6-5 colours with the low bits zero).
std::vector<uint8_t> poseImageBmp(const TPoseImage& image);
