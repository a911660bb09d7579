// What the 3D view computes for each frame before OpenGL sees it: the clear colour with the
// highlight of the last edit, the ambient and light colours and directions, the model-view
// matrix from the camera, the loading phase, the numbered capture sequence, and the advanced
// graphics options kept in the "<frame>" section of the workspace file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/Math.h"

class TByteCursor;

// One colour channel of 0..255 as OpenGL takes it.
constexpr float kChannelScale = 0.003921569f;
// A light's diffuse channel: 255 gives 10.0.
constexpr float kLightChannelScale = 0.039215688f;

// The clear colour: each channel (red from the low byte) is
// (h * highlight + (1 - h) * background) * 0.003921569.
void clearColour(uint32_t background, uint32_t highlight, float h, float rgb[3]);
// (red, green, blue, 1) of a colour, each channel times 0.003921569.
void ambientColour(uint32_t colour, float rgba[4]);
// (red, green, blue, 1) of a light's colour, each channel times 0.039215688.
void lightDiffuse(uint32_t colour, float rgba[4]);
// The direction (x, y, z, 0) of a light: (0, 0, 1) turned about Y by 0.36 a - 180 degrees and
// then about X by 0.18 e - 90 degrees.
void lightPosition(int direction, int elevation, float xyzw[4]);
// The model-view matrix of the scene: the camera matrix with the scale (10, 10, -10) after it.
TMatrix4 sceneMatrix(const TMatrix4& camera);

// The ray from the eye through the middle of pixel (x, y) of a view of width x height (window
// coordinates, y down), in the world's coordinates, with the view's right and up directions
// (unit length) there; the perspective is that of gluPerspective(45, aspect, 0.1, 1000).
// false when the camera matrix cannot be inverted or the view has no size.
bool viewRay(const TMatrix4& camera, int width, int height, int x, int y, TVector3& origin,
             TVector3& direction, TVector3& right, TVector3& up);

// The five loading frames after the view starts; skip ends the phase at once.
struct TLoadingPhase {
  int countdown = 5;
  bool skip = false;
  // Counts one frame; true on the frame that ends the phase (the countdown going 1 to 0).
  bool step();
  bool loading() const { return countdown > 0; }
};

// Adds one to the four-digit number before the ".bmp" of a capture name: a 9 becomes 0 and
// carries left, for at most four digits (9999 is followed by 0000). Characters that are not
// digits are left alone and end the carry.
void advanceCaptureNumber(std::string& name);

// A running screen capture: frames remain to be captured, every (skip + 1)th frame.
struct TCaptureSequence {
  std::string name;  // at most 259 characters
  int remaining = 0;
  bool half = false;
  int skip = 0;
  int countdown = 0;
  int total = 0;    // the frames asked for at the start
  int written = 0;  // the pictures written so far

  void start(const std::string& fileName, int frames, bool halfSize, int skipInterval);
  // After each frame: true when this frame is to be captured to path (at half size when
  // half), the number in the name then advanced for the next one.
  bool next(std::string& path, bool& halfSize);
  // No frame is captured after the one being written.
  void cancel() { remaining = 0; }
};

// The lines of a capture's progress: "Frames written: 12 of 90" and the disk space the whole
// capture takes at fileBytes a picture, "Disk space: 50.4 MB of 380 MB".
std::string captureFramesText(int written, int total);
std::string captureSpaceText(int written, int total, uint64_t fileBytes);
// A size as a file manager shows it: "980 bytes", "4.2 KB", "380 MB", "1.5 GB" (1024-based,
// one decimal below 100).
std::string sizeText(uint64_t bytes);

// The seven advanced graphics options: 0 to 5 the screen-capture pixel format choices, 6 the
// texture bits per pixel.
struct TGraphicsOptions {
  static constexpr int kCount = 7;
  static constexpr int kTextureBits = 6;
  int value[kCount] = {0, 0, 0, 0, 0, 0, 0};

  // "<frame>", seven lines "%d %d\n" of index and value, "</frame>".
  void writeSection(FILE* file) const;
  // Accepts only "<frame>" (any case) as first token, then reads lines up to "</frame>" or the
  // end: each sets the option whose index (token 0) is 0..6 to token 1; other lines are ignored.
  bool readSection(const char* firstToken, TByteCursor& text);
};
