// Keyframe animation: keyframe files, interpolation, playback, key operations, conversion to
// CFP frames, joint edits and clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Builders.h"
#include "animation/Animation.h"
#include "model/NameTable.h"
#include "model/PoseRecord.h"
#include "platform/FileIO.h"

namespace {

using namespace testing_builders;

// Frame times in this test are whole frames, while length, currentTime and step() count
// milliseconds, so every product with kMs crosses from one unit to the other; 30 frames are 990
// ms.
constexpr int kMs = TAnimation::kFrameMs;

// A pose of `joints` joints whose value v shows in the translation of joint 0 (x) and in
// the rotation of joint 1 (a turn about z whose z component is v / 10).
TPose keyPose(float v, int time, int joints = 4) {
  TPose pose;
  pose.setBoneCount(joints);
  pose.setTranslation(0, {v, 0, 0});
  // The rotation has unit length only while v lies within -10 to 10: v = 4 gives z = 0.4 and w =
  // sqrt(0.84). The quaternion is listed w first.
  const float z = v / 10;
  pose.setRotation(1, {std::sqrt(1 - z * z), 0, 0, z});
  // For a keyframe animation owner[0] holds the key's time in frames. It travels with the pose, so
  // assigning a whole pose to a frame also sets that key's time.
  pose.owner[0] = time;
  return pose;
}

// Keys at the times, key k carrying the value k.
void makeKeys(TAnimation& a, const std::vector<int>& times, int lengthFrames, bool bounce) {
  a.kind = TAnimation::kKeyframes;
  ASSERT_TRUE(a.reset(static_cast<int>(times.size())));
  for (size_t k = 0; k < times.size(); ++k) {
    *a.frame(static_cast<int>(k)) = keyPose(static_cast<float>(k), times[k]);
  }
  a.length = lengthFrames * kMs;
  a.bounce = bounce;
}

std::vector<int> keyTimes(const TAnimation& a) {
  std::vector<int> times;
  for (int k = 0; k < a.frameCount; ++k) times.push_back(a.frame(k)->owner[0]);
  return times;
}

// Key k is written at time 10k with value k, so three records run from 0 to 20. That is why the
// matching first lines carry 21, the last time plus one.
std::string records(int count, int joints = 4) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    writePoseRecord(text, keyPose(static_cast<float>(k), k * 10, joints), k * 10, joints, false);
  }
  return text;
}

// Loads from memory instead of from a path, so no .kfe file beside it can be picked. With kfe set
// the text must hold a morph block, and clip appends the keys to the frames already held instead
// of replacing them.
const char* loadText(TAnimation& a, const std::string& text, bool kfe = false,
                     TNameTable* morphs = nullptr, bool clip = false) {
  const Bytes bytes = toBytes(text);
  return a.loadKeyframes(bytes, kfe, "walk.kfd", nullptr, 0, morphs, clip);
}

TEST(Keyframes, FileReadingRules) {
  const std::string keys3 = "KeyFrame 3 21 21\ns \ne \n" + records(3);
  // A Time line that names no joint count is read as 29 joints, so these texts must supply exactly
  // that many rotation rows after the two vector rows.
  std::string rotations29;
  for (int j = 0; j < 29; ++j) rotations29 += "| 0 0 0 1 |\n";
  struct Case {
    std::string text;
    bool ok;
    const char* what;
  };
  // Each text that must fail departs from a loadable one in the way its label names. In the last,
  // 99999999 frames of 33 ms make 3299999967 ms, beyond the 2147483647 a 32-bit int holds.
  const Case cases[] = {
      {keys3, true, "three keys"},
      {"keyframe 3 30 30\ns \ne \n" + records(3), false, "the keyword in another case"},
      {"KeyFrame 3 21\ns \ne \n" + records(3), false, "three items on the first line"},
      {"KeyFrame 3 21 21\n", false, "no pose name lines"},
      {"KeyFrame 3 21 21\ns \n", false, "no end pose line"},
      {"KeyFrame 4 21 21\ns \ne \n" + records(3), false, "a key missing"},
      {"KeyFrame 1 1 1\ns \ne \nTime 0\n| 0 0 0 |\n| 0 0 0 |\n" + rotations29, true,
       "a two-item Time line reads 29 rotations"},
      {"KeyFrame 1 1 1\ns \ne \nwhat 0 4\n", false, "a stray line before Time"},
      {"KeyFrame 1 1 1\ns \ne \n<extra>\nwhatever 1 2\n</EXTRA>\n" + records(1), true,
       "a foreign block is skipped"},
      {"KeyFrame 1 1 1\ns \ne \nTime 0 43\n| 0 0 0 |\n| 0 0 0 |\n" + rotations29, false,
       "more joints than a pose holds"},
      {"KeyFrame 2000000000 30 30\ns \ne \n" + records(3), false, "more keys than lines"},
      {"KeyFrame -1 30 30\ns \ne \n", false, "a negative key count"},
      {"KeyFrame 1 30 99999999\ns \ne \n" + records(1), false, "a length past any int"},
  };
  for (const Case& c : cases) {
    // A fresh animation for each case keeps the keys of an earlier successful load from hiding a
    // failure.
    TAnimation a;
    const char* message = loadText(a, c.text);
    if (c.ok) {
      EXPECT_EQ(message, nullptr) << c.what;
    } else {
      EXPECT_STREQ(message, "Keyframe file data error") << c.what;
    }
  }
  TAnimation a;
  // With neither time nor joint count on the Time line, the time becomes 0 and the count 29. The
  // first vector row is the translation of joint 0, so its z reads 3.
  ASSERT_EQ(loadText(a, "KeyFrame 1 1 1\ns \ne \nTime\n| 1 2 3 |\n| 0 0 0 |\n" + rotations29),
            nullptr);
  EXPECT_EQ(a.frame(0)->boneCount(), 29);
  EXPECT_EQ(a.frame(0)->owner[0], 0);
  EXPECT_FLOAT_EQ(a.frame(0)->translation(0).z, 3);
}

