/*
 * Decodes BMP bytes into blue, green, red rows padded to 4 bytes, and turns captured frames and
 * pose pictures back into BMP bytes. Both ways of loading end in readBytes, which sets loaded_
 * only once the rows are in place, so a bitmap's pixels count only while loaded() holds. The
 * texture loader hands the decoded bitmap to its uploader; the background's layout and mouse
 * adjust one shared zoom and pair of offsets. A capture goes through prepare before it is sampled,
 * shrunk or written, and keeps red first, so copies between it and a BMP swap red and blue.
 */
#include "mesh/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/ByteCursor.h"
#include "model/ByteWriter.h"
#include "platform/FileIO.h"
#include "poselib/PoseImage.h"

namespace {

constexpr uint16_t kMagic = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;
constexpr size_t kColourTableBytes = 1024;

// A width of 5 takes 15 bytes and is padded to 16. The sum is made in 64 bits, so three times a
// large 32-bit width does not overflow.
size_t paddedRow(int64_t width) {
  return static_cast<size_t>((width * 3 + 3) & ~int64_t{3});
}

uint32_t u32At(const uint8_t* p) {
  // The lowest byte comes first. The top byte is made unsigned before the shift, because a value
  // of 128 or more would otherwise reach the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// What a bitmap can need, by its headers: the headers, the colour table and the rows. Bytes
// past that are never looked at.
uint64_t bitmapBytesNeeded(const uint8_t* head, size_t n) {
  // With fewer than 54 bytes there are no complete headers to look at; readBytes will refuse the
  // file as a short read.
  if (n < kPixelOffset) return kPixelOffset;
  const uint64_t offset = std::max<uint64_t>(u32At(head + 10), kPixelOffset);
  const int64_t width = static_cast<int32_t>(u32At(head + 18));
  const int64_t height = static_cast<int32_t>(u32At(head + 22));
  const int bytesPerPixel = (head[28] | (head[29] << 8)) / 8;
  // No rows are counted for a depth or width that readBytes refuses, but the colour table still
  // is, because readBytes steps over it before it reports the unsupported depth.
  if ((bytesPerPixel != 1 && bytesPerPixel != 3) || width < 0) return offset;
  // Negated in 64 bits, so the lowest 32-bit height has a valid magnitude. The product below stays
  // under 2^64 even for the largest width and height.
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  const uint64_t fileRow = (static_cast<uint64_t>(width) * bytesPerPixel + 3) & ~uint64_t{3};
  return offset + rows * fileRow;
}

// The file and information headers of a 24-bit bitmap of imageBytes pixel bytes.
void appendBmpHeaders(std::vector<uint8_t>& out, int width, int height, uint32_t imageBytes) {
  out.reserve(out.size() + kPixelOffset + imageBytes);
  out.push_back('B');
  out.push_back('M');
  appendU32(out, kPixelOffset + imageBytes);
  appendU32(out, 0);
  appendU32(out, kPixelOffset);
  appendU32(out, kInfoHeaderBytes);
  appendU32(out, static_cast<uint32_t>(width));
  appendU32(out, static_cast<uint32_t>(height));
  appendU16(out, 1);
  appendU16(out, 24);
  appendU32(out, 0);
  appendU32(out, imageBytes);
  // Both resolutions and both colour counts stay zero, which completes the 40-byte information
  // header.
  for (int i = 0; i < 4; ++i) appendU32(out, 0);
}

}  // namespace

int COGLBitmap::rows() const {
  // The lowest 32-bit height has a magnitude of 2^31, one more than an int holds, so it is cut to
  // INT32_MAX.
  const int64_t h = info_.height;
  return static_cast<int>(std::min<int64_t>(h < 0 ? -h : h, INT32_MAX));
}

size_t COGLBitmap::rowBytes() const {
  return info_.width > 0 ? paddedRow(info_.width) : 0;
}

// Reads twice from the start: first the headers, to learn how much is needed, then that many bytes
// for readBytes to decode.
const char* COGLBitmap::readFile(const std::string& path) {
  loaded_ = 0;
  platform::TInputFile file;
  if (!file.open(path)) return bitmap_messages::kOpen;
  uint8_t head[kPixelOffset];
  const long headRead = file.readSome(0, head, sizeof head);
  if (headRead < 0) return bitmap_messages::kRead;
  // A file shorter than its headers say is read whole: it fails as a short read.
  const uint64_t needed =
      std::min(bitmapBytesNeeded(head, static_cast<size_t>(headRead)), file.size());
  // The bound is tested on the smaller of the headers' claim and the file's real size, so a short
  // file with huge dimensions gets past here and is left to the row check in readBytes.
  if (needed > kFileBound) return bitmap_messages::kMemory;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(needed));
  } catch (...) {
    return bitmap_messages::kMemory;
  }
  const long got = file.readSome(0, bytes.data(), bytes.size());
  if (got < 0) return bitmap_messages::kRead;
  // Cut to what was really read, so that the length checks in readBytes do not take the
  // zero-filled tail for file data.
  bytes.resize(static_cast<size_t>(got));
  return readBytes(bytes);
}

