// The MDL export's pieces: the normal table, packing, frame names, skin bitmaps and the
// resampling of skins into atlas cells.
#include <string>

#include "Builders.h"
#include "animation/Animation.h"
#include "model/NameTable.h"
#include "scene/Figure.h"
#include "scene/Mdl.h"

namespace {

// The inputs use our axes, while the table is in the format's. Our y is the table's third axis, so
// straight up gives 5 and straight down 84. The last two cases lie on opposite sides of the y axis
// in both x and z and still both give 5, so a vector shared by several octants must be reachable
// from each of them.
TEST(Mdl, NormalsTakeTheIndexOfTheNearestTableVectorInTheirOctant) {
  const struct {
    float x, y, z;
    int index;
  } cases[] = {
      {0, 1, 0, 5},
      {0, -1, 0, 84},
      {1, 0, 0, 52},
      {-1, 0, 0, 143},
      // The format's y is our -z: our +z is the table's (0, -1, 0), index 104.
      {0, 0, 1, 104},
      {0, 0, -1, 32},
      {0.3f, 0, 0.95f, 109},
      {0.3f, 0, -0.95f, 36},
      {0.01f, 0.99f, 0.01f, 5},  // nearest to the pole, still octant 0
      {-0.01f, 0.99f, -0.01f, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mdlNormalIndex(c.x, c.y, c.z), c.index) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(Mdl, CoordinatesPackIntoTheScaledRange) {
  const float scale = 2 * 13.5f / 65535;  // a span of 2
  // The offset is the scaled minimum and the scale is the scaled span over 65535, so packing
  // computes (value * 13.5 - offset) / scale. For 1 that is 27 / (27 / 65535) = 65535, and for -1
  // it is 0.
  const float offset = -1 * 13.5f;        // from -1
  EXPECT_EQ(mdlPack(-1, scale, offset), 0);
  // Values outside the span are clamped to its ends and do not wrap round in sixteen bits.
  EXPECT_EQ(mdlPack(-2, scale, offset), 0);
  EXPECT_EQ(mdlPack(1, scale, offset), 65535);
  EXPECT_EQ(mdlPack(5, scale, offset), 65535);
  // The middle comes to 32767.5, so the tolerance accepts either neighbour.
  EXPECT_NEAR(mdlPack(0, scale, offset), 32767, 1);
  // A scale this close to zero stands for an axis without extent. It must give 0, because dividing
  // by it would give a huge number.
  EXPECT_EQ(mdlPack(3, 1e-9f, 0), 0);
}

TEST(Mdl, FramesAreNamedAfterTheirAnimation) {
  const struct {
    const char* animation;
    int number;
    const char* name;
  } cases[] = {
      {"walk", 1, "walk1"},
      {"walk", 3, "walk3"},
      {"", 1, "frame1"},
      {"abcdefghijkl", 7, "abcdefghijkl7"},
      {"abcdefghijklm", 1, "nameoverrun1"},
  };
  // The number is appended to the animation's name. Twelve characters still pass, while thirteen
  // are replaced by the fixed word with the number kept. An empty name becomes "frame".
  for (const auto& c : cases) {
    TMdlFrameName name;
    name.animation = c.animation;
    name.number = c.number;
    EXPECT_EQ(mdlFrameName(name), c.name) << c.animation;
  }
  // The folder goes, with either kind of slash. Of the file name only letters and blanks stay: the
  // digits, the hyphen and the dot of "a2o-walk 2.kfd" are dropped, and the extension's letters
  // remain.
  EXPECT_EQ(sequenceClipName("C:\\Anims\\a2o-walk 2.kfd"), "aowalk kfd");
  EXPECT_EQ(sequenceClipName("/home/me/walk.kfd"), "walkkfd");
}

// Two keyframe animations loaded one after another: "walk" with three keys, "wave" with two.
TEST(Mdl, KeyframeFramesAreNamedAndNumberedWithinTheirAnimation) {
  TNameTable names;
  const int walk = names.add("walk"), wave = names.add("wave");
  TAnimation animation;
  animation.kind = TAnimation::kKeyframeClip;
  ASSERT_TRUE(animation.reset(5));
  // Each pair is the key and the index of the animation's name. The number in the expected names
  // starts again at 1 where the name index changes, so the fourth frame is "wave1".
  const int owners[5][2] = {{4, walk}, {6, walk}, {0, walk}, {9, wave}, {0, wave}};
  for (int i = 0; i < 5; ++i) {
    animation.frame(i)->owner[0] = owners[i][0];
    animation.frame(i)->owner[1] = owners[i][1];
  }
  TMdlKeyframeFrames frames(animation, names);
  ASSERT_EQ(frames.frameCount(), 5);
  TFigure figure;
  const char* expected[5] = {"walk1", "walk2", "walk3", "wave1", "wave2"};
  for (int i = 0; i < 5; ++i) {
    TMdlFrameName name;
    frames.showFrame(figure, i, name);
    EXPECT_EQ(mdlFrameName(name), expected[i]);
    EXPECT_EQ(name.key, owners[i][0]);
  }
  // The five frames are still stored, but another kind of animation offers none of them as
  // keyframes.
  animation.kind = TAnimation::kStaticPose;
  EXPECT_EQ(frames.frameCount(), 0);
}

uint16_t rgb565(int r, int g, int b) {
  // Red takes the top five bits, green six and blue the low five. Red 100 alone gives 100 >> 3 =
  // 12, stored as 12 << 11 = 24576.
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The 24-bit test bitmap's pixel at column x of file row y.
uint16_t recipePixel(int x, int y) {
  // This has to agree with the pixels bmpBytes writes. Red wraps like a byte: column 200 of row 0
  // gives 300 & 255 = 44.
  return rgb565((100 + x + y) & 255, y & 255, x & 255);
}

TEST(Mdl, SkinBitmapsAreCheckedAndReadAs565) {
  const struct {
    BmpRecipe recipe;
    const char* message;
  } cases[] = {
      {{32, 64, 24, 256, 0}, nullptr},
      {{64, 32, 8, 256, 0}, nullptr},
      {{32, 32, 32, 256, 0}, nullptr},
      {{48, 32, 24, 256, 0}, mdl_messages::kWidth},
      {{32, 2048, 24, 256, 0}, mdl_messages::kHeight},
      {{32, -32, 24, 256, 0}, mdl_messages::kHeight},
  };
  for (const auto& c : cases) {
    TMdlSkin skin;
    // openBytes returns null on success and a message otherwise, so the two null tests must agree.
    EXPECT_EQ(skin.openBytes(bmpBytes(c.recipe)) == nullptr, c.message == nullptr);
    if (c.message) {
      EXPECT_STREQ(skin.openBytes(bmpBytes(c.recipe)), c.message);
    }
  }
  std::vector<uint8_t> compressed = bmpBytes({32, 32, 24, 256, 0});
  // Byte 30 of a BMP file begins the compression field, where 0 means plain pixels.
  compressed[30] = 1;
  TMdlSkin skin;
  EXPECT_STREQ(skin.openBytes(compressed), mdl_messages::kCompressed);
  std::vector<uint8_t> mono = bmpBytes({32, 32, 24, 256, 0});
  // Byte 28 is the low byte of the bits per pixel, and 4 is not among the accepted depths 8, 24
  // and 32.
  mono[28] = 4;
  EXPECT_STREQ(skin.openBytes(mono), mdl_messages::kDepth);
  EXPECT_STREQ(skin.open(""), mdl_messages::kOpen);
  EXPECT_STREQ(skin.open("/nonexistent/skin.bmp"), mdl_messages::kOpen);
  EXPECT_EQ(skin.pixel(0, 0), 0);

  ASSERT_EQ(skin.openBytes(bmpBytes({32, 64, 24, 256, 0})), nullptr);
  // pixel takes the row first and the column second, while recipePixel takes the column first.
  // Rows count in file order.
  EXPECT_EQ(skin.pixel(5, 7), recipePixel(7, 5));
  // 8 bits through the palette (blue i, green 255 - i, red i / 2 for entry i).
  ASSERT_EQ(skin.openBytes(bmpBytes({64, 32, 8, 256, 0})), nullptr);
  // Row 3, column 4 holds palette entry 34, which is red 17, green 221 and blue 34.
  const int index = 10 * 3 + 4;
  EXPECT_EQ(skin.pixel(3, 4), rgb565(index / 2, 255 - index, index));
  // A short file leaves the rest black.
  std::vector<uint8_t> cut = bmpBytes({32, 32, 24, 256, 0});
  // A row is 32 pixels of three bytes, 96 in all and already a multiple of four, so no padding is
  // involved. Cutting 192 bytes removes rows 30 and 31, and row 29 is the last whole one.
  cut.resize(cut.size() - 3 * 32 * 2);
  ASSERT_EQ(skin.openBytes(cut), nullptr);
  EXPECT_EQ(skin.pixel(31, 0), 0);
  EXPECT_EQ(skin.pixel(29, 1), recipePixel(1, 29));
}

TEST(Mdl, CellsResampleTheirSkin) {
  const struct {
    int sourceWidth, sourceHeight, width, height;
  } cases[] = {
      {512, 512, 256, 256},  // every second pixel of every second row
      {64, 64, 64, 64},      // one to one
      {32, 32, 64, 128},     // repeated
      {256, 32, 128, 64},
  };
  for (const auto& c : cases) {
    TMdlSkin skin;
    ASSERT_EQ(skin.openBytes(bmpBytes({c.sourceWidth, c.sourceHeight, 24, 256, 0})), nullptr);
    TMdlCellSampler sampler(&skin, c.width, c.height);
    std::vector<uint16_t> out;
    // nextRow appends one row of the cell to the vector and moves on through the skin, so it is
    // called once per row, in order.
    for (int r = 0; r < c.height; ++r) sampler.nextRow(out);
    ASSERT_EQ(out.size(), static_cast<size_t>(c.width * c.height));
    // The In values tell how many source rows or columns make one of the cell, the Out values how
    // often one is repeated. For each axis at least one of the two is 1.
    const int rowIn = std::max(c.sourceHeight / c.height, 1);
    const int rowOut = std::max(c.height / c.sourceHeight, 1);
    const int colIn = std::max(c.sourceWidth / c.width, 1);
    const int colOut = std::max(c.width / c.sourceWidth, 1);
    for (int r = 0; r < c.height; ++r) {
      for (int col = 0; col < c.width; ++col) {
        // When shrinking, the last row of each group is taken: from 512 to 256, cell row 0 reads
        // source row (0 + 1) * 2 - 1 = 1. When 32 rows grow to 128, cell rows 0 to 3 all read
        // source row 0.
        const int sourceRow = (r / rowOut + 1) * rowIn - 1;
        const int sourceColumn = (col / colOut + 1) * colIn - 1;
        ASSERT_EQ(out[static_cast<size_t>(r * c.width + col)], recipePixel(sourceColumn, sourceRow))
            << c.sourceWidth << "x" << c.sourceHeight << " " << r << "," << col;
      }
    }
  }
  // Without a skin the cell is black.
  TMdlCellSampler none(nullptr, 64, 64);
  std::vector<uint16_t> out;
  none.nextRow(out);
  EXPECT_EQ(out, std::vector<uint16_t>(64, 0));
}

}  // namespace
