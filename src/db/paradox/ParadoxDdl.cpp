#include "ParadoxDdl.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "ParadoxChangeJournal.h"
#include "ParadoxFiles.h"
#include "ParadoxText.h"
#include "Writer.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"

namespace {

constexpr size_t kFieldNameMax = 25;  // what the old engine allows

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// .PX, .MB, .VAL, .TV, .FAM, .Xnn, .Ynn, .XGn, .YGn
bool IsCompanionExtension(const std::string& e) {
  for (const char* known : {"PX", "MB", "VAL", "TV", "FAM"})
    if (PxSameNoCase(e, known)) return true;
  if (e.size() != 3 || (std::toupper(static_cast<unsigned char>(e[0])) != 'X' &&
                        std::toupper(static_cast<unsigned char>(e[0])) != 'Y'))
    return false;
  return (IsHex(e[1]) || std::toupper(static_cast<unsigned char>(e[1])) == 'G') && IsHex(e[2]);
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The file of the directory named `name`, letter case ignored; empty when there is none.
std::string FindFile(const std::string& directory, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return {};
  while (const dirent* entry = readdir(dir.get()))
    if (PxSameNoCase(entry->d_name, name)) return Join(directory, entry->d_name);
  return {};
}

[[noreturn]] void Refuse(const Text& table, const Text& why) {
  throw EDatabaseError("Cannot create table " + table + ": " + why);
}

int Size(const CatalogNewColumn& c, size_t i, int fallback) {
  return i < c.sizes.size() ? c.sizes[i] : fallback;
}

WriterField FieldOf(const CatalogNewColumn& c, const Text& table) {
  const Text& t = c.type;
  const Text column = FromUtf8(c.name);
  auto sized = [&](uint8_t type, int low, int high, const char* what) -> WriterField {
    const int n = Size(c, 0, -1);
    if (n < low || n > high)
      Refuse(table, "column " + column + " of type " + FromUtf8(t) + " needs a " + what +
                        " from " + std::to_string(low) + " to " + std::to_string(high));
    return {{}, type, uint8_t(n)};
  };
  if (t == "CHAR" || t == "VARCHAR" || t == "CHARACTER" || t == "CHARACTER VARYING" || t == "ALPHA")
    return sized(tcAlpha, 1, 255, "length");
  if (t == "BYTES") return sized(tcBytes, 1, 255, "length");
  if (t == "SMALLINT" || t == "SHORT") return {{}, tcShort, 2};
  if (t == "INTEGER" || t == "INT" || t == "LONG") return {{}, tcLong, 4};
  if (t == "FLOAT" || t == "DOUBLE" || t == "DOUBLE PRECISION" || t == "REAL" || t == "NUMBER")
    return {{}, tcNumber, 8};
  if (t == "MONEY") return {{}, tcCurrency, 8};
  if (t == "DECIMAL" || t == "NUMERIC" || t == "BCD") {
    const int precision = Size(c, 0, 32), decimals = Size(c, 1, 0);
    if (precision < 1 || precision > 32 || decimals > precision)
      Refuse(table, "column " + column + ": a BCD number holds at most 32 digits");
    return {{}, tcBCD, uint8_t(decimals)};
  }
  if (t == "DATE") return {{}, tcDate, 4};
  if (t == "TIME") return {{}, tcTime, 4};
  if (t == "TIMESTAMP" || t == "DATETIME") return {{}, tcTimestamp, 8};
  if (t == "BOOLEAN" || t == "LOGICAL") return {{}, tcLogical, 1};
  if (t == "AUTOINC" || t == "AUTOINCREMENT") return {{}, tcAutoInc, 4};
  if (t == "BLOB") {
    static const uint8_t kinds[] = {tcMemo, tcBlob, tcFmtMemo, tcOle, tcGraphic};
    const int leader = Size(c, 0, -1), subtype = Size(c, 1, 2);
    if (subtype < 1 || subtype > 5)
      Refuse(table, "column " + column +
                        ": BLOB(n, s) takes the subtypes 1 Memo, 2 Binary, 3 Formatted memo, 4 "
                        "OLE and 5 Graphic");
    const int low = subtype == 1 ? 1 : 0;
    if (leader < low || leader > 240)
      Refuse(table, "column " + column + ": BLOB(n, s) keeps n bytes in the record, from " +
                        std::to_string(low) + " to 240");
    return {{}, kinds[subtype - 1], uint8_t(leader + 10)};
  }
  Refuse(table, "column " + column + " has the type " + FromUtf8(t) +
                    ", which a Paradox table does not have");
}

void MoveIntoPlace(PxJournal& journal, PxDirectoryLock& lock) {
  PxExclusiveScope exclusive(lock);
  journal.Commit();
}

}  // namespace

std::vector<std::string> PxTableCompanions(const std::string& tablePath) {
  std::vector<std::string> companions;
  for (const std::string& path : PxCompanionFiles(tablePath))
    if (IsCompanionExtension(PxExtensionOf(PxFileNameOf(path)))) companions.push_back(path);
  return companions;
}

void PxCreateTable(const std::string& directory, const Text& label, const CatalogNewTable& table,
                   PxDirectoryLock& lock) {
  const Text shown = FromUtf8(table.fileName);
  if (table.fileName.find('/') != std::string::npos) Refuse(shown, "a table name holds no directory");
  const std::string path = Join(directory, table.fileName);
  if (!FindFile(directory, table.fileName).empty()) Refuse(shown, "a table of that name exists");
  if (const auto stray = PxTableCompanions(path); !stray.empty())
    Refuse(shown, "the directory holds files of a table of that name (" +
                      FromUtf8(PxFileNameOf(stray.front())) + ")");

  WriterTableDef def;
  def.Version = 7;
  const CodePage& system = SystemCodePage();
  def.CodePage = system.Number() > 0 ? system.Number() : 1252;
  def.SortOrder = "ascii";
  const PxTextDecoder text(CodePage::ForNumber(def.CodePage));
  for (const CatalogNewColumn& c : table.columns) {
    WriterField field = FieldOf(c, shown);
    if (!text.FromUtf8Exactly(c.name, field.Name) || field.Name.empty() ||
        field.Name.size() > kFieldNameMax)
      Refuse(shown, "the column name " + FromUtf8(c.name) + " is not a field name (1 to " +
                        std::to_string(kFieldNameMax) + " characters of the code page)");
    for (const WriterField& other : def.Fields)
      if (PxSameNoCase(other.Name, field.Name)) Refuse(shown, "two columns are named " + FromUtf8(c.name));
    def.Fields.push_back(field);
  }
  for (size_t k = 0; k < table.key.size(); ++k) {
    if (k >= table.columns.size() || !PxSameNoCase(table.key[k], table.columns[k].name))
      Refuse(shown, "the key's columns must be the first columns of the table, in the order of the "
                    "key, as a Paradox table keeps them");
  }
  def.KeyFields = static_cast<int>(table.key.size());
  if (!text.FromUtf8Exactly(table.fileName, def.TableName)) def.TableName.clear();

  WriterTargets targets = WriterTargetsBeside(path, def);
  PxJournal journal(directory, label);
  targets.TempSuffix = journal.TempSuffix();
  const std::vector<std::string> files = WriterFilesWritten(def, targets);
  for (size_t i = 1; i < files.size(); ++i) journal.Add(files[i], true);
  journal.Add(files.front(), true);  // the .DB last
  journal.Begin();
  const std::vector<std::vector<FieldValue>> noRecords;
  WriterVectorSource none(noRecords);
  std::vector<WriterStagedFile> staged;
  try {
    WriteTable(def, none, targets, &staged);
  } catch (const EDatabaseError& error) {
    Refuse(shown, error.Message());
  }
  MoveIntoPlace(journal, lock);
}

void PxDropTable(const std::string& directory, const Text& label, const Text& fileName,
                 PxDirectoryLock& lock) {
  const std::string path = FindFile(directory, fileName);
  if (path.empty() || !PxSameNoCase(PxExtensionOf(fileName), "db"))
    throw EDatabaseError("Cannot drop table " + FromUtf8(fileName) + ": there is no such table in " + label);
  const Text shown = FromUtf8(path);
  // Not opened to be locked: a FIFO would hold the open until a writer came.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    throw EDatabaseError("Cannot drop table " + FromUtf8(fileName) + ": " + shown + " is not a file");
  PxRefuseForeignLocks(path, shown);
  PxTableLock tableLock(path, shown);
  PxJournal journal(directory, label);
  journal.Add(path, false);  // the table goes first, then what belonged to it
  for (const std::string& companion : PxTableCompanions(path)) journal.Add(companion, false);
  journal.Begin();
  MoveIntoPlace(journal, lock);
}
