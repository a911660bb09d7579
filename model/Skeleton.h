// Skeletons: the bone hierarchies every character is posed on, and the computation of each
// bone's model-space transform from a pose.
//
// All skeletons live in one list and are named by their index in it: 0 adult, 1 child,
// then the cat and dog skeletons when found. Bone and skeleton names are indexes into the
// list's name table, so equal names in different skeletons share one index.
//
// Bone transform rules (bone a with ancestors up to a root):
//   M  = (T(t_root) R_root) ... (T(t_parent) R_parent) (T(t_a) R_a)
//   Mr = R_root ... R_a
// where R is the pose's rotation of the bone and t is the pose's translation for bones 0
// and 1, else the skeleton's rest translation: poses change angles, never bone lengths. The
// rest rotations of the skeleton are not used; only the pose's rotations are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Math.h"
#include "model/NameTable.h"
#include "model/Pose.h"

// Thirteen 32-bit words, as written in the skeleton block of exports.
struct TBoneRecord {
  int32_t name = 0;     // index into the name table
  int32_t parent = -1;  // bone index in the same skeleton, -1 for a root
  // -1 without a mirror bone; else the mirror bone's index, plus 52 on the right-hand bone
  // of the pair (its name begins with r or R).
  int32_t mirror = -1;
  TVector3 translation;  // rest translation relative to the parent
  TVector3 position;     // model-space origin, stored by the transform on request
  TQuaternion rotation;  // rest rotation
};
static_assert(sizeof(TBoneRecord) == 52, "bone records are thirteen 32-bit words");

constexpr int kMirrorRightOffset = 52;

struct TSkeleton {
  int32_t boneCount = 0;  // 0 marks a record whose load failed
  int32_t name = 0;
  int32_t reserved = 0;
  TBoneRecord bones[kMaxBones];
};

struct TBoneMatrixSet {
  TMatrix4 bones[kMaxBones];
  TMatrix4 rotations[kMaxBones];  // rotation-only forms, to turn normals
  TMatrix4 placement;
  TMatrix4 placementRotation;
  int boneCount = 0;
  // Where the figure builds its placement before handing it in.
  TMatrix4 work;
};

class TSkeletonList;

// Told of every skeleton that loads, so that its rest pose can be offered (a pose library is
// one).
class TSkeletonRegistrar {
 public:
  virtual ~TSkeletonRegistrar() = default;
  virtual void skeletonLoaded(const char* name, int index, const TSkeletonList& skeletons) = 0;
};

// A skeleton as a skill container reader delivers it. A name the reader could not deliver
// is absent (std::nullopt), which is different from an empty name.
struct TContainerSkeleton {
  struct Bone {
    std::optional<std::string> name;
    std::optional<std::string> parent;
    TVector3 translation;
    TQuaternion rotation;
  };
  std::string name;
  int boneCount = 0;  // as the container declares it
  std::vector<Bone> bones;
};

// Which special skeleton a container load is for.
enum class TSkeletonVariant { kPlain, kCat, kDog };

class TSkeletonList {
 public:
  static constexpr int kNameRetention = 32767;

  TSkeletonList();

  // Loads "\\GameData\\adult-skeleton.cmx" and then "\\GameData\\child-skeleton.cmx" from the
  // game folder. nullptr on success, else the message.
  const char* loadStartupSkeletons(const std::string& gameFolder, TSkeletonRegistrar* registrar);
  // The most a text skeleton file is read: the reader takes its first skeleton, at most
  // kMaxBones bones of thirteen lines each, every line under a kilobyte (some 600 KB at the
  // very longest); 4 MB leaves room for further skeletons, comments and blank lines. A larger
  // file is a format error, refused without being read.
  static constexpr uint64_t kFileBound = uint64_t{4} << 20;
  // Loads a text skeleton from a native path.
  const char* loadTextSkeleton(const std::string& path, TSkeletonRegistrar* registrar);
  // Loads a text skeleton from a native path, naming it after the path the program asked
  // for (the file found on disk may differ in case from the name asked for).
  const char* loadTextSkeleton(const std::string& path, const std::string& namePath,
                               TSkeletonRegistrar* registrar);
  // The same from the file's bytes; path gives the skeleton's name.
  const char* loadTextSkeleton(const std::string& path, const uint8_t* data, size_t size,
                               TSkeletonRegistrar* registrar);
  // Stores a skeleton read from a skill container. readerMessage is the reader's own failure
  // message (nullptr when it read the skeleton).
  const char* loadContainerSkeleton(const TContainerSkeleton& source, const char* readerMessage,
                                    TSkeletonRegistrar* registrar, TSkeletonVariant variant);

