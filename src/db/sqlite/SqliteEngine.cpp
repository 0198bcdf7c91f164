#include "SqliteEngine.h"

#include <time.h>

#include <cstring>

#include "ColumnTypes.h"
#include "IsoDates.h"
#include "LocalSql.h"
#include "SqlFunctions.h"
#include "SqlTokens.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"

namespace {

constexpr int kProgressSteps = 4000;      // virtual machine steps between looks at the clock
constexpr int64_t kPulseMilliseconds = 50;

int64_t MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool IsAscii(const char* text, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < size; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

void AssignFromUtf8(Text& out, const CodePage& codePage, const char* text, size_t size) {
  if (IsAscii(text, size))
    out.assign(text, size);
  else
    out = codePage.FromUtf8(std::string_view(text, size));
}

// An engine message in the system code page. Message boxes break lines at "|", so a "|" quoted
// from the statement becomes a broken bar, and line breaks become blanks.
Text EngineMessage(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '|')
      text += "\xC2\xA6";
    else if (c == '\r' || c == '\n')
      text += ' ';
    else
      text += c;
  }
  return FromUtf8(text);
}

class SqliteCursor : public ResultCursor {
 public:
  // Takes the statement over; a null statement gives a result without columns or rows.
  SqliteCursor(SqliteEngine& engine, sqlite3_stmt* statement, ProgressHook* progress)
      : engine_(engine), statement_(statement), codePage_(SystemCodePage()) {
    engine_.SetProgress(progress);
    if (statement_ == nullptr) return;
    const int count = sqlite3_column_count(statement_);
    columns_.reserve(count);
    plans_.reserve(count);
    for (int i = 0; i < count; ++i) {
      ColumnInfo info = ColumnInfoFromDeclType(sqlite3_column_decltype(statement_, i));
      const char* name = sqlite3_column_name(statement_, i);
      info.Name = codePage_.FromUtf8(name == nullptr ? "" : name);
      plans_.push_back(PlanFor(info.DataType));
      columns_.push_back(std::move(info));
    }
  }

  ~SqliteCursor() override {
    sqlite3_finalize(statement_);
    engine_.SetProgress(nullptr);
    engine_.EndStatement();
  }

  const std::vector<ColumnInfo>& Columns() const override { return columns_; }

  bool Next(std::vector<FieldValue>& row) override {
    if (statement_ == nullptr || done_) return false;
    if (!engine_.Step(statement_)) {
      done_ = true;
      return false;
    }
    row.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) Fill(static_cast<int>(i), row[i]);
    return true;
  }

 private:
  enum Plan : uint8_t { kText, kBlob, kInteger, kFloat, kDate, kComputed };

  static Plan PlanFor(TFieldType type) {
    switch (type) {
      case ftString:
      case ftMemo:
        return kText;
      case ftSmallint:
      case ftInteger:
      case ftAutoInc:
      case ftBoolean:
        return kInteger;
      case ftFloat:
      case ftCurrency:
      case ftBCD:
        return kFloat;
      case ftDate:
      case ftTime:
      case ftDateTime:
        return kDate;
      case ftFmtMemo:
      case ftBlob:
      case ftParadoxOle:
      case ftGraphic:
      case ftBytes:
        return kBlob;
      default:
        return kComputed;
    }
  }

  // Reads through the column's value object: one call into SQLite for the value instead of
  // one for each question asked of it. The connection runs on one thread at a time, so the
  // value needs no mutex of its own.
  void Fill(int i, FieldValue& value) {
    sqlite3_value* v = sqlite3_column_value(statement_, i);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
      value.kind = FieldValue::Null;
      return;
    }
    switch (plans_[i]) {
      case kInteger:
        value.kind = FieldValue::Integer;
        value.integer = sqlite3_value_int64(v);
        return;
      case kFloat:
        value.kind = FieldValue::Float;
        value.number = sqlite3_value_double(v);
        return;
      case kDate:
        if (type == SQLITE_TEXT) {
          const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
          const size_t size = sqlite3_value_bytes(v);
          IsoMoment moment;
          if (ParseIsoMoment(std::string_view(text, size), moment)) {
            value.kind = FieldValue::Float;
            value.number = IsoMomentToDateTime(moment);
          } else {
            // Not a date after all: shown as it is rather than lost.
            value.kind = FieldValue::Bytes;
            AssignFromUtf8(value.bytes, codePage_, text, size);
          }
        } else {
          value.kind = FieldValue::Float;
          value.number = sqlite3_value_double(v);
        }
        return;
      case kBlob:
      case kComputed:
        if (type == SQLITE_BLOB) {
          const char* data = static_cast<const char*>(sqlite3_value_blob(v));
          value.kind = FieldValue::Bytes;
          value.bytes.assign(data == nullptr ? "" : data, sqlite3_value_bytes(v));
          return;
        }
        if (plans_[i] == kBlob) break;
        if (type == SQLITE_INTEGER) {
          value.kind = FieldValue::Integer;
          value.integer = sqlite3_value_int64(v);
          return;
        }
        if (type == SQLITE_FLOAT) {
          value.kind = FieldValue::Float;
          value.number = sqlite3_value_double(v);
          return;
        }
        break;
      case kText:
        break;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    value.kind = FieldValue::Bytes;
    AssignFromUtf8(value.bytes, codePage_, text == nullptr ? "" : text, sqlite3_value_bytes(v));
  }

  SqliteEngine& engine_;
  sqlite3_stmt* statement_;
  const CodePage& codePage_;
  std::vector<ColumnInfo> columns_;
  std::vector<Plan> plans_;
  bool done_ = false;
};

}  // namespace

