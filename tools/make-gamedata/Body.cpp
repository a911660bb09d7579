/*
 * Defines the skeletons of the demo figures, wraps skins around them and writes both in the game's
 * formats. Bones are kept in model space, each with its +Y axis along the limb, and are turned
 * into parent-relative form when written. A skin function places rings of vertices along the bones
 * with SkinBuilder, whose finish regroups them by bone and moves them into bone space; sknText and
 * bmfBinary then write the same SkinFile as text or binary. Shapes are given for the adult or the
 * "kat" and scaled by a height read from the skeleton.
 */
#include "Body.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Bytes.h"

namespace gamedata {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The right-handed product, so X cross Y is Z; swapping the arguments flips the sign.
V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A vector too short to have a direction becomes +Y, which avoids a division by zero.
V3 unit(V3 a) {
  const double length = std::sqrt(dot(a, a));
  return length > 1e-12 ? a * (1.0 / length) : V3{0, 1, 0};
}

// The Hamilton product. It isn't commutative: used with rotate, a * b turns a vector by b first
// and then by a.
Quat operator*(Quat a, Quat b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// This is the inverse rotation just for a unit quaternion, which is what axisAngle makes and
// products of such quaternions stay, up to rounding.
Quat conjugate(Quat q) {
  return {q.w, -q.x, -q.y, -q.z};
}

// The axis may have any length. degrees * pi / 360 is half the angle in radians: 90 degrees give
// pi / 4, so w is about 0.707.
Quat axisAngle(V3 axis, double degrees) {
  const V3 a = unit(axis);
  const double half = degrees * kPi / 360.0;
  const double s = std::sin(half);
  return {std::cos(half), a.x * s, a.y * s, a.z * s};
}

// Treats v as a quaternion with w = 0 and forms q * v * conjugate(q), which keeps its length for a
// unit q. A turn of 90 degrees about Z takes (1, 0, 0) to (0, 1, 0).
V3 rotate(Quat q, V3 v) {
  const Quat p = q * Quat{0, v.x, v.y, v.z} * conjugate(q);
  return {p.x, p.y, p.z};
}

namespace {

// The rotation that takes +Y onto dir, after a twist about +Y.
Quat aimY(V3 dir, double twist) {
  const V3 d = unit(dir);
  const double c = dot(V3{0, 1, 0}, d);
  Quat aim;
  // For a direction straight down the cross product vanishes and names no axis, so a half turn
  // about Z is picked. A direction along +Y needs no turn and skips both branches. The two limits
  // also keep the argument of acos inside its domain.
  if (c < -1 + 1e-12)
    aim = axisAngle({0, 0, 1}, 180);
  else if (c < 1 - 1e-12)
    aim = axisAngle(cross({0, 1, 0}, d), std::acos(c) * 180.0 / kPi);
  // The twist stands on the right and so happens first, while the limb still lies along +Y; it
  // turns the bone about its own axis without changing where it points.
  return aim * axisAngle({0, 1, 0}, twist);
}

}  // namespace

// Parents have to be added before their children: find returns -1 for a name not yet present, and
// a parent of -1 marks a root. "NULL" in the layouts becomes a root in this way.
void Skeleton::add(const std::string& bone, const std::string& parent, V3 position, V3 dir,
                   double twist) {
  bones.push_back({bone, find(parent), position, aimY(dir, twist)});
}

// Gives the first match, or -1 when no bone has the name.
int Skeleton::find(const std::string& bone) const {
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == bone) return static_cast<int>(i);
  return -1;
}

// The reference points into bones, so a later add may invalidate it.
const Bone& Skeleton::at(const std::string& bone) const {
  const int i = find(bone);
  if (i < 0) throw std::runtime_error("no bone " + bone + " in " + name);
  return bones[static_cast<std::size_t>(i)];
}

// The offset from the parent's origin, turned into the parent's axes. A root keeps its model-space
// position.
V3 Skeleton::localTranslation(int i) const {
  const Bone& bone = bones[static_cast<std::size_t>(i)];
  if (bone.parent < 0) return bone.position;
  const Bone& parent = bones[static_cast<std::size_t>(bone.parent)];
  return rotate(conjugate(parent.world), bone.position - parent.position);
}

// Chosen so that parent.world * local gives bone.world again.
Quat Skeleton::localRotation(int i) const {
  const Bone& bone = bones[static_cast<std::size_t>(i)];
  if (bone.parent < 0) return bone.world;
  return conjugate(bones[static_cast<std::size_t>(bone.parent)].world) * bone.world;
}

namespace {

// A bone as designed: its origin, and either the bone its axis points at or a direction.
struct BoneSpec {
  std::string name, parent;
  V3 position;
  // When empty, dir gives the axis instead.
  std::string towards;
  V3 dir;
  // In degrees, about the bone's own axis.
  double twist;
};

Skeleton buildSkeleton(const std::string& name, const std::vector<BoneSpec>& layout, V3 scale) {
  auto scaled = [&](V3 v) { return V3{v.x * scale.x, v.y * scale.y, v.z * scale.z}; };
  // Looks in the layout and not in the skeleton under construction, because the bone aimed at
  // usually comes later in the list than the bone that aims at it.
  auto position = [&](const std::string& bone) {
    for (const auto& entry : layout)
      if (entry.name == bone) return scaled(entry.position);
    throw std::runtime_error("no bone " + bone);
  };
  Skeleton skeleton;
  skeleton.name = name;
  for (const auto& entry : layout) {
    const V3 p = scaled(entry.position);
    // A direction is scaled like the positions, so it still fits the limbs when the three factors
    // differ. Its length doesn't matter, since aimY normalises it.
    const V3 dir = entry.towards.empty() ? scaled(entry.dir) : position(entry.towards) - p;
    skeleton.add(entry.name, entry.parent, p, dir, entry.twist);
  }
  return skeleton;
}

}  // namespace

// One table in adult size serves both figures; the child is the same layout shrunk to 0.68 in
// width and depth and 0.64 in height. Y is up, +Z is the front and the left side has positive x.
// ROOT and PELVIS must stay first, because the writers mark the bones at index 0 and 1 as able to
// translate.
Skeleton humanSkeleton(bool adult) {
  const V3 up{0, 1, 0};
  std::vector<BoneSpec> layout = {
      {"ROOT", "NULL", {0, 0, 0}, "", up, 0},        {"PELVIS", "ROOT", {0, 0.95, 0}, "", up, 90},
      {"SPINE", "PELVIS", {0, 1.03, 0}, "", up, 0},  {"SPINE1", "SPINE", {0, 1.15, 0}, "", up, 0},
      {"SPINE2", "SPINE1", {0, 1.28, 0}, "", up, 0}, {"NECK", "SPINE2", {0, 1.47, 0}, "", up, 45},
      {"HEAD", "NECK", {0, 1.56, 0}, "", up, 0},
  };
  for (const double side : {1.0, -1.0}) {
    const std::string s = side > 0 ? "L_" : "R_";
    const V3 shoulder{0.19 * side, 1.42, 0};
    // Nearly unit length (0.25 + 0.75), pointing 30 degrees outwards from straight down.
    // Multiplying it by a distance therefore walks along the arm: the left elbow lies at x = 0.19
    // + 0.5 * 0.28 = 0.33.
    const V3 d{0.5 * side, -0.866, 0};
    const V3 elbow = shoulder + d * 0.28;
    const V3 wrist = elbow + d * 0.25;
    layout.push_back({s + "ARM", "SPINE2", {0.04 * side, 1.42, 0}, s + "ARM1", {}, 0});
    // The twist changes sign with the side, so the two arms mirror each other.
    layout.push_back({s + "ARM1", s + "ARM", shoulder, s + "ARM2", {}, -90 * side});
    layout.push_back({s + "ARM2", s + "ARM1", elbow, s + "HAND", {}, 0});
    layout.push_back({s + "HAND", s + "ARM2", wrist, s + "FINGER0", {}, 0});
    layout.push_back({s + "FINGER0", s + "HAND", wrist + d * 0.085 + V3{0, 0, 0.022}, "", d, 0});
    layout.push_back({s + "FINGER1", s + "HAND", wrist + d * 0.085 + V3{0, 0, -0.016}, "", d, 0});
    // This finger starts closer to the wrist than the other two and leans forwards, away from the
    // line of the arm.
    layout.push_back(
        {s + "FINGER2", s + "HAND", wrist + d * 0.03 + V3{0, 0, 0.04}, "", d + V3{0, 0, 0.9}, 0});
  }
  for (const double side : {1.0, -1.0}) {
    const std::string s = side > 0 ? "L_" : "R_";
    // Legs get a loop of their own, so both arms precede both legs in the bone order.
    layout.push_back({s + "LEG", "PELVIS", {0.09 * side, 0.91, 0}, s + "LEG1", {}, 0});
    layout.push_back({s + "LEG1", s + "LEG", {0.09 * side, 0.50, 0.01}, s + "FOOT", {}, 0});
    layout.push_back({s + "FOOT", s + "LEG1", {0.09 * side, 0.085, -0.01}, s + "TOE0", {}, 0});
    layout.push_back({s + "TOE0", s + "FOOT", {0.09 * side, 0.025, 0.115}, "", {0, 0, 1}, 0});
  }
  return adult ? buildSkeleton("adult-skeleton", layout, {1, 1, 1})
               : buildSkeleton("child-skeleton", layout, {0.68, 0.64, 0.68});
}

// The dog is the "kat" layout stretched by 1.6 in width and 1.8 in height and depth. Bones with
// another bone ahead of them aim at it; the ends of chains have an explicit direction. As in the
// human layout, ROOT and PELVIS take the first two places.
Skeleton animalSkeleton(bool dog) {
  std::vector<BoneSpec> layout = {
      {"ROOT", "NULL", {0, 0, 0}, "", {0, 1, 0}, 0},
      {"PELVIS", "ROOT", {0, 0.22, -0.12}, "SPINE", {}, 0},
      {"SPINE", "PELVIS", {0, 0.23, 0.0}, "SPINE1", {}, 0},
      {"SPINE1", "SPINE", {0, 0.23, 0.10}, "NECK", {}, 0},
      {"NECK", "SPINE1", {0, 0.25, 0.15}, "HEAD", {}, 0},
      {"HEAD", "NECK", {0, 0.30, 0.19}, "", {0, 0.3, 1}, 0},
      {"TAIL", "PELVIS", {0, 0.24, -0.16}, "TAIL1", {}, 0},
      {"TAIL1", "TAIL", {0, 0.29, -0.26}, "TAIL2", {}, 0},
      {"TAIL2", "TAIL1", {0, 0.36, -0.33}, "", {0, 1, -0.5}, 0},
  };
  for (const double side : {1.0, -1.0}) {
    const std::string s = side > 0 ? "L_" : "R_";
    const double x = 0.05 * side;
    layout.push_back({s + "ARM", "SPINE1", {x, 0.20, 0.11}, s + "ARM1", {}, 0});
    layout.push_back({s + "ARM1", s + "ARM", {x, 0.11, 0.115}, s + "HAND", {}, 0});
    layout.push_back({s + "HAND", s + "ARM1", {x, 0.02, 0.12}, "", {0, 0, 1}, 0});
    layout.push_back({s + "LEG", "PELVIS", {x, 0.19, -0.12}, s + "LEG1", {}, 0});
    layout.push_back({s + "LEG1", s + "LEG", {x, 0.10, -0.14}, s + "FOOT", {}, 0});
    layout.push_back({s + "FOOT", s + "LEG1", {x, 0.02, -0.12}, "", {0, 0, 1}, 0});
  }
  return dog ? buildSkeleton("dog", layout, {1.6, 1.8, 1.8})
             : buildSkeleton("kat", layout, {1, 1, 1});
}

// Writes a skeleton file without suits or skills, bone by bone. The fields after the name follow
// the order of the skeleton part of skillContainer, so a change to one usually concerns the other.
std::string textSkeleton(const Skeleton& skeleton, bool adult) {
  Text text;
  text.line("// Skeleton file for %s", skeleton.name.c_str());
  text.line("version 300");
  text.line("1");
  text.line("%s", skeleton.name.c_str());
  text.line("%d", static_cast<int>(skeleton.bones.size()));
  // The bone that carries the "boneclass" property: index 1, the PELVIS, for an adult and index 0,
  // the ROOT, for a child.
  const std::size_t extraBlock = adult ? 1 : 0;
  for (std::size_t i = 0; i < skeleton.bones.size(); ++i) {
    const Bone& bone = skeleton.bones[i];
    text.line("%s", bone.name.c_str());
    text.line("%s", bone.parent < 0
                        ? "NULL"
                        : skeleton.bones[static_cast<std::size_t>(bone.parent)].name.c_str());
    if (i == extraBlock) {
      text.line("1");
      text.line("1");
      text.line("boneclass");
      text.line("%s", adult ? "adult" : "child");
    } else {
      text.line("0");
    }
    const V3 t = skeleton.localTranslation(static_cast<int>(i));
    Quat q = toGame(skeleton.localRotation(static_cast<int>(i)));
    // The negated quaternion is the same rotation; this picks the form with w >= 0.
    if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
    auto p = [](double v) { return printable(v, 6); };
    text.line("| %.6f %.6f %.6f |", p(t.x), p(t.y), p(t.z));
    text.line("| %.6f %.6f %.6f %.6f |", p(q.x), p(q.y), p(q.z), p(q.w));
    text.line("%d", i < 2 ? 1 : 0);  // can translate
    text.line("1");                  // can rotate
    text.line("1");                  // can blend
    text.line("0");                  // can wiggle
    text.line("0.000000");           // wiggle power
  }
  text.line("0");  // suits
  text.line("0");  // skills
  return text.take();
}

// Each section starts with its count, apart from the two names. The vertex section is longer than
// the uv section by the number of blends, because finish appends one extra vertex for each blend
// and gives it no uv.
std::string sknText(const SkinFile& skin) {
  Text text;
  text.line("%s", skin.skinName.c_str());
  text.line("%s", skin.textureName.c_str());
  text.line("%d", static_cast<int>(skin.bones.size()));
  for (const auto& bone : skin.bones) text.line("%s", bone.c_str());
  text.line("%d", static_cast<int>(skin.faces.size()));
  for (const auto& f : skin.faces) text.line("%d %d %d", f[0], f[1], f[2]);
  text.line("%d", static_cast<int>(skin.bindings.size()));
  // Bone index within this skin, first vertex, vertex count, first blend (-1 for none) and blend
  // count.
  for (const auto& b : skin.bindings) text.line("%d %d %d %d %d", b[0], b[1], b[2], b[3], b[4]);
  text.line("%d", static_cast<int>(skin.uv.size()));
  auto p = [](float v) { return printable(v, 7); };
  for (const auto& t : skin.uv) text.line("%.7f %.7f", p(t[0]), p(t[1]));
  text.line("%d", static_cast<int>(skin.blends.size()));
  for (const auto& b : skin.blends) text.line("%d %d", b[0], b[1]);
  text.line("%d", static_cast<int>(skin.vertices.size()));
  for (const auto& v : skin.vertices)
    text.line("%.7f %.7f %.7f %.7f %.7f %.7f", p(v[0]), p(v[1]), p(v[2]), p(v[3]), p(v[4]),
              p(v[5]));
  return text.take();
}

// Holds the same sections in the same order as sknText, so the two have to change together; the
// one difference in order is inside a blend.
std::string bmfBinary(const SkinFile& skin) {
  Bytes out;
  out.str(skin.skinName);
  out.str(skin.textureName);
  out.i32(static_cast<std::int32_t>(skin.bones.size()));
  for (const auto& bone : skin.bones) out.str(bone);
  out.i32(static_cast<std::int32_t>(skin.faces.size()));
  for (const auto& f : skin.faces)
    for (int i : f) out.i32(i);
  out.i32(static_cast<std::int32_t>(skin.bindings.size()));
  for (const auto& b : skin.bindings)
    for (int i : b) out.i32(i);
  out.i32(static_cast<std::int32_t>(skin.uv.size()));
  for (const auto& t : skin.uv) {
    out.f32(t[0]);
    out.f32(t[1]);
  }
  out.i32(static_cast<std::int32_t>(skin.blends.size()));
  for (const auto& b : skin.blends) {
    out.i32(b[1]);  // weight first in the binary form
    out.i32(b[0]);
  }
  out.i32(static_cast<std::int32_t>(skin.vertices.size()));
  for (const auto& v : skin.vertices)
    for (float f : v) out.f32(f);
  return out.take();
}

namespace {

// Builds a skin in model space from rings of vertices around the limbs, then stores it in the
// game's layout.
class SkinBuilder {
 public:
  // One cross-section of a limb. A chain of them makes a tube, and the order of the fields is the
  // order of the brace lists in the skin functions below.
  struct Ring {
    V3 centre;
    V3 dir;        // along the limb
    double side;   // radius across the limb
    double front;  // radius towards the front (or upwards for limbs that point forwards)
    std::string bone;
    std::string blend;  // second bone of a joint ring, mixed in with weight
    // Share of the second bone, from 0 to 1; unused when blend is empty.
    double weight;
    // Texture coordinate along the limb, shared by the whole ring.
    double v;
  };

