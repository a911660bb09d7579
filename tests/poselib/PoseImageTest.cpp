/*
 * Checks the coding of small 16-bit pictures as raw pixels or as runs along rows or columns, and
 * the file that strings such records together. A generated picture is appended to a byte vector,
 * where the writer picks the coding, and is read back through a cursor that moves past a whole
 * record or stays put. Hand-made bytes pin down the run format and the records that must be
 * refused. The last tests cover scanning a truncated file and sampling a picture for display.
 */
#include "poselib/PoseImage.h"

#include <gtest/gtest.h>

#include "LibraryFiles.h"
#include "model/ByteCursor.h"
#include "poselib/PoseImageFile.h"

namespace {

struct CodingCase {
  const char* what;
  int width, height;
  uint16_t (*pattern)(int i, int j);
  uint16_t tag;
};

TEST(PoseImage, EachCodingReadsBackPixelForPixel) {
  // The tag is the coding the writer has to choose. Rows of one colour cost 3 bytes each, 288 for
  // 96 rows against 24576 raw; a single pixel is raw because 2 bytes beat a stretch of 3. The
  // patterns are plain function pointers, so these lambdas cannot capture.
  const CodingCase cases[] = {
      {"rows of one colour", 128, 96, [](int, int j) { return uint16_t(j * 517); }, kPictureRows},
      {"columns of one colour", 90, 128, [](int i, int) { return uint16_t(i * 311); },
       kPictureColumns},
      {"noise", 37, 41, [](int i, int j) { return uint16_t((i * 7919 + j * 104729) ^ (i * j)); },
       kPictureRaw},
      {"runs longer than 128", 128, 128, [](int, int j) { return uint16_t(j < 64 ? 5 : j); },
       kPictureRows},
      {"one pixel", 1, 1, [](int, int) { return uint16_t(0xF800); }, kPictureRaw},
  };
  for (const CodingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TPoseImage image = pictureOf(c.width, c.height, c.pattern);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(appendPictureRecord(bytes, image, 77));
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), c.tag);
    TByteCursor in(bytes);
    TPoseImage back;
    TPictureRecordInfo info;
    ASSERT_TRUE(readPictureRecord(in, &back, info));
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.id, 77);
    EXPECT_EQ(info.bytes, bytes.size());
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_EQ(back.pixels, image.pixels);
    // The size field: 6 + 8 + 2 x pixels raw, 6 + the run bytes coded.
    const uint32_t size = bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (bytes[5] << 24);
    // The header has 14 bytes. A raw record's size field counts the whole record, a coded one's
    // leaves out 8 bytes: 288 run bytes give 294 in a record of 302.
    EXPECT_EQ(size, c.tag == kPictureRaw ? 14u + 2u * c.width * c.height : bytes.size() - 14 + 6);
  }
}

TEST(PoseImage, RunCostsFollowTheCoderRules) {
  // A run of 2 to 128 equal pixels costs 3 bytes; a stretch 1 + 2 x its length; the last pixel
  // alone is a stretch of one.
  const TPoseImage runs = pictureOf(130, 1, [](int i, int) { return i < 129 ? 9 : 4; });
  // A first byte n below 128 repeats one pixel n + 1 times, and from 128 up it announces n - 127
  // separate pixels. The 129 nines therefore become a full run of 128 and a stretch of two, 9 and
  // 4.
  EXPECT_EQ(encodePictureRuns(runs, false), (std::vector<uint8_t>{127, 9, 0, 129, 9, 0, 4, 0}));
  const TPoseImage last = pictureOf(3, 1, [](int i, int) { return i < 2 ? 6 : 1; });
  EXPECT_EQ(encodePictureRuns(last, false), (std::vector<uint8_t>{1, 6, 0, 128, 1, 0}));
  const TPoseImage mixed =
      pictureOf(5, 1, [](int i, int) { return i == 1 || i == 2 ? 3 : i * 10; });
  EXPECT_EQ(encodePictureRuns(mixed, false),
            (std::vector<uint8_t>{128, 0, 0, 1, 3, 0, 129, 30, 0, 40, 0}));
}

