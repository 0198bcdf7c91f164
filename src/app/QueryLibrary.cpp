#include "app/QueryLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "useful/CodePage.h"
#include "useful/Errors.h"
#include "useful/FileReplacement.h"
#include "useful/TextHelpers.h"

namespace {

// ---- The order of entries -----------------------------------------------------------------
//
// Windows compares texts for its sorted lists in levels: first the letters, digits and symbols
// themselves with case and accents set aside, then the accents, and only then the hyphens and
// apostrophes that a "word sort" leaves out at first. A library written by the Windows program is
// in that order, so reading it back here keeps its lines where they were and saving writes the
// same bytes. Each byte of Windows-1252 gets up to three sort units (a ligature or a fraction
// expands), each a primary weight and an accent.

enum Accent : uint8_t {
  NoAccent,
  Acute,
  Grave,
  Circumflex,
  Diaeresis,
  Tilde,
  Ring,
  Cedilla,
  Stroke,
  Caron,
  Hook,
  Ligature,
  Ordinal,
  Superscript,
  Fraction,
};

struct SortUnit {
  uint16_t primary = 0;
  uint8_t accent = NoAccent;
};

struct ByteWeight {
  uint8_t units = 0;     // 0: ignored at every level but maybe the last
  bool special = false;  // "-" and "'": weighed only when all else is equal
  std::array<SortUnit, 3> unit{};
};

// Symbols first (in the order Windows gives the ASCII ones, then the others of the code page in
// code order), then digits, then letters.
constexpr uint16_t DigitBase = 0x200;
constexpr uint16_t LetterBase = 0x300;
constexpr uint16_t Thorn = LetterBase + 26;
constexpr uint16_t Mu = LetterBase + 27;

struct HighLetter {
  uint8_t byte;
  const char* base;  // what it sorts as, spelt in ASCII
  Accent accent;
};

// The upper-case half (0xC0..0xDE); each small letter 0x20 above sorts the same.
constexpr HighLetter AccentedCapitals[] = {
    {0xC0, "a", Grave},      {0xC1, "a", Acute}, {0xC2, "a", Circumflex}, {0xC3, "a", Tilde},
    {0xC4, "a", Diaeresis},  {0xC5, "a", Ring},  {0xC6, "ae", Ligature},  {0xC7, "c", Cedilla},
    {0xC8, "e", Grave},      {0xC9, "e", Acute}, {0xCA, "e", Circumflex}, {0xCB, "e", Diaeresis},
    {0xCC, "i", Grave},      {0xCD, "i", Acute}, {0xCE, "i", Circumflex}, {0xCF, "i", Diaeresis},
    {0xD0, "d", Stroke},     {0xD1, "n", Tilde}, {0xD2, "o", Grave},      {0xD3, "o", Acute},
    {0xD4, "o", Circumflex}, {0xD5, "o", Tilde}, {0xD6, "o", Diaeresis},  {0xD8, "o", Stroke},
    {0xD9, "u", Grave},      {0xDA, "u", Acute}, {0xDB, "u", Circumflex}, {0xDC, "u", Diaeresis},
    {0xDD, "y", Acute},
};

constexpr HighLetter OtherHighLetters[] = {
    {0x83, "f", Hook},        {0x8A, "s", Caron},       {0x9A, "s", Caron},
    {0x8C, "oe", Ligature},   {0x9C, "oe", Ligature},   {0x8E, "z", Caron},
    {0x9E, "z", Caron},       {0x9F, "y", Diaeresis},   {0xFF, "y", Diaeresis},
    {0xDF, "ss", Ligature},   {0xAA, "a", Ordinal},     {0xBA, "o", Ordinal},
    {0xB9, "1", Superscript}, {0xB2, "2", Superscript}, {0xB3, "3", Superscript},
    {0xBC, "1/4", Fraction},  {0xBD, "1/2", Fraction},  {0xBE, "3/4", Fraction},
};

// Bytes that Windows-1252 leaves undefined, and the soft hyphen, weigh nothing.
constexpr uint8_t IgnoredHighBytes[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xAD};

std::array<ByteWeight, 256> BuildWeights() {
  std::array<ByteWeight, 256> w{};
  auto single = [&](unsigned byte, uint16_t primary, Accent accent = NoAccent) {
    w[byte].units = 1;
    w[byte].unit[0] = {primary, accent};
  };

  uint16_t rank = 1;
  for (unsigned char c : std::string_view("\t\n\v\f\r \xA0!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>"))
    single(c, rank++);
  w['-'].special = true;
  w['\''].special = true;
  for (unsigned c = '0'; c <= '9'; ++c) single(c, DigitBase + (c - '0'));
  for (unsigned c = 'a'; c <= 'z'; ++c) {
    single(c, LetterBase + (c - 'a'));
    single(c - 0x20, LetterBase + (c - 'a'));
  }
  single(0xDE, Thorn);
  single(0xFE, Thorn);
  single(0xB5, Mu);

  auto spelt = [&](const HighLetter& letter, unsigned byte) {
    ByteWeight& to = w[byte];
    to.units = 0;
    for (const char* p = letter.base; *p; ++p) to.unit[to.units++] = w[uint8_t(*p)].unit[0];
    to.unit[0].accent = letter.accent;
  };
  for (const HighLetter& letter : AccentedCapitals) {
    spelt(letter, letter.byte);
    spelt(letter, letter.byte + 0x20);
  }
  for (const HighLetter& letter : OtherHighLetters) spelt(letter, letter.byte);

  for (uint8_t byte : IgnoredHighBytes) w[byte].units = 0;
  // What is left above 0x7F is a symbol: punctuation, currency, signs.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    bool ignored = std::find(std::begin(IgnoredHighBytes), std::end(IgnoredHighBytes), byte) !=
                   std::end(IgnoredHighBytes);
    if (w[byte].units == 0 && !ignored) single(byte, rank++);
  }
  return w;
}

