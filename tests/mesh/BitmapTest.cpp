// BMP reading, capture writing and sampling, and the background's mouse arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Builders.h"
#include "mesh/Bitmap.h"
#include "platform/FileIO.h"
#include "poselib/PoseImage.h"

using namespace bitmap_messages;

namespace {

// Blue, green, red of stored pixel (x, y).
std::array<int, 3> pixel(const COGLBitmap& b, int x, int y) {
  // Rows are stepped by rowBytes(), not by 3 * width, so padding is skipped: in a 3 pixel wide
  // bitmap pixel (1, 1) starts at byte 12 + 3 = 15.
  const uint8_t* p = b.pixels() + static_cast<size_t>(y) * b.rowBytes() + 3 * x;
  return {p[0], p[1], p[2]};
}

TEST(BitmapTest, TrueColourRowsKeepTheirPadding) {
  COGLBitmap b;
  ASSERT_EQ(b.readBytes(bmpBytes({.width = 3, .height = 2, .bits = 24})), nullptr);
  EXPECT_TRUE(b.loaded());
  EXPECT_EQ(b.width(), 3);
  EXPECT_EQ(b.rows(), 2);
  // Three pixels take 9 bytes, and a BMP row is filled up to a multiple of four.
  EXPECT_EQ(b.rowBytes(), 12u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(b, x, y), (std::array<int, 3>{x, y, 100 + x + y}));
}

TEST(BitmapTest, PaletteBitmapUsesItsOwnColourTable) {
  COGLBitmap b;
  ASSERT_EQ(b.readBytes(bmpBytes({.width = 5, .height = 3, .bits = 8})), nullptr);
  // The recipe numbers its palette pixels 10 * y + x, so this one is entry 24, whose colour is
  // blue 24, green 231 and red 12.
  const int index = 10 * 2 + 4;  // pixel (4, 2)
  EXPECT_EQ(pixel(b, 4, 2), (std::array<int, 3>{index, 255 - index, index / 2}));
  // A short table and bytes beyond it before the pixels.
  ASSERT_EQ(b.readBytes(bmpBytes(
                {.width = 2, .height = 2, .bits = 8, .paletteEntries = 16, .extraOffset = 7})),
            nullptr);
  // Entry 11 lies inside the table of 16. The 7 extra bytes mean the pixels must be found by the
  // header's offset, not by where the table ends.
  EXPECT_EQ(pixel(b, 1, 1), (std::array<int, 3>{11, 244, 5}));
}

// A negative height marks a BMP stored top row first. rows() gives the plain count while info()
// keeps the sign, and the rows are not turned over: row 2 of the file is still row 2 in memory.
TEST(BitmapTest, NegativeHeightReadsRowsInFileOrder) {
  COGLBitmap b;
  ASSERT_EQ(b.readBytes(bmpBytes({.width = 2, .height = -3, .bits = 24})), nullptr);
  EXPECT_EQ(b.rows(), 3);
  EXPECT_EQ(b.info().height, -3);
  EXPECT_EQ(pixel(b, 1, 2), (std::array<int, 3>{1, 2, 103}));
}

// Each bad file is read into a bitmap that already holds a good one, so a loaded flag left over
// from the first read would show.
TEST(BitmapTest, FailuresClearTheLoadedFlag) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> notBm = bmpBytes({});
  notBm[0] = 'X';
  std::vector<uint8_t> smallOffset = bmpBytes({});
  // Byte 10 begins the offset of the pixels. The two headers take 14 + 40 = 54 bytes, so 53 would
  // put the pixels inside them.
  smallOffset[10] = 53;
  std::vector<uint8_t> tooManyRows = bmpBytes({});
  tooManyRows[22] = 200;  // height 200 rows in a file of two
  const Case cases[] = {
      {bmpBytes({.bits = 4}), kColours},
      {bmpBytes({.bits = 32}), kColours},
      {bmpBytes({.bits = 16}), kColours},
      {notBm, kRead},
      {smallOffset, kRead},
      {tooManyRows, kRead},
  };
  for (const Case& c : cases) {
    COGLBitmap b;
    ASSERT_EQ(b.readBytes(bmpBytes({})), nullptr);
    EXPECT_STREQ(b.readBytes(c.bytes), c.message);
    EXPECT_FALSE(b.loaded());
  }
  COGLBitmap b;
  EXPECT_STREQ(b.readFile("/nonexistent/x.bmp"), kOpen);
}

