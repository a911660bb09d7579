/*
 * Writes JSON piece by piece through a fixed buffer into a string or a C stream. Values and keys
 * call separate first and then add their text, and comma_ carries from call to call whether the
 * next item needs a comma. Nesting is not tracked, so the caller must pair its brackets. finish
 * comes last, since text may wait in the buffer until then.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

// Needs 32 characters of room at out. No terminating zero is written; the returned end is the only
// sign of the length.
char* formatReal9(float value, char* out) {
  // The general format with a precision is printf's "%g" with that precision (of the value,
  // which printf would take as a double).
  return std::to_chars(out, out + 32, value, std::chars_format::general, 9).ptr;
}

char* jsonReal(float value, char* out) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  // At most 15 characters ("-1.23456789e-05").
  return formatReal9(value, out);
}

// ---------------------------------------------------------------------------------------------

TJsonWriter& TJsonWriter::open(char bracket) {
  separate();
  put(bracket);
  // The first item inside a new bracket takes no comma.
  comma_ = false;
  return *this;
}

TJsonWriter& TJsonWriter::close(char bracket) {
  // No separate call here, as a comma before the closing bracket would be invalid. Afterwards the
  // closed container counts as an item, so what follows it needs a comma.
  put(bracket);
  comma_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::key(std::string_view name) {
  separate();
  string(name);
  put(':');
  // The value has to follow the colon directly, so the comma is held back once.
  comma_ = false;
  return *this;
}

TJsonWriter& TJsonWriter::value(std::string_view text) {
  separate();
  string(text);
  return *this;
}

TJsonWriter& TJsonWriter::value(bool flag) {
  separate();
  if (flag) {
    append("true", 4);
  } else {
    append("false", 5);
  }
  return *this;
}

TJsonWriter& TJsonWriter::value(long long number) {
  separate();
  // to_chars writes straight into buffer_ and bypasses append, which would flush a full buffer, so
  // the room has to be made first.
  reserve(kValueRoom);
  used_ = static_cast<size_t>(std::to_chars(buffer_ + used_, buffer_ + kBufferSize, number).ptr -
                              buffer_);
  return *this;
}

TJsonWriter& TJsonWriter::value(unsigned long long number) {
  separate();
  reserve(kValueRoom);
  used_ = static_cast<size_t>(std::to_chars(buffer_ + used_, buffer_ + kBufferSize, number).ptr -
                              buffer_);
  return *this;
}

TJsonWriter& TJsonWriter::null() {
  separate();
  append("null", 4);
  return *this;
}

TJsonWriter& TJsonWriter::real(float number) {
  separate();
  reserve(kValueRoom);
  // jsonReal returns the end of its text, so the distance from the buffer's start is the new fill
  // level.
  used_ = static_cast<size_t>(jsonReal(number, buffer_ + used_) - buffer_);
  return *this;
}

TJsonWriter& TJsonWriter::reals(const float* numbers, int count) {
  beginArray();
  for (int i = 0; i < count; ++i) real(numbers[i]);
  return endArray();
}

TJsonWriter& TJsonWriter::rawValue(std::string_view text) {
  separate();
  append(text.data(), text.size());
  return *this;
}

// Walks the tree recursively and sends each node through the writer's own calls, so a built tree
// can stand wherever a single value can.
TJsonWriter& TJsonWriter::document(const nlohmann::json& tree) {
  using T = nlohmann::json::value_t;
  switch (tree.type()) {
    case T::object:
      beginObject();
      for (const auto& [name, item] : tree.get_ref<const nlohmann::json::object_t&>()) {
        key(name);
        document(item);
      }
      return endObject();
    case T::array:
      beginArray();
      for (const nlohmann::json& item : tree.get_ref<const nlohmann::json::array_t&>())
        document(item);
      return endArray();
    case T::string: {
      const std::string& text = tree.get_ref<const std::string&>();
      // A leading kJsonBareMark means text to print without quotes, such as a number already
      // formatted: the mark is dropped and the rest goes out unchanged.
      if (!text.empty() && text[0] == kJsonBareMark)
        return rawValue(std::string_view(text).substr(1));
      return value(std::string_view(text));
    }
    case T::boolean:
      return value(tree.get<bool>());
    case T::null:
      return null();
    case T::number_integer:
      return value(static_cast<long long>(tree.get<int64_t>()));
    // Unsigned numbers keep their own case because those above the int64_t maximum would turn
    // negative in the one above.
    case T::number_unsigned:
      return value(static_cast<unsigned long long>(tree.get<uint64_t>()));
    default:
      // Doubles, binary values: as the library writes them.
      return rawValue(tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

TJsonWriter& TJsonWriter::rawValues(std::string_view text) {
  // Nothing may be written for empty text, since a separator with no value after it would break
  // the array.
  if (text.empty()) return *this;
  separate();
  append(text.data(), text.size());
  // The text brings its own inner commas, so it gets one separator in front and leaves one due:
  // "1,2" followed by 3 reads 1,2,3.
  comma_ = true;
  return *this;
}

int TJsonWriter::finish() {
  put('\n');
  flush();
  // The writer's buffer goes out first, then the stream's own. out_ is null when the text goes to
  // a string.
  if (out_) std::fflush(out_);
  return 0;
}

void TJsonWriter::write(const char* text, size_t n) {
  if (text_) {
    text_->append(text, n);
  } else {
    std::fwrite(text, 1, n, out_);
  }
}

void TJsonWriter::append(const char* text, size_t n) {
  if (n == 0) return;
  // Earlier text is flushed first to keep the order. A text larger than the whole buffer then goes
  // directly to the target.
  if (used_ + n > kBufferSize) {
    flush();
    if (n > kBufferSize) {
      write(text, n);
      return;
    }
  }
  std::memcpy(buffer_ + used_, text, n);
  used_ += n;
}

void TJsonWriter::flush() {
  if (used_ == 0) return;
  write(buffer_, used_);
  used_ = 0;
}

void TJsonWriter::string(std::string_view text) {
  // Taken as unsigned char, because a signed byte of 0x80 or more would be negative and pass for a
  // control character.
  const auto special = [](unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  };
  size_t first = 0;
  while (first < text.size() && !special(static_cast<unsigned char>(text[first]))) ++first;
  // The two extra characters are the quotes. The direct copy below needs the whole string to fit
  // in the buffer.
  if (first == text.size() && text.size() + 2 <= kBufferSize) {
    // Nearly every string: nothing to escape.
    reserve(text.size() + 2);
    buffer_[used_++] = '"';
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = '"';
    return;
  }
  // Text with bytes beyond ASCII goes through the library, whose treatment of invalid UTF-8
  // is the one to keep.
  for (size_t i = first; i < text.size(); ++i) {
    // Nothing of this string has been written yet, so the library can still produce all of it,
    // quotes and escapes included.
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      const std::string dumped =
          nlohmann::json(std::string(text))
              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      append(dumped.data(), dumped.size());
      return;
    }
  }
  put('"');
  size_t plain = 0;  // start of the run of characters written as they are
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Plain characters are gathered into runs and written when an escape ends one. For a"b the run
    // a goes out, then the escaped quote, and plain moves to 2, where b starts.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    append(text.data() + plain, i - plain);
    plain = i + 1;
    char escape[8] = {'\\', 0};
    size_t length = 2;
    switch (c) {
      case '\b':
        escape[1] = 'b';
        break;
      case '\t':
        escape[1] = 't';
        break;
      case '\n':
        escape[1] = 'n';
        break;
      case '\f':
        escape[1] = 'f';
        break;
      case '\r':
        escape[1] = 'r';
        break;
      case '"':
        escape[1] = '"';
        break;
      case '\\':
        escape[1] = '\\';
        break;
      default:
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        length = 6;
        break;
    }
    append(escape, length);
  }
  // The run after the last escape is still unwritten here; it is empty when the text ends with an
  // escaped character.
  append(text.data() + plain, text.size() - plain);
  put('"');
}
