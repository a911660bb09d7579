// A stream of 32-bit values on a file, on the bytes of a file, or on a ring of memory cells:
// integers, fixed-point reals (x 10 000 000) and length-prefixed strings. Part records and
// undo records are written with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "model/ByteCursor.h"
#include "platform/FileIO.h"

class TIntStream {
 public:
  static constexpr double kRealScale = 1e7;

  TIntStream() = default;
  TIntStream(const TIntStream&) = delete;
  TIntStream& operator=(const TIntStream&) = delete;
  ~TIntStream() { close(); }

  // Reads a whole file of at most bound bytes (the most its format can hold); false when it
  // does not open or is larger.
  bool openRead(const std::string& path, uint64_t bound);
  // Opens a file for writing ("wb"); false when it does not open. The values go to a
  // temporary file beside the target, which close() puts in place of the target.
  bool openWrite(const std::string& path);
  // Attaches to an open file for writing; the stream closes it on close.
  void attachFile(FILE* file);
  // Forgets an attached file without closing it (its owner closes it).
  void detachFile() { file_ = nullptr; }
  // Reads from the bytes of a file (the caller keeps them alive).
  void attachBytes(std::span<const uint8_t> bytes);
  // Attaches to a ring of cells: the position wraps to the start at the ring's length.
  void attachRing(int32_t* start, int position, int length);
  // Closes the stream; a file opened with openWrite replaces its target only here. False
  // when that file could not be written or put in place (the old target is left as it was).
  bool close();

  void writeInt(int32_t value);
  int32_t readInt();
  void writeReal(float value);
  float readReal();
  void writeString(const char* text);
  void writeString(const char* text, size_t length);
  // Keeps at most size - 1 characters, skips the rest and terminates the text; returns the
  // stored length.
  size_t readString(char* buffer, size_t size);

  // Reading ran past the end of the bytes.
  bool failed() const { return failed_; }
  bool onRing() const { return ring_ != nullptr; }
  bool bound() const { return file_ || bytesBound_ || ring_; }
  // True when count items of valuesEach values may still be read (bytes: what is left;
  // ring: the ring's length).
  bool fits(uint64_t count, uint64_t valuesEach) const;
  int ringPosition() const { return position_; }

  static int32_t realToFixed(float value);
  static float fixedToReal(int32_t value);

 private:
  void put(int32_t value);
  int32_t get();

  FILE* file_ = nullptr;
  platform::TAtomicFile saving_;  // the file of openWrite
  TByteCursor bytes_;
  std::vector<uint8_t> owned_;
  bool bytesBound_ = false;
  int32_t* ring_ = nullptr;
  int position_ = 0;
  int length_ = 0;
  bool failed_ = false;
};
