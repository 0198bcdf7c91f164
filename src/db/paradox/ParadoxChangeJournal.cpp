#include "ParadoxChangeJournal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "ParadoxFiles.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"

void (*gPxChangeStepHook)(const char* step) = nullptr;
int (*gPxLinkFile)(const char* from, const char* to) = &link;

namespace {

constexpr const char* kMark = "~queries-";
constexpr const char* kJournalEnd = ".journal";
constexpr const char* kOldEnd = "-old";
constexpr const char* kFirstLine = "queries-journal 1";

void Step(const char* step) {
  if (gPxChangeStepHook) gPxChangeStepHook(step);
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Whether two names are links to one file.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // some file systems refuse to sync a directory; the renames stand anyway
  close(fd);
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// File names in the journal: "%", tab and line breaks written as %XX.
std::string Escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string NewId() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  char id[40];
  std::snprintf(id, sizeof id, "%x%08x%x", static_cast<unsigned>(getpid()),
                static_cast<unsigned>(random()), ++counter);
  return id;
}

// The id in a name made by the machinery, or empty. The machinery makes exactly these names:
// "~queries-<id>.journal" (with ".tmp" while it is written) and, beside a file, "<file>.~queries-<id>"
// for its new content, "...-old" for its old one and "...-old-copy" while that is being copied.
// Anything else is another program's file, whatever it holds.
std::string IdIn(const std::string& name) {
  const size_t markLength = std::strlen(kMark);
  auto hexEnd = [&](size_t from) {
    while (from < name.size() && std::isxdigit(static_cast<unsigned char>(name[from]))) ++from;
    return from;
  };
  if (name.rfind(kMark, 0) == 0) {
    const size_t end = hexEnd(markLength);
    const std::string rest = name.substr(end);
    if (end > markLength && (rest == kJournalEnd || rest == std::string(kJournalEnd) + ".tmp"))
      return name.substr(markLength, end - markLength);
    return {};
  }
  const size_t at = name.rfind("." + std::string(kMark));
  if (at == std::string::npos || at == 0) return {};
  const size_t start = at + 1 + markLength;
  const size_t end = hexEnd(start);
  const std::string rest = name.substr(end);
  if (end == start || !(rest.empty() || rest == kOldEnd || rest == std::string(kOldEnd) + "-copy")) return {};
  return name.substr(start, end - start);
}

bool IsJournalName(const std::string& name) {
  const std::string id = IdIn(name);
  return !id.empty() && name == kMark + id + kJournalEnd;
}

std::string JournalName(const std::string& id) { return kMark + id + kJournalEnd; }
std::string TempSuffixOf(const std::string& id) { return "." + std::string(kMark) + id; }

// Copies `from` to `to` and syncs it: the old name of a file where hard links are not possible.
// The copy is made under a name of its own and takes `to` only once whole, since whatever stands
// under `to` is what a rollback puts back.
bool CopyFile(const std::string& from, const std::string& to) {
  const std::string part = to + "-copy";
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
    Step("old file copied in part");
  }
  if (ok && fsync(out) != 0) ok = false;
  int error = errno;
  close(in);
  if (close(out) != 0) ok = false;
  if (ok && rename(part.c_str(), to.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(part.c_str());
    errno = error;
  }
  return ok;
}

struct Entry {
  std::string name;  // in the directory
  bool replaced = false;
  bool existed = false;
};

std::string Content(const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << kFirstLine << "\nhost " << HostName() << "\npid " << getpid() << "\n";
  for (const Entry& e : entries)
    out << (e.replaced ? 'r' : 'd') << '\t' << (e.existed ? 1 : 0) << '\t' << Escape(e.name) << '\n';
  out << "end\n";
  return out.str();
}

struct Parsed {
  std::string host;
  long pid = 0;
  std::vector<Entry> entries;
  bool complete = false;
};

Parsed Parse(const std::string& text) {
  Parsed parsed;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return parsed;
  while (std::getline(in, line)) {
    if (line == "end") {
      parsed.complete = true;
      break;
    }
    if (line.rfind("host ", 0) == 0) {
      parsed.host = line.substr(5);
    } else if (line.rfind("pid ", 0) == 0) {
      parsed.pid = std::atol(line.c_str() + 4);
    } else if (line.size() > 4 && (line[0] == 'r' || line[0] == 'd') && line[1] == '\t' &&
               line[3] == '\t') {
      Entry e;
      e.replaced = line[0] == 'r';
      e.existed = line[2] == '1';
      e.name = Unescape(line.substr(4));
      // Only a plain file name of the directory: a damaged journal must not lead anywhere else.
      if (e.name.empty() || e.name == "." || e.name == ".." ||
          e.name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return Parsed();
      parsed.entries.push_back(e);
    } else {
      return Parsed();
    }
  }
  return parsed;
}

// Puts the directory back as it was before the change the entries describe. Every step can be
// done again, so a rollback that is itself cut short is simply run again. Answers the first
// problem, empty when all went back.
Text RollBack(const std::string& directory, const std::string& id, const std::vector<Entry>& entries) {
  Text problem;
  const std::string suffix = TempSuffixOf(id);
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    const std::string target = Join(directory, e->name);
    const std::string old = target + suffix + kOldEnd;
    if (Exists(old)) {
      if (rename(old.c_str(), target.c_str()) != 0) {
        if (problem.empty()) problem = "Cannot put back " + FromUtf8(target) + ": " + std::strerror(errno);
      } else if (SameFile(old, target)) {
        unlink(old.c_str());  // the target was never moved: renaming a link onto itself does nothing
      }
      Step("file put back");
    } else if (!e->existed && e->replaced) {
      if (unlink(target.c_str()) != 0 && errno != ENOENT && problem.empty())
        problem = "Cannot remove " + FromUtf8(target) + ": " + std::strerror(errno);
    }
    if (e->replaced) unlink((target + suffix).c_str());
  }
  SyncDirectory(directory);
  return problem;
}

}  // namespace

