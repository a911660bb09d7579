/*
 * Collects animated joints in data order and converts the set to and from a compact byte form.
 * pack and unpack must keep the same field order.
 */
#include "animation/ChannelSet.h"

#include <cstring>

#include "model/ByteCursor.h"

void TChannelSet::clear() {
  std::memset(translated, 255, sizeof translated);
  std::memset(rotated, 255, sizeof rotated);
  translatedCount = 0;
  rotatedCount = 0;
  firstFrame = -1;
  frameCount = -1;
}

void TChannelSet::addTranslated(uint8_t joint) {
  if (translatedCount < kMaxJoints) translated[translatedCount++] = joint;
}

void TChannelSet::addRotated(uint8_t joint) {
  if (rotatedCount < kMaxJoints) rotated[rotatedCount++] = joint;
}

void TChannelSet::pack(std::vector<uint8_t>& out) const {
  for (int32_t value : {firstFrame, frameCount}) {
    // Written low byte first; going through unsigned makes -1 four bytes of 255.
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  // Two translated and three rotated joints give 10 + 5 = 15 bytes.
  out.push_back(static_cast<uint8_t>(translatedCount));
  out.push_back(static_cast<uint8_t>(rotatedCount));
  out.insert(out.end(), translated, translated + translatedCount);
  out.insert(out.end(), rotated, rotated + rotatedCount);
}

bool TChannelSet::unpack(TByteCursor& in) {
  clear();
  int32_t first = 0, count = 0;
  uint8_t nTranslated = 0, nRotated = 0;
  // The counts are checked before the joints are read, because readBytes writes straight into the
  // 64-slot arrays. A late failure may leave them partly filled, hence the clear.
  if (!in.readI32(first) || !in.readI32(count) || !in.readU8(nTranslated) || !in.readU8(nRotated) ||
      nTranslated > kMaxJoints || nRotated > kMaxJoints || !in.readBytes(translated, nTranslated) ||
      !in.readBytes(rotated, nRotated)) {
    clear();
    return false;
  }
  firstFrame = first;
  frameCount = count;
  translatedCount = nTranslated;
  rotatedCount = nRotated;
  return true;
}