TEST(Keyframes, FirstLineGivesKeysBounceAndLength) {
  TAnimation a;
  // The three numbers are the key count, the frames the keys span and the whole length in frames.
  // A length of 58 is twice the span of 29, which makes the animation a bounce.
  ASSERT_EQ(loadText(a, "KeyFrame 3 29 58\ns \ne \n" + records(3)), nullptr);
  EXPECT_EQ(a.kind, TAnimation::kKeyframes);
  EXPECT_EQ(a.frameCount, 3);
  EXPECT_TRUE(a.bounce);
  EXPECT_EQ(a.length, 58 * kMs);
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(a.name, "walk.kfd");
  EXPECT_TRUE(a.unchanged);
  // A bounce counts its keys for both directions, so three stored keys report six.
  EXPECT_EQ(a.keyCount(), 6);
  EXPECT_TRUE(a.hasKeyfile());
  // Loading again into the same object must clear the bounce of the previous file: here span and
  // length are both 21.
  ASSERT_EQ(loadText(a, "KeyFrame 3 21 21\ns \ne \n" + records(3)), nullptr);
  EXPECT_FALSE(a.bounce);
  EXPECT_EQ(a.keyCount(), 3);
}

TEST(Keyframes, MorphVariantIsPreferredAndMapsMorphNames) {
  TempDir dir;
  const std::string kfd = "KeyFrame 2 11 11\ns \ne \n" + records(2);
  const std::string kfe =
      "KeyFrame 2 11 11\ns \ne \n<MORPH>\n3 smile\n7 blink\n</morph>\n"
      "<morph>\n3 0.5\n7 0.25\n9 1\n</morph>\n" +
      records(2);
  dir.write("walk.kfd", toBytes(kfd));
  dir.write("walk.kfe", toBytes(kfe));
  TNameTable morphs;
  // With blink already in the table, its index there cannot match the file's number 7. The weights
  // come out right only if the file's numbers are translated through the names.
  morphs.add("blink");
  TAnimation a;
  // The path names the .kfd, yet the weights checked below exist only in the .kfe beside it, so a
  // successful load alone would not prove which file was read.
  ASSERT_EQ(a.loadKeyframes(dir.file("walk.kfd"), nullptr, 0, &morphs, false), nullptr);
  // The table did not hold smile before the load, so finding it shows that loading adds the morph
  // names it meets.
  const int smile = morphs.find("smile");
  ASSERT_GE(smile, 0);
  EXPECT_FLOAT_EQ(a.frame(0)->morphWeight(smile), 0.5f);
  EXPECT_FLOAT_EQ(a.frame(0)->morphWeight(morphs.find("blink")), 0.25f);
  EXPECT_EQ(a.frame(0)->morphs().size(), 2u);  // number 9 is not in the map
  // The map is indexed by the file's own morph numbers, so the highest one, 7, needs at least
  // eight entries.
  EXPECT_GE(a.morphMap.size(), 8u);
  // A .kfe must hold the morph block.
  dir.write("walk.kfe", toBytes(kfd));
  // A .kfe that exists but is broken is an error in itself; the load does not fall back to the
  // good .kfd.
  EXPECT_STREQ(a.loadKeyframes(dir.file("walk.kfd"), nullptr, 0, &morphs, false),
               "Keyframe file data error");
  // Without the .kfe the .kfd is read.
  std::filesystem::remove(dir.file("walk.kfe"));
  EXPECT_EQ(a.loadKeyframes(dir.file("walk.kfd"), nullptr, 0, &morphs, false), nullptr);
  EXPECT_STREQ(a.loadKeyframes(dir.file("run.kfd"), nullptr, 0, &morphs, false),
               "Failed to open file");
  // A morph number a map cannot sensibly hold is refused before anything is allocated.
  TAnimation b;
  EXPECT_STREQ(
      loadText(b, "KeyFrame 1 1 1\ns \ne \n<morph>\n2000000000 smile\n</morph>\n" + records(1),
               true, &morphs),
      "Keyframe file data error");
  EXPECT_TRUE(b.morphMap.empty());
}

TEST(Keyframes, EveryLinePrefixFailsCleanlyOrLoadsWhatItHolds) {
  const std::string text = "KeyFrame 3 21 21\ns \ne \n<morph>\n1 smile\n</morph>\n" +
                           std::string("<morph>\n1 0.5\n</morph>\n") + records(3);
  size_t end = 0;
  while ((end = text.find('\n', end)) != std::string::npos) {
    // Stepping past the newline makes every prefix end on a complete line, so what is tested is
    // missing lines and not lines cut in half.
    ++end;
    for (bool kfe : {false, true}) {
      TAnimation a;
      // A new name table for each round keeps names added by one prefix from helping the next.
      TNameTable morphs;
      const char* message = loadText(a, text.substr(0, end), kfe, &morphs);
      // The whole text loads in both modes, so a morph block is required in a .kfe but also
      // accepted in a .kfd.
      if (end == text.size()) {
        EXPECT_EQ(message, nullptr);
        EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 10, 20}));
      } else {
        EXPECT_STREQ(message, "Keyframe file data error") << end;
        // A failed load may leave some keys behind, but no more than the first line announced.
        EXPECT_LE(a.frameCount, 3);
      }
    }
  }
}

