/*
 * Writes a figure as a glTF 2.0 model, either one binary file or a text file with PNG pictures
 * beside it. The bones become the first nodes, then come the skin in the rest pose, the parts as
 * primitives of one mesh, and the animation as keyframes. The helpers append their data to a
 * single buffer in TBuilder and hand back indices that later pieces refer to, so the order of
 * building matters. The result is put together in memory and saved in one go at the end. Without
 * the two library headers only a stub is built, which returns a message.
 */
#include "scene/GltfExport.h"

#if __has_include(<tiny_gltf.h>) && __has_include(<stb/stb_image_write.h>)

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "animation/BvhRetarget.h"
#include "assets/Catalogue.h"
#include "mesh/Bitmap.h"
#include "mesh/Deform.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "mesh/MeshPick.h"
#include "platform/FileIO.h"
#include "scene/Figure.h"

// The glTF library writes only: it neither reads nor encodes pictures (we hand it PNG bytes).
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {

constexpr int kArrayBuffer = TINYGLTF_TARGET_ARRAY_BUFFER;
constexpr int kElementBuffer = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;

// The model being built, with its one buffer.
struct TBuilder {
  tinygltf::Model model;

  // Buffer 0 must exist before the first call; exportGltf adds it right after making the builder.
  std::vector<unsigned char>& bytes() { return model.buffers[0].data; }

  // A buffer view of the bytes, 4-byte aligned.
  int view(const void* data, size_t size, int target) {
    std::vector<unsigned char>& b = bytes();
    while (b.size() % 4) b.push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    // Taken after the padding: with 10 bytes held, two zeros are added and this view starts at 12.
    // The padding belongs to no view.
    v.byteOffset = b.size();
    v.byteLength = size;
    // Vertex and index data name their buffer kind here; matrices, key times, key values and
    // pictures pass 0.
    v.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    b.insert(b.end(), p, p + size);
    model.bufferViews.push_back(v);
    return static_cast<int>(model.bufferViews.size()) - 1;
  }

  // The count is in elements, not bytes: 5 elements of VEC3 with 4-byte components make a view of
  // 5 * 3 * 4 = 60 bytes. The data must hold at least that many.
  int accessor(const void* data, size_t count, int componentType, int type, size_t componentSize,
               int target, std::vector<double> min = {}, std::vector<double> max = {},
               bool normalized = false) {
    const size_t components = static_cast<size_t>(tinygltf::GetNumComponentsInType(type));
    tinygltf::Accessor a;
    a.bufferView = view(data, count * components * componentSize, target);
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    a.minValues = std::move(min);
    a.maxValues = std::move(max);
    a.normalized = normalized;
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size()) - 1;
  }

  // The number of values must be a multiple of the components of the type, because the element
  // count is a plain division: 12 floats as VEC3 give 4 elements.
  int floats(const std::vector<float>& values, int type, int target, bool withBounds = false) {
    const size_t components = static_cast<size_t>(tinygltf::GetNumComponentsInType(type));
    std::vector<double> min, max;
    if (withBounds && !values.empty()) {
      // Start values beyond real coordinates, so the first element replaces them. The bounds are
      // kept per component, with i % components telling x, y and z apart.
      min.assign(components, 1e30);
      max.assign(components, -1e30);
      for (size_t i = 0; i < values.size(); ++i) {
        min[i % components] = std::min(min[i % components], static_cast<double>(values[i]));
        max[i % components] = std::max(max[i % components], static_cast<double>(values[i]));
      }
    }
    return accessor(values.data(), values.size() / components, TINYGLTF_COMPONENT_TYPE_FLOAT, type,
                    4, target, std::move(min), std::move(max));
  }
};

// glTF turns points by the textbook rotation of a quaternion; the game's matrix of q is the
// textbook matrix of q's conjugate. Written x, y, z, w, made unit length.
std::vector<double> gltfRotation(const TQuaternion& q) {
  // Negating x, y and z gives the conjugate.
  const double w = q.w, x = -q.x, y = -q.y, z = -q.z;
  double l = std::sqrt(w * w + x * x + y * y + z * z);
  // A quaternion of almost no length has no direction to scale, so it becomes the identity instead
  // of a division by zero.
  if (l < 1e-12) return {0, 0, 0, 1};
  return {x / l, y / l, z / l, w / l};
}