// Cuts the file at each length from 0 up to one byte short of whole, so the end falls in the
// headers, the colour table and the pixels in turn. The second recipe is there for the table.
TEST(BitmapTest, EveryPrefixFails) {
  for (const BmpRecipe& recipe :
       {BmpRecipe{.width = 3, .height = 2, .bits = 24},
        BmpRecipe{.width = 3, .height = 2, .bits = 8, .paletteEntries = 4}}) {
    const std::vector<uint8_t> bytes = bmpBytes(recipe);
    for (size_t n = 0; n < bytes.size(); ++n) {
      COGLBitmap b;
      EXPECT_STREQ(b.readBytes(std::span(bytes.data(), n)), kRead) << n;
    }
  }
}

// A capture whose pixel (x, y) is red x, green y, blue 7 (y from the bottom).
COGLCapture captureOf(int w, int h) {
  // Rounds the row up to a multiple of four: 641 pixels take 1923 bytes, stored as 1924.
  const size_t row = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> rgb(row * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = rgb.data() + static_cast<size_t>(y) * row + 3 * x;
      // The casts wrap at 256, so column 300 holds red 44. Expected values past column or row 255
      // have to allow for that.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7;
    }
  COGLCapture c;
  // The rows in rgb last only until this function returns, so the capture handed back must not
  // depend on them.
  c.setCapture(w, h, rgb.data());
  return c;
}

// The odd width is deliberate: 641 columns are written as 640, and as 320 when halved.
TEST(CaptureTest, WrittenSizesAndPixels) {
  const COGLCapture c = captureOf(641, 480);
  struct Case {
    bool half;
    int width, height;
  } cases[] = {{false, 640, 480}, {true, 320, 240}};
  for (const Case& k : cases) {
    COGLBitmap back;
    ASSERT_EQ(back.readBytes(c.bmpBytes(k.half)), nullptr);
    EXPECT_EQ(back.width(), k.width);
    EXPECT_EQ(back.rows(), k.height);
    EXPECT_EQ(back.info().bitsPerPixel, 24);
    // At half size, pixel (5, 3) comes from (10, 6) of the capture and so reads blue 7, green 6,
    // red 10.
    const int step = k.half ? 2 : 1;
    // Stored as blue, green, red: every second pixel of every second row when half.
    EXPECT_EQ(pixel(back, 5, 3), (std::array<int, 3>{7, 3 * step, 5 * step}));
    // What a capture's progress counts a picture as.
    EXPECT_EQ(COGLCapture::bmpFileSize(641, 480, k.half), c.bmpBytes(k.half).size());
  }
  // With no width there is no picture, so the size is 0 and not the 54 bytes of the headers.
  EXPECT_EQ(COGLCapture::bmpFileSize(0, 480, false), 0u);
  const auto path = std::filesystem::temp_directory_path() / "tavorin-capture-test.bmp";
  ASSERT_TRUE(c.writeBmp(path.string(), true));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFile(path.string(), bytes));
  EXPECT_EQ(bytes, c.bmpBytes(true));
  EXPECT_EQ(bytes.size(), 54u + 320 * 240 * 3);
  std::filesystem::remove(path);
  EXPECT_FALSE(COGLCapture().writeBmp(path.string(), false));
}

TEST(CaptureTest, SamplingAndThumbnails) {
  const COGLCapture c = captureOf(200, 100);
  // Samples take fractions of the view with y running down, while the capture's rows run up, so y
  // = 0 reads row 99. Red is in the lowest byte, then green, then blue.
  EXPECT_EQ(c.sample(0, 0), 0u + 256u * 99 + 65536u * 7);  // top left of the view
  EXPECT_EQ(c.sample(1, 1), 199u + 0 + 65536u * 7);        // bottom right
  EXPECT_EQ(c.sample(-3, 5), c.sample(0, 1));              // clamped
  EXPECT_EQ(COGLCapture().sample(0.5f, 0.5f), 0u);

  // The longer side becomes 64 and the other keeps the proportion: 100 * 64 / 200 = 32.
  const TThumbnailPixels wide = c.thumbnail(64);
  EXPECT_EQ(wide.width, 64);
  EXPECT_EQ(wide.height, 32);
  EXPECT_EQ(wide.colours[0], c.sample(0, 0));
  // Thumbnail rows start at the top, so the last element is the bottom right corner.
  EXPECT_EQ(wide.colours[31 * 64 + 63], c.sample(1, 1));

  // In proportion the width would be 64 / 300 of a pixel; it is held at 1 so that the thumbnail is
  // not empty.
  const TThumbnailPixels tall = captureOf(1, 300).thumbnail(64);
  EXPECT_EQ(tall.width, 1);
  EXPECT_EQ(tall.height, 64);
}