PxJournal::PxJournal(std::string directory, Text label)
    : directory_(std::move(directory)), label_(std::move(label)), id_(NewId()) {
  tempSuffix_ = TempSuffixOf(id_);
  journalPath_ = Join(directory_, JournalName(id_));
}

PxJournal::~PxJournal() { Abandon(); }

void PxJournal::Add(const std::string& target, bool replaced) {
  targets_.push_back(target);
  replaced_.push_back(replaced);
}

void PxJournal::Begin() {
  std::vector<Entry> entries;
  for (size_t i = 0; i < targets_.size(); ++i) {
    if (PxDirectoryOf(targets_[i]) != directory_)
      throw EDatabaseError("The file " + FromUtf8(targets_[i]) + " is not in " + label_);
    existed_.push_back(Exists(targets_[i]));
    entries.push_back({PxFileNameOf(targets_[i]), replaced_[i], existed_[i]});
  }
  const std::string content = Content(entries);
  const std::string temp = journalPath_ + ".tmp";
  const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EFCreateError("Cannot create file " + FromUtf8(temp) + ": " + std::strerror(errno));
  flock(fd, LOCK_EX | LOCK_NB);  // a new file: only a file system without flock refuses
  errno = 0;
  const bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                  fsync(fd) == 0 && rename(temp.c_str(), journalPath_.c_str()) == 0;
  if (!ok) {
    const int error = errno != 0 ? errno : ENOSPC;  // a short write sets no error
    close(fd);
    unlink(temp.c_str());
    throw EInOutError("Cannot write file " + FromUtf8(journalPath_) + ": " + std::strerror(error));
  }
  journalFd_ = fd;
  begun_ = true;
  SyncDirectory(directory_);
  Step("journal written");
}

void PxJournal::Commit() {
  if (!begun_) throw EDatabaseError("A change was committed before its journal was written");
  Step("new files written");
  auto fail = [&](const std::string& path, const char* what) {
    const Text message = Text(what) + " " + FromUtf8(path) + ": " + std::strerror(errno);
    Abandon();
    throw EInOutError(message + ". Nothing was changed.");
  };
  for (const std::string& target : targets_) {
    if (!Exists(target)) continue;
    const std::string old = target + tempSuffix_ + kOldEnd;
    if (gPxLinkFile(target.c_str(), old.c_str()) == 0) continue;
    if (errno == EPERM || errno == EXDEV || errno == EMLINK || errno == ENOTSUP ||
        errno == EOPNOTSUPP || errno == ENOSYS) {
      if (CopyFile(target, old)) continue;
    }
    fail(target, "Cannot keep a copy of");
  }
  SyncDirectory(directory_);
  Step("old files kept");
  for (size_t i = 0; i < targets_.size(); ++i) {
    const std::string& target = targets_[i];
    if (replaced_[i]) {
      if (rename((target + tempSuffix_).c_str(), target.c_str()) != 0) fail(target, "Cannot replace");
    } else if (unlink(target.c_str()) != 0 && errno != ENOENT) {
      fail(target, "Cannot remove");
    }
    Step("file moved");
  }
  SyncDirectory(directory_);
  Step("new files in place");
  if (unlink(journalPath_.c_str()) != 0) fail(journalPath_, "Cannot remove");
  done_ = true;
  SyncDirectory(directory_);
  close(journalFd_);
  journalFd_ = -1;
  Step("committed");
  for (const std::string& target : targets_) unlink((target + tempSuffix_ + kOldEnd).c_str());
  Step("old files removed");
}

