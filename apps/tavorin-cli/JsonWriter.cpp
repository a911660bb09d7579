#include "JsonWriter.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

// Stores the eight bytes of a word of lanes, the lowest first.
void storeLanes(char* out, uint64_t lanes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &lanes, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(lanes >> (8 * i));
  }
}

// "0.000000" in lanes.
constexpr uint64_t kZeros = 0x3030303030302E30ULL;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The eight decimal digits of n < 100000000, each in a byte of the result (the first digit in
// the lowest byte), as numbers 0..9: lanes of a 64-bit integer divided by 10000, 100 and 10 at
// once, with multiplications that are exact in these ranges.
uint64_t eightDigits(uint32_t n) {
  const uint64_t quads = n / 10000 | static_cast<uint64_t>(n % 10000) << 32;
  const uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007FULL;
  const uint64_t pairs = hundreds | (quads - hundreds * 100) << 16;
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | (pairs - tens * 10) << 8;
}

// 5^k for the decimal scales the 64-bit path takes: a 24-bit significand times 5^17 still
// fits 64 bits.
constexpr int kMaxScale64 = 17;
constexpr std::array<uint64_t, kMaxScale64 + 1> kPowersOfFive64 = [] {
  std::array<uint64_t, kMaxScale64 + 1> powers{};
  powers[0] = 1;
  for (int k = 1; k <= kMaxScale64; ++k) powers[k] = powers[k - 1] * 5;
  return powers;
}();

// product / 2^right rounded to an integer, ties to even, for 0 < right < 64; without
// branches, as the rests of real data fall either way at random.
uint64_t shiftedRounded(uint64_t product, int right) {
  const uint64_t quotient = product >> right;
  const uint64_t rest = product & ((uint64_t{1} << right) - 1);
  const uint64_t half = uint64_t{1} << (right - 1);
  return quotient + ((rest > half) | ((rest == half) & (quotient & 1)));
}

// The nine significant digits and the decimal exponent of m * 2^e (m a normal float's 24-bit
// significand) when guess, floor(log10) of its power of two, gives scales of 10^(8 - guess)
// and 10^(7 - guess) whose products fit 64 bits and scale the value down (from about 1e-9
// below about 3e6); false elsewhere. Both scales are worked out and the right one taken,
// as which it is falls at random in real data.
bool decimalOf64(uint32_t m, int e, int guess, uint32_t& digits, int& exponent) {
  const int k = 8 - guess;
  const int right = -(e + k);
  if (k < 1 || k > kMaxScale64 || right <= 0 || right >= 63) return false;
  const uint64_t n = shiftedRounded(m * kPowersOfFive64[static_cast<size_t>(k)], right);
  const uint64_t fewer = shiftedRounded(m * kPowersOfFive64[static_cast<size_t>(k - 1)], right + 1);
  // At least 10^(guess + 1), or rounded up to it: one digit less after the point.
  const bool over = n >= 1000000000u;
  digits = static_cast<uint32_t>(over ? fewer : n);
  exponent = guess + over;
  return true;
}

#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;

// 5^k for the decimal scales of the wide path: a 24-bit significand times 5^44 still fits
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
#endif

// The nine significant digits and the decimal exponent of a positive finite float, exactly
// rounded; false outside the range the products cover (below about 1e-36, from 1e9; with
// 64-bit products only, below 1e-9 or from about 3e6).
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
  if (decimalOf64(m, e, guess, digits, exponent)) return true;
#if !defined(__SIZEOF_INT128__)
  return false;
#else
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
#endif
}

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
  uint32_t n = 0;
  int exponent = 0;
  if (decimalOf(bits, n, exponent)) {
    *out = '-';
    out += bits >> 31;
    // The first digit, and the other eight as characters in the lanes of a word, which is
    // stored whole (the output has room) and never read back.
    const char first = static_cast<char>('0' + n / 100000000);
    const uint32_t rest = n % 100000000;
    const uint64_t lanes = eightDigits(rest);
    const uint64_t others = lanes + 0x3030303030303030ULL;
    // Trailing zeros are the highest lanes that are 0; the first digit never is.
    const int significant = rest == 0 ? 1 : 9 - std::countl_zero(lanes) / 8;
    if (exponent < -4 || exponent >= 9) {
      out[0] = first;
      out[1] = '.';
      storeLanes(out + 2, others);
      out += significant > 1 ? significant + 1 : 1;
      return writeExponent(out, exponent);
    }
    if (exponent >= 0) {
      const int whole = exponent + 1;
      out[0] = first;
      storeLanes(out + 1, others);
      if (significant <= whole) return out + whole;
      // The digits after the point move one place on.
      out[whole] = '.';
      storeLanes(out + whole + 1, others >> (8 * (whole - 1)));
      return out + significant + 1;
    }
    // 0.000ddddddddd: one to four zeros after the point.
    storeLanes(out, kZeros);
    out += 1 - exponent;
    out[0] = first;
    storeLanes(out + 1, others);
    return out + significant;
  }
  return std::to_chars(out, out + 32, static_cast<double>(value), std::chars_format::general, 9)
      .ptr;
}

char* jsonReal(float value, char* out) {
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
  separate();
  reserve(kValueRoom);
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
