/*
 * Builds animations by adding sine swings and shifts to a skeleton's rest pose, then writes them
 * in the layouts the game reads. makeSkill samples a Skill frame by frame, and posedFrame makes a
 * single key for keyframeFile. A Skill is written in two halves: skillText or skillContainer gives
 * the bones, counts and offsets, while skillCfp gives the samples those offsets point into. Both
 * halves must therefore come from the same Skill with its motions in the same order. Nothing is
 * kept between calls.
 */
#include "Animation.h"

#include <cmath>
#include <stdexcept>

namespace gamedata {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// Angle of a swing at one frame. The division is by frames, not frames - 1, so whole cycles loop
// without repeating the first pose: one cycle over 4 frames samples 0, 90, 180 and 270 degrees.
// frames must not be zero.
double angleAt(const Swing& swing, int frame, int frames) {
  return swing.offset +
         swing.amplitude * std::sin(kTwoPi * swing.cycles * frame / frames + swing.phase);
}

// The rest rotation of a bone followed by its swings, each about a model-space axis as seen
// in the bone's rest frame; returned in the game's stored form.
Quat swungRotation(const Skeleton& skeleton, int bone, const std::vector<Swing>& swings, int frame,
                   int frames) {
  const Bone& b = skeleton.bones[static_cast<std::size_t>(bone)];
  Quat local = skeleton.localRotation(bone);
  for (const auto& swing : swings) {
    if (swing.bone != b.name) continue;
    // The axis is given in model space but the product below is in the bone's own frame, so the
    // inverse of the rest world rotation brings it there. Each swing uses the rest frame, even
    // after earlier swings on the same bone; their list order still matters because rotations do
    // not commute.
    const V3 axis = rotate(conjugate(b.world), swing.axis);
    local = local * axisAngle(axis, angleAt(swing, frame, frames));
  }
  // Converted only at the end, since the products above work on the unconverted form.
  return toGame(local);
}

// Adds a model-space offset to the bone's rest translation. That translation is relative to the
// parent, so the offset is first turned into the parent's rest frame; a root bone takes it
// unchanged.
V3 shiftedTranslation(const Skeleton& skeleton, int bone, V3 offset) {
  const Bone& b = skeleton.bones[static_cast<std::size_t>(bone)];
  V3 t = skeleton.localTranslation(bone);
  if (b.parent >= 0)
    offset = rotate(conjugate(skeleton.bones[static_cast<std::size_t>(b.parent)].world), offset);
  return t + offset;
}

// Keeps consecutive quaternions on the same side so their components change smoothly.
Quat sameSide(Quat q, const Quat* previous) {
  // q and -q are the same rotation, so flipping the sign never alters the pose. A negative dot
  // product means the two lie on opposite sides; without a previous quaternion the sign is chosen
  // so that w is not negative.
  const double d =
      previous ? q.w * previous->w + q.x * previous->x + q.y * previous->y + q.z * previous->z
               : q.w;
  return d < 0 ? Quat{-q.w, -q.x, -q.y, -q.z} : q;
}

}  // namespace

// Samples the named bones, or the whole skeleton when the list is empty, and throws on a name the
// skeleton lacks. Swings and shifts for bones outside the list have no effect. Give a bone at most
// one shift: each match appends a full run of frames translations, and the writers count one run
// per translated motion.
Skill makeSkill(const Skeleton& skeleton, const std::string& name, int frames,
                const std::vector<std::string>& bones, const std::vector<Swing>& swings,
                const std::vector<Shift>& shifts, bool moving) {
  Skill skill;
  skill.name = name;
  skill.frames = frames;
  skill.moving = moving;
  std::vector<std::string> names = bones;
  if (names.empty())
    for (const auto& b : skeleton.bones) names.push_back(b.name);
  for (const auto& boneName : names) {
    const int bone = skeleton.find(boneName);
    if (bone < 0) throw std::runtime_error("skill bone " + boneName);
    Motion motion;
    motion.bone = boneName;
    for (int f = 0; f < frames; ++f) {
      const Quat q = swungRotation(skeleton, bone, swings, f, frames);
      // Frame 0 has no predecessor and gets w >= 0; each later frame follows the sign of the one
      // just stored.
      motion.rotation.push_back(sameSide(q, f ? &motion.rotation.back() : nullptr));
    }
    for (const auto& shift : shifts) {
      if (shift.bone != boneName) continue;
      motion.translated = true;
      for (int f = 0; f < frames; ++f)
        motion.translation.push_back(shiftedTranslation(
            skeleton, bone,
            shift.amplitude * std::sin(kTwoPi * shift.cycles * f / frames + shift.phase)));
    }
    skill.motions.push_back(std::move(motion));
  }
  return skill;
}

