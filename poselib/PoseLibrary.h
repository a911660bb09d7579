// A pose library: named poses for one or more skeletons, with comments, pictures and subsets
// (masks that say which joints a pose applies to).
//
// A library lives in two files: the text file ".psl" (poses, subsets, comments) and the
// picture file whose name is the ".psl" name with its last character replaced by "i".
//
// Skeleton slots. Every pose and subset belongs to a slot. Slots 0 and 1 are skeleton indices
// 0 and 1 (adult and child); a further skeleton gets slot 2 + the position of its name in the
// library's skeleton names, which the file keeps, so slots follow skeletons by name. A pose of
// slot -1 serves slots 0 and 1; slot -2 marks a deleted pose. In each pose the first owner
// integer is its slot and the second its comment number (-1: none).
//
// Masks: character 0 is "0" + the slot (a blank when the subset is deleted); characters 1 and
// 2 are "1" when the translations of joints 0 and 1 apply; character 3 + i is "1" when the
// rotation of joint i applies.
//
// Subsets are held as pairs of entries: entry 2k is subset k's name, entry 2k + 1 its mask.
// Subset indices (subsetIndex, subsetMask, deleteSubset) are name-entry indices.
//
// The text file, as written (version 6; versions 1 to 6 are read):
//
//   POSELIBRARY6 poses subsetLines skeletonNames longestComment nextImageId
//   display name
//   skeleton name of slot 2, 3, ...
//   </skeleton>
//   imageId commentLength            per pose; then the comment in lines of 50 characters,
//   pose name                        the name and the pose record, whose "Time" line carries
//   Time slot J ...                  the slot
//   </pose>
//   subset name, mask                per subset
//   </subset>
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/FrameStore.h"
#include "model/NameTable.h"
#include "model/Pose.h"
#include "model/Skeleton.h"
#include "model/TextList.h"
#include "model/ValueArray.h"
#include "poselib/PoseImage.h"
#include "poselib/PoseImageFile.h"

namespace pose_library_messages {
inline constexpr const char* kNotFound = "Load Poses:\nPose library not found";
inline constexpr const char* kNotLibrary = "Load Poses:\nFile is not a Pose library";
inline constexpr const char* kDataError = "Load Poses:\nData error";
inline constexpr const char* kNoData = "Load Poses:\nPose library contains no data";
inline constexpr const char* kSaveOpen = "Save Poses:\nFailed to open file for write";
inline constexpr const char* kTooLarge = "Load Poses:\nPose library too large";
// The library is loaded; its picture file is there but cannot be read whole.
inline constexpr const char* kPicturesUnreadable = "Load Poses:\nPicture file cannot be read";
inline constexpr const char* kSavePictures = "Save Poses:\nPicture file cannot be read";
}  // namespace pose_library_messages

class TPoseLibrary : public TSkeletonRegistrar {
 public:
  static constexpr const char* kUnnamed = " <unnamed library>";
  static constexpr size_t kMaxDisplayName = 47;
  static constexpr int kCommentLine = 50;
  static constexpr size_t kMaxMask = 255;
  static constexpr int kSharedSlot = -1;
  static constexpr int kDeletedSlot = -2;
  // The most a library's text file is read. A pose of the game's skeletons takes some 1.5 KB
  // (a pose of the largest skeleton 12 KB) and a library of years of work a few thousand
  // poses; 64 MB is over 40 000 poses of the game's skeletons with their comments. A larger
  // file is "too large", refused without being read.
  static constexpr uint64_t kFileBound = uint64_t{64} << 20;

  TPoseLibrary();
  TPoseLibrary(const TPoseLibrary&) = delete;
  TPoseLibrary& operator=(const TPoseLibrary&) = delete;

  // Reads a library of any version 1 to 6, then registers every skeleton of the list and
  // reads the picture table. nullptr, or the message. A file that is not a library leaves the
  // library as it was; after "Data error" or "contains no data" it holds what was read, with
  // the new path.
  const char* load(const std::string& path, const TSkeletonList& skeletons);
  // The same from the two files' bytes (pictures: the picture file's, empty when absent).
  const char* loadBytes(const std::string& path, std::span<const uint8_t> text,
                        std::span<const uint8_t> pictures, const TSkeletonList& skeletons);
  // Writes the library as version 6 to path (nullptr: its own path). To another file, the
  // pictures that poses use are first copied to that file's picture file. Both files are
  // written through temporary files that replace them only when everything was written, so
  // a failed save leaves the old files whole and the library as it was.
  const char* save(const char* path);
  // Every table and list emptied, no path, the unnamed display name, not modified.
  void reset();
  // reset, the display name from the path when given, every skeleton of the list registered.
  void create(const TSkeletonList& skeletons, const char* path);
  // A skeleton the program loaded: its slot, and for a skeleton new to the library its
  // "Default" rest pose and its "All" subset.
  void registerSkeleton(const char* name, int index, const TSkeletonList& skeletons);
  void skeletonLoaded(const char* name, int index, const TSkeletonList& skeletons) override {
    registerSkeleton(name, index, skeletons);
  }