const char* COGLBitmap::readBytes(std::span<const uint8_t> bytes) {
  loaded_ = 0;
  TByteCursor in(bytes);
  uint16_t magic = 0;
  uint32_t fileSize = 0, reserved = 0, offset = 0;
  if (!in.readU16(magic) || !in.readU32(fileSize) || !in.readU32(reserved) || !in.readU32(offset))
    return bitmap_messages::kRead;
  // An offset of at least 54 also keeps the colour table's size below from wrapping under zero.
  if (magic != kMagic || offset < kPixelOffset) return bitmap_messages::kRead;

  TBitmapInfoHeader info;
  if (!in.readU32(info.size) || !in.readI32(info.width) || !in.readI32(info.height) ||
      !in.readU16(info.planes) || !in.readU16(info.bitsPerPixel) ||
      !in.readBytes(info.rest, sizeof info.rest))
    return bitmap_messages::kRead;

  // The colour table: up to 256 entries of blue, green, red, reserved; any more is skipped.
  uint8_t table[kColourTableBytes] = {};
  // Whatever lies between the headers and the pixels counts as the table: an offset of 1078 gives
  // 1024 bytes, or 256 entries. Entries the file does not supply stay zero, so pixels that use
  // them come out black.
  const size_t tableBytes = offset - kPixelOffset;
  const size_t kept = std::min(tableBytes, kColourTableBytes);
  if (!in.readBytes(table, kept) || !in.skip(tableBytes - kept)) return bitmap_messages::kRead;

  // 8 bits give 1 and 24 give 3; 16 and 32 give 2 and 4 and are refused.
  const int bytesPerPixel = info.bitsPerPixel / 8;
  if (bytesPerPixel != 1 && bytesPerPixel != 3) return bitmap_messages::kColours;
  // A width below zero has no rows to read.
  if (info.width < 0) return bitmap_messages::kRead;

  const int64_t rowCount = info.height < 0 ? -int64_t{info.height} : int64_t{info.height};
  // Rows are padded in the file by their own depth: 5 pixels at 8 bits take 8 bytes there, but 16
  // once expanded to three bytes each.
  const uint64_t fileRow = (static_cast<uint64_t>(info.width) * bytesPerPixel + 3) & ~uint64_t{3};
  // Every row must be in the file before room is made for them.
  if (!in.fits(static_cast<uint64_t>(rowCount), fileRow)) return bitmap_messages::kRead;

  const size_t row = paddedRow(info.width);
  const size_t need = row * static_cast<size_t>(rowCount);
  // The old buffer is given up before the larger one is requested, so the two are never held
  // together and no stale pixels are copied. A failed allocation leaves the buffer empty and
  // loaded_ at 0.
  if (need > pixels_.size()) {
    try {
      std::vector<uint8_t>().swap(pixels_);
      pixels_.resize(need);
    } catch (...) {
      return bitmap_messages::kMemory;
    }
  }
  // Until this point info_ still describes the previous bitmap, so callers must ask loaded()
  // before relying on the dimensions.
  info_ = info;

  const uint8_t* src = in.data() + in.position();
  // A zero width ends the loop at once, however many rows the header claims.
  for (int64_t y = 0; info.width > 0 && y < rowCount; ++y) {
    uint8_t* out = pixels_.data() + static_cast<size_t>(y) * row;
    const uint8_t* p = src + static_cast<size_t>(y) * fileRow;
    if (bytesPerPixel == 3) {
      std::memcpy(out, p, static_cast<size_t>(info.width) * 3);
    } else {
      for (int32_t x = 0; x < info.width; ++x) {
        // An index of at most 255 reaches byte 1023 of the table, its last, so no range check is
        // needed.
        const uint8_t* entry = table + 4 * p[x];
        out[3 * x] = entry[0];
        out[3 * x + 1] = entry[1];
        out[3 * x + 2] = entry[2];
      }
    }
  }
  loaded_ = 1;
  return nullptr;
}