TEST(Keyframes, SavedKeysLoadAgainTheSame) {
  TempDir dir;
  TAnimation a;
  // The last key at 19 gives a span of 20, and 40 frames are twice that, so the file can express
  // the bounce by its numbers alone.
  makeKeys(a, {0, 7, 19}, 40, true);
  // These values have exact binary forms and include a negative and a fraction, so a difference
  // after loading would come from the text format and not from the numbers chosen.
  a.frame(2)->setTranslation(1, {0.125f, -2, 3.5f});
  a.unchanged = false;
  const std::string path = dir.file("saved.kfd");
  ASSERT_TRUE(a.saveKeyframes(path, nullptr, 0));
  EXPECT_TRUE(a.unchanged);
  EXPECT_EQ(a.name, path);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFile(path, bytes));
  // The first line is rebuilt from the keys: 3 keys, span 19 + 1 = 20, length 40 frames. The 28
  // characters compared reach just past the word Time of the first record.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 28), "KeyFrame 3 20 40\ns \ne \nTime ");
  TAnimation b;
  ASSERT_EQ(b.loadKeyframes(path, nullptr, 0, nullptr, false), nullptr);
  EXPECT_EQ(keyTimes(b), keyTimes(a));
  EXPECT_EQ(b.length, a.length);
  EXPECT_TRUE(b.bounce);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(b.frame(k)->translation(0).x, a.frame(k)->translation(0).x);
    EXPECT_NEAR(b.frame(k)->rotation(1).z, a.frame(k)->rotation(1).z, 1e-6f);
    EXPECT_EQ(b.frame(k)->boneCount(), 4);
  }
  EXPECT_FLOAT_EQ(b.frame(2)->translation(1).z, 3.5f);
  // Saved to its own name; a static pose is never saved.
  ASSERT_TRUE(b.saveKeyframes("", nullptr, 0));
  TAnimation still;
  still.setStaticPose(keyPose(1, 0), nullptr);
  EXPECT_FALSE(still.saveKeyframes(dir.file("still.kfd"), nullptr, 0));
  // A save that cannot be written leaves the old file whole.
  EXPECT_FALSE(a.saveKeyframes(dir.file("missing/saved.kfd"), nullptr, 0));
  // The name changes only when a save succeeds, so a later save to the animation's own name still
  // goes to the last good file.
  EXPECT_EQ(a.name, path);
}

TEST(Keyframes, AKeyFileIsReadOnlyWithinWhatItsKeysCanNeed) {
  TempDir dir;
  TAnimation a;
  makeKeys(a, {0, 7, 19}, 40, false);
  const std::string kfd = dir.file("keys.kfd");
  ASSERT_TRUE(a.saveKeyframes(kfd, nullptr, 0));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFile(kfd, bytes));
  const std::string keys(bytes.begin(), bytes.end());
  // The variant with morph names: the block after the pose names.
  const size_t records = keys.find("Time");
  // The first Time marks where the records begin, after the first line and the two pose name
  // lines. An empty morph block put there is enough to make the text a valid .kfe.
  const std::string morph = keys.substr(0, records) + "<morph>\n</morph>\n" + keys.substr(records);
  // The order matters. The .kfd is tried while no .kfe exists; once the second round writes
  // keys.kfe, the same load call takes that file. By then the .kfd is still padded, so the load
  // can succeed only through the .kfe.
  for (const auto& [name, text] : {std::pair{"keys.kfd", keys}, std::pair{"keys.kfe", morph}}) {
    const std::string path = dir.file(name);
    // Some trailing blank lines are nothing to refuse.
    std::ofstream(path, std::ios::binary) << text << std::string(100000, '\n');
    TAnimation b;
    EXPECT_EQ(b.loadKeyframes(kfd, nullptr, 0, nullptr, false), nullptr) << name;
    EXPECT_EQ(b.frameCount, 3) << name;
    // Padded to 250 MB, a file of three keys is refused without being read.
    std::filesystem::resize_file(path, uint64_t{250} << 20);
    // The reused animation already holds three keys, so the message, not the frame count, is what
    // shows the refusal.
    EXPECT_STREQ(b.loadKeyframes(kfd, nullptr, 0, nullptr, false), "Keyframe file data error")
        << name;
  }
}

TEST(Keyframes, ACfpAnimationSavedAsKeys) {
  TempDir dir;
  TAnimation a;
  a.kind = TAnimation::kCfp;
  ASSERT_TRUE(a.reset(100));
  a.length = 100 * kMs;
  // Each frame carries its own number as its value, so a key's value tells which frame it was
  // sampled from.
  for (int f = 0; f < 100; ++f) *a.frame(f) = keyPose(static_cast<float>(f), 0);
  ASSERT_TRUE(a.saveKeyframes(dir.file("cfp.kfd"), nullptr, 4));
  TAnimation b;
  ASSERT_EQ(b.loadKeyframes(dir.file("cfp.kfd"), nullptr, 0, nullptr, false), nullptr);
  // Four steps over 100 frames put keys at 0, 25, 50 and 75. The fifth would fall on 100, one past
  // the last frame, and is held at 99. That keeps span and length equal at 100, so the file does
  // not load as a bounce.
  EXPECT_EQ(keyTimes(b), (std::vector<int>{0, 25, 50, 75, 99}));
  EXPECT_EQ(b.length, 100 * kMs);
  EXPECT_FALSE(b.bounce);
  EXPECT_FLOAT_EQ(b.frame(3)->translation(0).x, 75);
  // More samples than frames still give rising key times.
  ASSERT_TRUE(a.saveKeyframes(dir.file("many.kfd"), nullptr, 500));
  ASSERT_EQ(b.loadKeyframes(dir.file("many.kfd"), nullptr, 0, nullptr, false), nullptr);
  // With 500 samples asked of 100 frames, several samples share a frame. One key for each frame is
  // left, so the times still rise strictly.
  EXPECT_EQ(b.frameCount, 100);
  EXPECT_EQ(b.frame(99)->owner[0], 99);
}

