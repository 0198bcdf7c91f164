#pragma once
// Running the query in the SQL editor: comments and blank lines go, prompts and dates are resolved,
// "!" markers are removed, and the statement runs as a SELECT or, after a warning, as a statement
// that changes the database.
#include <cstdint>
#include <vector>

#include "app/UserDialogs.h"
#include "db/Query.h"
#include "useful/Text.h"

// The outcome texts beside "Execute query".
inline constexpr const char* CountNone = "NONE!";
inline constexpr const char* CountOK = "OK";
inline constexpr const char* CountError = "ERROR";
inline constexpr const char* CountStopped = "STOPPED";

// How a run ended, for callers that need more than "write a report or not".
enum class RunOutcome : uint8_t {
  Abandoned,  // nothing to run, a value prompt cancelled, or the warning answered No
  Records,    // a SELECT returned records: the report is to be written
  NoRecords,  // a SELECT returned no record
  Failed,     // the database refused the statement
  Executed,   // a statement that changes the database ran
  Stopped,    // the user stopped the run
};

// The editor's lines with blanks and control characters trimmed from both ends, everything from
// "//" on cut off (also inside a quoted string) and empty lines dropped; each kept line followed
// by CR LF.
Text CleanQueryText(const std::vector<Text>& queryText);

// A substring test on the lower-cased text, so a field named "preselected" makes a query count
// as a SELECT. A text that also changes data (INSERT, UPDATE, DELETE, DROP, CREATE, ALTER, INTO as
// whole words outside quotes, such as an UPDATE with a sub-select; GRANT, REVOKE, TRUNCATE, MERGE,
// COPY, CALL, DO as a statement's first word) is not one: it runs only after the warning, like
// every other change.
bool IsSelectText(const Text& sql);

// Runs the editor's query. `laquery` gets the prepared text ("!" markers kept, for the report) once
// preparation gave one; `lacount` is emptied, then shows the outcome: the record count, "NONE!"
// (no record, or the SELECT failed), "OK", "ERROR" or "STOPPED", and stays empty when the run
// was abandoned. Failures are reported in a NoteBox as "SQL CODE FAILED|(message)|" and the
// prepared text, except the message "Invalid floating point operation". A SELECT that returned
// records leaves `Q` open on them for WriteReport.
RunOutcome RunQuery(const std::vector<Text>& queryText, TQuery& Q, UserDialogs& dialogs,
                    Text& laquery, Text& lacount);
// True exactly when a report is to be written.
inline bool RunQueryText(const std::vector<Text>& queryText, TQuery& Q, UserDialogs& dialogs,
                         Text& laquery, Text& lacount) {
  return RunQuery(queryText, Q, dialogs, laquery, lacount) == RunOutcome::Records;
}

// Opens `Q` on `sql` (the present SQL again when `sql` is empty) and answers its record count, 0
// when it failed; `failed` (when given) tells the two zeros apart. Failures are reported as in
// RunQuery, with `sql` as the statement. Raises EAbort when the user stopped the run; the query is
// closed then. The busy cursor is off again on every path.
int32_t RunSelect(TQuery& Q, const Text& sql, UserDialogs& dialogs, bool* failed = nullptr);

// The query's progress pulses: lets the window process its messages and ends the work with
// EAbort once the user has asked to stop.
class StopOnRequest : public ProgressHook {
 public:
  explicit StopOnRequest(UserDialogs& dialogs) : dialogs_(dialogs) {}
  void Pulse() override;

 private:
  UserDialogs& dialogs_;
};

// The message of an exception that is never shown: it counts as a failure all the same.
inline constexpr const char* SilentFailureMessage = "Invalid floating point operation";
