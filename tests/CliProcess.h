// Runs queries-cli as a child process, as a script or a scheduled job would: standard input from
// /dev/null (no terminal, so nothing is asked), standard output and error to files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// The program beside the test programs' folder, or the one QUERIES_CLI names.
inline std::filesystem::path CliProgram() {
  if (const char* named = std::getenv("QUERIES_CLI")) return named;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/cli/queries-cli";
}

// The test's own environment without the variables whose "NAME=" starts with one of `prefixes`.
inline std::vector<std::string> EnvironmentWithout(std::initializer_list<const char*> prefixes) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    bool dropped = false;
    for (const char* prefix : prefixes) dropped = dropped || var.rfind(prefix, 0) == 0;
    if (!dropped) vars.push_back(var);
  }
  return vars;
}

// Starts the program with `args` and exactly the environment `env`; answers its process id, or -1.
inline pid_t StartCli(const std::vector<std::string>& args, std::vector<std::string> env,
                      const std::string& outPath, const std::string& errPath) {
  std::vector<char*> envp;
  for (std::string& var : env) envp.push_back(var.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{CliProgram().string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Its exit status; 128 + the signal when one ended it; -1 when it never ran.
inline int WaitForCli(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// An empty folder of the running test's own, "<prefix><pid>-<test>", with an empty "tmp" in it for
// the program's temporary files.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (prefix + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "tmp");
  return dir;
}