TEST(CaptureTest, AThumbnailFillsAPosePicture) {
  const COGLCapture c = captureOf(200, 100);
  TPoseImage picture;
  ASSERT_TRUE(c.fillThumbnail(picture));
  EXPECT_TRUE(picture.valid);
  EXPECT_EQ(picture.width, 128);
  EXPECT_EQ(picture.height, 64);
  // The top 5, 6 and 5 bits of red, green and blue.
  EXPECT_EQ(picture.pixel(0, 0), TPoseImage::pixelOf(c.sample(0, 0)));
  // Bottom right is red 199, green 0, blue 7. Five bits of red leave 24, and the blue is too small
  // to leave anything.
  EXPECT_EQ(picture.pixel(127, 63), uint16_t((199 >> 3) << 11 | (7 >> 3)));
  // A failed fill clears valid, yet the steps below still expect the 128 by 64 size and its
  // pixels, so poseImageBmp has to work from a picture that is not valid.
  EXPECT_FALSE(COGLCapture().fillThumbnail(picture));
  EXPECT_FALSE(picture.valid);

  // A bitmap taken as a capture, and a picture written as a bitmap, keep their rows.
  COGLBitmap bitmap;
  ASSERT_EQ(bitmap.readBytes(poseImageBmp(picture)), nullptr);
  EXPECT_EQ(bitmap.width(), 128);
  EXPECT_EQ(bitmap.rows(), 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      // colourOf has red in the low byte and pixel() gives blue first, hence the reversed shifts.
      // The picture counts rows from the top and the bitmap from the bottom, hence 63 - y.
      const uint32_t colour = TPoseImage::colourOf(picture.pixel(x, y));
      ASSERT_EQ(
          pixel(bitmap, x, 63 - y),
          (std::array<int, 3>{int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF)}));
    }
  }
  COGLCapture again;
  ASSERT_TRUE(again.setFromBitmap(bitmap));
  EXPECT_EQ(again.sample(0, 0), TPoseImage::colourOf(picture.pixel(0, 0)));
  EXPECT_EQ(again.sample(1, 1), TPoseImage::colourOf(picture.pixel(127, 63)));
}

class BackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bg.readBytes(bmpBytes({.width = 400, .height = 300, .bits = 24})), nullptr);
    // The mouse arithmetic depends on the view's size, so a layout has to come before the first
    // drag.
    bg.layout(200, 100);
  }
  // The call with 0 sets the starting point and the call with 1 moves away from it by (dx, dy).
  // Each drag starts afresh, so drags can follow one another.
  void drag(int keys, int dx, int dy) {
    bg.mouse(0, keys, 50, 50);
    bg.mouse(1, keys, 50 + dx, 50 + dy);
  }
  COGLBackground bg;
};

TEST_F(BackgroundTest, CtrlClickTogglesFittingAndCentres) {
  bg.zoom = 3;
  drag(kMouseKeyControl, 0, 0);
  EXPECT_EQ(bg.fit, 0);
  EXPECT_FLOAT_EQ(bg.zoom, 1);
  EXPECT_FLOAT_EQ(bg.offsetX, 100);  // (400 - 200) / 2
  EXPECT_FLOAT_EQ(bg.offsetY, 100);  // (300 - 100) / 2
  bg.zoom = 3;
  // Moving 90 pixels with Ctrl held still counts as one toggle and neither pans nor zooms. Turning
  // fitting back on leaves the zoom at 3.
  drag(kMouseKeyControl, 90, 0);
  EXPECT_EQ(bg.fit, 1);
  EXPECT_FLOAT_EQ(bg.zoom, 3);
}