TVector3 boneTranslation(const TSkeletonList& skeletons, int skeleton, const TPose& pose, int b) {
  // Bones 0 and 1 take their offset from the pose; the others keep the fixed offset of the
  // skeleton. addAnimation relies on the same split when it skips translation keys for bones above
  // 1.
  return b <= 1 ? pose.translation(b) : skeletons.bone(skeleton, b)->translation;
}

bool endsWithGlb(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".glb";
}

// The picture of a part's texture as PNG bytes, top row first; false when the part has none.
// flipV is set when the stored rows run bottom to top (texture coordinates then turn over).
bool texturePng(const TFileCatalogue* catalogue, const TMesh& mesh, std::vector<uint8_t>& png,
                bool& flipV) {
  if (!catalogue || mesh.textureIndex < 0) return false;
  std::vector<uint8_t> bytes;
  if (!catalogue->readEntryBytes(mesh.textureIndex, bytes)) return false;
  COGLBitmap bitmap;
  // A non-zero result of readBytes means failure.
  if (bitmap.readBytes(bytes) || !bitmap.loaded()) return false;
  const int width = bitmap.width(), rows = bitmap.rows();
  if (width <= 0 || rows <= 0) return false;
  // In a bitmap a positive height means that the bottom row is stored first.
  flipV = bitmap.info().height > 0;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(rows) * 3);
  for (int r = 0; r < rows; ++r) {
    // With 4 rows stored bottom first, output row 0 is read from stored row 3.
    const int stored = flipV ? rows - 1 - r : r;
    // Stored rows are stepped by rowBytes, not by width * 3, as bitmap rows can be padded; the
    // output rows are packed.
    const uint8_t* row = bitmap.pixels() + static_cast<size_t>(stored) * bitmap.rowBytes();
    uint8_t* out = rgb.data() + static_cast<size_t>(r) * static_cast<size_t>(width) * 3;
    for (int x = 0; x < width; ++x) {  // blue, green, red to red, green, blue
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  png.clear();
  // The encoder hands its bytes to this function, which appends, so png has to be empty
  // beforehand.
  auto sink = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
  };
  return stbi_write_png_to_func(sink, &png, width, rows, 3, rgb.data(), width * 3) != 0;
}

