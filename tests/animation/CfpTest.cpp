#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Builders.h"
#include "animation/Animation.h"
#include "animation/Cfp.h"

namespace {

using namespace testing_builders;

TChannelSet channelsOf(std::vector<uint8_t> translated, std::vector<uint8_t> rotated) {
  TChannelSet set;
  for (uint8_t j : translated) set.addTranslated(j);
  for (uint8_t j : rotated) set.addRotated(j);
  return set;
}

class CfpTest : public ::testing::Test {
 protected:
  void SetUp() override { skeleton = addSkeleton(skeletons, "adult", boneNames(4)); }

  // An animation of kind 2 with F frames over the rest pose and the given channels.
  void prepare(TAnimation& a, int frames, const TChannelSet& set) {
    a.kind = TAnimation::kCfp;
    a.reset(frames);
    for (int f = 0; f < frames; ++f) skeletons.restPose(skeleton, *a.frame(f));
    a.length = frames * TAnimation::kFrameMs;
    a.channels = set;
  }
  const char* decode(TAnimation& a, int frames, const TChannelSet& set, const Bytes& bytes) {
    a.kind = TAnimation::kCfp;
    a.channels = set;
    a.length = frames * TAnimation::kFrameMs;
    return a.decodeCfp(bytes, skeletons, skeleton);
  }