void ConfigureSqlite() {
  // Memory statistics cost a global mutex on every allocation, and every text a virtual table
  // hands over is allocated. Only possible before SQLite's first use; later it changes nothing.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

SqliteEngine::SqliteEngine(std::unique_ptr<TableCatalog> catalog, std::vector<Text> aliases)
    : catalog_(std::move(catalog)), aliases_(std::move(aliases)), letterCase_(SystemCodePage()) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY |
                    SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(":memory:", &db_, flags, nullptr) != SQLITE_OK) {
    const Text message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw EDatabaseError("The SQL engine could not start: " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  RegisterLocalSqlFunctions(db_, &letterCase_);
  // LIKE tells capitals from small letters, as the old dialect did: stored queries that want
  // any case say so with UPPER.
  sqlite3_exec(db_, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  sqlite3_progress_handler(db_, kProgressSteps, &SqliteEngine::OnProgress, this);
}

SqliteEngine::~SqliteEngine() {
  // The catalog's virtual tables go with the connection; the catalog itself after it.
  sqlite3_close_v2(db_);
}

void SqliteEngine::SetProgress(ProgressHook* progress) {
  progress_ = progress;
  lastPulse_ = MonotonicMilliseconds();
  stopped_ = nullptr;
}

int SqliteEngine::OnProgress(void* self) {
  auto* engine = static_cast<SqliteEngine*>(self);
  if (engine->progress_ == nullptr) return 0;
  const int64_t now = MonotonicMilliseconds();
  if (now - engine->lastPulse_ < kPulseMilliseconds) return 0;
  engine->lastPulse_ = now;
  try {
    engine->progress_->Pulse();
    return 0;
  } catch (...) {
    // Never through SQLite's C frames: kept, and thrown again once the statement has stopped.
    engine->stopped_ = std::current_exception();
    return 1;
  }
}

void SqliteEngine::Fail(int code) {
  if (stopped_) {
    std::exception_ptr stopped = stopped_;
    stopped_ = nullptr;
    std::rethrow_exception(stopped);
  }
  const char* message = sqlite3_errmsg(db_);
  throw EDatabaseError(EngineMessage(message == nullptr ? sqlite3_errstr(code) : message));
}

bool SqliteEngine::Step(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  Fail(code);
}

void SqliteEngine::RunToEnd(sqlite3_stmt* statement) {
  while (Step(statement)) {
  }
}

void SqliteEngine::RefreshCatalog() {
  try {
    catalog_->Refresh(db_);
  } catch (const EDatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    throw EDatabaseError(e.what());
  }
}

namespace {

// What the rewriter is told about the catalog; `failed` keeps the messages it points at.
LocalSqlContext ContextOf(TableCatalog& catalog, const std::vector<Text>& aliases,
                          std::vector<std::pair<Text, Text>>& failed) {
  failed.clear();
  for (const auto& [file, message] : catalog.FailedTables()) failed.emplace_back(file, ToUtf8(message));
  LocalSqlContext context;
  context.tables = &catalog.Tables();
  context.failedTables = &failed;
  context.directory = ToUtf8(catalog.Directory());
  for (const Text& alias : aliases) context.aliases.push_back(ToUtf8(alias));
  return context;
}

// Reads a text of the dialect against the tables as they are; its errors read as the engine's.
template <typename Read>
auto ReadInContext(TableCatalog& catalog, const std::vector<Text>& aliases, Read read) {
  std::vector<std::pair<Text, Text>> failed;
  const LocalSqlContext context = ContextOf(catalog, aliases, failed);
  try {
    return read(context);
  } catch (const EDatabaseError& e) {
    throw EDatabaseError(EngineMessage(e.Message()));
  }
}

}  // namespace

Text SqliteEngine::Rewrite(const Text& utf8) {
  return ReadInContext(*catalog_, aliases_,
                       [&](const LocalSqlContext& context) { return RewriteLocalSql(utf8, context); });
}

LocalSqlDdl SqliteEngine::ReadDefinition(const Text& statement) {
  return ReadInContext(*catalog_, aliases_,
                       [&](const LocalSqlContext& context) { return ParseLocalSqlDdl(statement, context); });
}

Text SqliteEngine::Translate(const Text& sql) {
  RefreshCatalog();
  return Rewrite(ToUtf8(sql));
}

void SqliteEngine::EndStatement() {
  // A commit that failed (a full disk when the tables were written) leaves SQLite thinking a
  // transaction is still open although everything in it was rolled back; the next statement must
  // not run inside it, where nothing would ever commit.
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  catalog_->StatementEnded();
}

sqlite3_stmt* SqliteEngine::PrepareNext(const Text& utf8, size_t& at) {
  while (at < utf8.size()) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const char* start = utf8.data() + at;
    const int code = sqlite3_prepare_v2(db_, start, static_cast<int>(utf8.size() - at), &statement,
                                        &tail);
    if (code != SQLITE_OK) Fail(code);
    at = tail == nullptr ? utf8.size() : static_cast<size_t>(tail - utf8.data());
    if (statement != nullptr) return statement;
    if (tail == start) break;
  }
  return nullptr;
}

namespace {
struct StatementGuard {
  sqlite3_stmt* statement = nullptr;
  ~StatementGuard() { sqlite3_finalize(statement); }
  sqlite3_stmt* Release() {
    sqlite3_stmt* s = statement;
    statement = nullptr;
    return s;
  }
};
struct ProgressGuard {
  SqliteEngine& engine;
  ~ProgressGuard() { engine.SetProgress(nullptr); }
};
}  // namespace

namespace {

// The statements of a text (UTF-8); a string or comment left open raises the engine's message.
std::vector<Text> Statements(const Text& utf8) {
  try {
    return SplitLocalSql(utf8);
  } catch (const EDatabaseError& e) {
    throw EDatabaseError(EngineMessage(e.Message()));
  }
}

// Whether any statement of the text is a CREATE, DROP or ALTER: those run one at a time.
bool HasDefinitions(const std::vector<Text>& statements) {
  for (const Text& statement : statements) {
    for (const SqlToken& t : TokenizeSql(statement)) {
      if (t.kind == SqlToken::Space || t.kind == SqlToken::Comment) continue;
      if (t.kind == SqlToken::Word &&
          (SameWord(t.text, "CREATE") || SameWord(t.text, "DROP") || SameWord(t.text, "ALTER")))
        return true;
      break;
    }
  }
  return false;
}

// Ends the statement (the catalog's locks go) when the scope is left without handing the
// statement on to a cursor.
struct StatementEnd {
  SqliteEngine& engine;
  bool handedOn = false;
  ~StatementEnd() {
    if (!handedOn) engine.EndStatement();
  }
};

}  // namespace

std::unique_ptr<ResultCursor> SqliteEngine::OpenQuery(const Text& sql, ProgressHook* progress) {
  StatementEnd end{*this};
  RefreshCatalog();
  const Text utf8 = ToUtf8(sql);
  SetProgress(progress);
  try {
    sqlite3_stmt* last = nullptr;
    const std::vector<Text> statements = Statements(utf8);
    if (HasDefinitions(statements)) {
      last = RunWithDefinitions(statements, true);
    } else {
      const Text rewritten = Rewrite(utf8);
      size_t at = 0;
      StatementGuard current{PrepareNext(rewritten, at)};
      // Statements ahead of the last run to their end; the last one gives the rows.
      while (current.statement != nullptr) {
        StatementGuard next{PrepareNext(rewritten, at)};
        if (next.statement == nullptr) break;
        RunToEnd(current.statement);
        sqlite3_finalize(current.Release());
        // A statement that changed tables has replaced their files: the next one reads them anew.
        RefreshCatalog();
        current.statement = next.Release();
      }
      last = current.Release();
    }
    StatementGuard current{last};
    if (current.statement != nullptr && sqlite3_column_count(current.statement) == 0) {
      // A statement without rows, run through Open: it runs, and the result is empty.
      RunToEnd(current.statement);
      sqlite3_finalize(current.Release());
    }
    auto cursor = std::make_unique<SqliteCursor>(*this, current.Release(), progress);
    end.handedOn = true;
    return cursor;
  } catch (...) {
    SetProgress(nullptr);
    throw;
  }
}

void SqliteEngine::ExecSQL(const Text& sql, ProgressHook* progress) {
  StatementEnd end{*this};
  RefreshCatalog();
  const Text utf8 = ToUtf8(sql);
  SetProgress(progress);
  ProgressGuard progressGuard{*this};
  const std::vector<Text> statements = Statements(utf8);
  if (HasDefinitions(statements)) {
    RunWithDefinitions(statements, false);
    return;
  }
  const Text rewritten = Rewrite(utf8);
  size_t at = 0;
  StatementGuard first{PrepareNext(rewritten, at)};
  if (first.statement == nullptr) return;
  StatementGuard second{PrepareNext(rewritten, at)};
  if (second.statement == nullptr) {
    RunToEnd(first.statement);
    return;
  }
  // Several statements: all of them or none.
  Exec("SAVEPOINT ExecSQL");
  try {
    RunToEnd(first.statement);
    StatementGuard current{second.Release()};
    while (current.statement != nullptr) {
      RunToEnd(current.statement);
      sqlite3_finalize(current.Release());
      current.statement = PrepareNext(rewritten, at);
    }
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK TO ExecSQL; RELEASE ExecSQL", nullptr, nullptr, nullptr);
    throw;
  }
  // Releasing the savepoint commits, and the tables' files are written then: that can fail too.
  Exec("RELEASE ExecSQL");
}

void SqliteEngine::Exec(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (code == SQLITE_OK) return;
  const std::string text = message != nullptr ? message : sqlite3_errstr(code);
  sqlite3_free(message);
  if (stopped_) Fail(code);
  throw EDatabaseError(EngineMessage(text));
}

sqlite3_stmt* SqliteEngine::RunWithDefinitions(const std::vector<Text>& statements, bool rows) {
  size_t drops = 0;
  for (const Text& statement : statements)
    if (ReadDefinition(statement).kind == LocalSqlDdl::DropTable) ++drops;
  if (drops > 0 && rows)
    throw EDatabaseError(
        "DROP TABLE deletes files: it runs only as a statement that changes data, after the "
        "warning (its text must not contain the word \"select\")");
  if (drops > 0 && statements.size() > 1)
    throw EDatabaseError("DROP TABLE deletes files: it must be the only statement of its text");

  // CREATE TABLE makes files at once; when a later statement fails, the tables made so far go
  // again with everything else, so that the text is all or nothing as any other.
  std::vector<Text> created;
  const bool together = statements.size() > 1 && !rows;
  if (together) Exec("SAVEPOINT ExecSQL");
  try {
    for (size_t i = 0; i < statements.size(); ++i) {
      const LocalSqlDdl ddl = ReadDefinition(statements[i]);
      if (ddl.kind == LocalSqlDdl::CreateTable) {
        catalog_->CreateTable(ddl.table);
        created.push_back(ddl.table.fileName);
        RefreshCatalog();
        continue;
      }
      if (ddl.kind == LocalSqlDdl::DropTable) {
        catalog_->DropTable(ddl.table.fileName);
        RefreshCatalog();
        continue;
      }
      const Text rewritten = Rewrite(statements[i]);
      size_t at = 0;
      StatementGuard current{PrepareNext(rewritten, at)};
      if (rows && i + 1 == statements.size()) return current.Release();
      if (current.statement != nullptr) RunToEnd(current.statement);
      if (!together) RefreshCatalog();  // its changes are in the files now
    }
    if (together) Exec("RELEASE ExecSQL");
  } catch (...) {
    if (together) sqlite3_exec(db_, "ROLLBACK TO ExecSQL; RELEASE ExecSQL", nullptr, nullptr, nullptr);
    for (const Text& table : created) {
      try {
        catalog_->DropTable(table);
      } catch (const Exception&) {
        // The table stays; the error that stopped the text is the one to report.
      }
    }
    if (!created.empty()) {
      try {
        RefreshCatalog();
      } catch (const Exception&) {
      }
    }
    throw;
  }
  return nullptr;
}

TableDefinition SqliteEngine::DescribeTable(const Text& tableName) {
  return catalog_->Describe(tableName);
}

std::unique_ptr<Engine> MakeSqliteEngine(std::unique_ptr<TableCatalog> catalog,
                                         std::vector<Text> aliases) {
  return std::make_unique<SqliteEngine>(std::move(catalog), std::move(aliases));
}