  // Keeps a reference, so the skeleton must outlive the builder.
  explicit SkinBuilder(const Skeleton& skeleton) : skeleton_(skeleton) {}

  // Returns the vertex's index in order of creation. Faces and blends use these indices until
  // finish replaces them with the file's numbering. The normal may have any length.
  int vertex(V3 p, V3 n, double u, double v, const std::string& bone) {
    main_.push_back({p, unit(n), u, v, skeleton_.find(bone)});
    if (main_.back().bone < 0) throw std::runtime_error("skin bone " + bone);
    return static_cast<int>(main_.size()) - 1;
  }

  // Gives a vertex that already has a main bone a share in a second one. finish uses the looked-up
  // index directly, so the bone must be part of the skeleton.
  void blend(int target, const std::string& bone, double weight) {
    blends_.push_back({target, skeleton_.find(bone), weight});
  }

  void face(int a, int b, int c) { faces_.push_back({a, b, c}); }

  // sides + 1 vertices (the first repeated at the seam so u runs from 0 to 1); the seam lies
  // at the back and u = 0.5 at the front. square makes a box section of the given radii.
  std::vector<int> ring(const Ring& r, int sides, bool square) {
    const V3 d = unit(r.dir);
    V3 hint{0, 0, 1};
    // A limb that runs almost along Z has no usable part of Z across it, so Y takes over as the
    // reference. That is why front means up for shoes, paws and muzzles.
    if (std::fabs(dot(hint, d)) > 0.9) hint = {0, 1, 0};
    // Removing the part along d leaves a vector at right angles to the limb; s then completes the
    // cross-section.
    const V3 f = unit(hint - d * dot(hint, d));
    const V3 s = unit(cross(f, d));
    // The corners of a box sit at 45 degrees, where sine and cosine are 0.707. The factor sqrt(2)
    // brings them to exactly 1, so with 4 sides the corners lie at plus and minus side and front.
    const double scale = square ? std::sqrt(2.0) : 1.0;
    const double start = square ? -kPi / 4 : -kPi / 2;
    std::vector<int> out;
    for (int k = 0; k <= sides; ++k) {
      const double a = start + 2 * kPi * k / sides;
      const double c = std::cos(a), sn = std::sin(a);
      const V3 p = r.centre + s * (c * r.side * scale) + f * (sn * r.front * scale);
      // The normal of an ellipse, which is steeper across the shorter radius. It divides by both
      // radii, so neither may be 0.
      const V3 n = s * (c / r.side) + f * (sn / r.front);
      const int i = vertex(p, n, static_cast<double>(k) / sides, r.v, r.bone);
      if (!r.blend.empty()) blend(i, r.blend, r.weight);
      out.push_back(i);
    }
    return out;
  }

