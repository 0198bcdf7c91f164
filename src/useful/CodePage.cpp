#include "CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Convert.h"
#include "Errors.h"

namespace {

constexpr char32_t NoCharacter = 0xFFFFFFFF;
const char ReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// An iconv descriptor that is closed on every path.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  // Converts as much of [in, in + inLeft) as it can; returns 0 or the errno that stopped it.
  int Run(const char*& in, size_t& inLeft, std::string& out) {
    char buffer[256];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t done = iconv(cd_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<size_t>(outPtr - buffer));
      if (done == static_cast<size_t>(-1) && errno != E2BIG) return errno;
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);  // flush a stateful encoding
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return 0;
  }

 private:
  iconv_t cd_;
};

// The next character of UTF-8 text, or NoCharacter for a malformed byte (which is skipped).
char32_t NextUtf8(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t code;
  if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    code = lead & 0x07;
  } else if (lead >= 0xE0) {
    extra = lead <= 0xEF ? 2 : -1;
    code = lead & 0x0F;
  } else if (lead >= 0xC2) {
    extra = 1;
    code = lead & 0x1F;
  } else {
    return NoCharacter;
  }
  if (extra < 0 || at + static_cast<size_t>(extra) > text.size()) return NoCharacter;
  for (int i = 0; i < extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) return NoCharacter;
    code = (code << 6) | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return NoCharacter;
  at += static_cast<size_t>(extra);
  return code;
}

bool IsAscii(std::string_view bytes) {
  for (char ch : bytes)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

}  // namespace

// What a single-byte code page maps each byte to, asked of iconv once per code page.
struct CodePage::Tables {
  bool singleByte = true;
  bool asciiIdentity = true;  // bytes 0..127 are ASCII, so plain ASCII text never changes
  std::array<char32_t, 256> toUnicode{};
  std::array<std::string, 256> toUtf8;
  std::unordered_map<char32_t, unsigned char> fromUnicode;

  static std::shared_ptr<const Tables> For(const Text& iconvName);
};

std::shared_ptr<const CodePage::Tables> CodePage::Tables::For(const Text& iconvName) {
  static std::mutex mutex;
  static std::map<Text, std::shared_ptr<const Tables>> known;
  std::lock_guard lock(mutex);
  if (auto found = known.find(iconvName); found != known.end()) return found->second;

  Converter toUtf8("UTF-8", iconvName.c_str());
  Converter fromUtf8(iconvName.c_str(), "UTF-8");
  if (!toUtf8.Valid() || !fromUtf8.Valid()) return nullptr;

  auto tables = std::make_shared<Tables>();
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    const char* inPtr = &in;
    size_t inLeft = 1;
    std::string utf8;
    toUtf8.Reset();
    const int error = toUtf8.Run(inPtr, inLeft, utf8);
    char32_t code = NoCharacter;
    if (error == EINVAL) {
      tables->singleByte = false;  // a lead byte waiting for more
    } else if (error == 0 && !utf8.empty()) {
      size_t at = 0;
      code = NextUtf8(utf8, at);
      if (at != utf8.size()) code = NoCharacter;  // one byte, several characters: not a table
    }
    tables->toUnicode[byte] = code;
    if (code == NoCharacter) {
      tables->toUtf8[byte] = ReplacementUtf8;
    } else {
      tables->toUtf8[byte] = utf8;
      tables->fromUnicode.emplace(code, static_cast<unsigned char>(byte));
    }
    if (byte < 0x80 && code != static_cast<char32_t>(byte)) tables->asciiIdentity = false;
  }
  // A byte a single-byte code page leaves undefined (0x81 in 1252) stands for the control
  // character of its own number, as Windows has it, so that it survives a trip through a widget.
  if (tables->singleByte) {
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t same = static_cast<char32_t>(byte);
      if (tables->toUnicode[byte] != NoCharacter || tables->fromUnicode.count(same)) continue;
      tables->toUnicode[byte] = same;
      tables->toUtf8[byte] = byte < 0x80 ? std::string(1, static_cast<char>(byte))
                                         : std::string{static_cast<char>(0xC0 | (byte >> 6)),
                                                       static_cast<char>(0x80 | (byte & 0x3F))};
      tables->fromUnicode.emplace(same, static_cast<unsigned char>(byte));
    }
  }
  known.emplace(iconvName, tables);
  return tables;
}

CodePage CodePage::ForName(const Text& iconvName) {
  CodePage page;
  page.iconvName_ = iconvName;
  page.tables_ = Tables::For(iconvName);
  if (!page.tables_) throw Exception("Unknown code page " + iconvName);
  return page;
}