TEST(Keyframes, InterpolationBlendsInTimeOrder) {
  // The poses differ in joint count and in the morphs they carry, so the blend must deal with data
  // that only one side has.
  TPose a = keyPose(0, 10), b = keyPose(4, 20, 6);
  a.setMorphWeight(1, 1);
  b.setMorphWeight(2, 0.5f);
  TPose out;
  TAnimation::interpolatePose(b, a, 15, out);  // swapped into time order
  EXPECT_EQ(out.owner[0], 15);
  // A blend covers only the joints both poses have, the smaller of 4 and 6.
  EXPECT_EQ(out.boneCount(), 4);
  EXPECT_FLOAT_EQ(out.translation(0).x, 2);
  // Halfway along the arc z is sin(asin(0.4) / 2), about 0.2043, and not the plain mean 0.2, hence
  // the wide tolerance.
  EXPECT_NEAR(out.rotation(1).z, 0.2f, 0.01f);
  // A morph missing from one pose counts as weight 0 there: 1 and 0 give 0.5, and 0 and 0.5 give
  // 0.25.
  EXPECT_FLOAT_EQ(out.morphWeight(1), 0.5f);
  EXPECT_FLOAT_EQ(out.morphWeight(2), 0.25f);
  // Outside the two key times the nearer pose is taken whole, without extrapolation, but it is
  // stamped with the time asked for. At 25 that brings all 6 joints of the later pose.
  TAnimation::interpolatePose(a, b, 5, out);
  EXPECT_FLOAT_EQ(out.translation(0).x, 0);
  EXPECT_EQ(out.owner[0], 5);
  TAnimation::interpolatePose(a, b, 25, out);
  EXPECT_FLOAT_EQ(out.translation(0).x, 4);
  EXPECT_EQ(out.boneCount(), 6);
}

TEST(Keyframes, PlaybackOfABounce) {
  TAnimation a;
  makeKeys(a, {0, 14}, 30, true);  // 990 ms
  ASSERT_EQ(a.length, 990);
  struct Step {
    int by;
    int time;
    int jump;
    float value;
  };
  // Each row continues from the time the row before reached: 231, 500, 759, then 990, which wraps
  // to 0. On the way back the time is mirrored as 990 - t, so 759 becomes 231, frame 7.
  const Step steps[] = {
      {231, 231, -1, 0.5f},  // frame 7 of 14 on the way out
      {269, 500, -1, 1},     // mirrored 490 ms lies past the last key: key 1 unchanged
      {259, 759, -1, 0.5f},  // mirrored to frame 7 on the way back
      {231, 0, 0, 0},        // 990 ms: key 0 again
  };
  for (const Step& s : steps) {
    // 5 is neither of the values expected, so a match shows that step() wrote the jump. It gives
    // -1 when playback simply moved on, and otherwise the time it jumped to.
    int jump = 5;
    const TPose* pose = a.step(s.by, jump);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(a.currentTime, s.time);
    EXPECT_EQ(jump, s.jump) << s.time;
    EXPECT_NEAR(pose->translation(0).x, s.value, 1e-5f) << s.time;
  }
}

TEST(Keyframes, AConvertedBouncePlaysAsItsKeysFrameForFrame) {
  struct Case {
    std::vector<int> times;
    int lengthFrames;
  } cases[] = {{{0, 14}, 30}, {{0, 4, 9}, 20}, {{0, 3, 7, 10}, 22}, {{0, 1}, 4}, {{0}, 2}};
  // Every length here is twice the last key's time plus one, as a bounce needs: keys up to 14 go
  // with 30 frames.
  for (const Case& c : cases) {
    // Conversion replaces the keys with frames, so the comparison needs a second copy that is
    // still keyframes.
    TAnimation keys, converted;
    makeKeys(keys, c.times, c.lengthFrames, true);
    makeKeys(converted, c.times, c.lengthFrames, true);
    ASSERT_EQ(converted.convertToCfp(), nullptr);
    ASSERT_EQ(converted.frameCount, c.lengthFrames);
    EXPECT_EQ(converted.length, keys.length);
    for (int f = 0; f < c.lengthFrames; ++f) {
      int jump = 0;
      // step() advances from currentTime, so both go back to 0 before each frame; otherwise the
      // offsets f * kMs would add up.
      keys.currentTime = converted.currentTime = 0;
      const TPose* played = keys.step(f * kMs, jump);
      const TPose* shown = converted.step(f * kMs, jump);
      // Fewer than two keys play as nothing, so played is null here and must not be read. The
      // converted animation does have frames, which show the only key.
      if (c.times.size() < 2) {
        EXPECT_FLOAT_EQ(shown->translation(0).x, 0) << f;  // one key: the key itself
        continue;
      }
      ASSERT_TRUE(played && shown) << f;
      EXPECT_NEAR(shown->translation(0).x, played->translation(0).x, 1e-5f)
          << c.lengthFrames << " frame " << f;
      EXPECT_NEAR(shown->rotation(1).z, played->rotation(1).z, 1e-5f) << f;
    }
  }
}