const std::array<ByteWeight, 256>& Weights() {
  static const std::array<ByteWeight, 256> weights = BuildWeights();
  return weights;
}

// Walks a text's sort units one by one.
class SortUnits {
 public:
  explicit SortUnits(const Text& text) : text_(text) {}
  bool Next(SortUnit& unit) {
    while (pos_ < text_.size()) {
      const ByteWeight& w = Weights()[uint8_t(text_[pos_])];
      if (part_ < w.units) {
        unit = w.unit[part_++];
        if (part_ == w.units) Advance();
        return true;
      }
      Advance();
    }
    return false;
  }

 private:
  void Advance() {
    ++pos_;
    part_ = 0;
  }
  const Text& text_;
  size_t pos_ = 0;
  uint8_t part_ = 0;
};

// Where the hyphens and apostrophes stand (counted in sort units before them) and which they are.
std::vector<std::pair<size_t, uint8_t>> SpecialWeights(const Text& text) {
  std::vector<std::pair<size_t, uint8_t>> found;
  size_t units = 0;
  for (unsigned char c : text) {
    const ByteWeight& w = Weights()[c];
    if (w.special) found.emplace_back(units, c);
    units += w.units;
  }
  return found;
}

int Sign(int value) { return (value > 0) - (value < 0); }

// ---- The file ------------------------------------------------------------------------------

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return uint8_t(c) <= ' '; });
}

// Line breaks, CR LF or lone, become "|"; a NUL, which would end the file's text, is dropped.
Text LineBreaksToBars(const Text& text) {
  Text bars = ReplaceAll(text, "\r\n", "|");
  bars = ReplaceAll(bars, "\r", "|");
  bars = ReplaceAll(bars, "\n", "|");
  return ReplaceAll(bars, Text(1, '\0'), "");
}

Text ReadWholeFile(const Text& path) {
  auto fail = [&] { throw EFOpenError("Cannot open file " + path); };
  // Not blocking: a FIFO in the file's place would otherwise hold the open until a writer comes.
  int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail();
  struct stat st {};
  Text content;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[65536];
  while (ok) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    content.append(buffer, size_t(got));
  }
  ::close(fd);
  if (!ok) fail();
  return content;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(size_t(put));
  }
  return true;
}

// Replaces the file whole or not at all (see FileReplacement): a full disk or a directory that
// refuses the new file leaves the old file as it was. A file the user made read-only is not
// replaced, as writing it in place would not.
void ReplaceFile(const Text& path, std::string_view content) {
  auto fail = [&] { throw EFCreateError("Cannot create file " + path); };
  if (path.empty()) fail();
  const std::string target = ToUtf8(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) fail();
  try {
    FileReplacement file(target, exists ? old.st_mode & 07777 : NewFileMode());
    if (!WriteAll(file.Fd(), content)) fail();
    file.Commit();
  } catch (const Exception&) {
    fail();
  }
}

}  // namespace

int CompareQueryLines(const Text& a, const Text& b) {
  SortUnits left(a), right(b);
  int accents = 0;
  for (;;) {
    SortUnit x, y;
    bool hasX = left.Next(x), hasY = right.Next(y);
    if (!hasX || !hasY) {
      if (hasX != hasY) return hasX ? 1 : -1;
      break;
    }
    if (x.primary != y.primary) return Sign(int(x.primary) - int(y.primary));
    if (accents == 0) accents = Sign(int(x.accent) - int(y.accent));
  }
  if (accents != 0) return accents;
  auto specialA = SpecialWeights(a), specialB = SpecialWeights(b);
  if (specialA == specialB) return 0;
  return specialA < specialB ? -1 : 1;
}

