// Skeletons and skins of the demo game folder, built in world space (Y up, figures facing +Z,
// their left side towards +X) and written in the game's own layouts.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace gamedata {

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double dot(V3 a, V3 b);
V3 cross(V3 a, V3 b);
V3 unit(V3 a);

// A rotation quaternion in the Hamilton convention, turning points actively (q v q*).
struct Quat {
  double w = 1, x = 0, y = 0, z = 0;
};
Quat operator*(Quat a, Quat b);
Quat conjugate(Quat q);
Quat axisAngle(V3 axis, double degrees);
V3 rotate(Quat q, V3 v);

// The game's files store a bone's rotation so that its matrix, built element by element as
// the game builds it, is the transpose of the Hamilton matrix: the stored quaternion is the
// conjugate of the active rotation.
inline Quat toGame(Quat active) {
  return conjugate(active);
}

struct Bone {
  std::string name;
  int parent = -1;
  V3 position;  // rest origin in model space
  Quat world;   // rest orientation in model space; the bone's +Y runs along it
};

class Skeleton {
 public:
  std::string name;
  std::vector<Bone> bones;

  // Adds a bone whose +Y axis points along dir, turned by twist degrees about that axis.
  void add(const std::string& bone, const std::string& parent, V3 position, V3 dir, double twist);
  int find(const std::string& bone) const;
  const Bone& at(const std::string& bone) const;
  V3 pos(const std::string& bone) const { return at(bone).position; }
  // Rest translation relative to the parent, and rest rotation (active) relative to it.
  V3 localTranslation(int i) const;
  Quat localRotation(int i) const;
};

// Human skeletons: the adult ("adult-skeleton") and the smaller child ("child-skeleton"),
// 29 bones each with the same names.
Skeleton humanSkeleton(bool adult);
// Four-legged skeletons for the skill containers: "kat" and the larger "dog".
Skeleton animalSkeleton(bool dog);

// The text skeleton file: four header lines, the bone count, then per bone its name, parent,
// props line (an extra props block at the bone the game carries one), translation,
// rotation and five flag lines.
std::string textSkeleton(const Skeleton& skeleton, bool adult);

// A mesh in the shape the SKN and BMF files store it: vertices grouped by bone in the order
// of the bone list, positions and normals in the frame of their bone.
struct SkinFile {
  std::string skinName;
  std::string textureName;
  std::vector<std::string> bones;
  std::vector<std::array<int, 3>> faces;
  std::vector<std::array<int, 5>> bindings;  // number, first, count, first blended, count
  std::vector<std::array<float, 2>> uv;
  std::vector<std::array<int, 2>> blends;      // target main vertex, weight x 32768
  std::vector<std::array<float, 6>> vertices;  // main vertices, then blended vertices
};

std::string sknText(const SkinFile& skin);
std::string bmfBinary(const SkinFile& skin);

// Looks of one character's skin.
struct Build {
  double girth = 1.0;  // limbs and torso
  double shoulders = 1.0;
  double hips = 1.0;
  double head = 1.0;
  int sides = 8;  // vertices around a limb
};

SkinFile bodySkin(const Skeleton& skeleton, const Build& build, const std::string& name,
                  const std::string& texture);
SkinFile headSkin(const Skeleton& skeleton, const Build& build, const std::string& name,
                  const std::string& texture);
SkinFile handSkin(const Skeleton& skeleton, bool left, const std::string& name,
                  const std::string& texture);
enum class Prop { Hat, Cup, Book };
SkinFile propSkin(const Skeleton& skeleton, Prop prop, const std::string& name,
                  const std::string& texture);

// Four-legged skins on the "kat" or "dog" skeleton: the body (torso, legs, tail) and the head.
SkinFile petBodySkin(const Skeleton& skeleton, const std::string& name, const std::string& texture);
SkinFile petHeadSkin(const Skeleton& skeleton, const std::string& name, const std::string& texture);

}  // namespace gamedata
