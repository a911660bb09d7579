#include "JsonWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The nine decimal digits of 100000000 <= n < 1000000000.
void nineDigits(uint32_t n, char* out) {
  out[0] = static_cast<char>('0' + n / 100000000);
  n %= 100000000;
  for (int i = 7; i >= 1; i -= 2) {
    const uint32_t pair = n % 100;
    n /= 100;
    out[i] = kDigitPairs[2 * pair];
    out[i + 1] = kDigitPairs[2 * pair + 1];
  }
}

#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;

// 5^k for the decimal scales of the fast path: a 24-bit significand times 5^44 still fits
// 128 bits.
constexpr int kMaxScale = 44;
constexpr std::array<u128, kMaxScale + 1> kPowersOfFive = [] {
  std::array<u128, kMaxScale + 1> powers{};
  powers[0] = 1;
  for (int k = 1; k <= kMaxScale; ++k) powers[k] = powers[k - 1] * 5;
  return powers;
}();

// m * 2^e * 10^k rounded to an integer, ties to even (as printf rounds the exact value).
// False when the scale is outside the exact range.
bool scaledRounded(uint32_t m, int e, int k, uint64_t& out) {
  if (k < 0 || k > kMaxScale) return false;
  const u128 product = static_cast<u128>(m) * kPowersOfFive[static_cast<size_t>(k)];
  const int shift = e + k;
  if (shift >= 0) {
    if (shift > 40) return false;
    out = static_cast<uint64_t>(product << shift);
    return true;
  }
  const int right = -shift;
  if (right >= 127) return false;
  u128 quotient = product >> right;
  const u128 rest = product - (quotient << right);
  const u128 half = static_cast<u128>(1) << (right - 1);
  if (rest > half || (rest == half && (quotient & 1))) ++quotient;
  out = static_cast<uint64_t>(quotient);
  return true;
}

// The nine significant digits and the decimal exponent of a positive finite float, exactly
// rounded; false outside the range the 128-bit products cover (below about 1e-36, from 1e9).
bool decimalOf(uint32_t bits, uint32_t& digits, int& exponent) {
  const uint32_t field = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  if (field == 0) return false;  // subnormal: far below the fast range
  const uint32_t m = fraction | 0x800000;
  const int e = static_cast<int>(field) - 150;
  const int binary = e + 23;  // floor(log2(value))
  // floor(binary * log10(2)); the decimal exponent is this or one more, since the value lies
  // in [2^binary, 2^(binary + 1)).
  int guess = (binary * 1233) >> 12;
  uint64_t n = 0;
  if (!scaledRounded(m, e, 8 - guess, n)) return false;
  if (n >= 1000000000u) {
    // At least 10^(guess + 1), or rounded up to it: one digit less after the point.
    ++guess;
    if (!scaledRounded(m, e, 8 - guess, n)) return false;
  }
  digits = static_cast<uint32_t>(n);
  exponent = guess;
  return true;
}
#endif

char* writeExponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  unsigned value = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (value >= 100) {
    *out++ = static_cast<char>('0' + value / 100);
    value %= 100;
  }
  *out++ = kDigitPairs[2 * value];
  *out++ = kDigitPairs[2 * value + 1];
  return out;
}

}  // namespace

char* formatReal9(float value, char* out) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  if ((bits & 0x7FFFFFFF) == 0) {
    if (bits) *out++ = '-';
    *out++ = '0';
    return out;
  }
#if defined(__SIZEOF_INT128__)
  uint32_t n = 0;
  int exponent = 0;
  if (decimalOf(bits, n, exponent)) {
    if (bits >> 31) *out++ = '-';
    // The digits are copied in fixed-size pieces (the output has room): digits[9..] pads.
    char digits[24] = {};
    nineDigits(n, digits);
    int significant = 9;
    if (n % 10 == 0) {
      uint32_t rest = n / 10;
      for (--significant; rest % 10 == 0; rest /= 10) --significant;
    }
    if (exponent < -4 || exponent >= 9) {
      out[0] = digits[0];
      out[1] = '.';
      std::memcpy(out + 2, digits + 1, 8);
      out += significant > 1 ? significant + 1 : 1;
      return writeExponent(out, exponent);
    }
    if (exponent >= 0) {
      const int whole = exponent + 1;
      std::memcpy(out, digits, 9);
      out[whole] = '.';
      std::memcpy(out + whole + 1, digits + whole, 8);
      return out + (significant > whole ? significant + 1 : whole);
    }
    // 0.000ddddddddd: one to four zeros after the point.
    std::memcpy(out, "0.0000", 6);
    out += 1 - exponent;
    std::memcpy(out, digits, 9);
    return out + significant;
  }
#endif
  return std::to_chars(out, out + 32, static_cast<double>(value), std::chars_format::general, 9)
      .ptr;
}

// ---------------------------------------------------------------------------------------------

TJsonWriter& TJsonWriter::open(char bracket) {
  separate();
  put(bracket);
  comma_ = false;
  return *this;
}

TJsonWriter& TJsonWriter::close(char bracket) {
  put(bracket);
  comma_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::key(std::string_view name) {
  separate();
  string(name);
  put(':');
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
  if (!std::isfinite(number)) return null();
  separate();
  reserve(kValueRoom);
  used_ = static_cast<size_t>(formatReal9(number, buffer_ + used_) - buffer_);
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
    case T::number_unsigned:
      return value(static_cast<unsigned long long>(tree.get<uint64_t>()));
    default:
      // Doubles, binary values: as the library writes them.
      return rawValue(tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

TJsonWriter& TJsonWriter::rawValues(std::string_view text) {
  if (text.empty()) return *this;
  separate();
  append(text.data(), text.size());
  comma_ = true;
  return *this;
}

int TJsonWriter::finish() {
  put('\n');
  flush();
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
  const auto special = [](unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  };
  size_t first = 0;
  while (first < text.size() && !special(static_cast<unsigned char>(text[first]))) ++first;
  if (first == text.size() && text.size() + 2 <= kBufferSize) {
    // Nearly every string: nothing to escape.
    reserve(text.size() + 2);
    buffer_[used_++] = '"';
    if (!text.empty()) std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = '"';
    return;
  }
  // Text with bytes beyond ASCII goes through the library, whose treatment of invalid UTF-8
  // is the one to keep.
  for (size_t i = first; i < text.size(); ++i) {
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
  append(text.data() + plain, text.size() - plain);
  put('"');
}
