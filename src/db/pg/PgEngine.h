#pragma once
// The engine of a PostgreSQL database, over one libpq connection.
//
// Statements run as typed, except that double-quoted strings of the old dialect (the date codes
// query preparation writes, "Paris") become string literals by the rule of PgQuotes.h.
//
// OpenQuery streams its rows in libpq's single-row mode: the server sends them as the cursor
// asks, so memory holds one row however large the result (TQuery spools and counts them). The
// statement runs as one implicit transaction. ExecSQL runs the text between BEGIN and COMMIT and
// rolls back on any failure; a statement the server refuses to run inside a transaction block
// (VACUUM, CREATE INDEX CONCURRENTLY) is then run on its own. Rows it returns are read and
// dropped one at a time too.
//
// While the engine waits for the server it pulses the progress hook about every 50 ms; when the
// hook throws (EAbort), the statement is cancelled on the server, its transaction rolled back,
// and the exception goes on; the connection stays usable. A connection lost in the middle of a
// statement raises EDatabaseError saying so (the server rolls back what the statement did); the
// next call connects again.
#include <memory>
#include <vector>

#include "PgConnection.h"
#include "db/Engine.h"

class PgCursor;

class PgEngine : public Engine {
 public:
  PgEngine(PgConnectionParams params, PgConnPtr conn);
  ~PgEngine() override;
  PgEngine(const PgEngine&) = delete;
  PgEngine& operator=(const PgEngine&) = delete;

  std::unique_ptr<ResultCursor> OpenQuery(const Text& sql, ProgressHook* progress) override;
  void ExecSQL(const Text& sql, ProgressHook* progress) override;
  // A table or view by the name ListTables gives it, or as schema.table. Columns in their order,
  // typed as PgTypes.h says, NOT NULL as Required, serial and identity columns as ftAutoInc;
  // indexes primary first, then by name (PgCatalog.cpp).
  TableDefinition DescribeTable(const Text& tableName) override;
  // The tables and views of the alias's SCHEMA, or those the search path shows, by name.
  std::vector<Text> ListTables() override;

  // For the cursor.
  PGconn* Connection() const { return conn_.get(); }
  // The next result of the statement in flight (null at its end), waiting without blocking and
  // pulsing `progress`, which may throw.
  PgResultPtr NextResult(ProgressHook* progress);
  // Stops the statement in flight, reads what is left of it and rolls back an open transaction.
  // Never throws.
  void Interrupt() noexcept;
  // Reads the rest of the statement in flight; the first error, if any, is raised then.
  void Finish(ProgressHook* progress);
  // Raises the error of a failed result, or says that the connection was lost.
  [[noreturn]] void Fail(const PGresult* result, const Text& lostWhile);
  // Whether the session has ended: the connection closed, or a FATAL error in `result`.
  bool Lost(const PGresult* result);
  void CursorDone(PgCursor* cursor);

 private:
  // Ends an unfinished cursor and connects again when the connection was lost.
  void Prepare();
  // libpq's receiver of messages that answer no statement: the server's FATAL error before it
  // ends an idle session arrives so, and marks the session lost.
  static void NoticeReceived(void* engine, const PGresult* notice);
  std::string ServerText(const Text& sql);
  void Send(const std::string& utf8, bool singleRows);
  void RunAll(const std::string& utf8, ProgressHook* progress, PgResultPtr& failure);
  void Command(const char* sql);
  void PulseIfDue(ProgressHook* progress);
  PgResultPtr Catalog(const char* sql, const std::vector<std::string>& params);
  unsigned FindTable(const Text& name);

  PgConnectionParams params_;
  PgConnPtr conn_;
  bool busy_ = false;  // a statement was sent whose results are not all read
  bool lost_ = false;  // the server ended the session; the next call connects again
  PgCursor* cursor_ = nullptr;
  int64_t lastPulse_ = 0;
};

// The engine of an alias with DRIVER=POSTGRESQL. `params`: its "NAME=value" lines; `prompt`
// asked when the server wants a password the environment does not give. Raises EDatabaseError
// with a message the user can act on (PgConnection.h).
std::unique_ptr<Engine> MakePostgresEngine(const Text& aliasName, const std::vector<Text>& params,
                                           const TSession::LoginPrompt& prompt);
