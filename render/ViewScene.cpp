/*
 * Turns colours, light settings, the camera and a mouse position into the plain numbers a frame
 * needs, and keeps the small counters and settings that last from frame to frame. The colour,
 * light and matrix functions hold no state and write only to their results. viewRay inverts the
 * same matrix that sceneMatrix builds, so a ray lands in the coordinates the scene's points are
 * given in. A capture runs from TCaptureSequence::start through one next call per frame, which
 * steps the file name by advanceCaptureNumber.
 */
#include "render/ViewScene.h"

#include <algorithm>
#include <cmath>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/Paths.h"

namespace {

// Index 0 is the lowest byte: 0x00FF8040 gives 64, 128 and 255 for indices 0, 1 and 2.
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

// A direction of 0 to 1000 covers a full turn and an elevation of 0 to 1000 half a turn; 500 and
// 500 make both angles 0 and leave (0, 0, 1). The final 0 makes OpenGL treat the light as a
// direction, not a place.
void lightPosition(int direction, int elevation, float xyzw[4]) {
  TMatrix4 turn;
  turn.rotateEuler(0, 0.36f * static_cast<float>(direction) - 180, 0);
  turn.rotateEuler(0.18f * static_cast<float>(elevation) - 90, 0, 0);
  TVector3 v{0, 0, 1};
  turn.transformPoint(v);
  xyzw[0] = v.x, xyzw[1] = v.y, xyzw[2] = v.z, xyzw[3] = 0;
}

TMatrix4 sceneMatrix(const TMatrix4& camera) {
  TMatrix4 m = camera;
  // The negative factor on one axis mirrors the scene, which also reverses the winding of its
  // triangles.
  m.scale(10, 10, -10);
  return m;
}

bool viewRay(const TMatrix4& camera, int width, int height, int x, int y, TVector3& origin,
             TVector3& direction, TVector3& right, TVector3& up) {
  if (width <= 0 || height <= 0) return false;
  TMatrix4 inverse = sceneMatrix(camera);
  if (!inverse.invert()) return false;
  const double nearPlane = 0.1;
  const double top = nearPlane * std::tan(45.0 * 0.5 * 3.14159265358979323846 / 180.0);
  const double side = top * static_cast<double>(width) / height;
  // The half aims at the pixel's middle: in a view 800 wide, x = 0 gives -0.99875 and x = 799
  // gives 0.99875. ny is flipped because window rows count downwards.
  const double nx = 2.0 * (x + 0.5) / width - 1, ny = 1 - 2.0 * (y + 0.5) / height;
  auto world = [&](double ex, double ey, double ez) {
    TVector3 p{static_cast<float>(ex), static_cast<float>(ey), static_cast<float>(ez)};
    inverse.transformPoint(p);
    return p;
  };
  auto unit = [](TVector3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? TVector3{v.x / l, v.y / l, v.z / l} : v;
  };
  origin = world(0, 0, 0);
  const TVector3 through = world(nx * side, ny * top, -nearPlane);
  // These are points one unit along the eye's axes. Subtracting the origin removes the camera's
  // position, and unit then removes the scene's scale.
  const TVector3 r = world(1, 0, 0), u = world(0, 1, 0);
  direction = unit({through.x - origin.x, through.y - origin.y, through.z - origin.z});
  right = unit({r.x - origin.x, r.y - origin.y, r.z - origin.z});
  up = unit({u.x - origin.x, u.y - origin.y, u.z - origin.z});
  return true;
}

bool TLoadingPhase::step() {
  if (skip) {
    // Reports the end only if the phase was still running, so a skip set later does not end it
    // twice.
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
  // Works from the last digit to the left: "shot0099.bmp" turns two nines into zeros, raises the
  // next 0 and becomes "shot0100.bmp".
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
  total = frames;
  written = 0;
  half = halfSize;
  skip = skipInterval;
  countdown = 0;
}

bool TCaptureSequence::next(std::string& path, bool& halfSize) {
  if (remaining <= 0) return false;
  if (countdown > 0) {
    --countdown;
    return false;
  }
  path = name;
  halfSize = half;
  --remaining;
  advanceCaptureNumber(name);
  // With a skip of 2 the calls numbered 1, 4 and 7 capture, since two calls in between only count
  // down. The path was copied before the number moved on.
  countdown = skip;
  return true;
}

std::string captureFramesText(int written, int total) {
  return "Frames written: " + std::to_string(written) + " of " + std::to_string(total);
}

std::string captureSpaceText(int written, int total, uint64_t fileBytes) {
  const uint64_t whole = fileBytes * static_cast<uint64_t>(std::max(total, 0));
  const uint64_t done = fileBytes * static_cast<uint64_t>(std::clamp(written, 0, total));
  return "Disk space: " + sizeText(done) + " of " + sizeText(whole);
}

std::string sizeText(uint64_t bytes) {
  static const char* const units[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Stops at the last unit, so larger sizes stay in TB. 1536 bytes become 1.5 KB after the first
  // division alone.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 100 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

void TGraphicsOptions::writeSection(FILE* file) const {
  std::fprintf(file, "<frame>\n");
  for (int i = 0; i < kCount; ++i) std::fprintf(file, "%d %d\n", i, value[i]);
  std::fprintf(file, "</frame>\n");
}

// The caller has already read the first token. When it is not the opening tag, nothing is consumed
// from text and the values stay as they were; options the section does not list also keep theirs.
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