TEST(Keyframes, PlaybackOfOtherKindsAndTrimLimits) {
  TAnimation none;
  int jump = 0;
  EXPECT_EQ(none.step(33, jump), nullptr);
  TAnimation still;
  still.setStaticPose(keyPose(3, 0), nullptr);
  ASSERT_NE(still.step(33, jump), nullptr);
  EXPECT_FLOAT_EQ(still.step(0, jump)->translation(0).x, 3);
  TAnimation one;
  makeKeys(one, {0}, 1, false);
  // Null here does not mean that the animation is empty: one key is stored, but interpolation
  // needs two.
  EXPECT_EQ(one.step(10, jump), nullptr);  // fewer than two keys show nothing

  TAnimation cfp;
  cfp.kind = TAnimation::kCfp;
  ASSERT_TRUE(cfp.reset(10));
  cfp.length = 10 * kMs;
  for (int f = 0; f < 10; ++f) *cfp.frame(f) = keyPose(static_cast<float>(f), f);
  EXPECT_FLOAT_EQ(cfp.step(17, jump)->translation(0).x, 1);   // (17 + 16) / 33
  // 17 + 300 = 317 ms is still inside the 330 ms, so the time does not wrap and jump stays -1.
  // Rounded to the nearest frame it gives (317 + 16) / 33 = 10, one past the last, and frame 0 is
  // shown instead.
  EXPECT_FLOAT_EQ(cfp.step(300, jump)->translation(0).x, 0);  // frame 10 is past the end
  EXPECT_EQ(jump, -1);
  cfp.setTrimLimits(99, 200);
  // The time had reached 318, outside the limits 99 to 200, so playback jumps to the start limit
  // instead of moving on by 1.
  cfp.step(1, jump);
  EXPECT_EQ(cfp.currentTime, 99);
  EXPECT_EQ(jump, 99);
  cfp.step(50, jump);
  EXPECT_EQ(jump, -1);
  cfp.setTrimLimits(200, 99);  // wrapping: 200..end, then 0..99
  cfp.currentTime = 100;
  // 100 + 20 = 120 lies in the gap between the end limit 99 and the start limit 200, so playback
  // skips to 200. The next step reaches 400, past the length of 330, and wraps to 0, which is
  // inside the range.
  cfp.step(20, jump);
  EXPECT_EQ(cfp.currentTime, 200);
  cfp.step(200, jump);
  EXPECT_EQ(cfp.currentTime, 0);
  EXPECT_EQ(jump, 0);
  // setTime applies only at the expected length, and always clears the trim limits.
  cfp.setTime(66, 99);
  EXPECT_EQ(cfp.currentTime, 0);
  EXPECT_FALSE(cfp.hasTrimLimits());
  cfp.setTime(66, 330);
  EXPECT_EQ(cfp.currentTime, 66);
}

TEST(Keyframes, AddKey) {
  TAnimation a;
  makeKeys(a, {0, 10, 20}, 21, false);
  a.unchanged = true;
  // At an existing middle key: no key is added, that key is interpolated again.
  EXPECT_EQ(a.addKey(10, nullptr, nullptr), 1);
  EXPECT_EQ(a.frameCount, 3);
  EXPECT_FLOAT_EQ(a.frame(1)->translation(0).x, 1);  // halfway between 0 and 2
  EXPECT_FALSE(a.unchanged);
  *a.frame(1) = keyPose(5, 10);
  // A new key between: the later keys move up.
  EXPECT_EQ(a.addKey(15, nullptr, nullptr), 2);
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 10, 15, 20}));
  // Halfway between the value 5 just put at time 10 and the value 2 at time 20.
  EXPECT_FLOAT_EQ(a.frame(2)->translation(0).x, 3.5f);
  EXPECT_FLOAT_EQ(a.frame(3)->translation(0).x, 2);
  // Outside 1 .. the last key's time nothing happens.
  EXPECT_EQ(a.addKey(0, nullptr, nullptr), -1);
  EXPECT_EQ(a.addKey(21, nullptr, nullptr), -1);
  // With a pose and a mask: the translation of joint 0 and the rotation of joint 1 only.
  TPose pose = keyPose(9, 3);
  pose.setTranslation(1, {7, 7, 7});
  // The masked channels come from the pose and the others stay as interpolated. Joint 1's
  // translation of 7 is not selected, so the key keeps the 0 its neighbours give.
  EXPECT_EQ(a.addKey(5, &pose, "01001"), 1);
  EXPECT_FLOAT_EQ(a.frame(1)->translation(0).x, 9);
  EXPECT_FLOAT_EQ(a.frame(1)->translation(1).x, 0);
  EXPECT_NEAR(a.frame(1)->rotation(1).z, 0.9f, 1e-6f);
  // The pose brought its own time 3; the key must carry the time asked for, or the keys would no
  // longer be in order.
  EXPECT_EQ(a.frame(1)->owner[0], 5);
  // A pose alone is copied; at the last key's time the key before is copied first.
  EXPECT_EQ(a.addKey(20, &pose, nullptr), 4);
  // Time 20 already had a key, so that key is replaced and the count stays at five.
  EXPECT_EQ(a.frameCount, 5);
  EXPECT_FLOAT_EQ(a.frame(4)->translation(1).x, 7);
  EXPECT_EQ(a.frame(4)->owner[0], 20);
}

