#include "EncodeValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "useful/Errors.h"

namespace {

[[noreturn]] void Reject(const Text& fieldName, const Text& why) {
  throw EDatabaseError("Field \"" + fieldName + "\": " + why);
}

int64_t WholeValue(const FieldValue& value, const Text& fieldName) {
  if (value.kind == FieldValue::Integer) return value.integer;
  if (value.kind == FieldValue::Float) {
    double v = value.number;
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.2e18) return int64_t(v);
    Reject(fieldName, "a whole number is needed");
  }
  Reject(fieldName, "a number is needed");
}

double FloatValue(const FieldValue& value, const Text& fieldName) {
  double v;
  if (value.kind == FieldValue::Float) {
    v = value.number;
  } else if (value.kind == FieldValue::Integer) {
    v = double(value.integer);
  } else {
    Reject(fieldName, "a number is needed");
  }
  if (!std::isfinite(v)) Reject(fieldName, "the value is not a finite number");
  return v;
}

// Splits a date-time value into whole days and milliseconds of the day the way the date-time
// type reads a negative value: -1.25 is the day before the origin at 6:00.
void SplitDateTime(double value, int64_t& days, int64_t& ms) {
  double whole = std::trunc(value);
  double fraction = std::fabs(value - whole);
  days = int64_t(whole);
  ms = std::llround(fraction * kEncodeMsPerDay);
  if (ms >= int64_t(kEncodeMsPerDay)) ms = int64_t(kEncodeMsPerDay) - 1;
}

void EncodeBytesValue(const FieldValue& value, int length, const Text& fieldName,
                      uint8_t* out) {
  if (value.kind != FieldValue::Bytes) Reject(fieldName, "a text or bytes value is needed");
  if (int(value.bytes.size()) > length) {
    Reject(fieldName, "the value has " + std::to_string(value.bytes.size()) +
                          " characters, the field holds " + std::to_string(length));
  }
  std::memcpy(out, value.bytes.data(), value.bytes.size());
}

}  // namespace

int EncodeFieldLength(uint8_t typeCode, uint8_t sizeByte) {
  switch (typeCode) {
    case tcAlpha:
    case tcBytes:
    case tcMemo:
    case tcBlob:
    case tcFmtMemo:
    case tcOle:
    case tcGraphic:
      return sizeByte;
    case tcShort:
      return 2;
    case tcDate:
    case tcLong:
    case tcTime:
    case tcAutoInc:
      return 4;
    case tcCurrency:
    case tcNumber:
    case tcTimestamp:
      return 8;
    case tcLogical:
      return 1;
    case tcBCD:
      return 17;
    default:
      return 0;
  }
}

bool EncodeIsBlob(uint8_t typeCode) {
  return typeCode == tcMemo || typeCode == tcBlob || typeCode == tcFmtMemo ||
         typeCode == tcOle || typeCode == tcGraphic;
}

const char* EncodeTypeLetter(uint8_t typeCode) {
  switch (typeCode) {
    case tcAlpha: return "A";
    case tcDate: return "D";
    case tcShort: return "S";
    case tcLong: return "I";
    case tcCurrency: return "$";
    case tcNumber: return "N";
    case tcLogical: return "L";
    case tcMemo: return "M";
    case tcBlob: return "B";
    case tcFmtMemo: return "F";
    case tcOle: return "O";
    case tcGraphic: return "G";
    case tcTime: return "T";
    case tcTimestamp: return "@";
    case tcAutoInc: return "+";
    case tcBCD: return "#";
    case tcBytes: return "Y";
    default: return "?";
  }
}

void EncodeShort(int16_t value, uint8_t* out) {
  uint16_t bits = uint16_t(value) ^ 0x8000u;
  out[0] = uint8_t(bits >> 8);
  out[1] = uint8_t(bits);
}

void EncodeLong(int32_t value, uint8_t* out) {
  uint32_t bits = uint32_t(value) ^ 0x80000000u;
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(bits >> (24 - 8 * i));
}

void EncodeDouble(double value, uint8_t* out) {
  if (value == 0) value = 0;  // -0 is stored as 0
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  // Positive values get the sign bit set; negative ones are inverted whole, so that the bytes
  // compare in numeric order.
  bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  for (int i = 0; i < 8; ++i) out[i] = uint8_t(bits >> (56 - 8 * i));
}