// One part as a primitive: its vertices deformed into the bind pose.
bool addPrimitive(TBuilder& b, TMesh& mesh, const TBoneMatrixSet& bind, const TPose& rest,
                  tinygltf::Primitive& primitive, bool& flipV) {
  TMeshContext* context = currentMeshContext();
  if (!context || !mesh.loaded) return false;
  // The deformed vertices end up in the output of the current mesh context. They are read from
  // there to the end of this function, so no other mesh may be deformed in between.
  deformMesh(mesh, bind, rest);
  const TOutputArray& out = context->output;
  // The main vertex behind each output vertex, and the triangles.
  std::vector<int> source;
  std::vector<uint32_t> indices;
  // Compact faces index shared vertices, so output vertex i comes from main vertex i. Full faces
  // have an output vertex per corner, and source records which main vertex each corner came from.
  if (mesh.faces.compact()) {
    for (int i = 0; i < out.count(); ++i) source.push_back(i);
    const TGrowArray<TCompactFace>& faces = mesh.faces.compactFaces();
    for (int f = 0; f < faces.count(); ++f) {
      const TCompactFace& face = faces[f];
      // A face that names a vertex beyond the output is left out whole, which keeps the index list
      // in threes.
      if (face.v[0] >= out.count() || face.v[1] >= out.count() || face.v[2] >= out.count()) {
        continue;
      }
      indices.insert(indices.end(), {face.v[0], face.v[1], face.v[2]});
    }
  } else {
    const TGrowArray<TMeshFace>& faces = mesh.faces.fullFaces();
    for (int f = 0; f < faces.count(); ++f) {
      // Hidden faces add no corners, since a place in source has to equal the place of the vertex
      // in the output.
      if (!faces[f].visible) continue;
      for (int c = 0; c < 3; ++c) {
        indices.push_back(static_cast<uint32_t>(source.size()));
        source.push_back(faces[f].vertex[c]);
      }
    }
    // Cuts the corners down to the vertices that exist: with 9 corners and 6 output vertices,
    // source shrinks to 6 and the indices 6, 7 and 8 are removed below.
    source.resize(std::min(source.size(), static_cast<size_t>(out.count())));
    indices.erase(std::remove_if(indices.begin(), indices.end(),
                                 [&](uint32_t i) { return i >= source.size(); }),
                  indices.end());
  }
  if (source.empty() || indices.size() < 3) return false;

  // These weights are listed by main vertex, which is why they are looked up through source and
  // not by output vertex.
  const TVertexBoneWeights weights = vertexBoneWeights(mesh, context->blendOn());
  std::vector<float> positions, normals, uvs, blend;
  std::vector<uint8_t> joints;
  for (size_t i = 0; i < source.size(); ++i) {
    const TOutputVertex& v = out[static_cast<int>(i)];
    positions.insert(positions.end(), {v.x, v.y, v.z});
    float nx = v.nx, ny = v.ny, nz = v.nz;
    const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    // glTF wants normals of unit length. One too short to scale is replaced by straight up.
    if (l > 1e-6f) {
      nx /= l, ny /= l, nz /= l;
    } else {
      nx = 0, ny = 1, nz = 0;
    }
    normals.insert(normals.end(), {nx, ny, nz});
    // When the picture's rows were turned over, v turns with them: 0.25 becomes 0.75.
    uvs.insert(uvs.end(), {v.u, flipV ? 1 - v.v : v.v});
    // The four heaviest bones, their weights summing to 1.
    std::vector<std::pair<float, int>> bones;
    const int s = source[i];
    if (mesh.skinned && s >= 0 && s < static_cast<int>(weights.size())) {
      for (const auto& [bone, weight] : weights[static_cast<size_t>(s)]) {
        // Bones outside the bind set have no joint in the skin, so their weights are dropped.
        if (weight > 0 && bone >= 0 && bone < bind.boneCount) bones.push_back({weight, bone});
      }
    }
    // Pairs sort by weight first, heaviest in front; for equal weights the higher bone number
    // comes first.
    std::sort(bones.begin(), bones.end(), std::greater<>());
    if (bones.size() > 4) bones.resize(4);
    // An unskinned part, or a vertex without a usable weight, follows bone 0 entirely. This also
    // keeps the total below above zero.
    if (bones.empty()) bones.push_back({1.0f, 0});
    // Dropping bones leaves a sum below 1, so the rest is scaled up: 0.4, 0.2, 0.1 and 0.1 total
    // 0.8 and become 0.5, 0.25, 0.125 and 0.125.
    float total = 0;
    for (const auto& entry : bones) total += entry.first;
    for (size_t k = 0; k < 4; ++k) {
      // Joints are written as unsigned bytes, which hold bone numbers up to 255. Unused places get
      // joint 0 with weight 0, because glTF needs four of each.
      joints.push_back(k < bones.size() ? static_cast<uint8_t>(bones[k].second) : 0);
      blend.push_back(k < bones.size() ? bones[k].first / total : 0.0f);
    }
  }
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  // Positions carry bounds because glTF requires minimum and maximum for them.
  primitive.attributes["POSITION"] = b.floats(positions, TINYGLTF_TYPE_VEC3, kArrayBuffer, true);
  primitive.attributes["NORMAL"] = b.floats(normals, TINYGLTF_TYPE_VEC3, kArrayBuffer);
  primitive.attributes["TEXCOORD_0"] = b.floats(uvs, TINYGLTF_TYPE_VEC2, kArrayBuffer);
  primitive.attributes["JOINTS_0"] =
      b.accessor(joints.data(), source.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                 TINYGLTF_TYPE_VEC4, 1, kArrayBuffer);
  primitive.attributes["WEIGHTS_0"] = b.floats(blend, TINYGLTF_TYPE_VEC4, kArrayBuffer);
  primitive.indices =
      b.accessor(indices.data(), indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                 TINYGLTF_TYPE_SCALAR, 4, kElementBuffer);
  return true;
}

