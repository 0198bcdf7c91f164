#include "ReportViewer.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "useful/CodePage.h"
#include "useful/TextHelpers.h"

namespace {

const char* const Banner[] = {
    "********* WARNING **********",
    "*** RESULTS TOO LARGE    ***    Save results then look at that file",
    "*** TO FIT ON SCREEN     ***    if you need to examine the lot.",
    "***                      ***",
    "*** ONLY FIRST PART      ***",
    "*** SHOWN HERE           ***",
    "****************************",
};

const char* const ClosingNotice[] = {
    "********* IMPORTANT ****************************",
    "********* MORE RESULTS NOT SHOWN ***************",
};

constexpr int MaxLinesShown = 3000;
// The character count starts above zero to leave room for the banner and the notice.
constexpr int64_t FirstCharCount = 300;
constexpr int64_t MaxCharCount = 16000;

// Reads a text file line by line; CR LF, a lone CR and a lone LF each end a line.
class LineReader {
 public:
  explicit LineReader(const Text& path) : file_(std::fopen(ToUtf8(path).c_str(), "rb")) {}
  ~LineReader() {
    if (file_) std::fclose(file_);
  }
  bool IsOpen() const { return file_ != nullptr; }
  bool AtEnd() {
    const int ch = std::getc(file_);
    if (ch == EOF) return true;
    std::ungetc(ch, file_);
    return false;
  }
  // A read that failed also ends the file for getc; this tells the two apart.
  bool Failed() const { return std::ferror(file_) != 0; }
  // False when reading failed.
  bool ReadLine(Text& line) {
    line.clear();
    for (;;) {
      const int ch = std::getc(file_);
      if (ch == EOF) return !std::ferror(file_);
      if (ch == '\n') return true;
      if (ch == '\r') {
        const int next = std::getc(file_);
        if (next != '\n' && next != EOF) std::ungetc(next, file_);
        return !std::ferror(file_);
      }
      line.push_back(static_cast<char>(ch));
    }
  }

 private:
  std::FILE* file_;
};

}  // namespace

void ShowReport(ReportPane& MR, const Text& reportPath, UserDialogs& dialogs) {
  MR.Clear();
  for (const char* line : Banner) MR.AddLine(line);

  LineReader reader(reportPath);
  bool failed = !reader.IsOpen();
  if (!failed) {
    int linesRead = 0;
    int64_t count = FirstCharCount;
    Text line;
    while (!reader.AtEnd() && linesRead < MaxLinesShown && count < MaxCharCount) {
      if (!reader.ReadLine(line)) {
        failed = true;
        break;
      }
      ++linesRead;
      MR.AddLine(line);
      count += static_cast<int64_t>(line.size()) + 2;
    }
    failed = failed || reader.Failed();
  }
  if (!failed) {
    try {
      for (const char* line : ClosingNotice) MR.AddLine(line);
    } catch (...) {
      // The notice is a courtesy; the report lines are already shown.
    }
    return;
  }
  dialogs.NoteBox("Cannot find " + reportPath);
}

void SaveReport(const Text& reportPath, const Text& databaseDirectory, const Text& currentName,
                UserDialogs& dialogs) {
  namespace fs = std::filesystem;
  // Paths are texts in the system code page; the file system takes UTF-8.
  const fs::path report(ToUtf8(reportPath));
  std::error_code error;
  if (!fs::exists(report, error)) {
    dialogs.Beep();
    dialogs.ShowMessage("ERROR:Temporary file missing!");
    return;
  }

  Text chosen;
  if (!dialogs.SaveDialog(databaseDirectory + "/", Trim(currentName) + ".txt", chosen)) return;

  // Choosing the report file itself: it is already there, and deleting the target first would
  // lose it.
  const fs::path target(ToUtf8(chosen));
  if (fs::equivalent(report, target, error)) return;

  // A folder of that name is not a file to replace: the copy then fails and says so.
  const bool folder = fs::is_directory(target, error);
  if (!folder && fs::exists(target, error)) fs::remove(target, error);
  error.clear();
  fs::copy_file(report, target, fs::copy_options::overwrite_existing, error);
  if (error) {
    const Text reason = FromUtf8(error.message());
    if (!folder) fs::remove(target, error);  // never leave half a report under the chosen name
    dialogs.NoteBox("Unable to save the report as " + chosen + "|(" + reason + ")");
  }
}