// A texture is released only if the handle holds one, and the handle is cleared before any read,
// so a failed load leaves it empty rather than naming a released texture.
void COGLTextureLoader::empty(TTextureHandle& handle) {
  if (handle.loaded && uploader_) uploader_->release(handle.name);
  handle.loaded = 0;
  handle.name = 0;
}

// The loader is itself the bitmap just decoded, so it passes itself to the uploader. A read error,
// or having no uploader, leaves the handle empty.
const char* COGLTextureLoader::finish(const char* message, TTextureHandle& handle) {
  if (message || !uploader_) return message;
  handle.name = uploader_->upload(*this);
  handle.loaded = 1;
  return nullptr;
}

const char* COGLTextureLoader::loadTexture(const char* path, TTextureHandle& handle) {
  empty(handle);
  // A missing path returns nullptr just as success does; only handle.loaded tells the two apart.
  if (!path) return nullptr;
  return finish(readFile(path), handle);
}

const char* COGLTextureLoader::loadTexture(std::span<const uint8_t> bytes, TTextureHandle& handle) {
  empty(handle);
  return finish(readBytes(bytes), handle);
}

TBackgroundDraw COGLBackground::layout(int viewWidth, int viewHeight) {
  // Stored even when there is nothing to draw, because mouse centres the picture by the last view
  // size.
  this->viewWidth = static_cast<float>(viewWidth);
  this->viewHeight = static_cast<float>(viewHeight);
  TBackgroundDraw d;
  const int w = width(), h = rows();
  if (!loaded() || w <= 0 || h <= 0) return d;
  const float W = this->viewWidth, H = this->viewHeight;
  d.draw = true;
  // These factors stretch each axis on its own and remain in force when fit is set.
  d.zoomX = W / static_cast<float>(w);
  d.zoomY = H / static_cast<float>(h);
  d.width = w;
  d.height = h;
  if (!fit) {
    // The picture always covers the view.
    zoom = std::max({zoom, d.zoomX, d.zoomY});
    // A 400 x 400 picture in an 800 x 600 view needs factors 2 and 1.5, so zoom becomes 2. The
    // width then fills the view exactly and is left alone, while the height shows 300 rows and
    // offsetY may run from 0 to 100. The limited offset is stored, so the next drag starts from
    // what is on screen.
    if (zoom * static_cast<float>(w) > W) {
      float skip = std::min(offsetX, static_cast<float>(w) - W / zoom);
      if (skip < 0) skip = 0;
      offsetX = skip;
      d.skipColumns = static_cast<int>(skip);
      d.zoomX = zoom;
      d.width = static_cast<int>(W / zoom);
    }
    if (zoom * static_cast<float>(h) > H) {
      float skip = std::min(offsetY, static_cast<float>(h) - H / zoom);
      if (skip < 0) skip = 0;
      offsetY = skip;
      d.skipRows = static_cast<int>(skip);
      d.zoomY = zoom;
      d.height = static_cast<int>(H / zoom);
    }
  }
  return d;
}