  // Joins two rings of equal size, with two triangles for each side. The repeated seam vertex
  // closes the tube, so no index has to wrap around.
  void tube(const std::vector<int>& a, const std::vector<int>& b) {
    for (std::size_t k = 0; k + 1 < a.size(); ++k) {
      face(a[k], b[k], b[k + 1]);
      face(a[k], b[k + 1], a[k + 1]);
    }
  }

  // Closes an end with a fan around a new centre vertex. The centre follows the ring's main bone
  // alone, even where the rim is blended, and the rim keeps its sideways normals. The ends face
  // opposite ways, hence the reversed order.
  void cap(const std::vector<int>& ring, const Ring& r, bool atStart) {
    const V3 n = unit(atStart ? r.dir * -1.0 : r.dir);
    const int centre = vertex(r.centre, n, 0.5, r.v, r.bone);
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
      if (atStart)
        face(centre, ring[k + 1], ring[k]);
      else
        face(centre, ring[k], ring[k + 1]);
    }
  }

  // Creates the vertices of the rings one ring after another and the cap centres last. Vertex k of
  // ring i is therefore at the first index plus i * (sides + 1) + k, which headSkin relies on.
  // Asking for a cap needs at least one ring.
  void chain(const std::vector<Ring>& rings, int sides, bool square, bool capStart, bool capEnd) {
    std::vector<std::vector<int>> made;
    for (const auto& r : rings) made.push_back(ring(r, sides, square));
    for (std::size_t i = 0; i + 1 < made.size(); ++i) tube(made[i], made[i + 1]);
    if (capStart) cap(made.front(), rings.front(), true);
    if (capEnd) cap(made.back(), rings.back(), false);
  }

