/*
 * Does the arithmetic and counting between the world's settings and the OpenGL calls. Packed
 * colours become float channels, light angles become a direction, and countdowns decide when
 * loading ends and which frames are captured. A capture sequence hands out its current name and
 * then moves the number on, ready for the next capture.
 */
#include "render/ViewScene.h"

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/Paths.h"

namespace {

float channel(uint32_t colour, int index) {
  return static_cast<float>((colour >> (8 * index)) & 0xFF);
}

}  // namespace

void clearColour(uint32_t background, uint32_t highlight, float h, float rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    rgb[c] = (h * channel(highlight, c) + (1 - h) * channel(background, c)) * kChannelScale;
  }
}

void ambientColour(uint32_t colour, float rgba[4]) {
  for (int c = 0; c < 3; ++c) rgba[c] = channel(colour, c) * kChannelScale;
  rgba[3] = 1;
}

void lightDiffuse(uint32_t colour, float rgba[4]) {
  for (int c = 0; c < 3; ++c) rgba[c] = channel(colour, c) * kLightChannelScale;
  rgba[3] = 1;
}

void lightPosition(int direction, int elevation, float xyzw[4]) {
  TMatrix4 turn;
  turn.rotateEuler(0, 0.36f * static_cast<float>(direction) - 180, 0);
  turn.rotateEuler(0.18f * static_cast<float>(elevation) - 90, 0, 0);
  TVector3 v{0, 0, 1};
  // At 500 and 500 both angles are 0 and the result is (0, 0, 1); the final 0 makes OpenGL take it
  // as a direction, not a point.
  turn.transformPoint(v);
  xyzw[0] = v.x, xyzw[1] = v.y, xyzw[2] = v.z, xyzw[3] = 0;
}

TMatrix4 sceneMatrix(const TMatrix4& camera) {
  TMatrix4 m = camera;
  // The negative z scale mirrors the scene, which reverses the winding of its triangles on screen.
  m.scale(10, 10, -10);
  return m;
}

bool TLoadingPhase::step() {
  if (skip) {
    // Reports the end once: a second call finds the countdown at 0 and returns false.
    const bool ending = countdown > 0;
    countdown = 0;
    return ending;
  }
  if (countdown <= 0) return false;
  return --countdown == 0;
}

void advanceCaptureNumber(std::string& name) {
  size_t end = name.size();
  if (end >= 4 && platform::equalsNoCase(std::string_view(name).substr(end - 4), ".bmp")) end -= 4;
  // Works from the right: shot0199.bmp turns both 9s to 0, raises the 1 to 2 and stops at
  // shot0200.bmp.
  for (int digits = 0; digits < 4 && end > 0; ++digits) {
    char& c = name[--end];
    if (c < '0' || c > '9') return;
    if (c != '9') {
      ++c;
      return;
    }
    c = '0';
  }
}

void TCaptureSequence::start(const std::string& fileName, int frames, bool halfSize,
                             int skipInterval) {
  name = fileName.substr(0, 259);
  remaining = frames;
  half = halfSize;
  skip = skipInterval;
  countdown = 0;
}

bool TCaptureSequence::next(std::string& path, bool& halfSize) {
  if (remaining <= 0) return false;
  // With skip at 2, calls 1, 4 and 7 capture and the calls between them just count down.
  if (countdown > 0) {
    --countdown;
    return false;
  }
  path = name;
  halfSize = half;
  --remaining;
  advanceCaptureNumber(name);
  countdown = skip;
  return true;
}

void TGraphicsOptions::writeSection(FILE* file) const {
  std::fprintf(file, "<frame>\n");
  for (int i = 0; i < kCount; ++i) std::fprintf(file, "%d %d\n", i, value[i]);
  std::fprintf(file, "</frame>\n");
}

bool TGraphicsOptions::readSection(const char* firstToken, TByteCursor& text) {
  if (!firstToken || !platform::equalsNoCase(firstToken, "<frame>")) return false;
  TTokenLine line;
  while (line.readNonEmptyLine(text, ' ') > 0) {
    if (platform::equalsNoCase(line.token(0), "</frame>")) break;
    const int index = line.tokenInt(0);
    if (index >= 0 && index < kCount) value[index] = line.tokenInt(1);
  }
  return true;
}