void COGLBackground::mouse(int phase, int keys, int x, int y) {
  if (phase == 0) {
    pressX_ = x;
    pressY_ = y;
    // Drags are measured from the offsets at the press, so moving and releasing never depends on
    // earlier drags.
    pressOffsetX_ = static_cast<int>(offsetX);
    pressOffsetY_ = static_cast<int>(offsetY);
    return;
  }
  if (phase != 1) return;
  // Two thirds of the mouse movement counts: 150 pixels become 100.
  int dx = (x - pressX_) * 100 / 150;
  int dy = (y - pressY_) * 100 / 150;
  const bool ctrl = (keys & kMouseKeyControl) != 0;
  const bool shift = (keys & kMouseKeyShift) != 0;
  // Control switches between fitted and free view. On leaving the fitted view the movement is
  // zeroed, which leads into the reset below: zoom 1 and a centred picture.
  if (ctrl) {
    fit = fit ? 0 : 1;
    if (fit) return;
    dx = dy = 0;
  }
  if (shift || ctrl) {
    const int d2 = dx * dx + dy * dy;
    if (d2 >= 2) {
      // The drag's length sets the factor and the sign of dx the direction. A drag of 45 right and
      // 60 down scales to 30 and 40, length 50, and zooms in by 1.5; a purely vertical drag
      // changes nothing.
      const float e = 0.01f * std::sqrt(static_cast<float>(d2)) + 1.0f;
      if (dx > 0) zoom *= e;
      if (dx < 0) zoom /= e;
      if (zoom <= 0.1f) zoom = 0.1f;
      if (zoom >= 100.0f) zoom = 100.0f;
    } else {
      zoom = 1;
      // This is negative for a picture smaller than the view; layout raises the zoom until the
      // view is covered and brings the offsets into range.
      offsetX = (static_cast<float>(width()) - viewWidth) * 0.5f;
      offsetY = (static_cast<float>(rows()) - viewHeight) * 0.5f;
    }
    return;
  }
  // The signs differ because columns count from the left while rows normally count from the
  // bottom. The result may be out of range until layout limits it.
  offsetX = static_cast<float>(pressOffsetX_ - dx);
  offsetY = static_cast<float>(pressOffsetY_ + dy);
}

size_t COGLCapture::rowBytes() const {
  return width_ > 0 ? paddedRow(width_) : 0;
}

// Marks the capture as taken before any pixel is written, so the caller must fill the returned
// buffer. When it returns nullptr, the earlier capture and its size are unchanged.
uint8_t* COGLCapture::prepare(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t need = paddedRow(width) * static_cast<size_t>(height);
  if (need > buffer_.size()) {
    try {
      buffer_.resize(need + 1000);
    } catch (...) {
      return nullptr;
    }
  }
  width_ = width;
  height_ = height;
  captured_ = 1;
  return buffer_.data();
}

bool COGLCapture::setCapture(int width, int height, const uint8_t* rgbRows) {
  uint8_t* out = prepare(width, height);
  if (!out || !rgbRows) return false;
  // The source must hold height rows with the same padding as the buffer.
  std::memcpy(out, rgbRows, paddedRow(width) * static_cast<size_t>(height));
  return true;
}

namespace {

// The picture a capture's BMP holds: the width cut to a multiple of 4 (of 8 and halved at
// half size), the height halved at half size.
void bmpSize(int width, int height, bool half, int& w, int& h) {
  // A width divisible by 4 makes rows of 3 x width bytes that need no padding. A 1023 x 767
  // capture becomes 1020 x 767, or 508 x 383 at half size, where cutting to a multiple of 8 keeps
  // the halved width divisible by 4.
  w = width & ~(half ? 7 : 3);
  h = half ? (height & ~1) : height;
  if (half) {
    w /= 2;
    h /= 2;
  }
}

}  // namespace

uint64_t COGLCapture::bmpFileSize(int width, int height, bool half) {
  if (width <= 0 || height <= 0) return 0;
  int w = 0, h = 0;
  bmpSize(width, height, half, w, h);
  // Multiplied in 64 bits: 1023 x 767 at full size gives 54 + 1020 * 767 * 3 = 2347074 bytes.
  return kPixelOffset + uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 3;
}

std::vector<uint8_t> COGLCapture::bmpBytes(bool half) const {
  std::vector<uint8_t> out;
  if (!captured_) return out;
  int w = 0, h = 0;
  bmpSize(width_, height_, half, w, h);
  const uint32_t imageBytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 3;
  appendBmpHeaders(out, w, h, imageBytes);
  const int step = half ? 2 : 1;
  // The stride is that of the full capture, not of the cut width, so the columns cut off at the
  // right are stepped over.
  const size_t row = rowBytes();
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = buffer_.data() + static_cast<size_t>(y * step) * row;
    for (int x = 0; x < w; ++x) {
      // Half size takes every second pixel of every second row, without averaging. Rows need no
      // reversal, as a positive BMP height also means bottom row first.
      const uint8_t* p = src + static_cast<size_t>(x * step) * 3;
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
  }
  return out;
}

bool COGLCapture::writeBmp(const std::string& path, bool half) const {
  if (!captured_) return false;
  const std::vector<uint8_t> bytes = bmpBytes(half);
  return platform::writeFileAtomic(path, bytes.data(), bytes.size());
}