  std::size_t vertexCount() const { return main_.size(); }
  // Moves a vertex and leaves its normal as it was. Has to happen before finish, which copies the
  // positions.
  void push(int i, V3 offset) {
    main_[static_cast<std::size_t>(i)].p = main_[static_cast<std::size_t>(i)].p + offset;
  }

  // Turns the builder's lists into the file layout. Vertices are regrouped so that those of one
  // bone are contiguous, then the blended copies follow in the same bone order. Blends and faces
  // are renumbered to match. The builder itself isn't changed.
  SkinFile finish(const std::string& skinName, const std::string& texture) const {
    std::vector<int> used;
    for (const auto& v : main_) used.push_back(v.bone);
    for (const auto& b : blends_) used.push_back(b.bone);
    // Sorting by skeleton index and dropping repeats fixes the order of the skin's bones. A
    // binding names a bone by its place in this list, not by its index in the skeleton.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    SkinFile out;
    out.skinName = skinName;
    out.textureName = texture;
    // Maps creation order to file order.
    std::vector<int> newIndex(main_.size(), -1);
    std::vector<std::array<float, 6>> blended;
    int mainCount = 0, blendCount = 0;
    for (std::size_t b = 0; b < used.size(); ++b) {
      const int bone = used[b];
      const Bone& frame = skeleton_.bones[static_cast<std::size_t>(bone)];
      const int firstMain = mainCount;
      for (std::size_t i = 0; i < main_.size(); ++i) {
        if (main_[i].bone != bone) continue;
        newIndex[i] = mainCount++;
        out.uv.push_back({static_cast<float>(main_[i].u), static_cast<float>(main_[i].v)});
        out.vertices.push_back(local(frame, main_[i].p, main_[i].n));
      }
      const int firstBlend = blendCount;
      // A blended vertex is a second copy of its target, seen from the second bone. The copies
      // wait in their own list, because they must come after the main vertices of the last bone.
      for (const auto& bl : blends_) {
        if (bl.bone != bone) continue;
        ++blendCount;
        const auto& target = main_[static_cast<std::size_t>(bl.target)];
        blended.push_back(local(frame, target.p, target.n));
      }
      // A bone that appears just as the second bone of a blend has no range of its own, so the
      // skin functions must give such a bone a ring too.
      if (mainCount == firstMain) throw std::runtime_error("bone without vertices in skin");
      out.bones.push_back(frame.name);
      // For the left hand, HAND has three rings of 5 vertices and two cap centres, and the first
      // rings of three fingers blend into it: {0, 0, 17, 0, 15}. FINGER0 follows with 16 vertices
      // and no blends: {1, 17, 16, -1, 0}.
      out.bindings.push_back({static_cast<int>(b), firstMain, mainCount - firstMain,
                              blendCount > firstBlend ? firstBlend : -1, blendCount - firstBlend});
    }
    // A second pass, since a blend's target can belong to a later bone and newIndex is complete
    // only now. The loops run in the order in which blended was filled, so blend j belongs to the
    // vertex at mainCount + j. Weights are stored in units of 1/32768: 0.5 becomes 16384.
    for (const int bone : used)
      for (const auto& bl : blends_)
        if (bl.bone == bone)
          out.blends.push_back({newIndex[static_cast<std::size_t>(bl.target)],
                                static_cast<int>(bl.weight * 32768.0)});
    out.vertices.insert(out.vertices.end(), blended.begin(), blended.end());
    for (const auto& f : faces_)
      out.faces.push_back({newIndex[static_cast<std::size_t>(f[0])],
                           newIndex[static_cast<std::size_t>(f[1])],
                           newIndex[static_cast<std::size_t>(f[2])]});
    return out;
  }

