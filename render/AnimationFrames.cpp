/*
 * Prepares the export of animation frames: a typed range becomes a list of frame numbers, a chosen
 * file name becomes a numbered pattern, and captured frames are copied into one sheet of cells.
 * The sheet needs a successful start before place has any effect. start fixes the cell size and
 * the grid, and place relies on both for its bounds.
 */
#include "render/AnimationFrames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// "3..12" gives 3 and 12; "3..", "-1..4" and "12..3" fail. On failure first and last may already
// have been overwritten.
bool parseFrameRange(const std::string& text, int& first, int& last) {
  const size_t dots = text.find("..");
  if (dots == std::string::npos) return false;
  auto whole = [](const std::string& digits, int& value) {
    // Nine digits reach at most 999999999, which fits an int, so stoi cannot throw.
    if (digits.empty() || digits.size() > 9) return false;
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::stoi(digits);
    return true;
  };
  return whole(text.substr(0, dots), first) && whole(text.substr(dots + 2), last) && first <= last;
}

std::vector<int> chosenFrames(int first, int last, int every) {
  std::vector<int> frames;
  // 1 to 10 with every 4 gives 1, 5, 9. A step below 1 counts as 1, and the 64-bit counter cannot
  // overflow when last is near the int limit.
  const int64_t step = std::max(every, 1);
  for (int64_t f = first; f <= last; f += step) frames.push_back(static_cast<int>(f));
  return frames;
}

std::string numberedCaptureName(const std::string& chosen) {
  size_t extension = chosen.size();
  // Looks for the dot in the last four characters only, so "a.jpeg" counts as having no extension.
  for (size_t i = chosen.size(); i > 0 && chosen.size() - i < 4; --i) {
    if (chosen[i - 1] == '.') {
      extension = i - 1;
      break;
    }
  }
  size_t digits = extension;
  // At most four digits are dropped: "run20240012.bmp" becomes "run20240000.bmp".
  while (digits > 0 && extension - digits < 4 &&
         std::isdigit(static_cast<unsigned char>(chosen[digits - 1]))) {
    --digits;
  }
  return chosen.substr(0, digits) + "0000.bmp";
}

bool TContactSheet::start(int frameWidth, int frameHeight, int cells, int columns) {
  // Cleared first, so that after a failed start place does nothing.
  pixels_ = nullptr;
  // Rounds down to a multiple of four: a 322-pixel frame gets a 320-pixel cell and loses its two
  // rightmost columns.
  cellWidth_ = frameWidth & ~3;
  cellHeight_ = frameHeight;
  columns_ = std::min(columns, cells);
  if (cellWidth_ <= 0 || cellHeight_ <= 0 || cells <= 0 || columns_ <= 0) return false;
  // Rounds up: 10 cells in 4 columns need 3 rows.
  rows_ = (cells + columns_ - 1) / columns_;
  // Multiplied in 64 bits, so the int products passed to prepare are known to be in range.
  if (static_cast<int64_t>(cellWidth_) * columns_ > kMaxSide ||
      static_cast<int64_t>(cellHeight_) * rows_ > kMaxSide) {
    return false;
  }
  pixels_ = sheet_.prepare(cellWidth_ * columns_, cellHeight_ * rows_);
  if (!pixels_) return false;
  rowBytes_ = sheet_.rowBytes();
  // Cells never filled, and the space around smaller frames, stay black.
  std::memset(pixels_, 0, rowBytes_ * static_cast<size_t>(cellHeight_ * rows_));
  return true;
}

void TContactSheet::place(int index, const COGLCapture& frame) {
  const uint8_t* source = frame.pixels();
  if (!pixels_ || !source || index < 0 || index >= columns_ * rows_) return;
  const int column = index % columns_, row = index / columns_;
  const int width = std::min(frame.width(), cellWidth_);
  const int height = std::min(frame.height(), cellHeight_);
  // Both pictures keep their bottom row first: the cell's top row lies at the top of its band.
  const int bandBottom = (rows_ - 1 - row) * cellHeight_ + (cellHeight_ - height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = source + static_cast<size_t>(y) * frame.rowBytes();
    uint8_t* to = pixels_ + static_cast<size_t>(bandBottom + y) * rowBytes_ +
                  static_cast<size_t>(column) * cellWidth_ * 3;
    std::memcpy(to, from, static_cast<size_t>(width) * 3);
  }
}
