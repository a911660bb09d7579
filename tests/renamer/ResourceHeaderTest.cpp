/*
 * Checks what readResourceHeader reports for whole, cut and altered headers: a status and a name.
 * Most inputs are bytes from buildResource, driven by a table of recipes or by texture(), which
 * two tests then shorten or patch at offsets counted from the end. Those offsets rest on the
 * builder's layout, where the name is followed by four body bytes. A last test reads real files
 * from a samples folder and is skipped when that folder is absent.
 */
#include "renamer/ResourceHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileIO.h"
#include "tests/renamer/ResourceBuilder.h"

using namespace brindle_test;

namespace {

struct THeaderCase {
  const char* what;
  THeaderRecipe recipe;
  THeaderStatus status;
  std::string name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// THeaderCase. Failures then show the label and not a dump of the struct's bytes.
void PrintTo(const THeaderCase& c, std::ostream* os) {
  *os << c.what;
}

class RenamerHeaderCases : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(RenamerHeaderCases, ReadsStatusAndName) {
  const THeaderCase& c = GetParam();
  const std::vector<uint8_t> bytes = buildResource(c.recipe);
  TResourceHeader header;
  EXPECT_EQ(readResourceHeader(bytes, header), c.status);
  // Checked for failing statuses too: those cases expect the name to be empty.
  EXPECT_EQ(header.name, c.name);
}

THeaderRecipe recipe(bool versionMark, uint32_t links, std::vector<uint32_t> items,
                     std::string name) {
  // The values fill the fields by position, so a change in the order of THeaderRecipe's fields
  // must be followed here.
  return THeaderRecipe{versionMark, links, std::move(items), std::move(name)};
}

constexpr uint32_t kTx = TResourceHeader::kTextureType;
constexpr uint32_t kGmdc = TResourceHeader::kGeometryType;
constexpr uint32_t kLifo = TResourceHeader::kImageType;

// Counts are tried on both sides of their limit where it matters: 255 links are read, 256 are
// refused. The refused headers still carry all the links or items they announce, so it is the
// count and not a short buffer that is tested.
INSTANTIATE_TEST_SUITE_P(
    Headers, RenamerHeaderCases,
    ::testing::Values(
        THeaderCase{"versioned texture", recipe(true, 0, {kTx}, "wall_txtr"), THeaderStatus::Named,
                    "wall_txtr"},
        THeaderCase{"unversioned links of three words", recipe(false, 3, {kGmdc}, "chair_gmdc"),
                    THeaderStatus::Named, "chair_gmdc"},
        THeaderCase{"versioned links of four words", recipe(true, 255, {kLifo, kTx}, "a_lifo"),
                    THeaderStatus::Named, "a_lifo"},
        THeaderCase{"256 links", recipe(true, 256, {kTx}, "x"), THeaderStatus::NotResource, ""},
        THeaderCase{"256 items", recipe(true, 0, std::vector<uint32_t>(256, kTx), "x"),
                    THeaderStatus::NotResource, ""},
        THeaderCase{"no items", recipe(true, 0, {}, "x"), THeaderStatus::NoItems, ""},
        THeaderCase{"other first item", recipe(true, 0, {0x12345678, kTx}, "x"),
                    THeaderStatus::NoName, ""},
        THeaderCase{"empty name", recipe(true, 0, {kTx}, ""), THeaderStatus::Named, ""},
        THeaderCase{"name of 200 bytes has a two-byte prefix",
                    recipe(true, 0, {kTx}, std::string(200, 'n')), THeaderStatus::Named,
                    std::string(200, 'n')},
        THeaderCase{"only 259 characters are used", recipe(true, 0, {kTx}, std::string(300, 'm')),
                    THeaderStatus::Named, std::string(259, 'm')}),
    [](const auto& info) {
      std::string n = info.param.what;
      // Test names may hold letters, digits and underscores, so "256 links" becomes "256_links".
      // Labels must still differ after this, as duplicate names are rejected.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(RenamerHeader, EveryCutOfAHeaderFailsCleanly) {
  // 150 characters need a two-byte length prefix, so one of the cuts falls inside the prefix
  // itself.
  const std::vector<uint8_t> whole = texture(std::string(150, 'q'));
  // The name ends four bytes before the end; every shorter cut loses part of the header.
  const size_t nameEnd = whole.size() - 4;
  // The header is 211 bytes here, so the cuts run from 0 bytes to 206, which lacks just the last
  // letter.
  for (size_t n = 0; n < nameEnd; ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    TResourceHeader header;
    const THeaderStatus status = readResourceHeader(cut, header);
    // Up to the item ids the file is no resource; past them the name cannot be read.
    EXPECT_TRUE(status == THeaderStatus::NotResource || status == THeaderStatus::NoName) << n;
    EXPECT_TRUE(header.name.empty()) << n;
  }
}

TEST(RenamerHeader, LengthPrefixLongerThanTheFileFails) {
  std::vector<uint8_t> bytes = texture("abc");
  // Give the name a prefix of 2^28 + 3 bytes.
  const size_t prefix = bytes.size() - 4 - 3 - 1;
  // 0x83 holds the low bits, 3, and the continue bit. The three 0x80 bytes add nothing but move on
  // 7 bits each, so the final 0x01 lands on bit 28.
  bytes[prefix] = 0x83;
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(prefix) + 1, {0x80, 0x80, 0x80, 0x01});
  TResourceHeader header;
  EXPECT_EQ(readResourceHeader(bytes, header), THeaderStatus::NoName);
  EXPECT_EQ(header.name, "");
}

TEST(RenamerHeader, RealSamplesCarryTheirNames) {
  const std::filesystem::path dir = std::filesystem::path(TAVORIN_SAMPLES_DIR) / "ts2/extracted";
  // An empty setting would make dir relative to the working directory, so it is tested apart from
  // the folder's existence.
  if (std::string(TAVORIN_SAMPLES_DIR).empty() || !std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "no ts2 samples";
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"33DB4080-1C0532FA-FF6ED9C9.6tx", "brick_dxt1_txtr"},
      {"73EB0C09-1C0532FA-FF540349.6li", "brick_dxt1_0_lifo"},
      {"F017A942-1C0532FA-FF6E3ACF.6tx", "brick_dxt1_no_lifo_txtr"},
      {"41C6A0D1-1C0532FA-FFEE6DB5.6tx", "small_non_square_txtr"},
      {"7AF23654-1C0532FA-FFCE9681.6tx", "neighborhood-stopsign_txtr"},
      {"3AFDFD2C-1C0532FA-FF515126.5gd", "teapot_tslocator_gmdc"},
  };
  for (const auto& [file, name] : expected) {
    std::vector<uint8_t> bytes;
    // An unreadable file ends the test here; a wrong status or name lets the other samples run on.
    ASSERT_TRUE(platform::readFile((dir / file).string(), bytes)) << file;
    TResourceHeader header;
    EXPECT_EQ(readResourceHeader(bytes, header), THeaderStatus::Named) << file;
    EXPECT_EQ(header.name, name) << file;
  }
}

}  // namespace
