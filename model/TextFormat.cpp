/*
 * Formats into a stack buffer first, and again straight into the string only when the text needs
 * 256 characters or more.
 */
#include "model/TextFormat.h"

#include <cstdarg>
#include <cstdio>

void appendf(std::string& out, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs this copy.
  va_copy(again, args);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0 && static_cast<size_t>(n) < sizeof line) {
    out.append(line, static_cast<size_t>(n));
  } else if (n > 0) {
    const size_t at = out.size();
    // The extra byte takes vsnprintf's closing NUL: 300 characters grow the string by 301, then
    // the last resize drops one.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}
