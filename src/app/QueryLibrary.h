#pragma once
// The user's collection of named SQL queries for one database, as the main window holds it, and
// its file "queries.zv": one entry per line, the name and the SQL lines joined by "|", Windows
// code-page bytes, CR LF. Entries are kept in case-insensitive order of the whole line as loaded
// or inserted; a rename or a stored text changes an entry where it stands.
#include <cstdint>
#include <vector>

#include "useful/Text.h"

class QueryLibrary {
 public:
  static constexpr const char* NewQueryEntry = "NewQuery|SELECT ...";
  static constexpr const char* LibraryFileName = "queries.zv";

  // The library itself, one entry per position.
  const std::vector<Text>& FullQueryList() const { return full_; }
  // The names shown to the user, position for position, and the position selected there
  // (-1 for none; a position outside the list selects nothing). The window mirrors both in its
  // list.
  const std::vector<Text>& QueryNameList() const { return names_; }
  int32_t SelectedIndex() const { return selected_; }
  void SetSelectedIndex(int32_t index);

  int32_t CurrentQueryIndex() const { return current_; }
  void SetCurrentQueryIndex(int32_t index) { current_ = index; }
  bool LibraryChanged() const { return changed_; }
  const Text& LibraryFilePath() const { return path_; }
  void SetLibraryFilePath(const Text& path) { path_ = path; }

  // Reads the file into the lists (a missing file leaves them empty and changes nothing else).
  // Lines end at CR LF, CR or LF; a NUL byte ends the text; blank lines are dropped; every other
  // line is kept byte for byte, whatever its length. Raises EFOpenError "Cannot open file <path>"
  // for a file that exists but cannot be read; both lists are empty then.
  void LoadQueryLibrary();
  // Rebuilds the names from the entries and selects the current query.
  void FillQueryNames();
  // Inserts "NewQuery|SELECT ..." at its sorted place, makes it current and rebuilds the names,
  // which selects it.
  void AddQuery();
  // The name editor's text becomes the selected entry's name; the entry keeps its position and the
  // names are rebuilt. A "|" in the text starts the SQL; a line break counts as a "|".
  void AcceptQueryName(const Text& name);
  // Removes the selected entry (the window has asked the user). Nothing is selected afterwards.
  void DeleteQuery();
  // The SQL editor's whole text (lines separated by CR LF) becomes the current entry's SQL. Every
  // line break, a lone CR or LF included, is stored as "|", so an entry never spans file lines.
  // Stores only while the current query is a valid position and is the one selected in the
  // names list, so text typed after a deletion is never stored into another entry.
  void StoreQueryText(const Text& editorText);
  // Writes the entries, each followed by CR LF, replacing the file atomically, and clears the
  // changed flag. Raises EFCreateError "Cannot create file <path>" on failure; the old file is
  // then untouched and the library stays marked changed. A file that the last load found but
  // could not read whole (unreadable, or text after a NUL byte) is never replaced.
  void SaveQueryLibrary();

  // The current entry's SQL lines (empty when the index is outside the list).
  std::vector<Text> CurrentSqlLines() const;
  // The current entry (empty when the index is outside the list).
  Text CurrentEntry() const;
  // The name at the current query index in the names list, or empty outside it.
  Text CurrentName() const;

 private:
  bool IsEntry(int32_t index) const { return index >= 0 && index < int32_t(full_.size()); }
  void InsertSorted(const Text& entry);

  std::vector<Text> full_;
  std::vector<Text> names_;
  int32_t selected_ = -1;
  int32_t current_ = 0;
  bool changed_ = false;
  Text path_;
  Text unreadPath_;    // the file the last load found and could not read whole
  Text unreadReason_;  // why, for the message of a refused save
};

// The order of the library: the order in which Windows' case-insensitive comparison (lstrcmpi in
// the user's locale, a "word sort") puts texts of Windows-1252 bytes. Negative, 0 or positive.
//   - Letters ignore case and accents first: "a", "A", "à", "Á" sort together, "æ" as "ae", "ß"
//     as "ss", "œ" as "oe"; accents only break ties ("resume" < "résumé" < "resumes").
//   - Symbols, blanks and "|" sort before digits, digits before letters, so the order of whole
//     lines is the order of their names ("Q|..." before "QA|...").
//   - "-" and "'" count only when all else is equal ("coop" < "co-op" < "cop"); control
//     characters and the soft hyphen are ignored.
// Texts that differ only in case compare equal.
int CompareQueryLines(const Text& a, const Text& b);
