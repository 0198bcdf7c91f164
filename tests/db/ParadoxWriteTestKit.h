#pragma once
// What the tests of changing Paradox tables share: a scratch directory of copied sample tables
// with the SQL engine over it, the records of a table as the reader reads them back, and a
// snapshot of every file's bytes to show that a refused or failed statement changed nothing.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/Engine.h"
#include "db/paradox/ParadoxRecord.h"
#include "db/paradox/ParadoxTable.h"
#include "db/paradox/WriterCheck.h"
#include "db/sqlite/ParadoxEngine.h"
#include "paradox_samples.h"
#include "useful/Errors.h"

namespace pxwrite {

// A blob as ReadBack shows it: its length and a hash of its bytes.
inline std::string BlobText(const char* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<uint8_t>(data[i])) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "#%zu:%016llx", size, static_cast<unsigned long long>(hash));
  return text;
}
inline std::string BlobText(const std::string& bytes) { return BlobText(bytes.data(), bytes.size()); }

// Every value of every record in the table's order, as the reader gives them: "a|12|NULL|..."
// (blobs as their length and a hash of their bytes).
inline std::vector<std::string> ReadBack(const std::string& path) {
  auto table = PxTable::OpenFile(path, path, {});
  PxBlockReader reader(*table);
  PxValueDecoder decoder(*table);
  std::vector<std::string> rows;
  const size_t recordSize = table->Header().recordSize;
  for (const PxBlockRef& block : table->Blocks()) {
    size_t available = 0;
    const uint8_t* data = reader.Block(block.number, available);
    const uint32_t count = std::min<uint32_t>(block.records, reader.RecordsIn(data, available, block.number));
    for (uint32_t r = 0; r < count; ++r) {
      const uint8_t* record = data + kBlockHeader + r * recordSize;
      std::string row;
      for (size_t f = 0; f < table->Header().fields.size(); ++f) {
        if (f > 0) row += "|";
        const PxValue v = decoder.Decode(record, f);
        char text[64];
        switch (v.kind) {
          case PxValue::Null: row += "NULL"; break;
          case PxValue::Integer: row += std::to_string(v.integer); break;
          case PxValue::Real:
            std::snprintf(text, sizeof text, "%.15g", v.real);
            row += text;
            break;
          case PxValue::Text: row += std::string(v.data, v.size); break;
          case PxValue::Blob: row += BlobText(v.data, v.size); break;
        }
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// Every file of a directory with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") files[name] = ReadBytes(directory + "/" + name);
    }
    closedir(dir);
  }
  return files;
}

// Every file of a directory with its length and a hash of its bytes: compared like Snapshot, but
// short to show when they differ.
inline std::map<std::string, std::string> Digests(const std::string& directory) {
  std::map<std::string, std::string> files = Snapshot(directory);
  for (auto& [name, bytes] : files) bytes = BlobText(bytes);
  return files;
}

inline std::vector<std::string> FileNames(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// Scratch copies of sample files and the engine over them.
class Session {
 public:
  // `files`: sample paths ("db/CUSTOMER.DB") or whole folders ("joins").
  explicit Session(const std::vector<std::string>& files = {}) {
    for (const std::string& file : files) {
      if (file.find('.') == std::string::npos)
        scratch_.CopyFolder(file);
      else
        scratch_.Copy(file);
    }
  }

  const std::string& Dir() const { return scratch_.Path(); }
  std::string operator/(const std::string& name) const { return scratch_ / name; }

  Engine& Sql() {
    if (!engine_) engine_ = MakeParadoxEngine(Dir(), {}, {"WORK"});
    return *engine_;
  }
  // A fresh engine, as another run of the program has.
  void Reopen() { engine_.reset(); }

  // Runs a statement that changes data; the engine's message, or "" when it ran.
  std::string Exec(const std::string& sql) {
    try {
      Sql().ExecSQL(sql, nullptr);
      return "";
    } catch (const Exception& error) {
      return error.Message().empty() ? "(empty message)" : error.Message();
    }
  }

  // The rows of a query, values joined by "|"; an error gives "ERROR: message".
  std::vector<std::string> Query(const std::string& sql) {
    std::vector<std::string> rows;
    try {
      auto cursor = Sql().OpenQuery(sql, nullptr);
      std::vector<FieldValue> values;
      while (cursor->Next(values)) {
        std::string row;
        for (size_t i = 0; i < values.size(); ++i) {
          if (i > 0) row += "|";
          const FieldValue& v = values[i];
          char text[64];
          switch (v.kind) {
            case FieldValue::Null: row += "NULL"; break;
            case FieldValue::Integer: row += std::to_string(v.integer); break;
            case FieldValue::Float:
              std::snprintf(text, sizeof text, "%.15g", v.number);
              row += text;
              break;
            case FieldValue::Bytes: row += v.bytes; break;
          }
        }
        rows.push_back(row);
      }
    } catch (const Exception& error) {
      rows.push_back("ERROR: " + error.Message());
    }
    return rows;
  }

 private:
  ScratchDirectory scratch_;
  std::unique_ptr<Engine> engine_;
};

// Runs `body` in a child process, stopped after `seconds` when that is not 0; answers its exit
// status, -1 when it did not exit (a crash, a kill, or a hang that was stopped).
template <typename Body>
int InChild(Body body, unsigned seconds = 0) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (seconds != 0) alarm(seconds);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pxwrite
