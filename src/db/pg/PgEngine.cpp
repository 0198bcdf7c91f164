#include "PgEngine.h"

#include <poll.h>

#include <chrono>
#include <cstring>

#include "PgCursor.h"
#include "PgQuotes.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"

namespace {

constexpr int64_t kPulseMilliseconds = 50;
const char* const kNotInTransactionBlock = "25001";  // "... cannot run inside a transaction block"

int64_t Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsError(ExecStatusType status) {
  return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE &&
         status != PGRES_EMPTY_QUERY;
}

// A text[] literal of UTF-8 texts.
std::string ArrayLiteral(const std::vector<Text>& texts) {
  std::string out = "{";
  for (const Text& text : texts) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : ToUtf8(text)) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

}  // namespace

PgEngine::PgEngine(PgConnectionParams params, PgConnPtr conn) : params_(std::move(params)), conn_(std::move(conn)) {
  PQsetNoticeReceiver(conn_.get(), NoticeReceived, this);
}

void PgEngine::NoticeReceived(void* engine, const PGresult* notice) {
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (severity != nullptr && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
    static_cast<PgEngine*>(engine)->lost_ = true;
}

PgEngine::~PgEngine() {
  if (cursor_ != nullptr) cursor_->Abandon();
  Interrupt();
}

void PgEngine::CursorDone(PgCursor* cursor) {
  if (cursor_ == cursor) cursor_ = nullptr;
}

void PgEngine::Prepare() {
  if (cursor_ != nullptr) cursor_->Abandon();
  Interrupt();
  // A session the server ended while it sat idle (a restart, an administrator, a timeout) shows
  // only once its socket is read: the server's last word (a FATAL error, see NoticeReceived),
  // then the end of the connection, which may take a read of its own. Reading what waits makes
  // the session again before the statement goes out, instead of failing the statement on a
  // connection long gone.
  for (int reads = 0; reads < 4 && !lost_ && PQstatus(conn_.get()) == CONNECTION_OK; ++reads) {
    pollfd waiting{PQsocket(conn_.get()), POLLIN, 0};
    if (waiting.fd < 0 || ::poll(&waiting, 1, 0) <= 0 || !PQconsumeInput(conn_.get())) break;
    PQisBusy(conn_.get());  // parses what was read, passing the server's last word to NoticeReceived
  }
  if (!lost_ && PQstatus(conn_.get()) == CONNECTION_OK) return;
  lost_ = true;  // until the new session is set up
  PQreset(conn_.get());
  if (PQstatus(conn_.get()) != CONNECTION_OK)
    throw EDatabaseError("The connection to the database server of the alias " + params_.alias +
                         " was lost and cannot be made again:|" + PgConnectionMessage(conn_.get()));
  SetUpPgSession(conn_.get(), params_);
  lost_ = false;
}

std::string PgEngine::ServerText(const Text& sql) {
  const std::vector<Text> ask = PgQuotedTextsToCheck(sql);
  std::vector<Text> names;
  if (!ask.empty()) {
    // Rule 6 of PgQuotes.h: names of the schemas in use and their tables, views and columns.
    PgResultPtr known = Catalog(
        "SELECT n FROM unnest($1::text[]) AS n WHERE"
        " EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = n)"
        " OR EXISTS (SELECT 1 FROM pg_class c WHERE c.relname = n"
        "   AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_table_is_visible(c.oid))"
        " OR EXISTS (SELECT 1 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
        "   WHERE a.attname = n AND a.attnum > 0 AND NOT a.attisdropped"
        "   AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_table_is_visible(c.oid))",
        {ArrayLiteral(ask)});
    for (int i = 0; i < PQntuples(known.get()); ++i) names.push_back(FromUtf8(PQgetvalue(known.get(), i, 0)));
  }
  const Text rewritten = PgQuotedStringsAsLiterals(sql, [&](const Text& text) {
    for (const Text& name : names)
      if (name == text) return true;
    return false;
  });
  return ToUtf8(rewritten);
}

void PgEngine::Send(const std::string& utf8, bool singleRows) {
  if (!PQsendQuery(conn_.get(), utf8.c_str())) Fail(nullptr, "before the statement could be sent");
  busy_ = true;
  if (singleRows) PQsetSingleRowMode(conn_.get());
}

void PgEngine::PulseIfDue(ProgressHook* progress) {
  if (progress == nullptr) return;
  const int64_t now = Milliseconds();
  if (now - lastPulse_ < kPulseMilliseconds) return;
  lastPulse_ = now;
  progress->Pulse();
}

PgResultPtr PgEngine::NextResult(ProgressHook* progress) {
  PGconn* conn = conn_.get();
  while (PQisBusy(conn)) {
    pollfd wait{PQsocket(conn), POLLIN, 0};
    if (wait.fd < 0) break;
    const int ready = ::poll(&wait, 1, static_cast<int>(kPulseMilliseconds));
    if (ready != 0 && !PQconsumeInput(conn)) break;  // PQgetResult reports the failure
    PulseIfDue(progress);
  }
  PgResultPtr result(PQgetResult(conn));
  if (result == nullptr) {
    busy_ = false;
    return result;
  }
  switch (PQresultStatus(result.get())) {
    case PGRES_COPY_IN:
      PQputCopyEnd(conn, "COPY from the client is not supported here");
      break;
    case PGRES_COPY_OUT:
      for (char* buffer = nullptr; PQgetCopyData(conn, &buffer, 0) > 0; buffer = nullptr) PQfreemem(buffer);
      break;
    default:
      break;
  }
  return result;
}

void PgEngine::Interrupt() noexcept {
  PGconn* conn = conn_.get();
  if (busy_) {
    if (PGcancel* cancel = PQgetCancel(conn)) {
      char message[256];
      PQcancel(cancel, message, sizeof message);
      PQfreeCancel(cancel);
    }
    try {
      while (NextResult(nullptr) != nullptr) {
      }
    } catch (...) {
    }
    busy_ = false;
  }
  if (!lost_ && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE)
    PgResultPtr(PQexec(conn, "ROLLBACK"));
}

bool PgEngine::Lost(const PGresult* result) {
  // A FATAL error (the backend was terminated, the server shuts down) ends the session even
  // before libpq has seen the connection close.
  const char* severity = result != nullptr ? PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
  if (severity != nullptr && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0)) lost_ = true;
  return lost_ || PQstatus(conn_.get()) != CONNECTION_OK;
}

