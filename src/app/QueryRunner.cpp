#include "QueryRunner.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "app/QueryPreparation.h"
#include "useful/Convert.h"
#include "useful/Errors.h"
#include "useful/TextHelpers.h"

namespace {

// Installs the stop check on the query for one piece of work, and the busy cursor with it.
class BusyRun {
 public:
  BusyRun(TQuery& Q, UserDialogs& dialogs) : Q_(Q), dialogs_(dialogs), hook_(dialogs) {
    Q_.SetProgressHook(&hook_);
    dialogs_.BusyCursor(true);
  }
  ~BusyRun() {
    Q_.SetProgressHook(nullptr);
    dialogs_.BusyCursor(false);
  }
  BusyRun(const BusyRun&) = delete;
  BusyRun& operator=(const BusyRun&) = delete;

 private:
  TQuery& Q_;
  UserDialogs& dialogs_;
  StopOnRequest hook_;
};

void ReportFailure(const std::exception& e, const Text& statement, UserDialogs& dialogs) {
  const Text message = e.what();
  if (message != SilentFailureMessage)
    dialogs.NoteBox("SQL CODE FAILED|(" + message + ")|" + statement);
}

}  // namespace

void StopOnRequest::Pulse() {
  dialogs_.ProcessMessages();
  if (dialogs_.StopRequested()) throw EAbort("Stopped by the user");
}

Text CleanQueryText(const std::vector<Text>& queryText) {
  Text cleaned;
  for (const Text& editorLine : queryText) {
    Text line = Trim(editorLine);
    const size_t comment = line.find("//");
    if (comment != Text::npos) line = Trim(line.substr(0, comment));
    if (line.empty()) continue;
    cleaned += line;
    cleaned += "\r\n";
  }
  return cleaned;
}

namespace {

template <size_t N>
bool IsOneOf(std::string_view word, const std::string_view (&words)[N]) {
  for (std::string_view w : words)
    if (word == w) return true;
  return false;
}

// The words that make a statement change the database (or its structure), wherever they stand.
// They are reserved words, so they never name a field or a table unquoted. "into" stands for
// SELECT ... INTO, which makes a table on a server.
constexpr std::string_view ChangeWords[] = {"insert", "update", "delete", "drop", "create", "alter", "into"};

// The words that change the database, or write a file, as the first word of a statement
// (GRANT SELECT ON ..., COPY (SELECT ...) TO ...). Elsewhere they are names like any other: a
// field called Grant, a table MERGE.DB.
constexpr std::string_view ChangeStatementWords[] = {"grant", "revoke", "truncate", "merge",
                                                     "copy",  "call",   "do"};

bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

// True when a change word stands as a whole word outside quoted texts, names and comments. A
// comment ("--" to the end of the line, "/* ... */") opens no quote and is no statement's first
// word; a change word in it changes nothing ("-- update of 3 May" over a SELECT still gives a
// report). A quote that is never closed is read on as plain text.
bool HoldsChangeWord(const Text& lowered) {
  const size_t size = lowered.size();
  bool statementStart = true;  // no word of the present statement seen yet
  size_t commentEnd = 0;       // the comment being read ends here
  size_t i = 0;
  while (i < size) {
    const char c = lowered[i];
    const bool inComment = i < commentEnd;
    const char next = i + 1 < size ? lowered[i + 1] : '\0';
    if (!inComment && c == '-' && next == '-') {
      commentEnd = std::min(lowered.find('\n', i), size);
      i += 2;
    } else if (!inComment && c == '/' && next == '*') {
      const size_t close = lowered.find("*/", i + 2);
      commentEnd = close == Text::npos ? size : close + 2;
      i += 2;
    } else if (!inComment && (c == '\'' || c == '"')) {
      const size_t close = lowered.find(c, i + 1);
      statementStart = false;
      i = close == Text::npos ? i + 1 : close + 1;
    } else if (!inComment && c == ';') {
      statementStart = true;
      ++i;
    } else if (IsWordStart(c) && (i == 0 || !IsWordChar(lowered[i - 1]))) {
      size_t end = i;
      while (end < size && IsWordChar(lowered[end])) ++end;
      const std::string_view word = std::string_view(lowered).substr(i, end - i);
      if (!inComment) {
        if (IsOneOf(word, ChangeWords) || (statementStart && IsOneOf(word, ChangeStatementWords)))
          return true;
        statementStart = false;
      }
      i = end;
    } else {
      if (!inComment && c > ' ' && c != '(') statementStart = false;
      ++i;
    }
  }
  return false;
}

}  // namespace

bool IsSelectText(const Text& sql) {
  const Text lowered = LowerCase(sql);
  return lowered.find("select") != Text::npos && !HoldsChangeWord(lowered);
}

int32_t RunSelect(TQuery& Q, const Text& sql, UserDialogs& dialogs, bool* failed) {
  dialogs.ProcessMessages();
  int32_t count = 0;
  if (failed) *failed = false;
  if (Q.Active()) Q.Close();
  if (!sql.empty()) Q.SetSQLText(sql);

  BusyRun busy(Q, dialogs);
  try {
    Q.Open();
    count = Q.RecordCount();
  } catch (const EAbort&) {
    if (Q.Active()) Q.Close();
    throw;
  } catch (const std::exception& e) {
    ReportFailure(e, sql, dialogs);
    count = 0;
    if (failed) *failed = true;
  }
  return count;
}

RunOutcome RunQuery(const std::vector<Text>& queryText, TQuery& Q, UserDialogs& dialogs,
                    Text& laquery, Text& lacount) {
  lacount.clear();
  const Text prepared = ExpandPrompts(CleanQueryText(queryText), dialogs);
  if (prepared.empty()) return RunOutcome::Abandoned;

  laquery = prepared;
  const Text sql = ReplaceAll(prepared, "!", "");

  if (IsSelectText(sql)) {
    bool failed = false;
    int32_t count = 0;
    try {
      count = RunSelect(Q, sql, dialogs, &failed);
    } catch (const EAbort&) {
      lacount = CountStopped;
      return RunOutcome::Stopped;
    }
    if (count == 0) {
      lacount = CountNone;
      return failed ? RunOutcome::Failed : RunOutcome::NoRecords;
    }
    lacount = IntToStr(count);
    return RunOutcome::Records;
  }

  // The SQL text ends with CR LF, so "Continue?" stands on a line of its own.
  if (!dialogs.ConfirmBox("WARNING THIS SORT OF SQL COULD MAKE PERMANENT CHANGES|" + sql +
                          "Continue?"))
    return RunOutcome::Abandoned;

  Q.SetSQLText(sql);
  BusyRun busy(Q, dialogs);
  try {
    Q.ExecSQL();
    lacount = CountOK;
    return RunOutcome::Executed;
  } catch (const EAbort&) {
    lacount = CountStopped;
    return RunOutcome::Stopped;
  } catch (const std::exception& e) {
    // The prepared text, "!" markers and all, as the user wrote it.
    ReportFailure(e, prepared, dialogs);
    lacount = CountError;
    return RunOutcome::Failed;
  }
}
