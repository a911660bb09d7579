// The line tokenizer through which every text format is read.
//
// A line is at most 1023 characters (the rest of a longer line is read and dropped). A tab
// reads as a blank; any other character below 32 (CR, LF, NUL and the other control
// characters) ends the line and is consumed, a CR LF pair as one line end. So files with
// Windows line ends read as files with LF ends do. The tokenizer never fails: missing tokens
// are empty strings and the end of the text is -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class TByteCursor;

class TTokenLine {
 public:
  static constexpr int kBufferSize = 1024;
  static constexpr int kMaxLine = kBufferSize - 1;
  // Mode for split: 0 splits at every separator; any other mode splits at the last one only
  // (folder and file name at a backslash, stem and extension at a full stop).
  static constexpr int kSplitAll = 0;
  static constexpr int kSplitLast = 1;

  TTokenLine() { reset(); }

  void reset();
  // Reads the next line and splits it: the token count (0 for an empty line or one of
  // separators only), or -1 at the end of the text.
  int readLine(TByteCursor& text, char separator, int mode = kSplitAll);
  // Reads lines (mode 0) until one holds tokens: a positive count, or -1 at the end.
  int readNonEmptyLine(TByteCursor& text, char separator);
  // Takes the string as the line and splits it; a null string or one longer than 1022
  // characters gives 0 tokens.
  int splitString(const char* text, char separator, int mode = kSplitAll);

  // The n-th token (from 0); an empty string for any index outside the tokens.
  const char* token(int n) const;
  int tokenInt(int n) const;
  float tokenFloat(int n) const;
  int tokenCount() const { return tokenCount_; }
  int separatorCount() const { return separatorCount_; }
  int length() const { return length_; }

  // Flag set: the whole line becomes one string again. Flag clear: token 1 runs to the end
  // of the line. Token counts do not change.
  void rejoin(bool whole);
  // n > 0: token n runs to the end of the line; n <= 0: as rejoin(true).
  void rejoinFrom(int n);

 private:
  void split(char separator, int mode);
  void blankNulsFrom(int start);
  void locateTokens();

  char buffer_[kBufferSize];
  int length_ = 0;
  int tokenCount_ = 0;
  int separatorCount_ = 0;
  // Start of each token in the buffer, as the token walk finds it.
  uint16_t starts_[kBufferSize / 2 + 1];
};

// Number conversions as the C library's atoi and atof make them, independent of the locale
// and without undefined behaviour on overflow (atoi saturates to the int range).
int textToInt(const char* text);
int textToInt(std::string_view text);
double textToDouble(const char* text);
