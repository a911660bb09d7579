// What the view computes per frame: colours, light directions, captures and graphics options.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/ByteCursor.h"
#include "render/ViewScene.h"

namespace {

// Checks the values the view works out for a frame against numbers worked by hand or by a second
// route, without opening a window. Colours, light directions and the scene matrix are plain
// functions of their inputs, while the capture sequence and the loading phase keep state and are
// stepped frame by frame. The graphics options are read from text and also written to a file and
// read back. The last test projects points to pixels and checks that the picking ray leads back to
// them.
TEST(RenderViewScene, ClearColourBlendsBackgroundTowardsHighlight) {
  struct Case {
    uint32_t background, highlight;
    float h;
    float rgb[3];
  } cases[] = {
      {0x000000, 0xFFFFFF, 0.8f, {0.8f, 0.8f, 0.8f}},
      {0x0000FF, 0xFFFFFF, 0.0f, {1.0f, 0.0f, 0.0f}},  // red in the low byte
      {0x336699, 0x000000, 1.0f, {0, 0, 0}},
      {0x336699, 0x000000, 0.0f, {0x99 / 255.f, 0x66 / 255.f, 0x33 / 255.f}},
  };
  for (const Case& c : cases) {
    float rgb[3];
    // The factor moves each channel from background to highlight: 0 gives the background, 1 the
    // highlight, and 0.8 from black to white gives 0.8.
    clearColour(c.background, c.highlight, c.h, rgb);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-5) << c.background << " " << i;
  }
}

TEST(RenderViewScene, LightColoursScaleTenTimesTheAmbient) {
  float diffuse[4], ambient[4];
  // Red is 25 / 255 = 0.098, times ten 0.98; blue is 1 times ten. The diffuse result is not
  // clamped to 1, and the fourth component stays 1 instead of being scaled.
  lightDiffuse(0x00FF0019, diffuse);  // red 25, blue 255
  EXPECT_NEAR(diffuse[0], 0.98, 0.001);
  EXPECT_NEAR(diffuse[1], 0, 1e-6);
  EXPECT_NEAR(diffuse[2], 10.0, 1e-4);
  EXPECT_EQ(diffuse[3], 1);
  ambientColour(0x00FF0019, ambient);
  EXPECT_NEAR(ambient[0], 0.098, 0.001);
  EXPECT_NEAR(ambient[2], 1.0, 1e-6);
  EXPECT_EQ(ambient[3], 1);
}

TEST(RenderViewScene, LightDirectionFollowsDirectionAndElevation) {
  struct Case {
    int direction, elevation;
    float x, y, z;
  } cases[] = {
      {500, 500, 0, 0, 1},   // straight ahead
      {1000, 500, 0, 0, 1},  // a full turn
      {250, 500, 1, 0, 0},   // a quarter turn about Y the other way round
      {500, 0, 0, 1, 0},     // elevation 0: from above
  };
  for (const Case& c : cases) {
    float p[4];
    lightPosition(c.direction, c.elevation, p);
    float q[4];
    // Expected, as the camera turns: Ry then Rx of (0, 0, 1).
    TMatrix4 m;
    // Direction 0 to 1000 spans -180 to 180 degrees and elevation 0 to 1000 spans -90 to 90, so
    // 500 means no turn in both. The turn about Y has to come before the one about X; swapping
    // them gives other directions.
    m.rotateEuler(0, 0.36f * c.direction - 180, 0);
    m.rotateEuler(0.18f * c.elevation - 90, 0, 0);
    TVector3 v{0, 0, 1};
    m.transformPoint(v);
    q[0] = v.x, q[1] = v.y, q[2] = v.z;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-5);
    // The absolute components of a unit vector add up to 1 only when it lies along an axis, as
    // every row of the table does. The signs are compared in the loop above, against the matrix.
    EXPECT_NEAR(std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]),
                std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z), 1e-4)
        << c.direction << " " << c.elevation;
    // In OpenGL a light position with w = 0 is a direction, so the light has no place in the
    // scene.
    EXPECT_EQ(p[3], 0);
  }
}

TEST(RenderViewScene, SceneMatrixScalesTheCameraAfterIt) {
  TMatrix4 camera;
  camera.translate(1, 2, 3);
  const TMatrix4 m = sceneMatrix(camera);
  TVector3 v{1, 1, 1};
  m.transformPoint(v);
  // The camera moves the point first, then the scale applies: (1 + 1) x 10 = 20, (1 + 2) x 10 = 30
  // and (1 + 3) x -10 = -40. The sign change puts what is in front of the camera at negative z.
  EXPECT_FLOAT_EQ(v.x, 20);
  EXPECT_FLOAT_EQ(v.y, 30);
  EXPECT_FLOAT_EQ(v.z, -40);
}