// Takes the swings at frame 1 of 4, a quarter of the way through: with one cycle and no phase the
// sine is 1, so offset 0.1 and amplitude 0.5 give an angle of 0.6. The skeleton needs at least two
// bones, as bones 0 and 1 supply the translations.
KeyPose posedFrame(const Skeleton& skeleton, int time, const std::vector<Swing>& swings,
                   V3 shift1) {
  KeyPose pose;
  pose.time = time;
  pose.translation0 = skeleton.localTranslation(0);
  pose.translation1 = shiftedTranslation(skeleton, 1, shift1);
  for (std::size_t b = 0; b < skeleton.bones.size(); ++b)
    pose.rotation.push_back(
        sameSide(swungRotation(skeleton, static_cast<int>(b), swings, 1, 4), nullptr));
  return pose;
}

// Milliseconds at 30 frames a second, counting the gaps between frames: 31 frames last 1000, 2
// frames last 33 (rounded down), and a single frame lasts 0.
int skillDuration(int frames) {
  return frames > 1 ? (frames - 1) * 1000 / 30 : 0;
}

namespace {

struct Counts {
  int translated = 0, rotated = 0;
};

Counts countMotions(const Skill& skill) {
  Counts c;
  for (const auto& m : skill.motions) {
    c.translated += m.translated ? 1 : 0;
    c.rotated += m.rotated ? 1 : 0;
  }
  return c;
}

}  // namespace

std::string skillText(const Skill& skill) {
  const Counts c = countMotions(skill);
  if (c.rotated != static_cast<int>(skill.motions.size()))
    throw std::runtime_error("a text skill rotates every bone it names");
  const int duration = skillDuration(skill.frames);
  Text text;
  text.line("// Skill %s", skill.name.c_str());
  text.line("version 300");
  text.line("0");
  text.line("0");
  text.line("1");
  text.line("%s", skill.name.c_str());
  text.line("%s", skill.name.c_str());
  text.line("%d", duration);
  text.line("0");
  text.line("%d", skill.moving ? 1 : 0);
  // Totals are in samples, one per frame of each translated or rotated motion, not in motions.
  text.line("%d", c.translated * skill.frames);
  text.line("%d", c.rotated * skill.frames);
  text.line("%d", static_cast<int>(skill.motions.size()));
  int translated = 0, rotated = 0;
  for (const auto& m : skill.motions) {
    text.line("%s", m.bone.c_str());
    text.line("%d", skill.frames);
    text.line("%d", duration);
    text.line("%d", m.translated ? 1 : 0);
    text.line("%d", m.rotated ? 1 : 0);
    // Index of the motion's first sample, or -1 if it has none. With 10 frames and only the first
    // and third of three motions translated, the offsets are 0, -1 and 10, and the total above is
    // 20.
    text.line("%d", m.translated ? translated++ * skill.frames : -1);
    text.line("%d", m.rotated ? rotated++ * skill.frames : -1);
    text.line("0");
    text.line("0");
  }
  return text.take();
}

// Stores one run per component and motion: x of every translated motion, then y, then z, followed
// by x, y, z and w of the rotated ones. Motions keep their order within each component, so a
// single offset from the skill's header fits all of its components. Two translated and three
// rotated motions make 3 x 2 + 4 x 3 = 18 runs.
std::string skillCfp(const Skill& skill) {
  std::vector<std::vector<float>> runs;
  for (int component = 0; component < 3; ++component)
    for (const auto& m : skill.motions) {
      if (!m.translated) continue;
      std::vector<float> run;
      for (const V3& t : m.translation)
        run.push_back(static_cast<float>(component == 0 ? t.x : component == 1 ? t.y : t.z));
      runs.push_back(std::move(run));
    }
  for (int component = 0; component < 4; ++component)
    for (const auto& m : skill.motions) {
      if (!m.rotated) continue;
      std::vector<float> run;
      for (const Quat& q : m.rotation) {
        const double values[4] = {q.x, q.y, q.z, q.w};
        run.push_back(static_cast<float>(values[component]));
      }
      runs.push_back(std::move(run));
    }
  return encodeCfp(runs);
}

