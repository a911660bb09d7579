// Skills (text and binary skill containers with their CFP sample files) and keyframe files of
// the demo game folder.
#pragma once

#include <string>
#include <vector>

#include "Body.h"
#include "Bytes.h"

namespace gamedata {

// One animated bone of a skill: its translation (relative to its parent) and rotation (in
// the game's stored form) for every frame.
struct Motion {
  std::string bone;
  bool translated = false;
  bool rotated = true;
  bool tagged = false;  // carries a props list and keyed props in the binary container
  std::vector<V3> translation;
  std::vector<Quat> rotation;
};

struct Skill {
  std::string name;  // also the name of its CFP file
  int frames = 0;
  bool moving = false;
  std::vector<Motion> motions;
};

// A joint swinging about a model-space axis: offset + amplitude * sin(2 pi cycles f / F + phase)
// degrees; a bone may swing about several axes.
struct Swing {
  std::string bone;
  V3 axis;
  double offset, amplitude, phase;
  int cycles;
};
// A translation of bone 0 or 1 added to its rest translation, in model space.
struct Shift {
  std::string bone;
  V3 amplitude;
  double phase;
  int cycles;
};

// Builds a skill over the given bones (all bones of the skeleton when empty); every bone is
// rotated, the shifted bones are also translated.
Skill makeSkill(const Skeleton& skeleton, const std::string& name, int frames,
                const std::vector<std::string>& bones, const std::vector<Swing>& swings,
                const std::vector<Shift>& shifts, bool moving);

// The pose of a skill's frame as rotations of every bone (game form) and the translations of
// bones 0 and 1; used for keyframe files.
struct KeyPose {
  int time = 0;
  V3 translation0, translation1;
  std::vector<Quat> rotation;
};
KeyPose posedFrame(const Skeleton& skeleton, int time, const std::vector<Swing>& swings, V3 shift1);

// The duration in milliseconds the game's skills carry for F frames: the span of the frames
// at 30 a second, (F - 1) x 1000 / 30 (116 frames: 3833).
int skillDuration(int frames);

std::string skillText(const Skill& skill);
std::string skillCfp(const Skill& skill);

struct Suit {
  std::string name;
  std::vector<std::pair<std::string, std::string>> skins;  // bone, skin name
};
std::string skillContainer(const std::vector<const Skeleton*>& skeletons,
                           const std::vector<Suit>& suits, const std::vector<Skill>& skills);

std::string keyframeFile(const std::vector<KeyPose>& keys, int span, int length);

}  // namespace gamedata