// Equal but for rounding (an interpolation between equal keys), either sign.
bool sameRotation(const TQuaternion& a, const TQuaternion& b) {
  constexpr float kClose = 1e-5f;
  // A quaternion and its negative describe the same rotation, so the second is compared with s = 1
  // and with s = -1.
  auto closeBy = [&](float s) {
    return std::fabs(a.w - s * b.w) < kClose && std::fabs(a.x - s * b.x) < kClose &&
           std::fabs(a.y - s * b.y) < kClose && std::fabs(a.z - s * b.z) < kClose;
  };
  return closeBy(1) || closeBy(-1);
}

// The joints a CFP animation holds are its channels; keyframes animate the joints that move.
void addAnimation(TBuilder& b, const std::vector<TPose>& frames, const TChannelSet* held,
                  const TSkeletonList& skeletons, int skeleton, int bones,
                  const std::string& name) {
  // A single frame has nothing to interpolate; the shown pose is already in the nodes.
  if (frames.size() < 2) return;
  tinygltf::Animation animation;
  animation.name = name;
  std::vector<float> times;
  for (size_t f = 0; f < frames.size(); ++f) {
    // Key times are in seconds, while kFrameMs is in milliseconds.
    times.push_back(static_cast<float>(f) * TAnimation::kFrameMs / 1000.0f);
  }
  // One list of times serves all the samplers, so a channel must supply a value for every frame.
  // glTF requires bounds on it.
  const int input = b.floats(times, TINYGLTF_TYPE_SCALAR, 0, true);
  auto channel = [&](int node, const char* path, const std::vector<float>& values, int type) {
    tinygltf::AnimationSampler sampler;
    sampler.input = input;
    sampler.output = b.floats(values, type, 0);
    sampler.interpolation = "LINEAR";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel c;
    c.sampler = static_cast<int>(animation.samplers.size()) - 1;
    c.target_node = node;
    c.target_path = path;
    animation.channels.push_back(c);
  };
  for (int bone = 0; bone < bones; ++bone) {
    bool moves = false;
    // With a channel list the listed joints get keys even if they stand still. Without one, a
    // joint gets keys once some frame differs from the first.
    if (held) {
      for (int k = 0; k < held->rotatedCount; ++k) moves = moves || held->rotated[k] == bone;
    } else {
      for (const TPose& pose : frames) {
        if (!sameRotation(pose.rotation(bone), frames[0].rotation(bone))) moves = true;
      }
    }
    if (moves) {
      std::vector<float> values;
      std::vector<double> last;
      for (const TPose& pose : frames) {
        std::vector<double> q = gltfRotation(pose.rotation(bone));
        // Neighbouring keys on the same side, so the blend takes the short way.
        if (!last.empty() &&
            q[0] * last[0] + q[1] * last[1] + q[2] * last[2] + q[3] * last[3] < 0) {
          for (double& v : q) v = -v;
        }
        // Stored after a possible change of sign, so the next key is compared with this one as it
        // is written.
        last = q;
        for (double v : q) values.push_back(static_cast<float>(v));
      }
      channel(bone, "rotation", values, TINYGLTF_TYPE_VEC4);
    }
    // Only bones 0 and 1 can travel; the offsets of the others are fixed in the skeleton.
    if (bone > 1) continue;
    bool travels = false;
    if (held) {
      for (int k = 0; k < held->translatedCount; ++k)
        travels = travels || held->translated[k] == bone;
    } else {
      for (const TPose& pose : frames) {
        const TVector3 t = pose.translation(bone), t0 = frames[0].translation(bone);
        // The three differences are added up, so tiny changes on several axes count together.
        if (std::fabs(t.x - t0.x) + std::fabs(t.y - t0.y) + std::fabs(t.z - t0.z) > 1e-6f) {
          travels = true;
        }
      }
    }
    if (!travels) continue;
    std::vector<float> values;
    for (const TPose& pose : frames) {
      const TVector3 t = boneTranslation(skeletons, skeleton, pose, bone);
      values.insert(values.end(), {t.x, t.y, t.z});
    }
    channel(bone, "translation", values, TINYGLTF_TYPE_VEC3);
  }
  // glTF does not allow an animation without channels, so one in which nothing moves is left out.
  if (!animation.channels.empty()) b.model.animations.push_back(animation);
}