  const Skeleton& skeleton() const { return skeleton_; }

 private:
  struct Vertex {
    V3 p, n;
    double u, v;
    int bone;
  };
  struct Blend {
    int target, bone;
    double weight;
  };

  // A position is taken relative to the bone's origin and then turned into its axes; a normal is a
  // direction and is just turned.
  static std::array<float, 6> local(const Bone& frame, V3 p, V3 n) {
    const Quat inverse = conjugate(frame.world);
    const V3 lp = rotate(inverse, p - frame.position);
    const V3 ln = rotate(inverse, n);
    return {static_cast<float>(lp.x), static_cast<float>(lp.y), static_cast<float>(lp.z),
            static_cast<float>(ln.x), static_cast<float>(ln.y), static_cast<float>(ln.z)};
  }

  const Skeleton& skeleton_;
  std::vector<Vertex> main_;
  std::vector<Blend> blends_;
  std::vector<std::array<int, 3>> faces_;
};

using Ring = SkinBuilder::Ring;

// The height of the skeleton's neck over its 1.47 in the adult gives the size of the figure.
double sizeOf(const Skeleton& skeleton) {
  // The adult gives 1; the child's neck is at 1.47 * 0.64, which gives 0.64.
  return skeleton.pos("NECK").y / 1.47;
}

}  // namespace

