#pragma once
// A file that replaces another whole or not at all: the new bytes go to a file of their own beside
// the target (beside the file a link names, so the link stays), reach the disk, and only then take
// the target's name. A failure at any point leaves the target as it was and nothing beside it.
// Paths are the file system's (UTF-8); messages name the target as the user gave it.
#include <sys/types.h>

#include <string>

// The mode a new file gets under the process's umask (0666 less the umask).
mode_t NewFileMode();

class FileReplacement {
 public:
  // Makes the new file with `mode`. Raises EFCreateError "Cannot create file <target>: <reason>".
  FileReplacement(const std::string& target, mode_t mode);
  ~FileReplacement();  // removes the new file unless it was committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The new file, open for writing.
  int Fd() const { return fd_; }
  // Syncs and closes the new file, gives it the target's name and syncs the folder. Raises
  // EInOutError "Cannot write file <target>: <reason>" or EFCreateError as above.
  void Commit();

 private:
  std::string target_;  // as given, for messages
  std::string file_;    // the file whose name the new one takes
  std::string temp_;
  int fd_ = -1;
};