  TSkeletonList skeletons;
  int skeleton = -1;
};

TEST(CfpTable, TellingRowsAndSymmetry) {
  struct Row {
    int code;
    float value;
  } rows[] = {{0, -0.1000023f},  {1, -0.0968652f},  {100, -0.0001813f}, {122, -0.0000001f},
              {126, 0.0f},       {130, 0.0000001f}, {133, 0.000001f},   {140, 0.0000152f},
              {152, 0.0001813f}, {252, 0.1000023f}};
  for (const Row& r : rows) EXPECT_FLOAT_EQ(cfp::delta(r.code), r.value) << r.code;
  for (int i = 123; i <= 129; ++i) EXPECT_EQ(cfp::delta(i), 0.0f) << i;
  for (int i = 0; i < 126; ++i) EXPECT_EQ(cfp::delta(i), -cfp::delta(252 - i)) << i;
  EXPECT_EQ(cfp::delta(253), 0.0f);
  EXPECT_EQ(cfp::deltaCode(cfp::delta(140)), 140);
  EXPECT_EQ(cfp::deltaCode(cfp::delta(252)), 252);
  EXPECT_EQ(cfp::deltaCode(cfp::delta(5)), 5);
  EXPECT_EQ(cfp::deltaCode(0.5f), -1);
  EXPECT_EQ(cfp::deltaCode(std::nanf("")), -1);
}

TEST_F(CfpTest, FullValueThenRepeat) {
  Out o;
  o.u8(255).f32(0.5f).u8(254).i16(2);
  TAnimation a;
  ASSERT_EQ(decode(a, 1, channelsOf({}, {2}), o.bytes), nullptr);
  ASSERT_EQ(a.frameCount, 1);
  const TQuaternion& q = a.frame(0)->rotation(2);
  EXPECT_EQ(q.x, 0.5f);
  EXPECT_EQ(q.y, 0.5f);
  EXPECT_EQ(q.z, 0.5f);
  EXPECT_EQ(q.w, 0.5f);
  EXPECT_EQ(a.length, 33);
  EXPECT_EQ(a.kind, TAnimation::kCfp);
}

TEST_F(CfpTest, SampleOrderAndUnknownJoints) {
  // Two frames; translated joints 0 and 255 (dropped); rotated joint 3 and 255 (dropped).
  Out o;
  float next = 1.0f;
  for (int n = 0; n < 3 * 2 * 2 + 4 * 2 * 2; ++n) o.u8(255).f32(next++);
  TAnimation a;
  ASSERT_EQ(decode(a, 2, channelsOf({0, 255}, {3, 255}), o.bytes), nullptr);
  // x of joint 0: samples 1, 2; x of 255: 3, 4; y of joint 0: 5, 6; ...
  EXPECT_EQ(a.frame(0)->translation(0).x, 1.0f);
  EXPECT_EQ(a.frame(1)->translation(0).x, 2.0f);
  EXPECT_EQ(a.frame(0)->translation(0).y, 5.0f);
  EXPECT_EQ(a.frame(1)->translation(0).z, 10.0f);
  // Rotations start at sample 13: x of joint 3 is 13, 14, then 255 takes 15, 16.
  EXPECT_EQ(a.frame(0)->rotation(3).x, 13.0f);
  EXPECT_EQ(a.frame(1)->rotation(3).x, 14.0f);
  EXPECT_EQ(a.frame(0)->rotation(3).y, 17.0f);
  EXPECT_EQ(a.frame(1)->rotation(3).w, 26.0f);
  // Joints the data does not touch keep their rest pose.
  EXPECT_EQ(a.frame(1)->rotation(1).w, 1.0f);
  EXPECT_FLOAT_EQ(a.frame(1)->translation(1).x, 0.1f);
}

// Joints from 30 on live in a pose's overflow block; a joint listed twice keeps its last run,
// and a joint past the skeleton's bones is read and dropped.
TEST(CfpDecode, OverflowJointsRepeatedJointsAndJointsPastTheBones) {
  TSkeletonList skeletons;
  const int skeleton = addSkeleton(skeletons, "big", boneNames(41));
  const int frames = 3;
  const TChannelSet set = channelsOf({1}, {40, 2, 40, 41});
  Out o;
  float next = 1;
  for (int n = 0; n < (3 * 1 + 4 * 4) * frames; ++n) o.u8(255).f32(next++);
  TAnimation a;
  a.kind = TAnimation::kCfp;
  a.channels = set;
  a.length = frames * TAnimation::kFrameMs;
  ASSERT_EQ(a.decodeCfp(o.bytes, skeletons, skeleton), nullptr);
  // The sample of channel c (in the stream's order) for frame f is 1 + c * frames + f.
  const auto sample = [&](int channel, int f) {
    return static_cast<float>(1 + channel * frames + f);
  };
  for (int f = 0; f < frames; ++f) {
    const TPose& pose = *a.frame(f);
    ASSERT_EQ(pose.boneCount(), 41);
    EXPECT_EQ(pose.translation(1).x, sample(0, f));
    EXPECT_EQ(pose.translation(1).z, sample(2, f));
    // Rotations: x of 40, 2, 40, 41 are channels 3..6, y 7..10, z 11..14, w 15..18.
    EXPECT_EQ(pose.rotation(2).x, sample(4, f));
    EXPECT_EQ(pose.rotation(40).x, sample(5, f));
    EXPECT_EQ(pose.rotation(40).y, sample(9, f));
    EXPECT_EQ(pose.rotation(40).w, sample(17, f));
    EXPECT_EQ(pose.rotation(2).w, sample(16, f));
  }
}

TEST_F(CfpTest, DeltasAreCarriedAcrossRuns) {
  Out o;
  o.u8(255).f32(1.0f).u8(252).u8(126);  // x: 1, 1.1000023; y: 1.1000023 (value carried)
  o.u8(254).i16(0);                     // y frame 1
  TAnimation a;
  ASSERT_STREQ(decode(a, 2, channelsOf({0}, {}), Bytes()), "Unexpected CFP length");
  o.u8(0).u8(126);  // z: 1, 1
  ASSERT_EQ(decode(a, 2, channelsOf({0}, {}), o.bytes), nullptr);
  const float x1 = 1.0f + cfp::delta(252);
  EXPECT_EQ(a.frame(1)->translation(0).x, x1);
  EXPECT_EQ(a.frame(0)->translation(0).y, x1);
  EXPECT_EQ(a.frame(1)->translation(0).y, x1);
  EXPECT_EQ(a.frame(0)->translation(0).z, x1 + cfp::delta(0));
}

TEST_F(CfpTest, LengthMismatchesFailCleanly) {
  Out good;
  good.u8(255).f32(0.25f).u8(254).i16(2);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes longer = good.bytes;
  longer.push_back(126);
  Bytes code253 = {253, 126, 126, 126};
  Out pastEndThenMore;
  pastEndThenMore.u8(255).f32(1.0f).u8(254).i16(3).u8(126);  // a code after the last sample
  const Case cases[] = {{"one byte longer", longer},
                        {"code 253", code253},
                        {"a code after a repeat past the end", pastEndThenMore.bytes},
                        {"empty", {}}};
  for (const Case& c : cases) {
    TAnimation a;
    EXPECT_STREQ(decode(a, 1, channelsOf({}, {0}), c.bytes), "Unexpected CFP length") << c.what;
    EXPECT_EQ(a.kind, TAnimation::kStaticPose) << c.what;
    EXPECT_EQ(a.frameCount, 0) << c.what;
    EXPECT_EQ(a.ownFrames.frameCount(), 0) << c.what;
  }
  // Every prefix of a valid stream ends early.
  for (size_t n = 0; n < good.bytes.size(); ++n) {
    TAnimation a;
    const Bytes prefix(good.bytes.begin(), good.bytes.begin() + static_cast<long>(n));
    EXPECT_STREQ(decode(a, 1, channelsOf({}, {0}), prefix), "Unexpected CFP length") << n;
  }
}

TEST_F(CfpTest, RepeatPastTheLastSampleFillsUpToItAndStops) {
  struct Case {
    const char* what;
    Bytes bytes;
    float value;
  };
  Out pastEnd;
  pastEnd.u8(255).f32(0.75f).u8(254).i16(100);  // 1 + 101 samples where 13 are left
  Out unsignedPastEnd;
  unsignedPastEnd.u8(255).f32(-0.5f).u8(254).i16(-1);  // 65536 repeats
  Out fromTheStart;
  fromTheStart.u8(254).i16(100);  // the current value starts at 0
  const Case cases[] = {{"repeat past the end", pastEnd.bytes, 0.75f},
                        {"unsigned repeat past the end", unsignedPastEnd.bytes, -0.5f},
                        {"repeat of the starting value", fromTheStart.bytes, 0.0f}};
  for (const Case& c : cases) {
    // Two frames of translated joint 0 and rotated joint 1: 6 + 8 samples; the repeat runs
    // through every later run to the last sample.
    TAnimation a;
    ASSERT_EQ(decode(a, 2, channelsOf({0}, {1}), c.bytes), nullptr) << c.what;
    ASSERT_EQ(a.frameCount, 2) << c.what;
    for (int f = 0; f < 2; ++f) {
      EXPECT_EQ(a.frame(f)->translation(0).z, c.value) << c.what;
      EXPECT_EQ(a.frame(f)->rotation(1).w, c.value) << c.what;
      EXPECT_EQ(a.frame(f)->rotation(1).x, c.value) << c.what;
    }
    // Joints outside the channels keep their rest pose.
    EXPECT_EQ(a.frame(1)->rotation(2).w, 1.0f) << c.what;
  }
}

// Takes the blocks of a sink's frames last first, as threads may decode them in any order.
class TBackwardsSink : public TCfpFrameSink {
 public:
  void take(const TCfpFrames& frames) override {
    poses.resize(static_cast<size_t>(frames.frameCount()));
    for (int block = frames.blockCount() - 1; block >= 0; --block) {
      std::vector<TPose> some(TCfpFrames::kBlockFrames);
      const int n = frames.decodeBlock(block, some.data());
      for (int i = 0; i < n; ++i) {
        poses[static_cast<size_t>(block * TCfpFrames::kBlockFrames + i)] =
            some[static_cast<size_t>(i)];
      }
    }
    ++calls;
  }
  std::vector<TPose> poses;
  int calls = 0;
};

TEST_F(CfpTest, FramesThroughASinkAreTheFramesTheAnimationKeeps) {
  // Runs that cross the blocks of frames and the channels: long repeats, deltas carried from
  // one channel's run into the next, full values; frame counts around a block's size.
  const TChannelSet set = channelsOf({0, 1}, {0, 2, 3});
  for (const int frames : {1, 63, TCfpFrames::kBlockFrames, 65, 200}) {
    const int samples = frames * (3 * 2 + 4 * 3);
    Out out;
    std::mt19937 random(static_cast<unsigned>(frames));
    for (int done = 0; done < samples;) {
      const int choice = static_cast<int>(random() % 4);
      if (choice == 0) {
        const int k = static_cast<int>(random() % 150);
        out.u8(254).i16(static_cast<int16_t>(std::min(k, samples - done - 1)));
        done += std::min(k, samples - done - 1) + 1;
      } else if (choice == 1) {
        out.u8(255).f32(static_cast<float>(random() % 1000) / 997.0f);
        ++done;
      } else {
        out.u8(static_cast<uint8_t>(random() % 253));
        ++done;
      }
    }
    TAnimation kept;
    ASSERT_EQ(decode(kept, frames, set, out.bytes), nullptr) << frames;
    TAnimation streamed;
    TBackwardsSink sink;
    streamed.frameSink = &sink;
    ASSERT_EQ(decode(streamed, frames, set, out.bytes), nullptr) << frames;
    ASSERT_EQ(sink.calls, 1);
    EXPECT_EQ(streamed.frameCount, 0);
    EXPECT_EQ(streamed.length, kept.length);
    ASSERT_EQ(static_cast<int>(sink.poses.size()), kept.frameCount);
    for (int f = 0; f < frames; ++f) {
      const TPose& want = *kept.frame(f);
      const TPose& got = sink.poses[static_cast<size_t>(f)];
      ASSERT_EQ(got.boneCount(), want.boneCount());
      for (int type = 0; type < kChannelTypes; ++type) {
        for (int joint = 0; joint < want.boneCount(); ++joint) {
          const float* w = want.channel(type, joint);
          if (!w) continue;
          ASSERT_EQ(*got.channel(type, joint), *w) << frames << " " << f << " " << type;
        }
      }
    }
    // Broken data reaches no sink.
    Out shorter;
    shorter.bytes.assign(out.bytes.begin(), out.bytes.end() - 1);
    TAnimation broken;
    TBackwardsSink unused;
    broken.frameSink = &unused;
    EXPECT_STREQ(decode(broken, frames, set, shorter.bytes), "Unexpected CFP length");
    EXPECT_EQ(unused.calls, 0);
  }
}

TEST_F(CfpTest, ASinkIsToldTheFramesBeforeTheFileIsRead) {
  // What the sink hears of a file of good data, of a missing file, of a file too long for
  // the frames, and of no frames at all.
  class TTellingSink : public TCfpFrameSink {
   public:
    void expect(int frames) override { heard.push_back(frames); }
    void take(const TCfpFrames& frames) override { heard.push_back(-frames.frameCount()); }
    std::vector<int> heard;  // expected frame counts, then taken ones negated
  };
  Out good;
  good.u8(255).f32(0.5f).u8(254).i16(static_cast<int16_t>(70 * 7 - 2));  // 70 frames
  Out tooLong = good;
  tooLong.bytes.resize(70 * 7 * 5 + 1);
  TempDir dir;
  const struct {
    std::string path;
    int frames;
    std::vector<int> heard;
  } cases[] = {{dir.write("good.cfp", good.bytes), 70, {70, -70}},
               {dir.file("missing.cfp"), 70, {70}},
               {dir.write("long.cfp", tooLong.bytes), 70, {70}},
               {dir.write("none.cfp", good.bytes), 0, {}}};
  for (const auto& c : cases) {
    TAnimation a;
    a.kind = TAnimation::kCfp;
    a.channels = channelsOf({0}, {0});
    a.length = c.frames * TAnimation::kFrameMs;
    TTellingSink sink;
    a.frameSink = &sink;
    a.decodeCfp(c.path, skeletons, skeleton);
    EXPECT_EQ(sink.heard, c.heard) << c.path;
  }
}

TEST_F(CfpTest, RepeatCountsAreReadUnsigned) {
  Out o;
  o.u8(255).f32(2.0f).u8(254).i16(static_cast<int16_t>(40000 - 2));  // 40000 - 2 as bits
  TAnimation a;
  // 10000 frames of one rotated joint: 40000 samples.
  ASSERT_EQ(decode(a, 10000, channelsOf({}, {1}), o.bytes), nullptr);
  EXPECT_EQ(a.frame(9999)->rotation(1).w, 2.0f);
}

TEST_F(CfpTest, HugeLengthWithLittleDataAllocatesNothing) {
  TAnimation a;
  EXPECT_STREQ(
      decode(a, TAnimation::kMaxFrames, channelsOf({0}, {0, 1, 2}), Bytes{255, 0, 0, 0, 0}),
      "Unexpected CFP length");
  EXPECT_EQ(a.ownFrames.frameCount(), 0);
}

TEST_F(CfpTest, ASkillWithoutAnimatedJointsIsBoundedAsIfItHadOne) {
  // No channel takes a byte of the file, so the frame count alone is checked: as many frames
  // as an empty file could give one channel.
  TAnimation a;
  EXPECT_STREQ(decode(a, 55555555, channelsOf({}, {}), Bytes{}), "Unexpected CFP length");
  EXPECT_EQ(a.ownFrames.frameCount(), 0);
  ASSERT_EQ(decode(a, 12, channelsOf({}, {}), Bytes{}), nullptr);
  EXPECT_EQ(a.frameCount, 12);
}

TEST_F(CfpTest, MissingFileLeavesOneRestFrame) {
  TAnimation a;
  a.kind = TAnimation::kCfp;
  a.length = 10 * 33;
  a.channels = channelsOf({0}, {0});
  EXPECT_STREQ(a.decodeCfp(std::string("/nonexistent/tavorin/x.cfp"), skeletons, skeleton),
               "Failed to open CFP file");
  ASSERT_EQ(a.frameCount, 1);
  EXPECT_EQ(a.frame(0)->boneCount(), 4);
  EXPECT_FLOAT_EQ(a.frame(0)->translation(1).x, 0.1f);
}

TEST_F(CfpTest, ChannelSetMakesAClipAppendedToTheStore) {
  TAnimation a;
  prepare(a, 3, channelsOf({}, {0}));
  a.kind = TAnimation::kCfpClip;
  a.length = 2 * 33;
  Out o;
  o.u8(255).f32(0.5f).u8(254).i16(6);  // 8 samples
  const TChannelSet set = channelsOf({}, {1});
  ASSERT_EQ(a.decodeCfp(o.bytes, skeletons, skeleton, &set), nullptr);
  EXPECT_EQ(a.kind, TAnimation::kCfpClip);
  EXPECT_EQ(a.firstFrame, 3);
  EXPECT_EQ(a.frameCount, 2);
  EXPECT_EQ(a.ownFrames.frameCount(), 5);
  EXPECT_EQ(a.frame(1)->rotation(1).x, 0.5f);
  EXPECT_EQ(a.channels.rotated[0], 1);
}

// The codes of one encoded run of a single translated x channel.
Bytes encodeRun(const std::vector<float>& values) {
  TAnimation a;
  a.kind = TAnimation::kCfp;
  a.reset(static_cast<int>(values.size()));
  a.length = static_cast<int>(values.size()) * 33;
  a.channels = channelsOf({}, {0});
  for (size_t f = 0; f < values.size(); ++f) {
    a.frame(static_cast<int>(f))->setBoneCount(1);
    a.frame(static_cast<int>(f))->setRotation(0, TQuaternion{values[f], values[f], 0, 0});
  }
  Bytes out;
  a.encodeCfp(out);
  // Only the x run (the first quarter of the stream): cut before the y run's 255.
  Out y;
  y.u8(255).f32(0.0f);
  auto at = std::search(out.begin() + 1, out.end(), y.bytes.begin(), y.bytes.end());
  return Bytes(out.begin(), at);
}

TEST(CfpEncode, RunsOfEqualValuesAndDeltas) {
  Out allSame;
  allSame.u8(255).f32(0.3f).u8(254).i16(3);
  EXPECT_EQ(encodeRun({0.3f, 0.3f, 0.3f, 0.3f, 0.3f}), allSame.bytes);

  Out lastTwo;
  lastTwo.u8(255).f32(0.3f).u8(255).f32(0.9f).u8(254).i16(0);
  EXPECT_EQ(encodeRun({0.3f, 0.9f, 0.9f}), lastTwo.bytes);

  const float step = cfp::delta(140);
  Out delta;
  delta.u8(255).f32(0.25f).u8(140).u8(255).f32(0.25f + step + 0.5f);
  EXPECT_EQ(encodeRun({0.25f, 0.25f + step, 0.25f + step + 0.5f}), delta.bytes);

  Out middle;
  middle.u8(255).f32(1.0f).u8(254).i16(1).u8(255).f32(2.0f);
  EXPECT_EQ(encodeRun({1.0f, 1.0f, 1.0f, 2.0f}), middle.bytes);
}

TEST(CfpEncode, LongRunsAreSplitBelowTheCountLimit) {
  for (int frames : {32769, 32770, 70000}) {
    const Bytes run = encodeRun(std::vector<float>(static_cast<size_t>(frames), 0.7f));
    int covered = 1;
    ASSERT_EQ(run[0], 255);
    for (size_t i = 5; i < run.size(); i += 3) {
      ASSERT_EQ(run[i], 254);
      const int count = run[i + 1] | (run[i + 2] << 8);
      EXPECT_LE(count, 32767);
      covered += count + 1;
    }
    EXPECT_EQ(covered, frames);
  }
}

TEST_F(CfpTest, DecodingWhatWasEncodedReproducesEverySample) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  // Deltas of table entries that lie far from their neighbours (near zero the entries are
  // closer together than the writer's 1e-6 tolerance, and a delta below 1e-6 is a repeat).
  std::uniform_int_distribution<int> magnitude(20, 126);
  std::uniform_int_distribution<int> sign(0, 1);
  auto code = [&](std::mt19937& r) { return 126 + (sign(r) ? magnitude(r) : -magnitude(r)); };
  const int frames = 150;
  const TChannelSet set = channelsOf({0, 1}, {0, 1, 2, 3});
  TAnimation a;
  prepare(a, frames, set);
  // Per channel a walk of repeats, table deltas and arbitrary values.
  for (int type = 0; type < 7; ++type) {
    for (int joint = 0; joint < 4; ++joint) {
      float v = any(random);
      for (int f = 0; f < frames; ++f) {
        const int choice = pick(random);
        if (choice < 3) {
          v = v + cfp::delta(code(random));
        } else if (choice < 5) {
          v = any(random);
        }
        if (float* channel = a.frame(f)->channel(type, joint)) *channel = v;
      }
    }
  }
  Bytes bytes;
  a.encodeCfp(bytes);
  TAnimation b;
  ASSERT_EQ(decode(b, frames, set, bytes), nullptr);
  for (int f = 0; f < frames; ++f) {
    for (int type = 0; type < 7; ++type) {
      for (int joint = 0; joint < 4; ++joint) {
        const float* want = a.frame(f)->channel(type, joint);
        const float* got = b.frame(f)->channel(type, joint);
        if (!want) continue;
        ASSERT_EQ(*got, *want) << f << " " << type << " " << joint;
      }
    }
  }
  // Every prefix of the encoded stream ends early.
  for (size_t n = 0; n < bytes.size(); n += 1 + n / 50) {
    TAnimation c;
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
    ASSERT_STREQ(decode(c, frames, set, prefix), "Unexpected CFP length") << n;
  }
}