// Writes three sections, skeletons, suits and skills, each led by its count. Unlike skillText, it
// accepts motions without rotation and gives them offset -1.
std::string skillContainer(const std::vector<const Skeleton*>& skeletons,
                           const std::vector<Suit>& suits, const std::vector<Skill>& skills) {
  Bytes out;
  out.i32(static_cast<std::int32_t>(skeletons.size()));
  for (const Skeleton* skeleton : skeletons) {
    out.str(skeleton->name);
    out.i32(static_cast<std::int32_t>(skeleton->bones.size()));
    for (std::size_t i = 0; i < skeleton->bones.size(); ++i) {
      const Bone& bone = skeleton->bones[i];
      out.str(bone.name);
      out.str(bone.parent < 0 ? "NULL"
                              : skeleton->bones[static_cast<std::size_t>(bone.parent)].name);
      out.i32(0);  // no props
      const V3 t = skeleton->localTranslation(static_cast<int>(i));
      Quat q = toGame(skeleton->localRotation(static_cast<int>(i)));
      if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
      for (double v : {t.x, t.y, t.z}) out.f32(static_cast<float>(v));
      for (double v : {q.x, q.y, q.z, q.w}) out.f32(static_cast<float>(v));
      // The first two bones are the ones whose translations posedFrame puts in a key.
      out.i32(i < 2 ? 1 : 0);  // can translate
      out.i32(1);              // can rotate
      out.i32(1);              // can blend
      out.i32(0);              // can wiggle
      out.f32(0.0f);           // wiggle power
    }
  }
  out.i32(static_cast<std::int32_t>(suits.size()));
  for (const auto& suit : suits) {
    out.str(suit.name);
    out.i32(0);  // suit type
    out.i32(0);  // no props
    out.i32(static_cast<std::int32_t>(suit.skins.size()));
    for (const auto& skin : suit.skins) {
      out.str(skin.first);
      out.str(skin.second);
      out.i32(0);
      out.i32(0);
    }
  }
  out.i32(static_cast<std::int32_t>(skills.size()));
  for (const auto& skill : skills) {
    const Counts c = countMotions(skill);
    const int duration = skillDuration(skill.frames);
    out.str(skill.name);
    out.str(skill.name);
    out.f32(static_cast<float>(duration));  // durations and the distance are floats
    out.f32(0.0f);                          // distance
    out.i32(skill.moving ? 1 : 0);
    out.i32(c.translated * skill.frames);
    out.i32(c.rotated * skill.frames);
    out.i32(static_cast<std::int32_t>(skill.motions.size()));
    // Restarted for each skill, because skillCfp encodes one skill at a time and offsets count
    // from the start of its own samples.
    int translated = 0, rotated = 0;
    for (const auto& m : skill.motions) {
      out.str(m.bone);
      out.i32(skill.frames);
      out.f32(static_cast<float>(duration));
      out.i32(m.translated ? 1 : 0);
      out.i32(m.rotated ? 1 : 0);
      out.i32(m.translated ? translated++ * skill.frames : -1);
      out.i32(m.rotated ? rotated++ * skill.frames : -1);
      out.i32(m.tagged ? 1 : 0);
      if (m.tagged) {
        out.i32(1);
        out.str("footstep");
        out.str("soft");
      }
      out.i32(m.tagged ? 1 : 0);
      if (m.tagged) {
        out.i32(2);  // keyed props: two keys, each with a props list
        // Keys are frame numbers, at the start and halfway: 0 and 15 for 30 frames.
        for (int key : {0, skill.frames / 2}) {
          out.i32(key);
          out.i32(1);
          out.str("sound");
          out.str(key == 0 ? "step_left" : "step_right");
        }
      }
    }
  }
  return out.take();
}

std::string keyframeFile(const std::vector<KeyPose>& keys, int span, int length) {
  Text text;
  text.line("KeyFrame %d %d %d", static_cast<int>(keys.size()), span, length);
  text.line("s ");
  text.line("e ");
  for (const auto& key : keys) {
    // The count covers only the rotation rows; the two translation rows before them are not
    // included, so a key with 4 rotations has 6 rows.
    text.line("Time %d %d", key.time, static_cast<int>(key.rotation.size()));
    auto p = [](double v) { return printable(v, 6); };
    for (const V3& t : {key.translation0, key.translation1})
      text.line("| %9.6f %9.6f %9.6f |", p(t.x), p(t.y), p(t.z));
    for (const Quat& q : key.rotation)
      text.line("| %9.6f %9.6f %9.6f %9.6f |", p(q.x), p(q.y), p(q.z), p(q.w));
  }
  return text.take();
}

}  // namespace gamedata
