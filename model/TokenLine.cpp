#include "model/TokenLine.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "model/ByteCursor.h"

void TTokenLine::reset() {
  // Everything past the line's length is never read, so only the start needs clearing.
  buffer_[0] = 0;
  length_ = 0;
  tokenCount_ = 0;
  separatorCount_ = 0;
}

int TTokenLine::readLine(TByteCursor& text, char separator, int mode) {
  reset();
  for (;;) {
    const int c = text.get();
    if (c < 0) break;
    if (c == '\t') {
      if (length_ < kMaxLine) buffer_[length_++] = ' ';
    } else if (c < 32) {
      // A Windows line end (CR LF) is one end, so a file saved by Notepad reads as it does
      // with LF ends: readers that take the next line as it stands get that line.
      if (c == '\r' && text.peek() == '\n') text.get();
      split(separator, mode);
      return tokenCount_;
    } else if (length_ < kMaxLine) {
      buffer_[length_++] = static_cast<char>(c);
    }
  }
  // The end of the text: what was collected forms the last line.
  if (length_ == 0) return -1;
  split(separator, mode);
  return tokenCount_;
}

int TTokenLine::readNonEmptyLine(TByteCursor& text, char separator) {
  for (;;) {
    const int n = readLine(text, separator, kSplitAll);
    if (n != 0) return n;
  }
}

int TTokenLine::splitString(const char* text, char separator, int mode) {
  reset();
  if (!text) return 0;
  const size_t n = std::strlen(text);
  if (n > static_cast<size_t>(kMaxLine - 1)) return 0;
  std::memcpy(buffer_, text, n);
  length_ = static_cast<int>(n);
  split(separator, mode);
  return tokenCount_;
}

void TTokenLine::split(char separator, int mode) {
  buffer_[length_] = 0;
  tokenCount_ = 0;
  separatorCount_ = 0;
  if (mode == kSplitAll) {
    bool inToken = false;
    for (int i = 0; i < length_; ++i) {
      if (buffer_[i] == separator) {
        buffer_[i] = 0;
        ++separatorCount_;
        inToken = false;
      } else if (!inToken) {
        inToken = true;
        ++tokenCount_;
      }
    }
  } else {
    int last = -1;
    for (int i = 0; i < length_; ++i) {
      if (buffer_[i] == separator) {
        last = i;
        ++separatorCount_;
      }
    }
    if (last < 0) {
      tokenCount_ = length_ > 0 ? 1 : 0;
      separatorCount_ = 0;
    } else if (last == 0) {
      buffer_[0] = 0;
      tokenCount_ = length_ > 1 ? 1 : 0;
    } else {
      buffer_[last] = 0;
      tokenCount_ = last == length_ - 1 ? 1 : 2;
    }
  }
  locateTokens();
}

// Finds the tokens as a walk over the line does: leading NULs are skipped to the first
// token, then each token and the NULs after it are skipped to reach the next.
void TTokenLine::locateTokens() {
  int pos = 0;
  while (pos < length_ && buffer_[pos] == 0) ++pos;
  for (int n = 0; n < tokenCount_; ++n) {
    starts_[n] = static_cast<uint16_t>(pos);
    while (pos < length_ && buffer_[pos] != 0) ++pos;
    while (pos < length_ && buffer_[pos] == 0) ++pos;
  }
}

const char* TTokenLine::token(int n) const {
  if (n < 0 || n >= tokenCount_) return buffer_ + length_;
  return buffer_ + starts_[n];
}

int TTokenLine::tokenInt(int n) const {
  return textToInt(token(n));
}

float TTokenLine::tokenFloat(int n) const {
  return static_cast<float>(textToDouble(token(n)));
}

void TTokenLine::blankNulsFrom(int start) {
  for (int i = start; i < length_; ++i) {
    if (buffer_[i] == 0) buffer_[i] = ' ';
  }
  locateTokens();
}

void TTokenLine::rejoin(bool whole) {
  if (whole) {
    blankNulsFrom(0);
  } else if (tokenCount_ >= 2) {
    blankNulsFrom(starts_[1]);
  }
}

void TTokenLine::rejoinFrom(int n) {
  if (n <= 0) {
    rejoin(true);
  } else if (n < tokenCount_) {
    blankNulsFrom(starts_[n]);
  }
}

namespace {

bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

int textToInt(const char* text) {
  return text ? textToInt(std::string_view(text)) : 0;
}

int textToInt(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end && isSpace(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  long long value = 0;
  while (at < end && *at >= '0' && *at <= '9') {
    value = value * 10 + (*at++ - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double textToDouble(const char* text) {
  if (!text) return 0;
  while (isSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  const char* end = text + std::strlen(text);
  double value = 0;
  std::chars_format format = std::chars_format::general;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    format = std::chars_format::hex;
    text += 2;
  }
  // A sign here would be a second sign, which the C library does not accept either.
  if (*text == '+' || *text == '-') return 0;
  const auto result = std::from_chars(text, end, value, format);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; atof gives HUGE_VAL or 0.
    const bool tiny = [&] {
      for (const char* p = text; p < result.ptr; ++p) {
        if (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')
          return p + 1 < result.ptr && p[1] == '-';
      }
      return false;
    }();
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    // "0x" without hex digits reads as the 0 before the x.
    value = 0;
  }
  return negative ? -value : value;
}
