// Builds text skeleton files in the game's layout for the tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct TestBone {
  std::string name;
  std::string parent;  // a word that names no bone for a root
  float t[3] = {0, 0, 0};
  float q[4] = {1, 0, 0, 0};  // w, x, y, z
};

// Four header lines, the count, then per bone: name, parent, one line, the extra three-line
// block (bone 0 of a child skeleton, bone 1 of an adult one), "| x y z |", "| x y z w |",
// five more lines. Lines end in CR LF as the game's files do.
inline std::string skeletonText(const std::vector<TestBone>& bones, bool adult,
                                const char* countText = nullptr) {
  std::string out = "// skeleton\r\nversion 300\r\nskeleton\r\nbones follow\r\n";
  out += countText ? countText : std::to_string(bones.size());
  out += "\r\n";
  char line[256];
  for (size_t i = 0; i < bones.size(); ++i) {
    const TestBone& b = bones[i];
    out += b.name + "\r\n" + b.parent + "\r\nprops 0\r\n";
    if ((i == 0 && !adult) || (i == 1 && adult)) out += "extra 1\r\nextra 2\r\nextra 3\r\n";
    std::snprintf(line, sizeof line, "| %f %f %f |\r\n", b.t[0], b.t[1], b.t[2]);
    out += line;
    std::snprintf(line, sizeof line, "| %f %f %f %f |\r\n", b.q[1], b.q[2], b.q[3], b.q[0]);
    out += line;
    out += "a 1\r\nb 1\r\nc 1\r\nd 1\r\ne 1\r\n";
  }
  return out;
}

// A small upright humanoid: ROOT at the origin, PELVIS up, a spine and head, legs and arms
// with left/right pairs.
inline std::vector<TestBone> humanoidBones() {
  return {
      {"ROOT", "NULL", {0, 0, 0}, {1, 0, 0, 0}},
      {"PELVIS", "ROOT", {0, 1, 0}, {1, 0, 0, 0}},
      {"SPINE", "PELVIS", {0, 0.2f, 0}, {1, 0, 0, 0}},
      {"NECK", "SPINE", {0, 0.5f, 0}, {1, 0, 0, 0}},
      {"HEAD", "NECK", {0, 0.1f, 0}, {1, 0, 0, 0}},
      {"L_LEG", "PELVIS", {0.1f, -0.05f, 0}, {1, 0, 0, 0}},
      {"L_LEG1", "L_LEG", {0, -0.45f, 0}, {1, 0, 0, 0}},
      {"L_FOOT", "L_LEG1", {0, -0.45f, 0}, {1, 0, 0, 0}},
      {"R_LEG", "PELVIS", {-0.1f, -0.05f, 0}, {1, 0, 0, 0}},
      {"R_LEG1", "R_LEG", {0, -0.45f, 0}, {1, 0, 0, 0}},
      {"R_FOOT", "R_LEG1", {0, -0.45f, 0}, {1, 0, 0, 0}},
      {"L_ARM", "SPINE", {0.2f, 0.45f, 0}, {1, 0, 0, 0}},
      {"R_ARM", "SPINE", {-0.2f, 0.45f, 0}, {1, 0, 0, 0}},
  };
}
