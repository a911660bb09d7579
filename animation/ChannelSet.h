// The animated joints of an animation: which joints' translations and rotations its CFP data
// holds, in the order the data holds them, and the clip of the frame store it describes.
#pragma once

#include <cstdint>
#include <vector>

class TByteCursor;

struct TChannelSet {
  static constexpr int kMaxJoints = 64;

  TChannelSet() { clear(); }
  // Both counts 0, every slot 255, first frame and frame count -1.
  void clear();
  // A 65th joint is not added.
  void addTranslated(uint8_t joint);
  void addRotated(uint8_t joint);

  // First frame (int32), frame count (int32), translated count (byte), rotated count
  // (byte), the translated joints, the rotated joints.
  void pack(std::vector<uint8_t>& out) const;
  // false (the set cleared) when the bytes end early or a count is above 64.
  bool unpack(TByteCursor& in);

  uint8_t translated[kMaxJoints];
  uint8_t rotated[kMaxJoints];
  int translatedCount = 0;
  int rotatedCount = 0;
  int32_t firstFrame = -1;
  int32_t frameCount = -1;
};