// Makes the body without head and hands, which have skins of their own. Lengths along the limbs
// scale with s and widths mostly with g, so a stouter build keeps its height. The rings that join
// two limbs share their vertices half and half between the two bones, which lets the surface bend
// there.
SkinFile bodySkin(const Skeleton& sk, const Build& build, const std::string& name,
                  const std::string& texture) {
  SkinBuilder b(sk);
  const double s = sizeOf(sk);
  const double g = build.girth * s;
  const V3 up{0, 1, 0};
  auto at = [&](const std::string& bone, double dy) { return sk.pos(bone) + V3{0, dy * s, 0}; };
  // Drops x, so the torso rings are centred on the middle of the figure.
  auto x0 = [](V3 p) { return V3{0, p.y, p.z}; };

  // Torso from the crotch up to the neck.
  const double hip = build.hips, sh = build.shoulders;
  // Rings run from bottom to top while v falls from 0.58 to 0.01. The widest shoulder ring sits
  // just below the neck but follows SPINE2, so turning the neck doesn't move the shoulders.
  b.chain({{x0(at("PELVIS", -0.09)), up, 0.15 * g * hip, 0.10 * g, "PELVIS", "", 0, 0.58},
           {x0(at("PELVIS", 0.0)), up, 0.16 * g * hip, 0.11 * g, "PELVIS", "", 0, 0.50},
           {x0(at("SPINE", 0.04)), up, 0.13 * g, 0.095 * g, "SPINE", "PELVIS", 0.5, 0.40},
           {x0(at("SPINE1", 0.0)), up, 0.14 * g, 0.10 * g, "SPINE1", "", 0, 0.28},
           {x0(at("SPINE2", 0.0)), up, 0.155 * g * sh, 0.105 * g, "SPINE2", "", 0, 0.18},
           {x0(at("NECK", -0.04)), up, 0.165 * g * sh, 0.09 * g, "SPINE2", "", 0, 0.08},
           {x0(at("NECK", 0.0)), up, 0.05 * g, 0.05 * g, "NECK", "SPINE2", 0.5, 0.03},
           {x0(at("HEAD", 0.02)), up, 0.045 * g, 0.045 * g, "HEAD", "NECK", 0.5, 0.01}},
          build.sides, false, true, true);

  for (const std::string side : {"L_", "R_"}) {
    auto bone = [&](const char* n) { return side + n; };
    // Arm from the shoulder to the wrist.
    const V3 shoulder = sk.pos(bone("ARM1")), elbow = sk.pos(bone("ARM2")),
             wrist = sk.pos(bone("HAND"));
    const V3 upper = unit(elbow - shoulder), fore = unit(wrist - elbow);
    // The first ring is the one place where this skin gives ARM vertices of its own. The last
    // stops 0.01 short of the wrist, where the hand skin begins, and stays on ARM2, so HAND isn't
    // needed here.
    b.chain({{shoulder, upper, 0.055 * g, 0.055 * g, bone("ARM"), bone("ARM1"), 0.5, 0.30},
             {(shoulder + elbow) * 0.5, upper, 0.048 * g, 0.05 * g, bone("ARM1"), "", 0, 0.20},
             {elbow, fore, 0.04 * g, 0.042 * g, bone("ARM2"), bone("ARM1"), 0.5, 0.08},
             {(elbow + wrist) * 0.5, fore, 0.037 * g, 0.038 * g, bone("ARM2"), "", 0, 0.035},
             {wrist - fore * (0.01 * s), fore, 0.028 * g, 0.032 * g, bone("ARM2"), "", 0, 0.02}},
            build.sides, false, true, true);
    // Leg from the hip to the ankle.
    const V3 hipJoint = sk.pos(bone("LEG")), knee = sk.pos(bone("LEG1")),
             ankle = sk.pos(bone("FOOT"));
    const V3 thigh = unit(knee - hipJoint), shin = unit(ankle - knee);
    // Thighs stay on their own side of the figure, however wide the build.
    const double thighMax = 0.9 * std::fabs(hipJoint.x);
    // The hip end stays open where it meets the torso. The ankle ring blends into FOOT, which gets
    // its own vertices from the shoe.
    b.chain({{hipJoint, thigh, std::min(0.085 * g * hip, thighMax), 0.085 * g, bone("LEG"),
              "PELVIS", 0.5, 0.55},
             {(hipJoint + knee) * 0.5, thigh, std::min(0.07 * g, thighMax), 0.072 * g, bone("LEG"),
              "", 0, 0.65},
             {knee, shin, 0.055 * g, 0.057 * g, bone("LEG1"), bone("LEG"), 0.5, 0.74},
             {(knee + ankle) * 0.5, shin, 0.05 * g, 0.055 * g, bone("LEG1"), "", 0, 0.82},
             {ankle + V3{0, 0.02 * s, 0}, shin, 0.038 * g, 0.04 * g, bone("LEG1"), bone("FOOT"),
              0.5, 0.89}},
            build.sides, false, false, true);
    // Shoe from the heel to the tip of the toes.
    const V3 toe = sk.pos(bone("TOE0"));
    const V3 fwd{0, 0, 1};
    // The rings of the shoe point forwards, so their second radius is a height. In the ring below
    // the ankle the centre height equals that radius, which puts the sole at y = 0. Heights use s
    // and widths g, so a wide build broadens the shoe without lifting it.
    const double footY = 0.045 * s;
    const V3 heel{ankle.x, footY, ankle.z - 0.05 * s};
    b.chain({{heel, fwd, 0.04 * g, 0.04 * s, bone("FOOT"), "", 0, 0.93},
             {V3{ankle.x, footY, ankle.z + 0.02 * s}, fwd, 0.045 * g, 0.045 * s, bone("FOOT"), "",
              0, 0.95},
             {V3{toe.x, footY * 0.8, toe.z}, fwd, 0.045 * g, 0.032 * s, bone("TOE0"), bone("FOOT"),
              0.5, 0.97},
             {V3{toe.x, footY * 0.7, toe.z + 0.06 * s}, fwd, 0.035 * g, 0.02 * s, bone("TOE0"), "",
              0, 0.99}},
            4, true, true, true);
  }
  return b.finish(name, texture);
}

// Makes an ellipsoid of 7 rings around a point above the HEAD bone, bound to that bone alone.
// build.head scales its size and also the distance from the bone to its centre.
SkinFile headSkin(const Skeleton& sk, const Build& build, const std::string& name,
                  const std::string& texture) {
  SkinBuilder b(sk);
  const double s = sizeOf(sk) * build.head;
  const V3 centre = sk.pos("HEAD") + V3{0, 0.10 * s, 0.01 * s};
  const double rx = 0.09 * s, ry = 0.115 * s, rz = 0.10 * s;
  const int sides = 12, rows = 7;
  std::vector<Ring> rings;
  for (int k = 1; k <= rows; ++k) {
    // Dividing by rows + 1 leaves out both poles, where the radius would be 0 and ring would
    // divide by it; the caps close the gaps. Row 1 is at 22.5 degrees and row 4 at 90, the widest.
    const double phi = kPi * k / (rows + 1);  // from the crown down to the chin
    const double r = std::sin(phi);
    rings.push_back({centre + V3{0, ry * std::cos(phi), 0},
                     {0, -1, 0},
                     rx * r,
                     rz * r,
                     "HEAD",
                     "",
                     0,
                     static_cast<double>(k) / (rows + 1)});
  }
  const std::size_t before = b.vertexCount();
  b.chain(rings, sides, false, true, true);
  // A nose: the front vertex of the rows below the eyes is pushed forwards.
  for (int row = 4; row <= 5; ++row)
    b.push(static_cast<int>(before) + row * (sides + 1) + sides / 2,
           V3{0, 0, (row == 4 ? 0.025 : 0.012) * s});
  return b.finish(name, texture);
}

