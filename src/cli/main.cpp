// queries-cli: the program's core from the command line. Each command is a function of
// Commands.cpp found through the table there.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/ReportOutput.h"
#include "cli/TerminalDialogs.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"
#include "useful/Format.h"

namespace {

int UsageFailure(const Text& message) {
  std::cerr << "queries-cli: " << ToUtf8(message) << "\n"
            << "Try 'queries-cli --help'.\n";
  return ExitUsage;
}

const CliCommand* FindCommand(const Text& name) {
  for (const CliCommand& command : Commands())
    if (name == command.name) return &command;
  return nullptr;
}

int Run(int argc, char** argv) {
  CliContext context{ParseCommandLine(argc, argv)};
  const CliOptions& options = context.options;
  if (options.help) {
    std::cout << UsageText;
    return ExitRan;
  }
  if (options.command.empty()) {
    std::cerr << UsageText;
    return ExitUsage;
  }
  const CliCommand* command = FindCommand(options.command);
  if (command == nullptr) return UsageFailure("Unknown command: " + options.command);
  if (command->needsAlias && options.alias.empty())
    return UsageFailure("The command " + options.command + " needs -a ALIAS");
  // Refused rather than ignored, which would leave the file unwritten after a run that succeeded.
  if (!options.output.empty() && !command->takesOutputFile)
    return UsageFailure("The command " + options.command +
                        " writes to standard output (-o is for run, sql and dump)");
  if (options.operands.size() != command->operandCount) {
    Text expected = command->operandCount == 0 ? Text("no operands") : Text(command->operands);
    return UsageFailure("The command " + options.command + " takes " + expected);
  }
  SetLocale(LocaleSettings::FromSystem());
  return command->run(context);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is reported as a failed write, and the temporary report is still removed.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const EOutputClosed&) {
    return ExitFailed;
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  } catch (const std::exception& e) {
    TerminalDialogs::PrintMessage(e.what());
    return ExitFailed;
  }
}
