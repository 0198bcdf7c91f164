#pragma once
// Databases for the table tree and the structure dump: a scratch directory whose tables an engine
// made up by the test describes, and scratch copies of the real sample tables opened through an
// alias, as the program opens them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "ScriptedDialogs.h"
#include "app/TablesList.h"
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Session.h"
#include "db/Table.h"
#include "useful/Errors.h"

namespace table_scan {

namespace fs = std::filesystem;

// Describes the tables the test gives it, by the name TTable uses; any other name fails as a
// damaged table would. ListTables answers `listed` (a server's tables).
class DescribedEngine : public Engine {
 public:
  std::map<Text, TableDefinition> tables;
  std::vector<Text> listed;

  std::unique_ptr<ResultCursor> OpenQuery(const Text&, ProgressHook*) override {
    throw EDatabaseError("no queries here");
  }
  void ExecSQL(const Text&, ProgressHook*) override { throw EDatabaseError("no statements here"); }
  TableDefinition DescribeTable(const Text& tableName) override {
    auto found = tables.find(tableName);
    if (found == tables.end()) throw EDatabaseError("Corrupt table " + tableName);
    return found->second;
  }
  std::vector<Text> ListTables() override { return listed; }
};

// A directory of its own for one test, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    Text name = Text("tablescan-") + test->test_suite_name() + "-" + test->name() + "-" +
                std::to_string(::getpid());
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& Path() const { return path_; }
  Text operator/(const Text& name) const { return (path_ / name).string(); }
  // An empty file, or one with the given bytes.
  void Touch(const Text& name, const std::string& bytes = {}) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

inline std::string ReadFile(const Text& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The file's lines, split at CR LF; a line ended by LF alone stays joined and shows up.
inline std::vector<Text> CrLfLines(const std::string& bytes) {
  std::vector<Text> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The database "FAKE" over a DescribedEngine, whose directory is a scratch directory.
struct DescribedDatabase {
  ScratchDir dir;
  TSession session{"/nonexistent/aliases.ini", "/nonexistent/demo"};
  TDatabase DB{session};
  TTable T{session};
  ScriptedDialogs dialogs;
  TTablesList TablesList;
  DescribedEngine* engine = nullptr;

  DescribedDatabase() {
    auto made = std::make_unique<DescribedEngine>();
    engine = made.get();
    DB.SetDatabaseName("FAKE");
    DB.Open(std::move(made));
  }
  Text Directory() const { return dir.Path().string(); }
  // A table file in the directory, described as `definition` by its full path.
  void AddTable(const Text& fileName, TableDefinition definition) {
    dir.Touch(fileName);
    engine->tables[dir / fileName] = std::move(definition);
  }
};

// A copy of one folder of the sample tables, opened as the program opens a database: through an
// alias "SAMPLES" whose PATH is the copy.
struct SampleDatabase {
  ScratchDir scratch;
  Text directory;
  std::unique_ptr<TSession> session;
  std::unique_ptr<TDatabase> DB;
  std::unique_ptr<TTable> T;
  ScriptedDialogs dialogs;
  TTablesList TablesList;

  explicit SampleDatabase(const Text& folder) {
    directory = scratch / folder;
    fs::copy(fs::path(QUERIES_SAMPLES_DIR) / folder, directory, fs::copy_options::recursive);
    // The copies are ours to damage and remove, whatever the originals allow.
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::directory_iterator(directory))
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add);
    std::ofstream(scratch / "aliases.ini") << "[SAMPLES]\nDRIVER=PARADOX\nPATH=" << directory
                                           << "\n";
    session = std::make_unique<TSession>(scratch / "aliases.ini", "/nonexistent/demo");
    session->Open();
    DB = std::make_unique<TDatabase>(*session);
    DB->SetDatabaseName("SAMPLES");
    DB->Open();
    T = std::make_unique<TTable>(*session);
  }
  ~SampleDatabase() {
    T.reset();
    DB.reset();
    session.reset();
  }
};

inline TFieldDef Field(const Text& name, TFieldType type, int32_t size = 0, bool required = false) {
  return TFieldDef{name, type, size, required};
}

// The sample folders whose every table the tree and the dump must show, one test each.
inline auto SampleFolders() { return ::testing::Values("db", "joins", "fields", "areas", "geog"); }

inline std::string SampleFolderName(const ::testing::TestParamInfo<const char*>& info) {
  return info.param;
}

}  // namespace table_scan