TEST_F(BackgroundTest, ShiftDragZoomsWithinItsRange) {
  bg.fit = 0;
  drag(kMouseKeyShift, 150, 0);
  EXPECT_FLOAT_EQ(bg.zoom, 2);
  drag(kMouseKeyShift, -150, 0);
  EXPECT_FLOAT_EQ(bg.zoom, 1);
  // Both loops drag far past the limits, so what is measured is the clamp to 0.1 and 100. The
  // lower limit is less than the 0.5 that would cover this view; raising it is left to layout.
  for (int i = 0; i < 20; ++i) drag(kMouseKeyShift, 1500, 0);
  EXPECT_FLOAT_EQ(bg.zoom, 100);
  for (int i = 0; i < 40; ++i) drag(kMouseKeyShift, -1500, 0);
  EXPECT_FLOAT_EQ(bg.zoom, 0.1f);
}

TEST_F(BackgroundTest, PlainDragPansAndTheViewStaysCovered) {
  bg.fit = 0;
  bg.offsetX = 40;
  bg.offsetY = 40;
  drag(0, 30, 15);  // 20 and 10 image pixels
  // Dragging right lowers offsetX while a positive dy raises offsetY: 40 - 20 and 40 + 10.
  EXPECT_FLOAT_EQ(bg.offsetX, 20);
  EXPECT_FLOAT_EQ(bg.offsetY, 50);

  // Zoom below what covers the view is raised; offsets stay inside the picture.
  bg.zoom = 0.1f;
  bg.offsetX = 1000;
  bg.offsetY = -5;
  // At zoom 2 the view shows 800 / 2 = 400 columns, the whole width, so the offset of 1000 has no
  // room and becomes 0. The negative row offset is raised to 0 too.
  const TBackgroundDraw d = bg.layout(800, 300);
  ASSERT_TRUE(d.draw);
  EXPECT_FLOAT_EQ(bg.zoom, 2);  // 800 / 400 covers the width
  EXPECT_EQ(d.width, 400);
  EXPECT_EQ(d.skipColumns, 0);
  EXPECT_EQ(d.height, 150);
  EXPECT_EQ(d.skipRows, 0);
  bg.zoom = 4;
  bg.offsetX = 1000;
  const TBackgroundDraw z = bg.layout(800, 300);
  EXPECT_EQ(z.width, 200);
  EXPECT_EQ(z.skipColumns, 200);  // 400 - 800 / 4
  EXPECT_FLOAT_EQ(z.zoomX, 4);

  bg.fit = 1;
  // Fitting stretches each axis by itself, 800 / 400 and 300 / 300, and ignores the zoom of 4 set
  // above.
  const TBackgroundDraw f = bg.layout(800, 300);
  EXPECT_FLOAT_EQ(f.zoomX, 2);
  EXPECT_FLOAT_EQ(f.zoomY, 1);
  EXPECT_EQ(f.width, 400);
  EXPECT_FALSE(COGLBackground().layout(10, 10).draw);
}

// Hands out the names 1, 2, 3 in turn and records what is released, so the loader can be tested
// without a graphics context.
class FakeUploader : public TTextureUploader {
 public:
  uint32_t upload(const COGLBitmap& b) override {
    lastWidth = b.width();
    return ++next;
  }
  void release(uint32_t name) override { released.push_back(name); }
  uint32_t next = 0;
  int lastWidth = 0;
  std::vector<uint32_t> released;
};

TEST(TextureLoaderTest, ReplacesAndReleasesTextures) {
  FakeUploader gl;
  COGLTextureLoader loader;
  TTextureHandle handle;
  EXPECT_EQ(loader.loadTexture(bmpBytes({}), handle), nullptr);
  EXPECT_FALSE(handle.loaded);  // no uploader: read, nothing held
  loader.setUploader(&gl);
  EXPECT_EQ(loader.loadTexture(bmpBytes({.width = 7}), handle), nullptr);
  EXPECT_TRUE(handle.loaded);
  EXPECT_EQ(handle.name, 1u);
  EXPECT_EQ(gl.lastWidth, 7);
  // The old texture is given back even though its replacement cannot be read, so a failed load
  // leaves the handle empty instead of showing the previous picture.
  EXPECT_STREQ(loader.loadTexture(bmpBytes({.bits = 32}), handle), kColours);
  EXPECT_FALSE(handle.loaded);
  EXPECT_EQ(gl.released, std::vector<uint32_t>{1});
  // Loading nothing is no error: there is no message and the handle stays empty.
  EXPECT_EQ(loader.loadTexture(nullptr, handle), nullptr);
  EXPECT_FALSE(handle.loaded);
}

}  // namespace
