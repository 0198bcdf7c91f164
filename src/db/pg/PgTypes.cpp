#include "PgTypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "useful/Calendar.h"
#include "useful/CodePage.h"

namespace {

// Type numbers fixed in every server's catalog.
enum : PgOid {
  kBool = 16,
  kBytea = 17,
  kChar = 18,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kJson = 114,
  kXml = 142,
  kFloat4 = 700,
  kFloat8 = 701,
  kMoney = 790,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kTimeTz = 1266,
  kNumeric = 1700,
  kJsonb = 3802,
};

constexpr int32_t kVarHeader = 4;  // char and varchar modifiers count it in

PgColumnType Make(TFieldType type, int32_t size, PgValueKind kind) {
  PgColumnType t;
  t.info.DataType = type;
  t.info.Size = size;
  t.kind = kind;
  return t;
}

const int64_t kDay0 = DaysFromCivil(1899, 12, 30);
constexpr int64_t kMicrosPerDay = 86400LL * 1000000;

int DaysInMonth(int64_t year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  bool Skip(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  bool Skip(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // At least `min` digits; `count` tells how many were read.
  bool Number(int64_t& value, size_t min, size_t* count = nullptr) {
    size_t n = 0;
    value = 0;
    while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9' && n < 18) {
      value = value * 10 + (text_[at_++] - '0');
      ++n;
    }
    if (count != nullptr) *count = n;
    return n >= min;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

struct Moment {
  bool hasDate = false;
  int64_t year = 0, month = 0, day = 0;
  int64_t micros = 0;  // time of day
  int64_t offsetSeconds = 0;
};

bool ReadTime(Reader& in, Moment& m) {
  int64_t hour, minute, second = 0;
  if (!in.Number(hour, 2) || !in.Skip(':') || !in.Number(minute, 2)) return false;
  if (in.Skip(':') && !in.Number(second, 2)) return false;
  int64_t micros = 0;
  if (in.Skip('.')) {
    int64_t fraction;
    size_t digits;
    if (!in.Number(fraction, 1, &digits) || digits > 6) return false;
    micros = fraction;
    for (size_t i = digits; i < 6; ++i) micros *= 10;
  }
  if (hour > 24 || minute > 59 || second > 60) return false;
  m.micros = ((hour * 60 + minute) * 60 + second) * 1000000 + micros;
  if (m.micros > kMicrosPerDay) return false;
  const char sign = in.Peek();
  if (sign == '+' || sign == '-') {
    in.Skip(sign);
    int64_t h, mi = 0, s = 0;
    if (!in.Number(h, 2)) return false;
    if (in.Skip(':') && !in.Number(mi, 2)) return false;
    if (in.Skip(':') && !in.Number(s, 2)) return false;
    m.offsetSeconds = (sign == '-' ? -1 : 1) * ((h * 60 + mi) * 60 + s);
  }
  return true;
}

bool ReadMoment(std::string_view text, Moment& m) {
  Reader in(text);
  Reader probe(text);
  int64_t first;
  size_t digits;
  probe.Number(first, 1, &digits);
  if (probe.Peek() == '-') {
    m.hasDate = true;
    if (!in.Number(m.year, 4) || !in.Skip('-') || !in.Number(m.month, 2) || !in.Skip('-') ||
        !in.Number(m.day, 2))
      return false;
    if (in.Skip(' ') && in.Peek() != 'B' && !ReadTime(in, m)) return false;
    if (in.Skip("BC") || in.Skip(" BC")) return false;  // before year 1
    if (m.month < 1 || m.month > 12 || m.day < 1 || m.day > DaysInMonth(m.year, m.month)) return false;
  } else if (!ReadTime(in, m)) {
    return false;
  }
  return in.AtEnd();
}

void ToLocalTime(Moment& m) {
  const int64_t utcSeconds =
      (DaysFromCivil(m.year, m.month, m.day) - DaysFromCivil(1970, 1, 1)) * 86400 +
      m.micros / 1000000 - m.offsetSeconds;
  const time_t t = static_cast<time_t>(utcSeconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return;
  m.year = local.tm_year + 1900LL;
  m.month = local.tm_mon + 1;
  m.day = local.tm_mday;
  m.micros = ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000 + m.micros % 1000000;
  m.offsetSeconds = 0;
}

Text HexBytes(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Text bytes;
  if (text.substr(0, 2) != "\\x") return Text(text);
  bytes.reserve((text.size() - 2) / 2);
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return Text(text);
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

FieldValue Number(std::string_view text) {
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size()) return FieldValue::MakeBytes(Text(text));
  return FieldValue::MakeFloat(v);
}

}  // namespace

PgColumnType PgTypeOf(PgOid oid, int32_t typmod, bool stored) {
  const TFieldType textType = stored ? ftMemo : ftString;
  switch (oid) {
    case kBpchar:  // a bare "char" in a definition is char(1): without a length it is unlimited
    case kVarchar:
      if (typmod >= kVarHeader) return Make(ftString, typmod - kVarHeader, PgValueKind::Text);
      return Make(textType, 0, PgValueKind::Text);
    case kChar:
      return Make(ftString, 1, PgValueKind::Text);
    case kName:
      return Make(ftString, 63, PgValueKind::Text);
    case kText:
    case kJson:
    case kJsonb:
    case kXml:
      return Make(textType, 0, PgValueKind::Text);
    case kInt2:
      return Make(ftSmallint, 0, PgValueKind::Integer);
    case kInt4:
      return Make(ftInteger, 0, PgValueKind::Integer);
    case kInt8:
    case kOid:
      return Make(ftLargeint, 0, PgValueKind::Integer);
    case kFloat4:
    case kFloat8:
      return Make(ftFloat, 0, PgValueKind::Float);
    case kNumeric:
      if (typmod < kVarHeader) return Make(ftBCD, 0, PgValueKind::Float);
      // The scale is the low 11 bits, signed (numeric(5,-2) rounds to hundreds).
      return Make(ftBCD, std::max(0, (((typmod - kVarHeader) & 0x7FF) ^ 1024) - 1024), PgValueKind::Float);
    case kMoney:
      return Make(ftCurrency, 0, PgValueKind::Money);
    case kBool:
      return Make(ftBoolean, 0, PgValueKind::Boolean);
    case kDate:
      return Make(ftDate, 0, PgValueKind::Date);
    case kTime:
    case kTimeTz:
      return Make(ftTime, 0, PgValueKind::Time);
    case kTimestamp:
      return Make(ftDateTime, 0, PgValueKind::Timestamp);
    case kTimestampTz:
      return Make(ftDateTime, 0, PgValueKind::TimestampTz);
    case kBytea:
      return Make(ftBlob, 0, PgValueKind::Bytea);
    default:
      return Make(ftString, 0, PgValueKind::Text);
  }
}

bool PgDateTimeValue(std::string_view text, bool toLocalTime, double& value) {
  Moment m;
  if (!ReadMoment(text, m)) return false;
  if (!m.hasDate) {
    value = static_cast<double>(m.micros) / kMicrosPerDay;
    return true;
  }
  if (toLocalTime) ToLocalTime(m);
  if (m.year < 1 || m.year > 9999) return false;
  const int64_t days = DaysFromCivil(m.year, m.month, m.day) - kDay0;
  const double time = static_cast<double>(m.micros) / kMicrosPerDay;
  // Before day 0 the time of day still counts forwards from midnight: -1.25 is 29 December
  // 1899, 6:00.
  value = days >= 0 ? days + time : days - time;
  return true;
}

FieldValue PgValue(PgValueKind kind, std::string_view text) {
  switch (kind) {
    case PgValueKind::Integer: {
      int64_t v = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (error != std::errc() || end != text.data() + text.size()) return FieldValue::MakeBytes(Text(text));
      return FieldValue::MakeInteger(v);
    }
    case PgValueKind::Float:
      return Number(text);
    case PgValueKind::Money: {
      // "-$1,234.56" with lc_monetary C; some locales write negatives in parentheses.
      std::string plain;
      for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.') plain += c;
      const bool negative = text.find('-') != std::string_view::npos || text.find('(') != std::string_view::npos;
      FieldValue v = Number(plain);
      if (v.kind != FieldValue::Float) return FieldValue::MakeBytes(Text(text));
      if (negative) v.number = -v.number;
      return v;
    }
    case PgValueKind::Boolean:
      return FieldValue::MakeInteger(text == "t" ? 1 : 0);
    case PgValueKind::Date:
    case PgValueKind::Time:
    case PgValueKind::Timestamp:
    case PgValueKind::TimestampTz: {
      double v = 0;
      if (PgDateTimeValue(text, kind == PgValueKind::TimestampTz, v)) return FieldValue::MakeFloat(v);
      return FieldValue::MakeBytes(Text(text));
    }
    case PgValueKind::Bytea:
      return FieldValue::MakeBytes(HexBytes(text));
    case PgValueKind::Text:
      break;
  }
  return FieldValue::MakeBytes(FromUtf8(text));
}