CodePage CodePage::ForNumber(int number) {
  std::vector<Text> names;
  if (number == 65001) names.push_back("UTF-8");
  if (number >= 28591 && number <= 28605) names.push_back("ISO-8859-" + IntToStr(number - 28590));
  if (number == 20866) names.push_back("KOI8-R");
  if (number == 21866) names.push_back("KOI8-U");
  if (number == 10000) names.push_back("MACINTOSH");
  names.push_back("CP" + IntToStr(number));
  if (number == 936) names.push_back("GBK");
  if (number == 950) names.push_back("BIG5");
  names.push_back("IBM" + IntToStr(number));
  for (const Text& name : names) {
    if (auto tables = Tables::For(name)) {
      CodePage page;
      page.number_ = number;
      page.iconvName_ = name;
      page.tables_ = std::move(tables);
      return page;
    }
  }
  throw Exception("Unknown code page " + IntToStr(number));
}

bool CodePage::IsSingleByte() const { return tables_ && tables_->singleByte; }

std::string CodePage::ToUtf8(std::string_view bytes) const {
  if (!tables_) return std::string(bytes);  // a default-made code page converts nothing
  if (tables_->asciiIdentity && IsAscii(bytes)) return std::string(bytes);
  std::string out;
  if (tables_->singleByte) {
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char ch : bytes) out += tables_->toUtf8[static_cast<unsigned char>(ch)];
    return out;
  }
  Converter converter("UTF-8", iconvName_.c_str());
  const char* in = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    if (converter.Run(in, left, out) == 0) break;
    out += ReplacementUtf8;  // a byte the code page does not define, or a cut-off character
    ++in;
    --left;
    converter.Reset();
  }
  return out;
}

Text CodePage::FromUtf8(std::string_view utf8) const {
  if (!tables_) return Text(utf8);
  if (tables_->asciiIdentity && IsAscii(utf8)) return Text(utf8);
  Text out;
  if (tables_->singleByte) {
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
      const char32_t code = NextUtf8(utf8, at);
      const auto found = tables_->fromUnicode.find(code);
      out += found == tables_->fromUnicode.end() ? '?' : static_cast<char>(found->second);
    }
    return out;
  }
  Converter converter(iconvName_.c_str(), "UTF-8");
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const char32_t code = NextUtf8(utf8, at);
    const char* in = utf8.data() + start;
    size_t left = at - start;
    if (code == NoCharacter || converter.Run(in, left, out) != 0) {
      out += '?';
      converter.Reset();
    }
  }
  return out;
}

Text CodePage::ConvertTo(const CodePage& target, std::string_view bytes) const {
  if (iconvName_ == target.iconvName_ || !tables_ || !target.tables_) return Text(bytes);
  const Tables& from = *tables_;
  const Tables& to = *target.tables_;
  if (from.asciiIdentity && to.asciiIdentity && IsAscii(bytes)) return Text(bytes);
  if (!from.singleByte || !to.singleByte) return target.FromUtf8(ToUtf8(bytes));
  Text out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const char32_t code = from.toUnicode[static_cast<unsigned char>(ch)];
    const auto found = to.fromUnicode.find(code);
    out += found == to.fromUnicode.end() ? '?' : static_cast<char>(found->second);
  }
  return out;
}

CodePage CodePageFromSetting(const Text& setting, Text& problem) {
  problem.clear();
  if (setting.empty()) return CodePage::ForNumber(1252);
  try {
    const int32_t number = StrToIntDef(setting, -1);
    CodePage chosen = number > 0 ? CodePage::ForNumber(number) : CodePage::ForName(setting);
    if (chosen.IsSingleByte()) return chosen;
    problem = "QUERIES_CODEPAGE=" + setting +
              " names a multi-byte code page; only single-byte ones can be used. "
              "Code page 1252 is used instead.";
  } catch (const Exception& error) {
    problem = "QUERIES_CODEPAGE=" + setting + ": " + error.Message() +
              ". Code page 1252 is used instead.";
  }
  return CodePage::ForNumber(1252);
}

namespace {

struct SystemPage {
  CodePage page;
  Text problem;

  SystemPage() {
    const char* setting = std::getenv("QUERIES_CODEPAGE");
    page = CodePageFromSetting(setting ? setting : "", problem);
    if (!problem.empty()) std::cerr << problem << '\n';
  }
};

SystemPage& System() {
  static SystemPage system;
  return system;
}

}  // namespace

const CodePage& SystemCodePage() { return System().page; }

const Text& SystemCodePageProblem() { return System().problem; }

void SetSystemCodePage(const CodePage& codePage) { System().page = codePage; }

std::string ToUtf8(const Text& text) { return SystemCodePage().ToUtf8(text); }

Text FromUtf8(std::string_view utf8) { return SystemCodePage().FromUtf8(utf8); }