// A box for the palm and one for each of three fingers, for the side chosen by left. Finger bases
// blend half into HAND, so the fingers can bend without leaving the palm.
SkinFile handSkin(const Skeleton& sk, bool left, const std::string& name,
                  const std::string& texture) {
  SkinBuilder b(sk);
  const std::string side = left ? "L_" : "R_";
  auto bone = [&](const char* n) { return side + n; };
  const double s = sizeOf(sk);
  const V3 wrist = sk.pos(bone("HAND"));
  // FINGER0 serves as the direction of the whole palm.
  const V3 d = unit(sk.pos(bone("FINGER0")) - wrist);
  const V3 knuckles = wrist + d * (0.085 * s);
  // The first radius is the thickness of the palm and the second its half width from front to
  // back.
  b.chain({{wrist, d, 0.016 * s, 0.04 * s, bone("HAND"), "", 0, 0.1},
           {wrist + d * (0.045 * s), d, 0.018 * s, 0.046 * s, bone("HAND"), "", 0, 0.3},
           {knuckles, d, 0.015 * s, 0.045 * s, bone("HAND"), "", 0, 0.5}},
          4, true, true, true);
  const struct {
    const char* bone;
    double length, width;
  } fingers[] = {{"FINGER0", 0.075, 0.018}, {"FINGER1", 0.07, 0.024}, {"FINGER2", 0.05, 0.011}};
  for (const auto& f : fingers) {
    const V3 base = sk.pos(bone(f.bone));
    // A bone's limb lies along its own +Y axis, so turning +Y by the world rotation gives the
    // finger's direction. The finger bones have no child whose position could be used instead.
    const V3 fd = rotate(sk.at(bone(f.bone)).world, {0, 1, 0});
    b.chain(
        {{base, fd, 0.011 * s, f.width * s, bone(f.bone), bone("HAND"), 0.5, 0.6},
         {base + fd * (f.length * 0.5 * s), fd, 0.01 * s, f.width * s, bone(f.bone), "", 0, 0.75},
         {base + fd * (f.length * s), fd, 0.008 * s, f.width * 0.8 * s, bone(f.bone), "", 0, 0.9}},
        4, true, false, true);
  }
  return b.finish(name, texture);
}

// Builds one object in the rest pose and binds it wholly to a single bone, so it follows the head
// or hand rigidly.
SkinFile propSkin(const Skeleton& sk, Prop prop, const std::string& name,
                  const std::string& texture) {
  SkinBuilder b(sk);
  const double s = sizeOf(sk);
  const V3 up{0, 1, 0};
  switch (prop) {
    case Prop::Hat: {
      const V3 base = sk.pos("HEAD") + V3{0, 0.16 * s, 0.01 * s};
      // The first two rings form the thin brim. The third lies just 0.002 higher but much
      // narrower, which makes the flat step from the brim to the crown.
      b.chain({{base, up, 0.17 * s, 0.18 * s, "HEAD", "", 0, 0.9},
               {base + V3{0, 0.01 * s, 0}, up, 0.17 * s, 0.18 * s, "HEAD", "", 0, 0.8},
               {base + V3{0, 0.012 * s, 0}, up, 0.095 * s, 0.105 * s, "HEAD", "", 0, 0.6},
               {base + V3{0, 0.12 * s, 0}, up, 0.085 * s, 0.095 * s, "HEAD", "", 0, 0.1}},
              12, false, true, true);
      break;
    }
    case Prop::Cup: {
      const V3 palm = sk.pos("R_HAND") + unit(sk.pos("R_FINGER0") - sk.pos("R_HAND")) * (0.05 * s) +
                      V3{0.03 * s, 0, 0.03 * s};
      // The top has no cap, so the cup is open. Its rim is slightly wider than its foot.
      b.chain({{palm - V3{0, 0.045 * s, 0}, up, 0.03 * s, 0.03 * s, "R_HAND", "", 0, 0.9},
               {palm + V3{0, 0.045 * s, 0}, up, 0.036 * s, 0.036 * s, "R_HAND", "", 0, 0.1}},
              10, false, true, false);
      break;
    }
    case Prop::Book: {
      const V3 palm = sk.pos("L_HAND") + unit(sk.pos("L_FINGER0") - sk.pos("L_HAND")) * (0.05 * s) +
                      V3{-0.03 * s, 0, 0};
      // The radii are half sizes: at s = 1 the book is 0.04 thick, 0.16 deep and 0.22 high.
      b.chain({{palm - V3{0, 0.11 * s, 0}, up, 0.02 * s, 0.08 * s, "L_HAND", "", 0, 0.9},
               {palm + V3{0, 0.11 * s, 0}, up, 0.02 * s, 0.08 * s, "L_HAND", "", 0, 0.1}},
              4, true, true, true);
      break;
    }
  }
  return b.finish(name, texture);
}

namespace {

// The pelvis height of the "kat" skeleton is 0.22.
double petSize(const Skeleton& sk) {
  // Gives 1 for the "kat" and 0.22 * 1.8 / 0.22 = 1.8 for the dog.
  return sk.pos("PELVIS").y / 0.22;
}

}  // namespace