TEST(Keyframes, MoveAndScaleKeys) {
  TAnimation a;
  makeKeys(a, {0, 10, 29}, 30, false);
  // The first key is fixed at 0, and without bounce the last is fixed at the end of the length, so
  // only the middle one can move.
  EXPECT_EQ(a.movableKeyTimes(), (std::vector<int>{10}));
  EXPECT_FALSE(a.moveKey(10, 29));  // not before the next key
  EXPECT_FALSE(a.moveKey(10, 0));   // not after the previous key
  EXPECT_FALSE(a.moveKey(29, 40));  // the last key moves only with bounce
  a.currentTime = 99;
  // 28 is the latest time still below the next key's 29. A successful move also rewinds playback,
  // which the 99 set before makes visible.
  EXPECT_TRUE(a.moveKey(10, 28));
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 28, 29}));
  EXPECT_EQ(a.currentTime, 0);
  a.bounce = true;
  a.length = 60 * kMs;
  EXPECT_EQ(a.movableKeyTimes(), (std::vector<int>{28, 29}));
  EXPECT_TRUE(a.moveKey(29, 40));
  // Moving the last key of a bounce changes the length: a span of 40 + 1 frames, played both ways
  // at 2 * 33 = 66 ms a frame.
  EXPECT_EQ(a.length, 41 * 66);

  TAnimation s;
  makeKeys(s, {0, 10, 20, 29}, 30, false);
  // Doubling the length doubles the times 10 and 20, but the last key goes to 59 and not to 58,
  // because it must stay on the last frame.
  s.scaleKeys(60);
  EXPECT_EQ(keyTimes(s), (std::vector<int>{0, 20, 40, 59}));
  EXPECT_EQ(s.length, 60 * kMs);
  // Four keys need four frames to keep distinct times, so the length becomes 4 frames instead of
  // the 2 asked for.
  s.scaleKeys(2);  // at least one frame a key
  EXPECT_EQ(keyTimes(s), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(s.length, 4 * kMs);
}

TEST(Keyframes, NewKeyAnimation) {
  TAnimation a;
  // The time 99 in both poses must not survive: the new keys get times of their own.
  const TPose start = keyPose(0, 99), end = keyPose(6, 99);
  // Without an end pose the animation is a bounce: half of 30 is 15 frames each way, so the second
  // key is at 14 and the length is 15 * 66 = 990 ms.
  ASSERT_TRUE(a.newKeyAnimation(start, nullptr, 30));
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 14}));
  EXPECT_TRUE(a.bounce);
  EXPECT_EQ(a.length, 15 * 66);
  EXPECT_FALSE(a.unchanged);
  ASSERT_TRUE(a.newKeyAnimation(start, &end, 30));
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 15, 29}));
  EXPECT_FALSE(a.bounce);
  EXPECT_EQ(a.length, 30 * kMs);
  // The middle key is interpolated by its real time, 15 of 29, and not taken as the exact half:
  // about 3.10 instead of 3.
  EXPECT_NEAR(a.frame(1)->translation(0).x, 6.0f * 15 / 29, 1e-5f);
  // 3, the shortest length "New Key Frame" takes, makes an animation; 2 does not.
  ASSERT_TRUE(a.newKeyAnimation(start, &end, 3));
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(a.length, 3 * kMs);
  // Half of 3 frames rounds down to 1, which would put the second key at 0 on top of the first. It
  // is held at 1, so the length is two frames each way.
  ASSERT_TRUE(a.newKeyAnimation(start, nullptr, 3));
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 1}));
  EXPECT_EQ(a.length, 2 * 66);
  EXPECT_FALSE(a.newKeyAnimation(start, &end, 2));
  // A refused length leaves the keys of the previous call in place.
  EXPECT_EQ(keyTimes(a), (std::vector<int>{0, 1}));
}

TEST(Keyframes, ConvertToCfp) {
  TAnimation a;
  makeKeys(a, {0, 10, 29}, 30, false);
  ASSERT_EQ(a.convertToCfp(), nullptr);
  EXPECT_EQ(a.kind, TAnimation::kCfp);
  ASSERT_EQ(a.frameCount, 30);
  // After conversion owner[0] is the frame's own number and no longer a key time.
  for (int f = 0; f < 30; ++f) EXPECT_EQ(a.frame(f)->owner[0], f);
  EXPECT_FLOAT_EQ(a.frame(0)->translation(0).x, 0);
  EXPECT_FLOAT_EQ(a.frame(10)->translation(0).x, 1);
  EXPECT_FLOAT_EQ(a.frame(29)->translation(0).x, 2);
  EXPECT_FLOAT_EQ(a.frame(5)->translation(0).x, 0.5f);
  // Frame 20 is 10 of the 19 frames from the key at 10 to the key at 29.
  EXPECT_NEAR(a.frame(20)->translation(0).x, 1 + 10.0f / 19, 1e-5f);
  EXPECT_STREQ(a.convertToCfp(), "Nothing to do");

  TAnimation b;
  makeKeys(b, {0, 4, 9}, 20, true);  // span 10
  ASSERT_EQ(b.convertToCfp(), nullptr);
  ASSERT_EQ(b.frameCount, 20);
  EXPECT_EQ(b.length, 20 * kMs);
  EXPECT_FALSE(b.bounce);
  for (int k = 0; k < 10; ++k) {
    // The way back repeats the way out in reverse. Frame 10 would mirror onto 10, which the keys
    // do not reach, so it takes frame 9, as frame 11 does; frame 19 takes frame 1, and frame 0 is
    // not repeated.
    EXPECT_FLOAT_EQ(b.frame(10 + k)->translation(0).x,
                    b.frame(std::min(9, 10 - k))->translation(0).x);
    EXPECT_EQ(b.frame(10 + k)->owner[0], 10 + k);
  }

  // A last key off the span is found before anything changes.
  TAnimation c;
  // A length of 30 frames without bounce needs its last key at 29, and this one is at 25.
  makeKeys(c, {0, 10, 25}, 30, false);
  EXPECT_STREQ(c.convertToCfp(), "Unexpected length");
  EXPECT_EQ(c.kind, TAnimation::kKeyframes);
  EXPECT_EQ(keyTimes(c), (std::vector<int>{0, 10, 25}));
  TAnimation d;
  makeKeys(d, {0, 1, 2}, 2, false);
  EXPECT_STREQ(d.convertToCfp(), "Nothing to do");
}

