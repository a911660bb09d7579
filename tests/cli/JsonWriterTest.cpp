// The streaming JSON writer against what it stands in for: snprintf's "%.9g" for reals, and
// the JSON library's one-line dump (strings, invalid UTF-8, every value type) for documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "../animation/Builders.h"
#include "Cli.h"
#include "CliKeyframes.h"
#include "FramesDocument.h"
#include "JsonWriter.h"
#include "animation/Animation.h"
#include "cli/CliRun.h"
#include "model/Skeleton.h"

namespace {

std::string printed(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string formatted(float value) {
  char text[40];
  return std::string(text, formatReal9(value, text));
}

float fromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(JsonWriter, RealsAreWhatPrintfWritesWithNineDigits) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               0.1f,
                               0.895996f,
                               1e-5f,
                               0.0001f,
                               0.00001234f,
                               123456789.0f,
                               999999999.0f,
                               1e9f,
                               99999.9999f,
                               0.999999999f,
                               9.99999995e-5f,
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::lowest()};
  // Every power of two and of ten with its neighbours: the boundaries of the decimal exponent
  // and of rounding up to the next power of ten.
  for (int e = -149; e <= 127; ++e) values.push_back(std::ldexp(1.0f, e));
  for (int e = -45; e <= 38; ++e) values.push_back(std::pow(10.0f, static_cast<float>(e)));
  const size_t exact = values.size();
  for (size_t i = 0; i < exact; ++i) {
    values.push_back(std::nextafter(values[i], 0.0f));
    values.push_back(std::nextafter(values[i], std::numeric_limits<float>::infinity()));
  }
  for (const float v : values) {
    EXPECT_EQ(formatted(v), printed(v)) << v;
    EXPECT_EQ(formatted(-v), printed(-v)) << -v;
  }
  // Every binary exponent with random significands: the decimal scales of both the 64-bit
  // and the 128-bit products and the values where one gives way to the other.
  std::mt19937 significands(11);
  for (uint32_t field = 0; field < 255; ++field) {
    for (int i = 0; i < 2000; ++i) {
      const float v = fromBits(field << 23 | (static_cast<uint32_t>(significands()) & 0x807FFFFF));
      ASSERT_EQ(formatted(v), printed(v)) << field;
    }
  }
  // Every kind of float alike: random bit patterns over the whole range, and values of
  // animation data.
  std::mt19937 random(7);
  int mismatches = 0;
  for (int i = 0; i < 1000000; ++i) {
    const float v = i % 2 ? fromBits(static_cast<uint32_t>(random()))
                          : std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
    if (!std::isfinite(v)) continue;
    if (formatted(v) != printed(v) && ++mismatches <= 10) {
      ADD_FAILURE() << formatted(v) << " for " << printed(v);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The document as cliPrint printed it before it had a writer: the library's dump, with each
// real (a marked string) written as its bare text.
std::string dumpedWithBareReals(const nlohmann::json& document) {
  const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  static const std::string mark = "\"\\u0001";
  std::string out;
  for (size_t at = 0;;) {
    const size_t found = text.find(mark, at);
    if (found == std::string::npos) return out + text.substr(at);
    out.append(text, at, found - at);
    const size_t end = text.find('"', found + mark.size());
    out.append(text, found + mark.size(), end - found - mark.size());
    at = end + 1;
  }
}

// A stream whose text is read back when it is done: a memory stream where the system has
// them, else a temporary file.
class TCapturedStream {
 public:
  TCapturedStream() {
#if defined(_WIN32)
    path_ = testFolder("tavorin-json") / "out.json";
    file_ = std::fopen(path_.string().c_str(), "w+b");
#else
    file_ = open_memstream(&text_, &size_);
#endif
  }
  FILE* file() const {
    return file_;
  }
  std::string text() {
#if defined(_WIN32)
    std::fflush(file_);
    std::string result;
    std::rewind(file_);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) result.append(chunk, n);
    std::fclose(file_);
    std::filesystem::remove_all(path_.parent_path());
#else
    std::fclose(file_);
    std::string result(text_, size_);
    std::free(text_);
#endif
    return result;
  }

 private:
  FILE* file_ = nullptr;
#if defined(_WIN32)
  std::filesystem::path path_;
#else
  char* text_ = nullptr;
  size_t size_ = 0;
#endif
};

// The text written to a memory stream by the function.
template <typename Write>
std::string writtenBy(const Write& write) {
  TCapturedStream out;
  {
    TJsonWriter json(out.file());
    write(json);
    json.finish();
  }
  return out.text();
}

std::string written(const nlohmann::json& document) {
  return writtenBy([&](TJsonWriter& json) { json.document(document); });
}

TEST(JsonWriter, DocumentsAreWrittenAsTheLibraryDumpsThem) {
  const float reals[] = {0.1f, -2.5e-7f, 1e20f, std::numeric_limits<float>::quiet_NaN()};
  const nlohmann::json document = {
      {"ascii", "plain text with \"quotes\", \\back\\slashes\\ and \x7f"},
      {"controls", std::string("\b\t\n\f\r\x01\x1f\0.", 10)},
      {"utf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"invalid", "caf\xe9 \xc3( \xe2\x82 \xf0\x9f\x98 \xff\xfe end"},
      {"truncated", "ends in \xe2\x82"},
      {"numbers", {0, -1, 2147483647, -9223372036854775807LL - 1, 18446744073709551615ULL}},
      {"doubles", {0.5, 1e300, -0.1, 3.0}},
      {"reals", cliVector(reals, 4)},
      {"real", cliReal(123.456f)},
      {"flags", {true, false, nullptr}},
      {"empty", {{"object", nlohmann::json::object()}, {"array", nlohmann::json::array()}}},
      {"nested", {{{"a", {1, {2, {3}}}}}, nlohmann::json::array({nlohmann::json::object()})}},
      {"\xe9key\n", "keys are strings too"},
  };
  EXPECT_EQ(written(document), dumpedWithBareReals(document) + "\n");
  for (const auto& [name, part] : document.items()) {
    EXPECT_EQ(written(part), dumpedWithBareReals(part) + "\n") << name;
  }
}

TEST(JsonWriter, StreamedValuesMatchTheTreeOfTheSameDocument) {
  const std::string longText(100000, 'x');  // longer than the writer's buffer
  TCapturedStream stream;
  FILE* out = stream.file();
  {
    TJsonWriter json(out);
    json.beginObject();
    // The array in three parts, the last two written apart on strings.
    json.key("a").beginArray();
    for (int i = 0; i < 5000; ++i) json.real(static_cast<float>(i) / 7.0f);
    std::string parts[2];
    for (int p = 0; p < 2; ++p) {
      TJsonWriter part(parts[p]);
      for (int i = 5000 + 7500 * p; i < 12500 + 7500 * p; ++i)
        part.real(static_cast<float>(i) / 7.0f);
    }
    json.rawValues(parts[0]).rawValues("").rawValues(parts[1]);
    json.endArray();
    json.key("b").value(longText).key("c").beginObject().endObject();
    json.key("d").beginArray().value(true).null().value(-5).value(7u).value("\\").endArray();
    json.key("e").reals(nullptr, 0);
    json.endObject();
    json.finish();
  }
  const std::string streamed = stream.text();

  nlohmann::json tree;
  std::vector<float> a;
  for (int i = 0; i < 20000; ++i) a.push_back(static_cast<float>(i) / 7.0f);
  tree["a"] = cliVector(a.data(), static_cast<int>(a.size()));
  tree["b"] = longText;
  tree["c"] = nlohmann::json::object();
  tree["d"] = {true, nullptr, -5, 7u, "\\"};
  tree["e"] = nlohmann::json::array();
  EXPECT_TRUE(streamed == dumpedWithBareReals(tree) + "\n");
}

TEST(JsonWriter, FramesDocumentsAreTheTreeOfTheirPoses) {
  // Many units of frames written on several threads: held stretches (reals copied from the
  // pose before), values with exponents, a real that is not finite; then the same frames
  // decoded from CFP data straight into the writer.
  TSkeletonList skeletons;
  const int skeleton =
      testing_builders::addSkeleton(skeletons, "adult", testing_builders::boneNames(5));
  constexpr int kFrames = 1000;
  TAnimation a;
  a.kind = TAnimation::kCfp;
  a.reset(kFrames);
  a.length = kFrames * TAnimation::kFrameMs;
  a.channels.addTranslated(0);
  for (int j = 0; j < 5; ++j) a.channels.addRotated(static_cast<uint8_t>(j));
  for (int f = 0; f < kFrames; ++f) {
    TPose& pose = *a.frame(f);
    skeletons.restPose(skeleton, pose);
    const float t = static_cast<float>((f / 40) % 2 ? (f / 40) * 40 : f);
    pose.setTranslation(0, TVector3{1e-7f * t, 123456.0f + t, -0.25f});
    for (int j = 0; j < 5; ++j) {
      const float angle = 0.01f * t + 0.2f * static_cast<float>(j);
      pose.setRotation(j, TQuaternion{std::cos(angle), std::sin(angle), 0.0f, 1e12f});
    }
  }
  a.frame(500)->setTranslation(1, TVector3{std::numeric_limits<float>::quiet_NaN(), 0, 0});
  nlohmann::json poses = nlohmann::json::array();
  for (int f = 0; f < kFrames; ++f) poses.push_back(cliPose(*a.frame(f)));
  const nlohmann::json tree = {{"frames", kFrames}, {"length", a.length}, {"poses", poses}};
  EXPECT_TRUE(writtenBy([&](TJsonWriter& json) { cliWriteFrames(json, a); }) ==
              dumpedWithBareReals(tree) + "\n");

  std::vector<uint8_t> bytes;
  a.encodeCfp(bytes);
  const auto decoded = [&](TAnimation& b) {
    b.kind = TAnimation::kCfp;
    b.channels = a.channels;
    b.length = a.length;
    return b.decodeCfp(bytes, skeletons, skeleton);
  };
  TAnimation kept;
  ASSERT_EQ(decoded(kept), nullptr);
  const std::string streamed = writtenBy([&](TJsonWriter& json) {
    TFramesWriter frames(json);
    TAnimation b;
    b.frameSink = &frames;
    ASSERT_EQ(decoded(b), nullptr);
    frames.finish(b);
  });
  EXPECT_TRUE(streamed == writtenBy([&](TJsonWriter& json) { cliWriteFrames(json, kept); }));
}

TEST(JsonWriter, FramesDocumentsOfAnyLengthOneAfterAnother) {
  // Documents of one unit of frames or several, one after the other in the process, of the
  // most bones a pose holds, every real of the longest text and none the same as the one
  // before in its place (every real formatted), but in a held stretch (every real copied).
  TSkeletonList skeletons;
  const int skeleton =
      testing_builders::addSkeleton(skeletons, "adult", testing_builders::boneNames(kMaxBones));
  for (const int frames : {0, 1, TCfpFrames::kBlockFrames, TCfpFrames::kBlockFrames + 1, 700}) {
    TAnimation a;
    a.kind = TAnimation::kCfp;
    a.reset(frames);
    a.length = frames * TAnimation::kFrameMs;
    for (int f = 0; f < frames; ++f) {
      TPose& pose = *a.frame(f);
      skeletons.restPose(skeleton, pose);
      ASSERT_EQ(pose.boneCount(), kMaxBones);
      const float step = static_cast<float>(f >= 300 && f < 500 ? 300 : f);
      const auto longest = [&](int place) {  // as "-1.23456789e-05"
        return -1.23456789e-5f * (1.0f + 1e-4f * step + 1e-6f * static_cast<float>(place));
      };
      pose.setTranslation(0, TVector3{longest(0), longest(1), longest(2)});
      pose.setTranslation(1, TVector3{longest(3), longest(4), longest(5)});
      for (int b = 0; b < kMaxBones; ++b) {
        pose.setRotation(b, TQuaternion{longest(6 + 4 * b), longest(7 + 4 * b), longest(8 + 4 * b),
                                        longest(9 + 4 * b)});
      }
    }
    nlohmann::json poses = nlohmann::json::array();
    for (int f = 0; f < frames; ++f) poses.push_back(cliPose(*a.frame(f)));
    const nlohmann::json tree = {{"frames", frames}, {"length", a.length}, {"poses", poses}};
    EXPECT_TRUE(writtenBy([&](TJsonWriter& json) { cliWriteFrames(json, a); }) ==
                dumpedWithBareReals(tree) + "\n")
        << frames;
  }
}

}  // namespace