  int count() const { return static_cast<int>(skeletons_.size()); }
  int catIndex() const { return cat_; }
  int dogIndex() const { return dog_; }

  const TSkeleton* skeleton(int index) const;
  int boneCount(int skeleton) const;
  const char* skeletonName(int skeleton) const;
  int skeletonIndex(const char* name) const;
  const char* boneName(int skeleton, int bone) const;
  int boneIndex(int skeleton, const char* name) const;
  int mirrorBone(int skeleton, int bone) const;
  const TBoneRecord* bone(int skeleton, int bone) const;
  // Fills pose with the bone count, rest rotations and rest translations of bones 0 and 1;
  // false when there is no such skeleton.
  bool restPose(int skeleton, TPose& pose) const;

  // The model-space matrix and rotation-only matrix of one bone; extra matrices (up to three,
  // nullptr for none) are applied after it in order. With storePosition the bone's origin in
  // model space is kept in the bone record.
  void boneTransform(int bone, int skeleton, const TPose& pose, bool storePosition,
                     const TMatrix4* extra1, const TMatrix4* extra2, const TMatrix4* extra3,
                     TMatrix4& matrix, TMatrix4& rotation);
  // Every bone's matrices into the set, with the placement built from the extra matrices.
  void allBoneTransforms(TBoneMatrixSet& set, int skeleton, const TPose& pose, bool storePosition,
                         const TMatrix4* extra1 = nullptr, const TMatrix4* extra2 = nullptr,
                         const TMatrix4* extra3 = nullptr);

  // The bone count (little-endian 32-bit), then per bone a length byte, the name's bytes
  // and the 52 bytes of the bone record. False for an unknown skeleton.
  bool appendSkeletonBlock(int skeleton, std::vector<uint8_t>& out) const;
  bool writeSkeletonBlock(int skeleton, FILE* file) const;

  TNameTable& names() { return names_; }
  const TNameTable& names() const { return names_; }

 private:
  TSkeleton* newSlot();
  void linkMirrors(TSkeleton& skeleton);

  TNameTable names_;
  std::vector<std::unique_ptr<TSkeleton>> skeletons_;
  int cat_ = -1;
  int dog_ = -1;
};

// Skeleton load messages.
namespace skeleton_messages {
inline constexpr const char* kNoGameFolder = "Skeleton Load:\nPath to GameData not defined";
inline constexpr const char* kNotNamed = "Skeleton Load:\n\tSkeleton file not named";
inline constexpr const char* kNotFound =
    "Skeleton Load:\n\tSkeleton files not found\n\nCHECK INSTALLATION INSTRUCTIONS!!!";
inline constexpr const char* kFormat = "Skeleton Load:\nFile format error";
inline constexpr const char* kTooMany = "Skeleton Load:\nToo many parts";
// A text container whose skeleton count is 0 (a suit or a skill).
inline constexpr const char* kNoSkeleton = "Skeleton Load:\nThe file holds no skeleton";
inline constexpr const char* kNotUnique = "Skeleton Load:\nName not unique";
inline constexpr const char* kNoMemory = "Skeleton Load:\nOut of memory";
}  // namespace skeleton_messages
