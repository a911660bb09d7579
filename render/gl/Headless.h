// An off-screen OpenGL context in memory, for drawing without a window: the command-line
// render and the pixel tests.
#pragma once

#include <cstdint>
#include <vector>

class THeadlessContext {
 public:
  THeadlessContext() = default;
  THeadlessContext(const THeadlessContext&) = delete;
  THeadlessContext& operator=(const THeadlessContext&) = delete;
  ~THeadlessContext();

  // Creates an RGBA context with a depth buffer of width x height and makes it current.
  // False when it cannot be made.
  bool create(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void* context_ = nullptr;
  std::vector<uint8_t> buffer_;
  int width_ = 0, height_ = 0;
};
