#pragma once
// Conversion between code pages through glibc's iconv. The program's own texts are in the system
// code page (Windows-1252 unless QUERIES_CODEPAGE=<number> names another single-byte one); table
// files carry their own (DOS 437, 850, 866, ...). Widgets get UTF-8.
#include <memory>

#include "Text.h"

class CodePage {
 public:
  // A Windows or DOS code page number (1252, 1250, 437, 850, 866, 936, ...) or an iconv name
  // ("ROMAN8"). Throws Exception naming it when iconv does not know it.
  static CodePage ForNumber(int number);
  static CodePage ForName(const Text& iconvName);

  int Number() const { return number_; }           // 0 when made from a name
  const Text& IconvName() const { return iconvName_; }
  bool IsSingleByte() const;

  // Bytes in this code page to UTF-8 and back. A byte a single-byte code page leaves undefined
  // is the control character of the same number (0x81 is U+0081, as on Windows); in other code
  // pages it becomes U+FFFD. A character the code page cannot hold becomes "?".
  std::string ToUtf8(std::string_view bytes) const;
  Text FromUtf8(std::string_view utf8) const;
  // Bytes in this code page to bytes in another one (for example a table's DOS text to the
  // system's Windows text).
  Text ConvertTo(const CodePage& target, std::string_view bytes) const;

 private:
  struct Tables;
  int number_ = 0;
  Text iconvName_;
  std::shared_ptr<const Tables> tables_;  // byte -> UTF-8 and back for single-byte code pages
};

// The system code page and the conversions at the widget boundary.
// Read once from QUERIES_CODEPAGE (a number or an iconv name); an unknown or multi-byte code page
// there is reported on standard error and by SystemCodePageProblem, and 1252 is used.
const CodePage& SystemCodePage();
const Text& SystemCodePageProblem();  // empty when QUERIES_CODEPAGE was usable or not set
// The code page a QUERIES_CODEPAGE value names; 1252, with `problem` saying why, when the value
// is unknown or names a multi-byte code page. An empty value gives 1252 without a problem.
CodePage CodePageFromSetting(const Text& setting, Text& problem);
void SetSystemCodePage(const CodePage& codePage);
std::string ToUtf8(const Text& text);
Text FromUtf8(std::string_view utf8);
