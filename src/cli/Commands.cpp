#include "Commands.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/QueryRunner.h"
#include "app/ReportPane.h"
#include "app/ReportWriter.h"
#include "app/StructureDump.h"
#include "app/TableTree.h"
#include "app/Workspace.h"
#include "cli/OpenAlias.h"
#include "cli/ReportOutput.h"
#include "cli/TerminalDialogs.h"
#include "useful/CodePage.h"
#include "useful/TextHelpers.h"

namespace {

// The title under which the report header shows query text given on the command line.
const char* const CommandLineTitle = "(command line)";

// Runs query lines as "Execute query" does: the runner, then the report of a SELECT that
// returned records. `entry` is what the report header shows as the query's title and lines.
int RunQueryLines(const CliOptions& options, Workspace& work, const std::vector<Text>& lines,
                  const Text& entry) {
  UserDialogs& dialogs = work.Dialogs();
  const RunOutcome outcome = RunQuery(lines, work.Q(), dialogs, work.laquery, work.lacount);
  if (!work.lacount.empty()) std::cerr << ToUtf8(work.lacount) << '\n' << std::flush;

  switch (outcome) {
    case RunOutcome::Abandoned:
      throw UsageError("Nothing to run: the query holds no SQL");
    case RunOutcome::Failed:
    case RunOutcome::Stopped:
      return ExitFailed;
    case RunOutcome::NoRecords:
    case RunOutcome::Executed:
      return ExitRan;
    case RunOutcome::Records:
      break;
  }

  // Not the workspace's temporary report: a window on the same database may be showing it.
  PrivateReport report;
  NoReportPane pane;
  const ReportEnd end = WriteReport(work.Q(), work.laquery, entry, report.Path(), pane, dialogs);
  work.Q().Close();
  if (options.output.empty())
    report.CopyToStandardOutput();
  else
    report.MoveTo(options.output);
  if (end == ReportEnd::CutShort) {
    TerminalDialogs::PrintMessage(CutShortLine);
    return ExitFailed;
  }
  return ExitRan;
}

// The position of the query of that name: the first of that exact name, else the only one whose
// name matches with case ignored.
int32_t FindQuery(const QueryLibrary& library, const Text& name) {
  const std::vector<Text>& names = library.QueryNameList();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int32_t>(i);
  int32_t found = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (UpperCase(names[i]) != UpperCase(name)) continue;
    if (found >= 0) throw UsageError("More than one query is named like " + name);
    found = static_cast<int32_t>(i);
  }
  if (found < 0) throw UsageError("Unknown query: " + name);
  return found;
}

// Ends a command that wrote its lines to standard output: a write that failed (a full disk, a
// reader gone) fails the command instead of passing for done.
int StandardOutputWritten() {
  std::cout.flush();
  if (std::cout) return ExitRan;
  const int error = errno != 0 ? errno : EIO;
  if (error == EPIPE) throw EOutputClosed("The reader of standard output has gone");
  throw EInOutError("Cannot write standard output: " + Text(std::strerror(error)));
}

// Lines at CR LF, a lone CR or a lone LF.
std::vector<Text> SplitLines(const Text& text) {
  std::vector<Text> lines;
  SplitPaneLines(text, lines);
  return lines;
}

}  // namespace

const std::vector<CliCommand>& Commands() {
  static const std::vector<CliCommand> commands{
      {"aliases", false, 0, "", false, CommandAliases},
      {"queries", true, 0, "", false, CommandQueries},
      {"run", true, 1, "NAME", true, CommandRun},
      {"sql", true, 1, "TEXT", true, CommandSql},
      {"tree", true, 0, "", false, CommandTree},
      {"dump", true, 0, "", true, CommandDump},
  };
  return commands;
}

int CommandAliases(CliContext& context) {
  TSession session;
  std::vector<Text> names;
  session.GetAliasNames(names);
  for (const Text& name : names) std::cout << ToUtf8(name) << '\n';
  return StandardOutputWritten();
}

int CommandQueries(CliContext& context) {
  TerminalDialogs dialogs({}, false);
  Workspace work(dialogs);
  OpenAlias(work, context.options.alias);
  for (const Text& name : work.Library().QueryNameList()) std::cout << ToUtf8(name) << '\n';
  return StandardOutputWritten();
}

int CommandRun(CliContext& context) {
  const CliOptions& options = context.options;
  TerminalDialogs dialogs(options.answers, options.yes);
  Workspace work(dialogs);
  OpenAlias(work, options.alias);
  work.SelectQuery(FindQuery(work.Library(), options.operands[0]));
  return RunQueryLines(options, work, work.Library().CurrentSqlLines(),
                       work.Library().CurrentEntry());
}

int CommandSql(CliContext& context) {
  const CliOptions& options = context.options;
  TerminalDialogs dialogs(options.answers, options.yes);
  Workspace work(dialogs);
  OpenAlias(work, options.alias);
  const std::vector<Text> lines = SplitLines(options.operands[0]);
  // The entry the editor would store for these lines.
  Text entry = CommandLineTitle;
  for (const Text& line : lines) entry += "|" + line;
  return RunQueryLines(options, work, lines, entry);
}

int CommandTree(CliContext& context) {
  TerminalDialogs dialogs({}, false);
  Workspace work(dialogs);
  OpenAlias(work, context.options.alias);
  const TableTree tree = FillTableTree(work.TablesList, work.DatabaseDirectory(), work.DB(),
                                       work.T(), dialogs);
  for (const Text& line : TableTreeLines(tree)) std::cout << ToUtf8(line) << '\n';
  return StandardOutputWritten();
}

int CommandDump(CliContext& context) {
  const CliOptions& options = context.options;
  TerminalDialogs dialogs({}, false);
  Workspace work(dialogs);
  OpenAlias(work, options.alias);
  work.TablesList.SetDirectory(work.DatabaseDirectory(), work.DB());
  PrivateReport dump;
  WriteStructureDump(dump.Path(), work.TablesList, work.DB(), work.T(), dialogs);
  if (options.output.empty())
    dump.CopyToStandardOutput();
  else
    dump.MoveTo(options.output);
  return ExitRan;
}