// Builds trunk, legs, paws and tail of either animal, with measures for the "kat" scaled by s. The
// first three rings on the trunk's spine point along +Z, so their second radius is a height.
SkinFile petBodySkin(const Skeleton& sk, const std::string& name, const std::string& texture) {
  SkinBuilder b(sk);
  const double s = petSize(sk);
  const V3 fwd{0, 0, 1};
  const V3 pelvis = sk.pos("PELVIS"), spine = sk.pos("SPINE"), chest = sk.pos("SPINE1"),
           neck = sk.pos("NECK");
  b.chain({{pelvis - V3{0, 0, 0.03 * s}, fwd, 0.045 * s, 0.05 * s, "PELVIS", "", 0, 0.05},
           {pelvis, fwd, 0.055 * s, 0.06 * s, "PELVIS", "", 0, 0.1},
           {spine, fwd, 0.06 * s, 0.065 * s, "SPINE", "PELVIS", 0.5, 0.25},
           {chest, fwd, 0.058 * s, 0.065 * s, "SPINE1", "SPINE", 0.5, 0.4},
           {neck, unit(sk.pos("HEAD") - neck), 0.035 * s, 0.04 * s, "NECK", "SPINE1", 0.5, 0.5}},
          8, false, true, true);
  // Builds one leg and its paw. The top ring blends into the body bone and stays open there. The
  // lowest ring belongs to mid and blends into paw; the box that follows gives paw the vertices of
  // its own that finish demands.
  auto leg = [&](const std::string& top, const std::string& mid, const std::string& paw,
                 const std::string& body) {
    const V3 a = sk.pos(top), k = sk.pos(mid), p = sk.pos(paw);
    const V3 upper = unit(k - a), lower = unit(p - k);
    b.chain({{a, upper, 0.028 * s, 0.03 * s, top, body, 0.5, 0.6},
             {k, lower, 0.02 * s, 0.022 * s, mid, top, 0.5, 0.7},
             {p + V3{0, 0.01 * s, 0}, lower, 0.016 * s, 0.018 * s, mid, paw, 0.5, 0.8}},
            6, false, false, true);
    b.chain({{p + V3{0, 0.01 * s, -0.015 * s}, fwd, 0.018 * s, 0.012 * s, paw, "", 0, 0.85},
             {p + V3{0, 0.008 * s, 0.03 * s}, fwd, 0.016 * s, 0.009 * s, paw, "", 0, 0.9}},
            4, true, true, true);
  };
  for (const std::string side : {"L_", "R_"}) {
    // Front legs hang on the chest bone and hind legs on the pelvis.
    leg(side + "ARM", side + "ARM1", side + "HAND", "SPINE1");
    leg(side + "LEG", side + "LEG1", side + "FOOT", "PELVIS");
  }
  const V3 tail = sk.pos("TAIL"), tail1 = sk.pos("TAIL1"), tail2 = sk.pos("TAIL2");
  // No bone follows TAIL2, so the tip is found by going 0.06 along its own axis.
  const V3 tip = tail2 + rotate(sk.at("TAIL2").world, {0, 1, 0}) * (0.06 * s);
  // The first piece of the tail has a Z part of about 0.894, just under the 0.9 at which ring
  // changes its reference. The four rings therefore share the Z reference and their seams line up;
  // a flatter tail would change that.
  b.chain({{tail, unit(tail1 - tail), 0.014 * s, 0.014 * s, "TAIL", "PELVIS", 0.5, 0.92},
           {tail1, unit(tail2 - tail1), 0.012 * s, 0.012 * s, "TAIL1", "TAIL", 0.5, 0.94},
           {tail2, unit(tip - tail2), 0.01 * s, 0.01 * s, "TAIL2", "TAIL1", 0.5, 0.96},
           {tip, unit(tip - tail2), 0.005 * s, 0.005 * s, "TAIL2", "", 0, 0.98}},
          6, false, false, true);
  return b.finish(name, texture);
}

SkinFile petHeadSkin(const Skeleton& sk, const std::string& name, const std::string& texture) {
  SkinBuilder b(sk);
  const double s = petSize(sk);
  const V3 head = sk.pos("HEAD");
  const V3 fwd{0, 0, 1};
  // Runs from the back of the skull to the nose, widest at the second ring and narrowing to the
  // muzzle. All of it follows HEAD, without blends.
  b.chain({{head + V3{0, 0.02 * s, -0.03 * s}, fwd, 0.03 * s, 0.03 * s, "HEAD", "", 0, 0.1},
           {head + V3{0, 0.025 * s, 0.0}, fwd, 0.045 * s, 0.045 * s, "HEAD", "", 0, 0.3},
           {head + V3{0, 0.02 * s, 0.035 * s}, fwd, 0.04 * s, 0.038 * s, "HEAD", "", 0, 0.5},
           {head + V3{0, 0.01 * s, 0.06 * s}, fwd, 0.022 * s, 0.02 * s, "HEAD", "", 0, 0.7},
           {head + V3{0, 0.008 * s, 0.075 * s}, fwd, 0.012 * s, 0.01 * s, "HEAD", "", 0, 0.9}},
          10, false, true, true);
  // Two ears, pointed for the cat.
  for (const double side : {1.0, -1.0}) {
    // The base at 0.06 lies inside the head, whose widest ring reaches up to 0.025 + 0.045 = 0.07,
    // so the lower end needs no cap.
    const V3 base = head + V3{0.025 * side * s, 0.06 * s, 0.0};
    // The upper ring leans outwards with the sign of side. Its radius of 0.002 looks like a point
    // but isn't 0, because ring divides by the radii.
    b.chain({{base, {0, 1, 0}, 0.012 * s, 0.008 * s, "HEAD", "", 0, 0.2},
             {base + V3{0.005 * side * s, 0.035 * s, 0},
              {0, 1, 0},
              0.002 * s,
              0.002 * s,
              "HEAD",
              "",
              0,
              0.05}},
            4, true, false, true);
  }
  return b.finish(name, texture);
}

}  // namespace gamedata