  // The slot of a skeleton index (0 for an index the library does not know).
  int slotOf(int skeleton) const;
  // The n-th pose (from 0) that serves the skeleton's slot; nullptr when none.
  const char* poseName(int n, int skeleton) const;
  // The n-th subset that serves the skeleton's slot; nullptr when none.
  const char* subsetName(int n, int skeleton) const;
  // The first pose of that name (compared exactly) serving the skeleton's slot, or -1.
  int poseIndex(const char* name, int skeleton) const;
  // The name entry of the first such subset, or -1.
  int subsetIndex(const char* name, int skeleton) const;
  // The mask of the subset whose name entry is index; nullptr when none.
  const char* subsetMask(int index) const;

  // A copy of the pose without morph weights for the skeleton's slot, with the next picture
  // id and the comment (nullptr: none). Ignored when the name is empty.
  void addPose(const char* name, const TPose& pose, int skeleton, const char* comment);
  // Ignored when the name is empty or the mask has 256 characters or more; the mask's first
  // character becomes the skeleton's slot.
  void addSubset(const char* name, const char* mask, int skeleton);
  void setComment(const char* comment, int index);
  // Pose index takes the joints of pose (without morph weights) and the skeleton's slot,
  // keeping its name, comment and picture.
  void replacePose(int index, const TPose& pose, int skeleton);
  // "" when the pose has none.
  const char* comment(int index) const;

  void deletePose(int index);
  void undoPoseDeletes(bool all);
  void deleteSubset(int index);
  void undoSubsetDeletes(bool all);
  // True when no slot holds more than one pose.
  bool onlyDefaultPoses() const;

  // The pose's picture; invalid (false) when it has none.
  bool loadImage(int index, TPoseImage& image) const;
  // Gives the pose the next picture id and appends the picture to the picture file (after
  // compacting the file when it holds pictures no pose uses). False when the picture cannot
  // be written; the pose, the table and the file are then as they were. A library never
  // saved keeps its pictures until its first save.
  bool storeImage(int index, const TPoseImage& image);

  // Poses by index, as key frames and the control panel refer to them (deleted ones too).
  int poseCount() const { return poses_.frameCount(); }
  // nullptr for an index outside the poses.
  const TPose* pose(int index) const;
  // "" for an index outside the poses.
  const char* poseName(int index) const;
  // The index of the pose of that name that fits the skeleton's slot; -1 when none.
  int findPose(const char* name, int skeleton) const { return poseIndex(name, skeleton); }
  // The pose's picture id, -1 for an index outside the poses.
  int32_t imageId(int index) const;

  // Entries of the subset table (two per subset).
  int subsetEntries() const { return static_cast<int>(subsets_.size()); }
  const char* subsetEntry(int entry) const;
  int skeletonNameCount() const { return skeletonNames_.count(); }
  const char* skeletonName(int position) const { return skeletonNames_.name(position); }

  const std::string& path() const { return path_; }
  // The picture file of a library file: its name with the last character replaced by "i".
  static std::string picturePath(const std::string& path);
  const std::string& displayName() const { return displayName_; }
  // The text after the last "\" or "/", at most 47 characters.
  void setDisplayName(const std::string& name);
  // The display name a file gives: its name after the last "\\" or "/", without ".psl".
  void setDisplayNameFromPath(const std::string& path);
  bool modified() const { return modified_; }
  int32_t nextImageId() const { return nextImageId_; }
  // The version of the file last loaded or saved (6 for a library never loaded).
  int version() const { return version_; }
  const TPoseImageFile& pictures() const { return pictures_; }
  // The picture file was there at the last load but could not be read whole (unreadable,
  // past its bound, or damaged after some records): saves keep it as it is.
  bool picturesIncomplete() const { return picturesIncomplete_; }

 private:
  struct Reader;

  int appendPose(const char* name, const TPose& pose, int slot, int32_t imageId);
  void growSlotMap(int size);
  bool servesSlot(int poseSlot, int slot) const;
  std::unordered_set<int32_t> idsInUse() const;
  std::string text(const std::vector<int>& newSlot) const;

  std::string path_;
  std::string displayName_ = kUnnamed;
  TNameTable skeletonNames_{32767};
  std::vector<int> slotMap_;
  TFrameStore poses_;
  // Pose names are held without limit: a library may keep more names than a table of the
  // program usually retains.
  TNameTable poseNames_{INT32_MAX};
  TValueArray imageIds_;
  int32_t nextImageId_ = 0;
  TTextList comments_;
  std::vector<std::string> subsets_;
  std::vector<std::pair<int, int>> deletedPoses_;     // former slot, pose index
  std::vector<std::pair<char, int>> deletedSubsets_;  // former first mask character, index
  bool modified_ = false;
  int version_ = 6;
  TPoseImageFile pictures_;
  bool picturesIncomplete_ = false;
  // The picture file of a library that has none on disk yet.
  std::vector<uint8_t> unsavedPictures_;
};