// Strips the folder and the last extension, with either kind of slash: "out/hero.v2.glb" gives
// "hero.v2".
std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Keeps the closing slash, so a file name can be appended directly: "out/hero.glb" gives "out/". A
// bare name gives an empty string, which leaves the appended name as it is.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Returns null on success and otherwise a message. Nothing is saved before the commit near the
// end, so the earlier returns leave the disk untouched.
const char* exportGltf(TFigure& figure, const std::string& path, TGltfSummary* summary) {
  TFigureContext* context = figure.context();
  if (!context || !context->skeletons) return gltf_messages::kNothing;
  TSkeletonList& skeletons = *context->skeletons;
  const int skeleton = figure.skeleton;
  const int bones = skeletons.boneCount(skeleton);
  if (bones <= 0) return gltf_messages::kNothing;
  const bool binary = endsWithGlb(path);

  TBuilder b;
  b.model.asset.version = "2.0";
  b.model.asset.generator = "Tavorin";
  b.model.buffers.emplace_back();
  tinygltf::Scene scene;

  // The skeleton as nodes in the shown pose.
  for (int bone = 0; bone < bones; ++bone) {
    // Bones are added before any other node, so a bone's number is also its node index. The
    // children, the skin's joints and the animation targets use bone numbers directly on that
    // ground.
    tinygltf::Node node;
    const char* name = skeletons.boneName(skeleton, bone);
    node.name = name ? name : "bone" + std::to_string(bone);
    const TVector3 t = boneTranslation(skeletons, skeleton, figure.pose, bone);
    node.translation = {t.x, t.y, t.z};
    node.rotation = gltfRotation(figure.pose.rotation(bone));
    b.model.nodes.push_back(node);
  }
  // A second pass, so that the parent's node exists whatever the order of the bones. A bone whose
  // parent is out of range becomes a root of the scene.
  for (int bone = 0; bone < bones; ++bone) {
    const int parent = skeletons.bone(skeleton, bone)->parent;
    if (parent >= 0 && parent < bones) {
      b.model.nodes[static_cast<size_t>(parent)].children.push_back(bone);
    } else {
      scene.nodes.push_back(bone);
    }
  }

  // The skin, bound in the rest pose.
  TPose rest;
  skeletons.restPose(skeleton, rest);
  TBoneMatrixSet bind;
  // The same matrices serve twice: inverted for the skin here, and as they are for deforming the
  // parts in addPrimitive. Both have to use the rest pose, or the vertices would not fit their
  // joints.
  skeletons.allBoneTransforms(bind, skeleton, rest, false);
  std::vector<float> inverses;
  tinygltf::Skin skin;
  for (int bone = 0; bone < bones; ++bone) {
    TMatrix4 inverse = bind.bones[bone];
    if (!inverse.invert()) return "Cannot invert a singular matrix";
    // glTF reads matrices column by column, so elements 3, 7, 11 and 15 form the last row, which
    // it requires to be 0, 0, 0, 1. The inversion can leave rounding errors there.
    inverse.m[3] = inverse.m[7] = inverse.m[11] = 0;
    inverse.m[15] = 1;
    inverses.insert(inverses.end(), inverse.m, inverse.m + 16);
    skin.joints.push_back(bone);
  }
  skin.inverseBindMatrices = b.floats(inverses, TINYGLTF_TYPE_MAT4, 0);
  skin.skeleton = scene.nodes.empty() ? 0 : scene.nodes[0];
  b.model.skins.push_back(skin);

  // The parts, each with its material and picture.
  struct TPicture {
    std::string name;
    std::vector<uint8_t> png;
  };
  std::vector<TPicture> pictures;
  tinygltf::Mesh mesh;
  mesh.name = figure.name();
  // Needed before the parts are deformed, because addPrimitive works with the current mesh
  // context.
  figure.makeCurrent();
  for (int p = 0; p < figure.partCount(); ++p) {
    TMesh* part = figure.part(p);
    if (!part || !part->loaded) continue;
    std::vector<uint8_t> png;
    bool flipV = false;
    // Comes before addPrimitive, which needs flipV to write the texture coordinates.
    const bool textured = texturePng(context->catalogue, *part, png, flipV);
    tinygltf::Primitive primitive;
    // A part without usable triangles is skipped before its material and picture are added, so
    // none are left without a user.
    if (!addPrimitive(b, *part, bind, rest, primitive, flipV)) continue;
    tinygltf::Material material;
    material.name = "part" + std::to_string(p);
    // glTF's default is fully metallic, so this has to be set to 0 for a plain matt surface.
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 1;
    if (textured) {
      tinygltf::Image image;
      image.mimeType = "image/png";
      // For part 2 of "out/hero.gltf" the name is "hero_2" and the separate picture "hero_2.png".
      // The part number keeps the names distinct.
      image.name = stemOf(path) + "_" + std::to_string(p);
      if (binary) {
        // A binary file carries the PNG bytes in its own buffer. A text file refers to the picture
        // by bare name, so the picture has to lie in the same folder.
        image.bufferView = b.view(png.data(), png.size(), 0);
      } else {
        image.uri = image.name + ".png";
        pictures.push_back({image.uri, std::move(png)});
      }
      b.model.images.push_back(image);
      tinygltf::Texture texture;
      texture.source = static_cast<int>(b.model.images.size()) - 1;
      b.model.textures.push_back(texture);
      material.pbrMetallicRoughness.baseColorTexture.index =
          static_cast<int>(b.model.textures.size()) - 1;
    }
    b.model.materials.push_back(material);
    primitive.material = static_cast<int>(b.model.materials.size()) - 1;
    mesh.primitives.push_back(primitive);
  }
  if (mesh.primitives.empty()) return gltf_messages::kNothing;
  b.model.meshes.push_back(mesh);
  // The node that shows the mesh comes after the bones, so their node indices stay equal to the
  // bone numbers. Mesh 0 and skin 0 are the only ones in the model.
  tinygltf::Node holder;
  holder.name = figure.name();
  holder.mesh = 0;
  holder.skin = 0;
  b.model.nodes.push_back(holder);
  scene.nodes.push_back(static_cast<int>(b.model.nodes.size()) - 1);
  b.model.scenes.push_back(scene);
  b.model.defaultScene = 0;

  const TAnimation& animation = figure.animation;
  // These two kinds bring a list of the joints they hold; for other kinds addAnimation finds the
  // moving joints by comparing frames.
  const bool cfp = animation.kind == TAnimation::kCfp || animation.kind == TAnimation::kCfpClip;
  addAnimation(b, animationPoses(figure.animation), cfp ? &animation.channels : nullptr, skeletons,
               skeleton, bones,
               figure.animation.name.empty() ? "animation" : stemOf(figure.animation.name));

  tinygltf::TinyGLTF writer;
  std::ostringstream stream;
  // The last two arguments ask for indented text or for the binary form, never both. In the text
  // form the library embeds the buffer in the file itself, so only pictures need files of their
  // own.
  if (!writer.WriteGltfSceneToStream(&b.model, stream, !binary, binary)) {
    return gltf_messages::kWrite;
  }
  const std::string text = stream.str();
  // The pictures first, the file that names them last.
  platform::TMultiFileSave save;
  for (const TPicture& picture : pictures) {
    save.add(folderOf(path) + picture.name, picture.png.data(), picture.png.size());
  }
  save.add(path, text.data(), text.size());
  if (!save.commit()) return gltf_messages::kWrite;
  // Filled in only after the commit succeeded; on failure the caller's summary stays as it was.
  if (summary) {
    *summary = {};
    summary->primitives = static_cast<int>(mesh.primitives.size());
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
      // The counts come from the accessors as written. Parts with full faces therefore count a
      // vertex per corner, not per shared mesh vertex.
      summary->vertices +=
          static_cast<int>(b.model.accessors[primitive.attributes.at("POSITION")].count);
      summary->triangles += static_cast<int>(b.model.accessors[primitive.indices].count / 3);
    }
    summary->joints = bones;
    if (!b.model.animations.empty()) {
      const tinygltf::Animation& animation = b.model.animations[0];
      summary->channels = static_cast<int>(animation.channels.size());
      // The samplers share their time list, so the first one gives the number of frames.
      summary->frames = static_cast<int>(b.model.accessors[animation.samplers[0].input].count);
    }
    summary->pictures = static_cast<int>(b.model.images.size());
  }
  return nullptr;
}

#else

// Stands in when either library header is not found, so callers link in both builds and get a
// message instead of a file.
const char* exportGltf(TFigure&, const std::string&, TGltfSummary*) {
  return gltf_messages::kNotBuilt;
}

#endif
