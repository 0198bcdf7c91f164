#include "CliOptions.h"

#include "useful/CodePage.h"

const char* const UsageText =
    "Usage:\n"
    "  queries-cli aliases\n"
    "  queries-cli -a ALIAS queries\n"
    "  queries-cli -a ALIAS run NAME [-p PROMPT=VALUE]... [--yes] [-o FILE]\n"
    "  queries-cli -a ALIAS sql TEXT [-p PROMPT=VALUE]... [--yes] [-o FILE]\n"
    "  queries-cli -a ALIAS tree\n"
    "  queries-cli -a ALIAS dump [-o FILE]\n"
    "\n"
    "  aliases   the database aliases, one per line\n"
    "  queries   the names of the alias's stored queries, in library order\n"
    "  run       runs the stored query NAME as \"Execute query\" does and prints its report\n"
    "  sql       the same for query TEXT (lines separated by newlines)\n"
    "  tree      the tables with their fields and field types, two blanks per level\n"
    "  dump      the structure of every table: fields and indexes\n"
    "\n"
    "  -a, --alias ALIAS      the database alias to use\n"
    "  -p, --prompt P=VALUE   answers the prompt [P] (a question [..?] takes Y or N); prompts\n"
    "                         left unanswered are asked when standard input is a terminal\n"
    "  -y, --yes              lets a statement that is not a SELECT run (it may change data)\n"
    "  -o, --output FILE      writes the report to FILE instead of standard output\n"
    "  -h, --help             this text\n"
    "\n"
    "The record count (or NONE!, OK, ERROR) is printed on standard error. Exit status: 0 ran,\n"
    "1 failed, 2 usage error, unknown alias or query, or an unanswered prompt.\n";

namespace {

// An argument in the system's code page. One it cannot hold whole (a character the code page
// lacks, or bytes that are not UTF-8) is refused: run with "?" in its place, a statement would
// write other text than the user gave.
Text ArgumentText(const std::string& arg) {
  Text text = FromUtf8(arg);
  if (ToUtf8(text) != arg) {
    const CodePage& page = SystemCodePage();
    const Text name = page.Number() != 0 ? "code page " + std::to_string(page.Number()) : page.IconvName();
    throw UsageError("The text \"" + text + "\" holds characters that " + name + " cannot hold");
  }
  return text;
}

}  // namespace

CliOptions ParseCommandLine(int argc, const char* const* argv) {
  CliOptions options;
  std::vector<Text> words;
  bool optionsEnded = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      words.push_back(ArgumentText(arg));
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" both work for the long forms.
    std::string name = arg;
    std::string inlineValue;
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      if (const size_t equals = arg.find('='); equals != std::string::npos) {
        name = arg.substr(0, equals);
        inlineValue = arg.substr(equals + 1);
        hasInlineValue = true;
      }
    }
    auto rawValue = [&]() -> std::string {
      if (hasInlineValue) return inlineValue;
      if (i + 1 >= argc) throw UsageError("The option " + FromUtf8(name) + " needs a value");
      return argv[++i];
    };
    auto value = [&]() -> Text { return ArgumentText(rawValue()); };
    auto noValue = [&] {
      if (hasInlineValue) throw UsageError("The option " + FromUtf8(name) + " takes no value");
    };

    if (name == "-a" || name == "--alias") {
      options.alias = value();
    } else if (name == "-p" || name == "--prompt") {
      const Text answer = value();
      if (answer.find('=') == Text::npos)
        throw UsageError("The option " + FromUtf8(name) + " takes PROMPT=VALUE, not: " + answer);
      options.answers.push_back(answer);
    } else if (name == "-y" || name == "--yes") {
      noValue();
      options.yes = true;
    } else if (name == "-o" || name == "--output") {
      options.output = rawValue();
      if (options.output.empty()) throw UsageError("The option -o needs a file name");
    } else if (name == "-h" || name == "--help") {
      noValue();
      options.help = true;
    } else {
      throw UsageError("Unknown option: " + FromUtf8(arg));
    }
  }

  if (!words.empty()) {
    options.command = words.front();
    options.operands.assign(words.begin() + 1, words.end());
  }
  return options;
}