TEST(Keyframes, AConvertedAnimationSavedAsASkillReadsBack) {
  TSkeletonList skeletons;
  // The skeleton has the four joints that keyPose() gives by default, so the saved channels and
  // the poses cover the same joints.
  const int skeleton = addSkeleton(skeletons, "adult", boneNames(4));
  TempDir dir;
  TAnimation a;
  makeKeys(a, {0, 10, 29}, 30, false);
  ASSERT_EQ(a.convertToCfp(), nullptr);
  ASSERT_EQ(a.saveCfp(skeletons, skeleton, dir.file("keys.cmx")), nullptr);
  TAnimation b;
  ASSERT_EQ(b.loadSkillText(dir.file("keys.cmx"), skeletons, skeleton, false), nullptr);
  ASSERT_EQ(b.frameCount, 30);
  for (int f : {0, 10, 29}) {
    // The CFP encoding may write a change as a delta code that is only close to it, so the values
    // are compared with a tolerance.
    EXPECT_NEAR(b.frame(f)->translation(0).x, a.frame(f)->translation(0).x, 1e-5f) << f;
    EXPECT_NEAR(b.frame(f)->rotation(1).z, a.frame(f)->rotation(1).z, 1e-5f) << f;
  }
}

TEST(Keyframes, EditsOnEveryKind) {
  const TQuaternion turn{0.70710678f, 0, 0, 0.70710678f};  // 90 degrees about z
  TAnimation still;
  still.setStaticPose(keyPose(0, 0), nullptr);
  still.applyJointEdit(2, turn, -1, -1, -1);
  EXPECT_NEAR(still.frame(0)->rotation(2).z, 0.70710678f, 1e-6f);
  EXPECT_FALSE(still.unchanged);
  // A joint number below zero edits a translation, with the offset in x, y and z of the
  // quaternion: -2 is joint 0 and -1, used further down, is joint 1.
  still.applyJointEdit(-2, TQuaternion{0, 1, 2, 3}, -1, -1, -1);
  EXPECT_FLOAT_EQ(still.frame(0)->translation(0).z, 3);
  TPose current;
  // Taking the current pose out marks the animation unchanged again, although the edit before had
  // cleared that mark.
  ASSERT_TRUE(still.currentPose(current));
  EXPECT_TRUE(still.unchanged);

  TAnimation keys;
  makeKeys(keys, {0, 10, 20}, 21, false);
  keys.applyJointEdit(3, turn, 10, -1, -1);
  EXPECT_EQ(keys.selectedKey, 1);
  EXPECT_NEAR(keys.frame(1)->rotation(3).z, 0.70710678f, 1e-6f);
  EXPECT_FLOAT_EQ(keys.frame(0)->rotation(3).z, 0);

  // CFP frames: 100 frames, an edit at 50 percent spreading over 20 percent each side.
  TAnimation cfp;
  cfp.kind = TAnimation::kCfp;
  ASSERT_TRUE(cfp.reset(100));
  cfp.length = 100 * kMs;
  for (int f = 0; f < 100; ++f) *cfp.frame(f) = keyPose(0, f);
  // The two percentages are shares of the frames on each side of the edit: 20 percent of the 50
  // before and of the 50 after make 10 frames each. The change fades evenly, so frame 45 gets half
  // of it and frame 40 none.
  cfp.applyJointEdit(-1, TQuaternion{0, 0, 10, 0}, 50, 20, 20);
  EXPECT_EQ(cfp.selectedTime, 50);
  EXPECT_EQ(cfp.framesBefore(), 10);
  EXPECT_EQ(cfp.framesAfter(), 10);
  EXPECT_FLOAT_EQ(cfp.frame(50)->translation(1).y, 10);
  EXPECT_FLOAT_EQ(cfp.frame(45)->translation(1).y, 5);
  EXPECT_FLOAT_EQ(cfp.frame(55)->translation(1).y, 5);
  EXPECT_FLOAT_EQ(cfp.frame(40)->translation(1).y, 0);
  EXPECT_FLOAT_EQ(cfp.frame(60)->translation(1).y, 0);
  cfp.currentTime = 50 * kMs;
  EXPECT_FLOAT_EQ(cfp.editWeightAt(), 1);
  cfp.currentTime = 45 * kMs;
  // Away from the edited frame the weight is 0.8 of the even fade: frame 45 gives 0.8 * 0.5 = 0.4
  // and frame 58 gives 0.8 * 0.2 = 0.16. Only the frame itself gives 1.
  EXPECT_FLOAT_EQ(cfp.editWeightAt(), 0.4f);
  cfp.currentTime = 58 * kMs;
  EXPECT_NEAR(cfp.editWeightAt(), 0.16f, 1e-6f);
  cfp.currentTime = 70 * kMs;
  EXPECT_FLOAT_EQ(cfp.editWeightAt(), 0);
  // At 100 percent the edited frame is one past the last: only frames before it change.
  cfp.applyJointEdit(-1, TQuaternion{0, 0, 10, 0}, 100, 5, 50);
  EXPECT_EQ(cfp.selectedTime, 100);
  // 5 percent of the 100 frames before make a reach of 5, so frame 99, one away from the edit,
  // gets 4/5 and frame 95 gets nothing.
  EXPECT_FLOAT_EQ(cfp.frame(99)->translation(1).y, 10.0f * 0.8f);
  EXPECT_FLOAT_EQ(cfp.frame(95)->translation(1).y, 0);
  // Clips are never edited.
  TAnimation clip;
  const TClipDescriptor all{0, 3};
  // The clip views the frames of keys without copying them, so an edit that got through would show
  // in keys.
  clip.viewClip(true, 21, &keys, &all);
  clip.applyJointEdit(3, turn, 0, -1, -1);
  EXPECT_NEAR(keys.frame(0)->rotation(3).w, 1, 1e-6f);
}