TEST(PoseImage, RecordsThatAreNoPictureFail) {
  auto record = [](uint16_t tag, uint16_t w, uint16_t h, std::vector<uint8_t> data) {
    std::vector<uint8_t> out = {
        uint8_t(tag), uint8_t(tag >> 8), 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8),
        uint8_t(h),   uint8_t(h >> 8),   1, 0, 0, 0};
    for (const uint8_t b : data) out.push_back(b);
    return out;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"unknown tag", record(63, 1, 1, {0, 0})},
      {"more than 16384 pixels", record(64, 129, 128, std::vector<uint8_t>(2 * 129 * 128))},
      {"sides whose product overflows", record(64, 65535, 65535, {})},
      {"no pixels", record(64, 0, 5, {})},
      {"a run past the pixels", record(65, 2, 2, {4, 1, 0})},
      {"a stretch past the pixels", record(66, 2, 1, {130, 1, 0, 2, 0, 3, 0})},
      {"runs past the end", record(65, 4, 4, {3, 1, 0, 140, 1})},
      {"raw pixels past the end", record(64, 4, 4, std::vector<uint8_t>(31))},
  };
  // The bad lengths are off by little: {4, 1, 0} is a run of 5 in a picture of 4 pixels, 130 a
  // stretch of 3 in one of 2, and 4 x 4 raw pixels need 32 bytes, not 31.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TByteCursor in(c.bytes);
    TPoseImage image;
    TPictureRecordInfo info;
    EXPECT_FALSE(readPictureRecord(in, &image, info));
    EXPECT_FALSE(image.valid);
    EXPECT_EQ(in.position(), 0u);
  }
}

TEST(PoseImageFile, EveryBytePrefixHoldsOnlyTheWholeRecords) {
  std::vector<uint8_t> file;
  std::vector<size_t> ends;
  const uint16_t tags[] = {kPictureRows, kPictureColumns, kPictureRaw};
  for (int k = 0; k < 3; ++k) {
    const TPoseImage image = pictureOf(12, 10, [k](int i, int j) {
      return k == 0 ? j : k == 1 ? i : i * 31 + j * 7;
    });
    ASSERT_TRUE(appendPictureRecord(file, image, 10 + k));
    // Before the push, ends.back() is still where the record just appended starts.
    EXPECT_EQ(file[ends.empty() ? 0 : ends.back()], tags[k]);
    ends.push_back(file.size());
  }
  for (size_t n = 0; n <= file.size(); ++n) {
    TPoseImageFile table;
    table.scan({file.data(), n});
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= n) ++whole;
    ASSERT_EQ(table.entries().size(), whole) << n;
    EXPECT_EQ(table.recordBytes(), whole ? ends[whole - 1] : 0);
    // The three ids are in use, so `unused` can only come from bytes left over after the last
    // whole record.
    table.checkUse({10, 11, 12});
    EXPECT_EQ(table.unused, table.recordBytes() != n);
  }
}

TEST(PoseImage, SampleCentresThePictureInASquare) {
  TPoseImage image = pictureOf(4, 2, [](int, int) { return 0xFFFF; });
  // The 4 x 2 picture fills heights 0.25 to 0.75 of the square; above and below lies background.
  // Five, six and five bits widen to eight by shifting, so full white is F8, FC, F8.
  EXPECT_EQ(image.sample(0.5f, 0.5f), 0xF8FCF8u);  // low bits zero
  EXPECT_EQ(image.sample(0.5f, 0.0f), TPoseImage::kBackground);
  EXPECT_EQ(image.sample(0.5f, 1.0f), TPoseImage::kBackground);
  image.valid = false;
  EXPECT_EQ(image.sample(0.5f, 0.5f), TPoseImage::kBackground);
  EXPECT_EQ(TPoseImage::pixelOf(0x00FF8040u),
            uint16_t((0x40 >> 3) << 11 | (0x80 >> 2) << 5 | 0x1F));
}

}  // namespace