TEST(RenderViewScene, CaptureNumbersCountUpAndCarry) {
  struct Case {
    std::string before, after;
  } cases[] = {{"shot0000.bmp", "shot0001.bmp"}, {"shot0009.bmp", "shot0010.bmp"},
               {"shot0999.bmp", "shot1000.bmp"}, {"shot9999.bmp", "shot0000.bmp"},
               {"a19999.bmp", "a10000.bmp"},     {"x9.bmp", "x0.bmp"}};
  // At most the last four digits count. The carry stops there, so a19999 becomes a10000 with its
  // leading 1 untouched, and a number of all nines starts again at zero.
  for (const Case& c : cases) {
    std::string name = c.before;
    advanceCaptureNumber(name);
    EXPECT_EQ(name, c.after);
  }
}

TEST(RenderViewScene, ACaptureSequenceWithSkipThreeTakesEveryFourthFrame) {
  TCaptureSequence sequence;
  // Three pictures with three frames passed over between them: frames 0, 4 and 8. The loop runs on
  // to frame 19 to show that nothing follows the third.
  sequence.start("/tmp/run0000.bmp", 3, true, 3);
  std::vector<int> capturedFrames;
  std::vector<std::string> names;
  for (int frame = 0; frame < 20; ++frame) {
    std::string path;
    bool half = false;
    if (sequence.next(path, half)) {
      capturedFrames.push_back(frame);
      names.push_back(path);
      EXPECT_TRUE(half);
    }
  }
  EXPECT_EQ(capturedFrames, (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(names,
            (std::vector<std::string>{"/tmp/run0000.bmp", "/tmp/run0001.bmp", "/tmp/run0002.bmp"}));
}

TEST(RenderViewScene, ACancelledCaptureTakesNoFurtherFrame) {
  TCaptureSequence sequence;
  sequence.start("/tmp/run0000.bmp", 90, false, 0);
  std::string path;
  bool half = false;
  ASSERT_TRUE(sequence.next(path, half));
  EXPECT_EQ(sequence.total, 90);
  sequence.cancel();
  EXPECT_FALSE(sequence.next(path, half));
  // A call that returns false leaves the path as it was, and the total survives the cancel.
  EXPECT_EQ(path, "/tmp/run0000.bmp");
  EXPECT_EQ(sequence.total, 90);
}

TEST(RenderViewScene, CaptureProgressCountsFramesAndDiskSpace) {
  EXPECT_EQ(captureFramesText(12, 90), "Frames written: 12 of 90");
  // 90 full-size pictures of 1472 x 1004.
  const uint64_t picture = 54 + 1472 * 1004 * 3;
  // The picture size is a 54-byte BMP header plus 3 bytes per pixel; rows of 4416 bytes need no
  // padding. Twelve pictures take 53204616 bytes, which is 50.7 MB at 1048576 bytes each.
  EXPECT_EQ(captureSpaceText(12, 90, picture), "Disk space: 50.7 MB of 381 MB");
  EXPECT_EQ(captureSpaceText(0, 3000, picture), "Disk space: 0 bytes of 12.4 GB");
  struct Case {
    uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},      {1023, "1023 bytes"},   {1024, "1.0 KB"},
               {1536, "1.5 KB"},    {102400, "100 KB"},     {1048575, "1024 KB"},
               {1048576, "1.0 MB"}, {3ull << 30, "3.0 GB"}, {5ull << 40, "5.0 TB"}};
  // Units step by 1024, with one decimal below 100 and none from there on. The unit is chosen
  // before rounding, so 1048575 bytes read as 1024 KB and not as 1.0 MB.
  for (const Case& c : cases) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

TEST(RenderViewScene, LoadingLastsFiveFramesUnlessSkipped) {
  TLoadingPhase phase;
  std::vector<bool> ends;
  // Only the fifth step reports the end, so whatever waits for it is triggered once; later steps
  // return false again.
  for (int i = 0; i < 7; ++i) ends.push_back(phase.step());
  EXPECT_EQ(ends, (std::vector<bool>{false, false, false, false, true, false, false}));
  TLoadingPhase skipped;
  skipped.skip = true;
  EXPECT_TRUE(skipped.step());
  EXPECT_FALSE(skipped.loading());
}

TGraphicsOptions readOptions(const std::string& text, bool& accepted) {
  TGraphicsOptions options;
  TByteCursor cursor(text.data(), text.size());
  // The opening line is passed separately, so the text must begin after it. The capitals show that
  // the tag's case does not matter.
  accepted = options.readSection("<FRAME>", cursor);
  return options;
}

TEST(RenderFrameSection, LinesSetOptionsZeroToSixOnly) {
  bool accepted = false;
  // The lines numbered 7 and -1 are out of range and are passed over, as is the empty line,
  // without ending the section.
  const TGraphicsOptions options =
      readOptions("0 3\n\n7 99\n-1 5\n6 16\n2\n</frame>\n1 8\n", accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(options.value[0], 3);
  EXPECT_EQ(options.value[6], 16);
  EXPECT_EQ(options.value[2], 0);  // a missing value reads as 0
  EXPECT_EQ(options.value[1], 0);  // after the closing line
  TGraphicsOptions other;
  TByteCursor none(nullptr, 0);
  EXPECT_FALSE(other.readSection("<camera>", none));
}

TEST(RenderFrameSection, WrittenSectionReadsBack) {
  TGraphicsOptions written;
  // Gives -3, -2, 1, 6 and so on: all different, so swapped options would show, and some negative.
  for (int i = 0; i < TGraphicsOptions::kCount; ++i) written.value[i] = i * i - 3;
  // Written to a file and read back (memory streams are POSIX only).
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tavorin-frame-" + std::to_string(getpid()));
  // Binary mode keeps line ends as single bytes on Windows too, which the comparison of the first
  // 13 characters needs.
  FILE* file = std::fopen(path.string().c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  written.writeSection(file);
  // C requires a repositioning call between writing to a stream and reading from it.
  std::rewind(file);
  char buffer[256] = {};
  EXPECT_GT(std::fread(buffer, 1, sizeof buffer - 1, file), 0u);
  std::fclose(file);
  std::filesystem::remove(path);
  const std::string text = buffer;
  EXPECT_EQ(text.substr(0, 13), "<frame>\n0 -3\n");
  bool accepted = false;
  // Drops the 8 characters of the opening line, which readOptions supplies itself.
  const TGraphicsOptions read = readOptions(text.substr(8), accepted);
  for (int i = 0; i < TGraphicsOptions::kCount; ++i) EXPECT_EQ(read.value[i], written.value[i]);
}

}  // namespace

namespace {

// A point of the world seen at a pixel: the ray through that pixel passes through the point.
TEST(RenderViewScene, TheRayThroughAPixelMeetsWhatIsDrawnThere) {
  TMatrix4 camera;
  camera.rotateEuler(10, 30, 0);
  camera.translate(0.1f, -0.08f, 3.0f);
  const int width = 800, height = 600;
  const TMatrix4 m = sceneMatrix(camera);
  // Half the height and half the width of the near plane at distance 0.1, for a 45 degree vertical
  // view: about 0.0414 and 0.0552.
  const double top = 0.1 * std::tan(22.5 * 3.14159265358979 / 180), side = top * width / height;
  const TVector3 points[] = {{0, 0.1f, 0}, {0.05f, 0.12f, 0.02f}, {-0.08f, 0.05f, -0.03f}};
  for (const TVector3& p : points) {
    TVector3 e;
    m.transformPoint(p, e);
    ASSERT_LT(e.z, 0);
    // Where the perspective puts it, in window pixels (y down).
    const double nx = (e.x / -e.z) * 0.1 / side, ny = (e.y / -e.z) * 0.1 / top;
    // The half pixel is taken off because pixel n has its centre at n + 0.5.
    const double px = (nx + 1) / 2 * width - 0.5, py = (1 - ny) / 2 * height - 0.5;
    TVector3 o, d, r, u;
    ASSERT_TRUE(viewRay(camera, width, height, static_cast<int>(std::lround(px)),
                        static_cast<int>(std::lround(py)), o, d, r, u));
    // The distance of p from the ray, against what half a pixel amounts to there.
    const TVector3 w{p.x - o.x, p.y - o.y, p.z - o.z};
    // The length of w along the ray, which holds for a direction d of unit length.
    const float along = w.x * d.x + w.y * d.y + w.z * d.z;
    const TVector3 off{w.x - along * d.x, w.y - along * d.y, w.z - along * d.z};
    const float miss = std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z);
    EXPECT_GT(along, 0);
    // The bound is one pixel's height at that distance, about 0.00138 x along. Rounding to a whole
    // pixel shifts the ray by up to half a pixel on each axis, about 0.71 diagonally, which stays
    // below it.
    EXPECT_LT(miss, along * 2 * top / 0.1 / height);
    // Right and up are at right angles to each other and to the middle of the view.
    EXPECT_NEAR(r.x * u.x + r.y * u.y + r.z * u.z, 0, 1e-4);
  }
  TVector3 o, d, r, u;
  // A view without width has no ray, and the call reports that by returning false.
  EXPECT_FALSE(viewRay(camera, 0, 600, 0, 0, o, d, r, u));
}

}  // namespace