void PgEngine::Fail(const PGresult* result, const Text& lostWhile) {
  if (Lost(result)) {
    const Text message = result != nullptr ? PgResultMessage(result) : PgConnectionMessage(conn_.get());
    throw EDatabaseError("The connection to the database server was lost " + lostWhile + ".|" + message);
  }
  if (result == nullptr) throw EDatabaseError(PgConnectionMessage(conn_.get()));
  if (PQresultStatus(result) == PGRES_COPY_IN || PQresultStatus(result) == PGRES_COPY_OUT)
    throw EDatabaseError("COPY to or from the client is not supported here; COPY to or from a file of the server is.");
  throw EDatabaseError(PgResultMessage(result));
}

void PgEngine::Finish(ProgressHook* progress) {
  PgResultPtr failure;
  while (PgResultPtr result = NextResult(progress))
    if (failure == nullptr && IsError(PQresultStatus(result.get()))) failure = std::move(result);
  if (failure != nullptr) Fail(failure.get(), "while the statement ran; nothing was changed");
  // A text that began a transaction and did not end it: what ran without error is kept.
  if (PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS) Command("COMMIT");
}

void PgEngine::Command(const char* sql) {
  PgResultPtr result(PQexec(conn_.get(), sql));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) Fail(result.get(), "between two statements");
}

void PgEngine::RunAll(const std::string& utf8, ProgressHook* progress, PgResultPtr& failure) {
  // Rows a change returns (RETURNING, TABLE t) are dropped one by one instead of gathered whole.
  Send(utf8, true);
  while (PgResultPtr result = NextResult(progress))
    if (failure == nullptr && IsError(PQresultStatus(result.get()))) failure = std::move(result);
}

std::unique_ptr<ResultCursor> PgEngine::OpenQuery(const Text& sql, ProgressHook* progress) {
  Prepare();
  lastPulse_ = Milliseconds();
  const std::string text = ServerText(sql);
  Send(text, true);
  auto cursor = std::make_unique<PgCursor>(*this, progress);
  cursor_ = cursor.get();
  cursor->Start();
  return cursor;
}

void PgEngine::ExecSQL(const Text& sql, ProgressHook* progress) {
  Prepare();
  lastPulse_ = Milliseconds();
  const std::string text = ServerText(sql);
  Command("BEGIN");
  PgResultPtr failure;
  try {
    RunAll(text, progress, failure);
  } catch (...) {
    Interrupt();
    throw;
  }
  if (failure != nullptr) {
    if (Lost(failure.get()))
      Fail(failure.get(), "while the statement ran; the server rolls back what it did, so nothing was changed");
    Command("ROLLBACK");
    const char* state = PQresultErrorField(failure.get(), PG_DIAG_SQLSTATE);
    if (state == nullptr || std::strcmp(state, kNotInTransactionBlock) != 0) Fail(failure.get(), "while the statement ran");
    // Such a statement stands alone and is all or nothing by itself.
    failure.reset();
    try {
      RunAll(text, progress, failure);
    } catch (...) {
      Interrupt();
      throw;
    }
    if (failure != nullptr) Fail(failure.get(), "while the statement ran");
    return;
  }
  PgResultPtr commit(PQexec(conn_.get(), "COMMIT"));
  if (PQresultStatus(commit.get()) != PGRES_COMMAND_OK)
    Fail(commit.get(), "while the changes were committed; whether they were saved is not known");
  if (std::strcmp(PQcmdStatus(commit.get()), "ROLLBACK") == 0)
    throw EDatabaseError("The server rolled the changes back: the statement failed inside its transaction.");
}

PgResultPtr PgEngine::Catalog(const char* sql, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  PgResultPtr result(PQexecParams(conn_.get(), sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                  nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) Fail(result.get(), "while the catalog was read");
  return result;
}

std::unique_ptr<Engine> MakePostgresEngine(const Text& aliasName, const std::vector<Text>& params,
                                           const TSession::LoginPrompt& prompt) {
  PgConnectionParams connection = ReadPgAliasParams(aliasName, params);
  PgConnPtr conn = OpenPgConnection(connection, prompt);
  return std::make_unique<PgEngine>(std::move(connection), std::move(conn));
}