TEST(Keyframes, EditWeightOfKeys) {
  TAnimation a;
  // The weight of a key fades towards the neighbouring keys, with the same factor 0.8: frame 5 is
  // halfway from key 10 to key 0, which gives 0.4.
  makeKeys(a, {0, 10, 20}, 42, true);  // span 21
  a.selectKeyAt(10);
  a.currentTime = 10 * kMs;
  EXPECT_FLOAT_EQ(a.editWeightAt(), 1);
  a.currentTime = 5 * kMs;
  EXPECT_FLOAT_EQ(a.editWeightAt(), 0.4f);
  a.currentTime = 15 * kMs;
  EXPECT_FLOAT_EQ(a.editWeightAt(), 0.4f);
  a.currentTime = 42 * kMs - 5 * kMs;  // mirrored onto frame 5
  EXPECT_FLOAT_EQ(a.editWeightAt(), 0.4f);
  a.selectKeyAt(0);
  a.currentTime = 5 * kMs;
  EXPECT_FLOAT_EQ(a.editWeightAt(), 0.4f);  // the way still to go to key 1
  TAnimation none;
  EXPECT_FLOAT_EQ(none.editWeightAt(), 0);
}

TEST(Keyframes, ClipsViewAnotherStoreAndComeBack) {
  TAnimation shared;
  shared.kind = TAnimation::kKeyframeClip;
  // As a clip, each load is appended to the same store, so the second one starts at frame 3 and
  // the store ends with five.
  ASSERT_EQ(loadText(shared, "KeyFrame 3 21 21\ns \ne \n" + records(3), false, nullptr, true),
            nullptr);
  ASSERT_EQ(loadText(shared, "KeyFrame 2 11 22\ns \ne \n" + records(2), false, nullptr, true),
            nullptr);
  const TClipDescriptor second = shared.clipDescriptor();
  EXPECT_EQ(second.firstFrame, 3);
  EXPECT_EQ(second.frameCount, 2);
  EXPECT_EQ(shared.ownFrames.frameCount(), 5);

  TAnimation own;
  makeKeys(own, {0, 10}, 11, false);
  // restoreClipState() below returns to what is saved here, so this must come before viewClip()
  // changes the kind, length and bounce.
  own.saveClipState();
  own.viewClip(true, 22, &shared, nullptr);  // nothing without a descriptor
  EXPECT_EQ(own.kind, TAnimation::kKeyframes);
  own.viewClip(true, 22, &shared, &second);
  EXPECT_EQ(own.kind, TAnimation::kKeyframeClip);
  // The clip's keys span 11 frames and the length asked for is 22, the way out and back.
  EXPECT_TRUE(own.bounce);
  EXPECT_EQ(own.length, 22 * kMs);
  int jump = 0;
  const TPose* pose = own.step(10 * kMs, jump);
  ASSERT_NE(pose, nullptr);
  EXPECT_FLOAT_EQ(pose->translation(0).x, 1);
  own.restoreClipState();
  EXPECT_EQ(own.kind, TAnimation::kKeyframes);
  // The view had pointed frames at the other animation's store; after the restore it must be the
  // animation's own again, or frame() would keep reading the shared poses.
  EXPECT_EQ(own.frames, &own.ownFrames);
  EXPECT_EQ(own.frameCount, 2);
  EXPECT_FALSE(own.bounce);

  TAnimation cfp;
  const TClipDescriptor first{0, 3};
  cfp.viewClip(false, 3, &shared, &first);
  EXPECT_EQ(cfp.kind, TAnimation::kCfpClip);
  // Viewed as CFP, the stored poses count as consecutive frames and their key times are ignored,
  // so one frame's time, 33 ms, reaches the second pose.
  EXPECT_FLOAT_EQ(cfp.step(kMs, jump)->translation(0).x, 1);
}

TEST(Keyframes, SequenceNamesTurnTimesIntoDurations) {
  TNameTable names;
  names.add("other");
  TAnimation a;
  const Bytes bytes = toBytes("KeyFrame 3 21 42\ns \ne \n" + records(3));
  ASSERT_EQ(
      a.loadKeyframes(bytes, false, "C:\\Anims\\Wave 2.kfd", nullptr, 0, nullptr, false, &names),
      nullptr);
  // The entry gets index 1, after the name already there. The folders, the digit and the dot are
  // gone from the file name.
  EXPECT_STREQ(names.name(1), "Wave kfd");
  EXPECT_FALSE(a.bounce);
  ASSERT_EQ(a.frameCount, 5);
  // The bounce is unrolled into real keys: three keys out and two back give five. Each time is now
  // the wait until the next key, 10 frames between neighbours and 0 for the last.
  EXPECT_EQ(keyTimes(a), (std::vector<int>{10, 10, 10, 10, 0}));
  const float values[] = {0, 1, 2, 1, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(a.frame(k)->translation(0).x, values[k]);
    // owner[1] holds the index of the sequence's name in the table, so each pose can be traced to
    // its sequence.
    EXPECT_EQ(a.frame(k)->owner[1], 1);
  }
}

}  // namespace
