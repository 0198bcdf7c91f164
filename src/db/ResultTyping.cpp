#include "ResultTyping.h"

#include <algorithm>

#include "sqlite/IsoDates.h"

namespace {

bool Digits(const Text& t, std::initializer_list<size_t> at) {
  for (size_t i : at)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

bool IsIsoDate(const Text& t) {
  return t.size() == 10 && t[4] == '-' && t[7] == '-' && Digits(t, {0, 1, 2, 3, 5, 6, 8, 9});
}

bool IsIsoTimeAt(const Text& t, size_t a) {
  const size_t n = t.size() - a;
  if (n != 8 && n != 12) return false;
  if (t[a + 2] != ':' || t[a + 5] != ':') return false;
  if (!Digits(t, {a, a + 1, a + 3, a + 4, a + 6, a + 7})) return false;
  return n == 8 || (t[a + 8] == '.' && Digits(t, {a + 9, a + 10, a + 11}));
}

bool IsIsoStamp(const Text& t) {
  return t.size() >= 19 && t[10] == ' ' && IsIsoDate(t.substr(0, 10)) && IsIsoTimeAt(t, 11);
}

size_t DigitsOf(int64_t v) {
  size_t n = v < 0 ? 2 : 1;
  for (uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); u >= 10; u /= 10) ++n;
  return n;
}

constexpr size_t kLongestFloatText = 15;

}  // namespace

ResultTyping::ResultTyping(const std::vector<ColumnInfo>& columns) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const TFieldType type = columns[i].DataType;
    const bool text = type == ftString || type == ftFixedChar || type == ftWideString;
    if (type == ftUnknown || (text && columns[i].Size == 0))
      measured_.push_back(Measure{i, type == ftUnknown});
  }
}

void ResultTyping::See(const std::vector<FieldValue>& row) {
  for (Measure& m : measured_) {
    const FieldValue& v = row[m.column];
    switch (v.kind) {
      case FieldValue::Null:
        break;
      case FieldValue::Integer:
        m.integers = true;
        m.longest = std::max(m.longest, DigitsOf(v.integer));
        break;
      case FieldValue::Float:
        m.floats = true;
        m.longest = std::max(m.longest, kLongestFloatText);
        break;
      case FieldValue::Bytes:
        m.texts = true;
        m.longest = std::max(m.longest, v.bytes.size());
        if (m.computed && (m.dates || m.times || m.stamps)) {
          m.dates = m.dates && IsIsoDate(v.bytes);
          m.times = m.times && v.bytes.size() >= 8 && IsIsoTimeAt(v.bytes, 0);
          m.stamps = m.stamps && IsIsoStamp(v.bytes);
        }
        break;
    }
  }
}

void ResultTyping::Resolve(std::vector<ColumnInfo>& columns, std::vector<size_t>& textDates) const {
  textDates.clear();
  for (const Measure& m : measured_) {
    ColumnInfo& info = columns[m.column];
    if (m.computed && !m.texts && (m.integers || m.floats)) {
      info.DataType = m.floats ? ftFloat : ftInteger;
      info.Size = 0;
      continue;
    }
    if (m.computed && m.texts && !m.integers && !m.floats && (m.dates || m.times || m.stamps)) {
      info.DataType = m.dates ? ftDate : m.times ? ftTime : ftDateTime;
      info.Size = 0;
      textDates.push_back(m.column);
      continue;
    }
    if (m.computed) info.DataType = ftString;
    // A computed column with no value in any row (a sum over no rows) is as wide as its name, so
    // that the report's heading shows it whole.
    const bool allNull = m.computed && !m.texts && !m.integers && !m.floats;
    info.Size = static_cast<int32_t>(std::max<size_t>(allNull ? info.Name.size() : m.longest, 1));
  }
}

void TextDateToDateTime(FieldValue& value) {
  if (value.kind != FieldValue::Bytes) return;
  IsoMoment moment;
  if (!ParseIsoMoment(value.bytes, moment)) return;
  value.kind = FieldValue::Float;
  value.number = IsoMomentToDateTime(moment);
}
