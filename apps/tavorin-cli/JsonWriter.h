// A JSON writer that streams a document straight to a file as it is written: no tree, no text
// pass afterwards. Its output is, byte for byte, what the JSON library's one-line dump of the
// same document gives (strings escaped the same way, invalid UTF-8 replaced by U+FFFD), with
// 32-bit reals printed as "%.9g" prints them.
//
//   TJsonWriter json(stdout);
//   json.beginObject();
//   json.key("frames").value(12);
//   json.key("origin").reals(values, 3);
//   json.endObject();
//   return json.finish();
//
// Keys are written in the order given: a document that must match one the library built
// (whose objects list their keys sorted) gives its keys in sorted order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// A string of a JSON library document that begins with this mark is written bare, without its
// mark: the text of a number that the library would print otherwise (cliReal).
inline constexpr char kJsonBareMark = '\x01';

// Writes "%.9g" of the float (as a double) into out, which has room for 32 characters, and
// returns the end: exactly what snprintf writes.
char* formatReal9(float value, char* out);

// The most characters of the text of a real that jsonReal writes.
inline constexpr size_t kJsonRealRoom = 16;
// The text TJsonWriter::real writes for the float, into out, which has room for 32
// characters (all of which it may use); returns the end.
char* jsonReal(float value, char* out);

class TJsonWriter {
 public:
  explicit TJsonWriter(std::FILE* out) : out_(out) {}
  // Writes into the string (appending); a part of a document made apart from the rest.
  explicit TJsonWriter(std::string& text) : text_(&text) {}
  TJsonWriter(const TJsonWriter&) = delete;
  TJsonWriter& operator=(const TJsonWriter&) = delete;
  ~TJsonWriter() { flush(); }

  TJsonWriter& beginObject() { return open('{'); }
  TJsonWriter& endObject() { return close('}'); }
  TJsonWriter& beginArray() { return open('['); }
  TJsonWriter& endArray() { return close(']'); }
  TJsonWriter& key(std::string_view name);

  TJsonWriter& value(std::string_view text);
  TJsonWriter& value(const char* text) { return value(std::string_view(text)); }
  TJsonWriter& value(bool flag);
  TJsonWriter& value(int number) { return value(static_cast<long long>(number)); }
  TJsonWriter& value(long number) { return value(static_cast<long long>(number)); }
  TJsonWriter& value(long long number);
  TJsonWriter& value(unsigned number) { return value(static_cast<unsigned long long>(number)); }
  TJsonWriter& value(unsigned long number) {
    return value(static_cast<unsigned long long>(number));
  }
  TJsonWriter& value(unsigned long long number);
  TJsonWriter& null();
  // A 32-bit real as "%.9g" writes it, or null when it is not finite.
  TJsonWriter& real(float number);
  // An array of reals.
  TJsonWriter& reals(const float* numbers, int count);
  // A document of the JSON library (or a part of one), written as its dump would write it,
  // except that marked strings are written bare.
  TJsonWriter& document(const nlohmann::json& tree);
  // Text that is a JSON value already.
  TJsonWriter& rawValue(std::string_view text);
  // Values of the current array (or members of the current object) written apart, by a
  // writer on a string: written as they are, after a comma when values came before them.
  TJsonWriter& rawValues(std::string_view text);

  // Ends the document with a line end, flushes it and returns 0.
  int finish();
  // Writes out what is buffered (into the string, or to the file without flushing it).
  void flush();

 private:
  static constexpr size_t kBufferSize = 1 << 16;
  // Room kept for one value written without a check: a real, an integer or an escape.
  static constexpr size_t kValueRoom = 64;

  TJsonWriter& open(char bracket);
  TJsonWriter& close(char bracket);
  void separate() {
    if (comma_) put(',');
    comma_ = true;
  }
  void reserve(size_t n) {
    if (used_ + n > kBufferSize) flush();
  }
  void put(char c) {
    reserve(1);
    buffer_[used_++] = c;
  }
  void append(const char* text, size_t n);
  void string(std::string_view text);
  void write(const char* text, size_t n);

  std::FILE* out_ = nullptr;
  std::string* text_ = nullptr;
  char buffer_[kBufferSize];
  size_t used_ = 0;
  // A value was written at this level: the next one needs a comma first.
  bool comma_ = false;
};
