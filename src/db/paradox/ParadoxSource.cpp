#include "ParadoxSource.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ParadoxErrors.h"

namespace {

class FileSource : public PxSource {
 public:
  FileSource(int fd, uint64_t size, Text label) : fd_(fd), size_(size), label_(std::move(label)) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t Size() const override { return size_; }

  size_t ReadAt(uint64_t offset, void* into, size_t count) override {
    auto* out = static_cast<char*>(into);
    size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        throw EDatabaseError("Cannot read file " + label_ + ": " + std::strerror(errno));
      }
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  uint64_t size_;
  Text label_;
};

class MemorySource : public PxSource {
 public:
  explicit MemorySource(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_->size(); }
  size_t ReadAt(uint64_t offset, void* into, size_t count) override {
    if (offset >= bytes_->size()) return 0;
    const size_t n = std::min<uint64_t>(count, bytes_->size() - offset);
    std::memcpy(into, bytes_->data() + offset, n);
    return n;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace

std::unique_ptr<PxSource> OpenPxFile(const std::string& path, const Text& label) {
  int fd;
  do {
    // Non-blocking, so that a FIFO under a table file's name is refused below instead of holding
    // the open until a writer comes; for a regular file the flag changes nothing.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) PxCannotOpen(label, std::strerror(errno));
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    PxCannotOpen(label, std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    PxCannotOpen(label, "not a regular file");
  }
  return std::make_unique<FileSource>(fd, static_cast<uint64_t>(info.st_size), label);
}

std::unique_ptr<PxSource> MemoryPxSource(std::shared_ptr<const std::string> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

bool PxStampFile(const std::string& path, PxFileStamp& stamp) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}