uint32_t COGLCapture::sample(float u, float v) const {
  if (!captured_) return 0;
  int column = static_cast<int>(static_cast<float>(width_ - 1) * u);
  // v is turned over because row 0 is the bottom: with 101 rows, v = 0 reads row 100 and v = 0.25
  // row 75.
  int row = static_cast<int>((1.0f - v) * static_cast<float>(height_ - 1));
  column = std::clamp(column, 0, width_ - 1);
  row = std::clamp(row, 0, height_ - 1);
  const uint8_t* p =
      buffer_.data() + static_cast<size_t>(row) * rowBytes() + static_cast<size_t>(column) * 3;
  return p[0] + 256u * p[1] + 65536u * p[2];
}

TThumbnailPixels COGLCapture::thumbnail(int maxSide) const {
  TThumbnailPixels t;
  if (!captured_ || maxSide < 1) return t;
  const int64_t s = maxSide;
  if (width_ > height_) {
    t.width = maxSide;
    // 800 x 600 with maxSide 100 gives 100 x 75. The lower limit of 1 keeps a very flat capture
    // from losing its short side.
    t.height = static_cast<int>(std::clamp<int64_t>(int64_t{height_} * s / width_, 1, s));
  } else {
    t.height = maxSide;
    t.width = static_cast<int>(std::clamp<int64_t>(int64_t{width_} * s / height_, 1, s));
  }
  t.colours.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
  for (int j = 0; j < t.height; ++j) {
    // Dividing by one less than the height makes the first and last rows sample the capture's
    // edges; a single row uses 0 to avoid dividing by zero.
    const float v = t.height > 1 ? static_cast<float>(j) / static_cast<float>(t.height - 1) : 0.f;
    for (int i = 0; i < t.width; ++i) {
      const float u = t.width > 1 ? static_cast<float>(i) / static_cast<float>(t.width - 1) : 0.f;
      t.colours[static_cast<size_t>(j) * static_cast<size_t>(t.width) + static_cast<size_t>(i)] =
          sample(u, v);
    }
  }
  return t;
}

bool COGLCapture::fillThumbnail(TPoseImage& image) const {
  // Cleared first, so that each early return leaves the picture invalid.
  image.valid = false;
  const TThumbnailPixels t = thumbnail(image.maxSide);
  if (t.colours.empty() || !image.setSize(t.width, t.height)) return false;
  for (int j = 0; j < t.height; ++j) {
    for (int i = 0; i < t.width; ++i)
      image.setPixel(i, j,
                     t.colours[static_cast<size_t>(j) * static_cast<size_t>(t.width) +
                               static_cast<size_t>(i)]);
  }
  image.valid = true;
  return true;
}

bool COGLCapture::setFromBitmap(const COGLBitmap& bitmap) {
  if (!bitmap.loaded() || bitmap.width() <= 0 || bitmap.rows() <= 0) return false;
  const int w = bitmap.width(), h = bitmap.rows();
  uint8_t* out = prepare(w, h);
  if (!out) return false;
  // One stride serves both sides, since bitmap and capture pad rows of equal width alike.
  const size_t row = rowBytes();
  // The capture runs bottom row first, as a bitmap of positive height does.
  const bool topFirst = bitmap.info().height < 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.pixels() + static_cast<size_t>(topFirst ? h - 1 - y : y) * row;
    uint8_t* dst = out + static_cast<size_t>(y) * row;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return true;
}

std::vector<uint8_t> poseImageBmp(const TPoseImage& image) {
  std::vector<uint8_t> out;
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0) return out;
  const size_t row = paddedRow(w);
  // Unlike a capture's BMP, the width is not cut, so the padding is part of the image size.
  const uint32_t imageBytes = static_cast<uint32_t>(row * static_cast<size_t>(h));
  appendBmpHeaders(out, w, h, imageBytes);
  // Bottom row first; row 0 of the picture is its top.
  for (int y = h - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = TPoseImage::colourOf(image.pixel(x, y));
      out.push_back(static_cast<uint8_t>(colour >> 16));
      out.push_back(static_cast<uint8_t>(colour >> 8));
      out.push_back(static_cast<uint8_t>(colour));
    }
    // Fills the row with zeros up to its stride: 5 pixels write 15 bytes and get one more.
    out.resize(start + row, 0);
  }
  return out;
}
