#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "Errors.h"

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

FileReplacement::FileReplacement(const std::string& target, mode_t mode) : target_(target), file_(target) {
  if (char* real = ::realpath(target.c_str(), nullptr)) {
    file_ = real;
    std::free(real);
  }
  const size_t cut = file_.rfind('/') + 1;  // 0 for a name without a folder
  temp_ = file_.substr(0, cut) + "." + file_.substr(cut) + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0 || ::fchmod(fd_, mode) != 0) {
    const int error = errno;
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temp_.c_str());
    }
    throw EFCreateError("Cannot create file " + FromUtf8(target_) + ": " + std::strerror(error));
  }
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void FileReplacement::Commit() {
  const Text shown = FromUtf8(target_);
  const int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    throw EInOutError("Cannot write file " + shown + ": " + std::strerror(error));
  }
  if (::close(fd) != 0) throw EInOutError("Cannot write file " + shown + ": " + std::strerror(errno));
  if (::rename(temp_.c_str(), file_.c_str()) != 0)
    throw EFCreateError("Cannot create file " + shown + ": " + std::strerror(errno));
  temp_.clear();
  const size_t cut = file_.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : file_.substr(0, cut);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);  // the rename itself reaches the disk
    ::close(dir);
  }
}
