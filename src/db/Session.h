#pragma once
// The aliases the user can open and the databases that are open. Aliases live in an INI file, one
// section per alias ([NAME], DRIVER=PARADOX, PATH=/data/sales, ...), found through the environment
// variable QUERIES_ALIASES, else $XDG_CONFIG_HOME/queries/aliases.ini (~/.config/...). Without a
// file the one built-in alias DEMO points at the demo database in the user's data directory.
#include <functional>
#include <memory>
#include <vector>

#include "Engine.h"

class TDatabase;

class TSession {
 public:
  // The alias file and demo directory as the environment gives them.
  TSession();
  TSession(Text aliasFile, Text demoDirectory);
  ~TSession();

  static Text DefaultAliasFile();
  // $XDG_DATA_HOME/queries/demo (~/.local/share/queries/demo).
  static Text DefaultDemoDirectory();
  // The program's own data folder, $XDG_DATA_HOME/queries or ~/.local/share/queries.
  static Text UserDataDirectory();

  bool Active() const { return active_; }
  // Reads the alias file. A file that exists but cannot be read or parsed raises EDatabaseError
  // naming it.
  void Open();

  // The alias names in the order the file lists them.
  void GetAliasNames(std::vector<Text>& names);
  // "NAME=value" lines, in the file's order. An unknown alias raises EDatabaseError.
  void GetAliasParams(const Text& alias, std::vector<Text>& params);
  bool UsesBuiltInDemo() const { return usesDemo_; }
  const Text& DemoDirectory() const { return demoDirectory_; }

  // Asked when a server wants a password the environment does not give. Answers false when the
  // user cancels. Nothing asks when it is not set.
  using LoginPrompt = std::function<bool(const Text& alias, Text& user, Text& password)>;
  void SetLoginPrompt(LoginPrompt prompt) { loginPrompt_ = std::move(prompt); }
  const LoginPrompt& GetLoginPrompt() const { return loginPrompt_; }

  // Opens the engine that the alias's DRIVER names. Raises EDatabaseError with a message the user
  // can act on (unknown alias, missing directory, unreachable server, refused login).
  std::unique_ptr<Engine> Connect(const Text& alias);

  // Open databases by name, so that queries and tables find the database of their DatabaseName.
  void RegisterDatabase(TDatabase* database);
  void UnregisterDatabase(TDatabase* database);
  TDatabase* FindDatabase(const Text& name) const;
  // The open database of that name; when there is none, the session opens one under the alias
  // and keeps it until the session ends. Raises EDatabaseError as Connect does.
  TDatabase& OpenDatabase(const Text& name);

 private:
  struct Alias {
    Text name;
    std::vector<Text> params;
  };
  const Alias& FindAlias(const Text& name);
  void ReadAliasFile();
  std::unique_ptr<Engine> ConnectParadox(const Alias& alias);

  Text aliasFile_;
  Text demoDirectory_;
  bool active_ = false;
  bool usesDemo_ = false;
  std::vector<Alias> aliases_;
  std::vector<TDatabase*> databases_;
  std::vector<std::unique_ptr<TDatabase>> ownDatabases_;
  LoginPrompt loginPrompt_;
};

// The value of `name` in "NAME=value" lines: the text behind the first "=" of the first line whose
// part in front of it equals name, case ignored; empty when there is none.
Text ParamValue(const std::vector<Text>& params, const Text& name);