void QueryLibrary::SetSelectedIndex(int32_t index) {
  selected_ = index >= 0 && index < int32_t(names_.size()) ? index : -1;
}

void QueryLibrary::InsertSorted(const Text& entry) {
  // A binary search over the list as it stands, which a rename may have put out of order; an
  // equal line goes behind those already there, so a sorted file loads in its own order.
  auto place =
      std::upper_bound(full_.begin(), full_.end(), entry,
                       [](const Text& a, const Text& b) { return CompareQueryLines(a, b) < 0; });
  current_ = int32_t(place - full_.begin());
  full_.insert(place, entry);
}

void QueryLibrary::LoadQueryLibrary() {
  names_.clear();
  full_.clear();
  selected_ = -1;

  struct stat st {};
  unreadPath_.clear();
  if (::stat(ToUtf8(path_).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
  unreadPath_ = path_;  // until it has been read
  unreadReason_ = "it could not be read when it was opened";
  Text content = ReadWholeFile(path_);
  unreadPath_.clear();
  if (size_t nul = content.find('\0'); nul != Text::npos) {
    // What follows the NUL is not read; a save would drop it.
    if (content.find_first_not_of('\0', nul) != Text::npos) {
      unreadPath_ = path_;
      unreadReason_ = "it holds a NUL byte, after which it was not read";
    }
    content.resize(nul);
  }

  int32_t keepCurrent = current_;
  std::string_view rest(content);
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos) {
      rest = {};
    } else {
      size_t width = rest.compare(end, 2, "\r\n") == 0 ? 2 : 1;
      rest.remove_prefix(end + width);
    }
    if (!IsBlankLine(line)) InsertSorted(Text(line));
  }
  current_ = full_.empty() ? keepCurrent : 0;
  changed_ = false;
  FillQueryNames();
}

void QueryLibrary::FillQueryNames() {
  names_.clear();
  names_.reserve(full_.size());
  for (Text rest : full_) {
    Text name;
    SplitOff(rest, "|", name);
    names_.push_back(name);
  }
  SetSelectedIndex(current_);
}

void QueryLibrary::AddQuery() {
  InsertSorted(NewQueryEntry);
  changed_ = true;
  FillQueryNames();
}

void QueryLibrary::AcceptQueryName(const Text& name) {
  if (!IsEntry(selected_)) return;
  Text newName = LineBreaksToBars(name);
  Text rest = full_[selected_], oldName;
  SplitOff(rest, "|", oldName);
  names_[selected_] = newName;
  full_[selected_] = newName + "|" + rest;
  changed_ = true;
  FillQueryNames();
}

void QueryLibrary::DeleteQuery() {
  if (!IsEntry(selected_)) return;
  full_.erase(full_.begin() + selected_);
  names_.erase(names_.begin() + selected_);
  selected_ = -1;
  changed_ = true;
}

void QueryLibrary::StoreQueryText(const Text& editorText) {
  if (!IsEntry(current_) || selected_ != current_) return;
  Text rest = full_[current_], name;
  SplitOff(rest, "|", name);
  full_[current_] = name + "|" + LineBreaksToBars(editorText);
  changed_ = true;
}

void QueryLibrary::SaveQueryLibrary() {
  // A library that was there but could not be read whole (a share that failed for a moment, a
  // NUL byte) holds queries this one does not: saving over it would lose them.
  struct stat st {};
  if (!unreadPath_.empty() && unreadPath_ == path_ && ::stat(ToUtf8(path_).c_str(), &st) == 0)
    throw EFCreateError("Cannot create file " + path_ + "|(" + unreadReason_ + ", so it is not replaced)");
  Text content;
  for (const Text& entry : full_) content += entry + "\r\n";
  ReplaceFile(path_, content);
  changed_ = false;
}

std::vector<Text> QueryLibrary::CurrentSqlLines() const {
  std::vector<Text> lines;
  if (!IsEntry(current_)) return lines;
  Text rest = full_[current_], piece;
  SplitOff(rest, "|", piece);
  while (!rest.empty()) {
    SplitOff(rest, "|", piece);
    lines.push_back(piece);
  }
  return lines;
}

Text QueryLibrary::CurrentEntry() const { return IsEntry(current_) ? full_[current_] : Text(); }

Text QueryLibrary::CurrentName() const {
  return current_ >= 0 && current_ < int32_t(names_.size()) ? names_[current_] : Text();
}
