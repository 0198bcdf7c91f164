#include "ReportOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "useful/CodePage.h"
#include "useful/Errors.h"
#include "useful/FileReplacement.h"

namespace {

// Copies everything from one open file to another.
void CopyAll(int from, int to, const Text& what) {
  std::vector<char> buffer(1024 * 1024);
  for (;;) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EInOutError("Cannot read the report: " + Text(std::strerror(errno)));
    if (got == 0) return;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EPIPE) throw EOutputClosed("The reader of " + what + " has gone");
      if (n < 0) throw EInOutError("Cannot write " + what + ": " + std::strerror(errno));
      done += n;
    }
  }
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  // Closes now, reporting what a delayed write error says.
  void Close(const Text& what) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw EInOutError("Cannot write " + what + ": " + std::strerror(errno));
  }

 private:
  int fd_;
};

// Copies the report into the file of that name, opened as it is (a device, a FIFO, a file in a
// folder where nothing new can be made).
void CopyInPlace(const std::string& report, const std::string& target) {
  const Text shown = FromUtf8(target);
  OpenFile from(::open(report.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.Get() < 0) throw EInOutError("Cannot read the report: " + Text(std::strerror(errno)));
  OpenFile to(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (to.Get() < 0)
    throw EFCreateError("Cannot create file " + shown + ": " + std::strerror(errno));
  CopyAll(from.Get(), to.Get(), "file " + shown);
  to.Close("file " + shown);
}

}  // namespace

PrivateReport::PrivateReport() {
  std::string dir = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
    // The writer takes texts in the system code page: keep to a directory that converts back.
    if (ToUtf8(FromUtf8(tmp)) == tmp) dir = tmp;
  }
  std::string pattern = dir + "/queries-report-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    throw EFCreateError("Cannot create a temporary report file in " + FromUtf8(dir) + ": " +
                        std::strerror(errno));
  ::close(fd);
  fsPath_ = pattern;
  path_ = FromUtf8(pattern);
}

PrivateReport::~PrivateReport() {
  if (!fsPath_.empty()) ::unlink(fsPath_.c_str());
}

void PrivateReport::MoveTo(const std::string& target) {
  if (::chmod(fsPath_.c_str(), NewFileMode()) == 0 &&
      ::rename(fsPath_.c_str(), target.c_str()) == 0) {
    fsPath_.clear();
    return;
  }
  // Another file system: copied to a new file beside the target, which takes the target's name
  // only when whole, so that a full disk leaves the file that was there as it was.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) {
    CopyInPlace(fsPath_, target);
    return;
  }
  std::optional<FileReplacement> file;
  try {
    file.emplace(target, NewFileMode());
  } catch (const EFCreateError&) {
    CopyInPlace(fsPath_, target);  // a folder where nothing new can be made
    return;
  }
  OpenFile from(::open(fsPath_.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.Get() < 0) throw EInOutError("Cannot read the report: " + Text(std::strerror(errno)));
  CopyAll(from.Get(), file->Fd(), "file " + FromUtf8(target));
  file->Commit();
}

void PrivateReport::CopyToStandardOutput() {
  OpenFile from(::open(fsPath_.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.Get() < 0) throw EInOutError("Cannot read the report: " + Text(std::strerror(errno)));
  std::fflush(stdout);
  CopyAll(from.Get(), STDOUT_FILENO, "standard output");
}