TEST_F(CfpTest, EncodedErrorsNeverAddUpOverALongSlowRamp) {
  // 300 frames changing by a little less than a table delta each: every delta code written
  // is only close to the change, so a writer that keeps the true value as the previous one
  // drifts further with every frame.
  const int frames = 300;
  const TChannelSet set = channelsOf({0}, {0, 1});
  TAnimation a;
  prepare(a, frames, set);
  const float steps[] = {cfp::delta(150) * 0.9993f, -cfp::delta(140) * 1.04f,
                         cfp::delta(160) + 4e-7f};
  for (int f = 0; f < frames; ++f) {
    TPose& pose = *a.frame(f);
    pose.setTranslation(0,
                        TVector3{0.1f + steps[0] * f, 0.9f + steps[1] * f, -0.3f + steps[2] * f});
    pose.setRotation(0, TQuaternion{0.7f + steps[1] * f, 0.2f + steps[0] * f, 0, 0});
    pose.setRotation(1, TQuaternion{0.5f, -0.5f + steps[2] * f, 0.5f + steps[0] * f, 0.5f});
  }
  Bytes bytes;
  a.encodeCfp(bytes);
  TAnimation b;
  ASSERT_EQ(decode(b, frames, set, bytes), nullptr);
  double worst = 0;
  for (int f = 0; f < frames; ++f) {
    for (int type = 0; type < 7; ++type) {
      for (int joint = 0; joint < 2; ++joint) {
        const float* want = a.frame(f)->channel(type, joint);
        const float* got = b.frame(f)->channel(type, joint);
        if (!want || !got) continue;
        worst = std::max(worst, std::fabs(static_cast<double>(*got) - *want));
      }
    }
  }
  // One delta's tolerance (1e-6) and the rounding of a float near 1.
  EXPECT_LT(worst, 1.2e-6);
  // Most of the ramps are written as delta codes, not as full values of five bytes.
  EXPECT_LT(bytes.size(), static_cast<size_t>(frames) * 11 * 5 / 2);
}

TEST_F(CfpTest, StaticPosesEncodeTheirFirstFrame) {
  TAnimation a;
  prepare(a, 3, channelsOf({}, {0}));
  a.kind = TAnimation::kStaticPose;
  a.frame(0)->setRotation(0, TQuaternion{0.5f, 0.5f, 0.5f, 0.5f});
  a.frame(1)->setRotation(0, TQuaternion{1, 0, 0, 0});
  Bytes bytes;
  a.encodeCfp(bytes);
  TAnimation b;
  ASSERT_EQ(decode(b, 3, a.channels, bytes), nullptr);
  EXPECT_EQ(b.frame(2)->rotation(0).x, 0.5f);
  // With bounce only half the length is stored.
  a.kind = TAnimation::kCfp;
  a.bounce = true;
  a.length = 6 * 33;
  a.encodeCfp(bytes);
  ASSERT_EQ(decode(b, 3, a.channels, bytes), nullptr);
  EXPECT_EQ(b.frame(1)->rotation(0).w, 1.0f);
}

}  // namespace
