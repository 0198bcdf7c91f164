#pragma once
// The commands of queries-cli, one function each, and the table main dispatches through. A new
// command is a function and a row of the table.
#include <vector>

#include "cli/CliOptions.h"

struct CliContext {
  CliOptions options;
};

struct CliCommand {
  const char* name;
  bool needsAlias;       // -a ALIAS is required
  size_t operandCount;   // exactly this many operands after the command word
  const char* operands;  // for the usage message
  bool takesOutputFile;  // -o FILE says where its report goes
  int (*run)(CliContext& context);
};

const std::vector<CliCommand>& Commands();

int CommandAliases(CliContext& context);
int CommandQueries(CliContext& context);
int CommandRun(CliContext& context);
int CommandSql(CliContext& context);
int CommandTree(CliContext& context);
int CommandDump(CliContext& context);
