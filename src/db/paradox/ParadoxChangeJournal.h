#pragma once
// Moving the new files of a change into place all or nothing, even when the process is killed
// or the disk fills up halfway.
//
// A change of one or more tables in a directory goes through these steps:
//   1. The journal "~queries-<id>.journal" is written beside the tables (under a temporary name,
//      synced, then renamed, so that it is whole whenever it exists). It names every file the
//      change touches: each target, the temporary name of its new content ("<target>.~queries-
//      <id>") or none when the target is to go, and whether the target existed.
//   2. The new files are written under their temporary names and synced.
//   3. Every target that exists gets a second name, "<target>.~queries-<id>-old" (a hard link,
//      or where the file system has none a copy, made as "...-copy" and renamed once whole),
//      and the directory is synced.
//   4. The new files are renamed onto their targets (targets without new content are removed)
//      and the directory is synced.
//   5. The journal is removed: from here on the change is made. The old names go last.
// Until step 5 a journal is left behind by a change that did not finish. Whoever opens the
// directory next rolls it back: every old name is renamed back onto its target (so the original
// files return byte for byte), targets that did not exist before are removed, the temporary files
// go, and so does the journal. A leftover "...-old" or temporary file whose journal is gone
// belongs to a change that was made, and is removed.
//
// A journal is known to be left behind, rather than in use by a change still running, by the
// flock its writer keeps on it; where the file system has no flock, by its writer's host name and
// process id.
#include <string>
#include <vector>

#include "useful/Text.h"

// Called with the name of each step as a change passes it, in tests; null otherwise. A test in a
// forked child sets it to a routine that ends the process at one step, to show what a kill there
// leaves behind.
extern void (*gPxChangeStepHook)(const char* step);
// How an old file gets its second name: link(2), or in tests one that fails as it does on a file
// system without hard links.
extern int (*gPxLinkFile)(const char* from, const char* to);

class PxJournal {
 public:
  // A journal for a change of files in `directory` (as the file system takes it); `label` names
  // the directory in messages. Nothing is written yet.
  PxJournal(std::string directory, Text label);
  // Rolls back whatever was done unless Commit finished.
  ~PxJournal();
  PxJournal(const PxJournal&) = delete;
  PxJournal& operator=(const PxJournal&) = delete;

  // The suffix new files get until they are moved into place: ".~queries-<id>".
  const std::string& TempSuffix() const { return tempSuffix_; }
  // Names a target (a full path in the directory). `replaced`: it gets new content written to
  // target + TempSuffix(); otherwise it is removed. Only before Begin.
  void Add(const std::string& target, bool replaced);
  // Step 1. Raises EInOutError/EFCreateError when the journal cannot be written.
  void Begin();
  // Steps 3 to 5; on failure everything is rolled back and the error raised.
  void Commit();
  // Rolls back now (what the destructor does).
  void Abandon();
  const std::vector<std::string>& Targets() const { return targets_; }

 private:
  std::string directory_;
  Text label_;
  std::string id_, tempSuffix_, journalPath_;
  std::vector<std::string> targets_;
  std::vector<bool> replaced_, existed_;
  int journalFd_ = -1;  // keeps the journal's flock while the change runs
  bool begun_ = false, done_ = false;
};

// A journal that could not be rolled back: the files it names (as the directory lists them) may be
// half changed.
struct PxRecoveryProblem {
  std::vector<std::string> files;
  Text message;
};

// Rolls back the changes that journals left behind in `directory` describe and removes leftover
// files of changes that were made. `label` names the directory in messages.
std::vector<PxRecoveryProblem> PxRecoverJournals(const std::string& directory, const Text& label);

// Whether `directory` holds what a stopped change left behind: a journal no running change keeps,
// or an old or temporary file whose journal is gone. A change still running is not disturbed.
bool PxChangeLeftBehind(const std::string& directory);

// Whether a directory entry belongs to the change machinery (a journal, a temporary or old
// file): the catalog calls recovery when it meets one.
bool PxIsChangeLeftover(const std::string& fileName);