void PxJournal::Abandon() {
  if (done_) return;
  done_ = true;
  if (!begun_) {
    for (size_t i = 0; i < targets_.size(); ++i)
      if (replaced_[i]) unlink((targets_[i] + tempSuffix_).c_str());
    return;
  }
  std::vector<Entry> entries;
  for (size_t i = 0; i < targets_.size(); ++i)
    entries.push_back({PxFileNameOf(targets_[i]), replaced_[i], existed_[i]});
  const Text problem = RollBack(directory_, id_, entries);
  // A rollback that did not finish leaves the journal for the next opening of the directory.
  if (problem.empty()) {
    unlink(journalPath_.c_str());
    SyncDirectory(directory_);
  }
  close(journalFd_);
  journalFd_ = -1;
}

namespace {

// Whether the journal open as `fd` was left by a change that is no longer running.
bool Abandoned(int fd, const std::string& text) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  // No flock here: a journal of a process of this host that is gone is left behind.
  const Parsed parsed = Parse(text);
  return parsed.host == HostName() && parsed.pid > 0 &&
         kill(static_cast<pid_t>(parsed.pid), 0) != 0 && errno == ESRCH;
}

// A journal of ours names a table's few files; one larger than this is damaged, and what was read
// of it does not parse as complete.
constexpr size_t kJournalLimit = 1 << 20;

// Opens a journal found in a directory; -1 for anything but a regular file (a pipe of that name
// would block the opening or the reading for ever).
int OpenJournal(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string ReadJournal(int fd) {
  std::string text;
  char buffer[1 << 16];
  for (ssize_t n; text.size() < kJournalLimit && (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

}  // namespace

bool PxChangeLeftBehind(const std::string& directory) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!PxIsChangeLeftover(name)) continue;
    if (!IsJournalName(name)) {
      if (!Exists(Join(directory, JournalName(IdIn(name))))) return true;
      continue;
    }
    const int fd = OpenJournal(Join(directory, name), O_RDONLY);
    if (fd < 0) continue;
    const bool abandoned = Abandoned(fd, ReadJournal(fd));
    close(fd);
    if (abandoned) return true;
  }
  return false;
}

bool PxIsChangeLeftover(const std::string& fileName) { return !IdIn(fileName).empty(); }

std::vector<PxRecoveryProblem> PxRecoverJournals(const std::string& directory, const Text& label) {
  std::vector<PxRecoveryProblem> problems;
  std::vector<std::string> journals, others;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
    if (!dir) return problems;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (!PxIsChangeLeftover(name)) continue;
      (IsJournalName(name) ? journals : others).push_back(name);
    }
  }
  for (const std::string& name : journals) {
    const std::string path = Join(directory, name);
    const int fd = OpenJournal(path, O_RDWR);
    if (fd < 0) continue;
    const std::string text = ReadJournal(fd);
    const Parsed parsed = Parse(text);
    const bool abandoned = Abandoned(fd, text);
    if (!abandoned) {
      close(fd);
      continue;
    }
    PxRecoveryProblem problem;
    for (const Entry& e : parsed.entries) problem.files.push_back(e.name);
    if (!parsed.complete) {
      problem.message = "The change journal " + FromUtf8(path) + " in " + label +
                        " cannot be read; the tables may be half changed";
    } else if (const Text failed = RollBack(directory, IdIn(name), parsed.entries); !failed.empty()) {
      problem.message = "An interrupted change in " + label + " could not be undone: " + failed;
    } else {
      unlink(path.c_str());
      SyncDirectory(directory);
    }
    close(fd);
    if (!problem.message.empty()) problems.push_back(std::move(problem));
  }
  // Old and temporary files whose journal is gone belong to changes that were made.
  for (const std::string& name : others) {
    if (Exists(Join(directory, JournalName(IdIn(name))))) continue;
    unlink(Join(directory, name).c_str());
  }
  return problems;
}