bool EncodeBcdText(std::string_view text, int decimals, uint8_t* out) {
  if (decimals < 0 || decimals > 32) return false;
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  std::string whole, fraction;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c >= '0' && c <= '9') {
      (point ? fraction : whole) += c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (whole.empty() && fraction.empty()) return false;
  // An exponent moves the point, digit for digit, so "1.5e2" is as exact as "150".
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool below = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) below = text[pos++] == '-';
    const size_t start = pos;
    long exponent = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
      if (exponent < 100000) exponent = exponent * 10 + (text[pos] - '0');
    if (pos == start) return false;
    if ((whole + fraction).find_first_not_of('0') == std::string::npos) {
      whole = "0";
      fraction.clear();
    } else if (!below) {
      if (exponent > 64) return false;  // past the 32 digits a BCD value holds
      const size_t moved = std::min(size_t(exponent), fraction.size());
      whole += fraction.substr(0, moved);
      fraction.erase(0, moved);
      whole.append(size_t(exponent) - moved, '0');
    } else {
      // Far enough below the 32nd decimal, the value rounds to zero.
      exponent = std::min(exponent, long(whole.size() + 40));
      const size_t moved = std::min(size_t(exponent), whole.size());
      fraction = std::string(size_t(exponent) - moved, '0') + whole.substr(whole.size() - moved) +
                 fraction;
      whole.erase(whole.size() - moved);
    }
  }
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos != text.size()) return false;

  // Digits of the value scaled by 10^decimals, rounded half away from zero.
  bool roundUp = int(fraction.size()) > decimals && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  std::string digits = whole + fraction;
  if (roundUp) {
    int i = int(digits.size()) - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i];
    }
  }
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? std::string() : digits.substr(first);
  if (digits.size() > 32) return false;
  if (digits.empty()) negative = false;

  uint8_t nibbles[32] = {};
  for (size_t i = 0; i < digits.size(); ++i) nibbles[32 - digits.size() + i] = digits[i] - '0';
  out[0] = uint8_t((negative ? 0x40 : 0xC0) | decimals);
  for (int i = 0; i < 16; ++i) {
    uint8_t hi = nibbles[2 * i], lo = nibbles[2 * i + 1];
    if (negative) {
      hi = 0xF - hi;
      lo = 0xF - lo;
    }
    out[1 + i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

void EncodeValue(uint8_t typeCode, uint8_t sizeByte, const FieldValue& value,
                 const Text& fieldName, uint8_t* out) {
  int length = EncodeFieldLength(typeCode, sizeByte);
  std::memset(out, 0, length);
  if (value.IsNull()) return;
  switch (typeCode) {
    case tcAlpha:
    case tcBytes:
      EncodeBytesValue(value, length, fieldName, out);
      return;
    case tcShort: {
      int64_t v = WholeValue(value, fieldName);
      if (v < -32767 || v > 32767) Reject(fieldName, "the value is outside -32767..32767");
      EncodeShort(int16_t(v), out);
      return;
    }
    case tcLong:
    case tcAutoInc: {
      int64_t v = WholeValue(value, fieldName);
      if (v < -2147483647 || v > 2147483647) {
        Reject(fieldName, "the value is outside the range of a long integer");
      }
      EncodeLong(int32_t(v), out);
      return;
    }
    case tcCurrency:
    case tcNumber:
      EncodeDouble(FloatValue(value, fieldName), out);
      return;
    case tcLogical:
      out[0] = WholeValue(value, fieldName) ? 0x81 : 0x80;
      return;
    case tcDate: {
      int64_t days, ms;
      SplitDateTime(FloatValue(value, fieldName), days, ms);
      int64_t stored = days + kEncodeDayOffset;
      if (stored <= 0 || stored > 2147483647) Reject(fieldName, "the date is not on the calendar");
      EncodeLong(int32_t(stored), out);
      return;
    }
    case tcTime: {
      int64_t days, ms;
      SplitDateTime(FloatValue(value, fieldName), days, ms);
      EncodeLong(int32_t(ms), out);
      return;
    }
    case tcTimestamp: {
      int64_t days, ms;
      SplitDateTime(FloatValue(value, fieldName), days, ms);
      int64_t stored = days + kEncodeDayOffset;
      if (stored <= 0) Reject(fieldName, "the date is not on the calendar");
      EncodeDouble(double(stored) * kEncodeMsPerDay + double(ms), out);
      return;
    }
    case tcBCD: {
      int decimals = sizeByte > 32 ? 32 : sizeByte;
      bool ok;
      if (value.kind == FieldValue::Bytes) {
        ok = EncodeBcdText(value.bytes, decimals, out);
      } else {
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", decimals, FloatValue(value, fieldName));
        ok = EncodeBcdText(text, decimals, out);
      }
      if (!ok) Reject(fieldName, "the value does not fit a BCD field with " +
                                     std::to_string(decimals) + " decimals");
      return;
    }
    default:
      Reject(fieldName, "fields of type code " + std::to_string(typeCode) +
                            " cannot be written here");
  }
}
