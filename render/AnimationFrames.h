// Frames of an animation drawn one after another: which frames, the names of their files,
// and a contact sheet of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/Bitmap.h"

// "FIRST..LAST", two whole numbers with 0 <= FIRST <= LAST; false on anything else.
bool parseFrameRange(const std::string& text, int& first, int& last);
// FIRST, FIRST + every, ... up to LAST (every at least 1).
std::vector<int> chosenFrames(int first, int last, int every);

// The first name of a numbered capture, as the screen capture command makes it from the name
// the user chose: the extension is the last full stop among the name's last four characters
// (none: the end of the name), up to four digits just before it are dropped, and "0000.bmp"
// is appended. Each further frame's name follows by advanceCaptureNumber.
std::string numberedCaptureName(const std::string& chosen);

// A picture of cells in rows of `columns`, the first cell at the top left, each cell a whole
// frame cut to the width a capture's BMP file has (a multiple of 4); cells without a frame
// stay black.
class TContactSheet {
 public:
  static constexpr int kMaxSide = 16384;

  // false when the sheet would be empty or larger than kMaxSide on a side, or memory cannot
  // be had.
  bool start(int frameWidth, int frameHeight, int cells, int columns);
  // Copies the capture into cell `index` (a capture of another size is cut or left short).
  void place(int index, const COGLCapture& frame);
  const COGLCapture& picture() const { return sheet_; }
  int cellWidth() const { return cellWidth_; }
  int cellHeight() const { return cellHeight_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  COGLCapture sheet_;
  uint8_t* pixels_ = nullptr;
  size_t rowBytes_ = 0;
  int cellWidth_ = 0, cellHeight_ = 0, columns_ = 0, rows_ = 0;
};
