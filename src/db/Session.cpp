#include "Session.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Database.h"
#include "PgLoader.h"
#include "sqlite/ParadoxEngine.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"
#include "useful/TextHelpers.h"

namespace {

Text Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? Text() : FromUtf8(value);
}

// The user's home folder: $HOME, else the one the password database gives, else empty.
Text HomeDirectory() {
  Text home = Environment("HOME");
  if (!home.empty() && home[0] == '/') return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
    return FromUtf8(user->pw_dir);
  return Text();
}

// $<variable> when it holds an absolute path, else <home>/<fallback>.
Text XdgDirectory(const char* variable, const char* fallback) {
  Text dir = Environment(variable);
  if (!dir.empty() && dir[0] == '/') return dir;
  return HomeDirectory() + "/" + fallback;
}

bool SameText(const Text& a, const Text& b) { return UpperCase(a) == UpperCase(b); }

bool IsValidUtf8(const std::string& text, bool& hasNonAscii) {
  hasNonAscii = false;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    hasNonAscii = true;
    size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// A directory without a trailing separator, for comparing aliases' paths.
Text PlainDirectory(Text path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

Text ParamValue(const std::vector<Text>& params, const Text& name) {
  for (const Text& line : params) {
    const size_t equals = line.find('=');
    if (equals != Text::npos && SameText(line.substr(0, equals), name))
      return line.substr(equals + 1);
  }
  return Text();
}

TSession::TSession() : TSession(DefaultAliasFile(), DefaultDemoDirectory()) {}

TSession::TSession(Text aliasFile, Text demoDirectory)
    : aliasFile_(std::move(aliasFile)), demoDirectory_(std::move(demoDirectory)) {}

TSession::~TSession() {
  // Databases the session opened itself unregister as they go.
  ownDatabases_.clear();
}

Text TSession::DefaultAliasFile() {
  const Text named = Environment("QUERIES_ALIASES");
  if (!named.empty()) return named;
  return XdgDirectory("XDG_CONFIG_HOME", ".config") + "/queries/aliases.ini";
}

Text TSession::DefaultDemoDirectory() {
  return XdgDirectory("XDG_DATA_HOME", ".local/share") + "/queries/demo";
}

Text TSession::UserDataDirectory() {
  const Text data = Environment("XDG_DATA_HOME");
  if (!data.empty() && data[0] == '/') return data + "/queries";
  // Never a shared folder such as /tmp in its place, where another user could make it first.
  const Text home = HomeDirectory();
  if (home.empty()) throw EInOutError("No home folder for this program's files: set HOME or XDG_DATA_HOME");
  return home + "/.local/share/queries";
}

void TSession::Open() {
  ReadAliasFile();
  active_ = true;
}

// One section per alias; "NAME=value" lines below it; ";" and "#" start comment lines. A file
// in UTF-8 (as editors here write it) is converted to the system code page like every other text.
void TSession::ReadAliasFile() {
  aliases_.clear();
  usesDemo_ = false;
  struct stat info;
  if (aliasFile_.empty() || ::stat(ToUtf8(aliasFile_).c_str(), &info) != 0) {
    aliases_.push_back({"DEMO", {"DRIVER=PARADOX", "PATH=" + demoDirectory_}});
    usesDemo_ = true;
    return;
  }
  if (S_ISDIR(info.st_mode))
    throw EDatabaseError("The alias file " + aliasFile_ + " is a directory");
  std::ifstream in(ToUtf8(aliasFile_), std::ios::binary);
  if (!in) throw EDatabaseError("Cannot read the alias file " + aliasFile_ + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  if (in.bad()) throw EDatabaseError("Cannot read the alias file " + aliasFile_);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  bool nonAscii = false;
  if (IsValidUtf8(text, nonAscii) && nonAscii) text = FromUtf8(text);

  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  Alias* current = nullptr;
  while (std::getline(lines, raw)) {
    ++number;
    const Text line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const Text where = "line " + std::to_string(number) + " of the alias file " + aliasFile_;
    if (line[0] == '[') {
      if (line.back() != ']') throw EDatabaseError("The section name on " + where + " has no closing \"]\"");
      const Text name = Trim(line.substr(1, line.size() - 2));
      if (name.empty()) throw EDatabaseError("The section on " + where + " has no name");
      current = nullptr;
      for (Alias& alias : aliases_)
        if (SameText(alias.name, name)) current = &alias;
      if (current == nullptr) {
        aliases_.push_back({name, {}});
        current = &aliases_.back();
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == Text::npos || Trim(line.substr(0, equals)).empty())
      throw EDatabaseError("Expected [ALIAS] or NAME=value on " + where + ", found: " + line);
    if (current == nullptr)
      throw EDatabaseError("The parameter on " + where + " stands before any [ALIAS] section");
    current->params.push_back(Trim(line.substr(0, equals)) + "=" + Trim(line.substr(equals + 1)));
  }
}

void TSession::GetAliasNames(std::vector<Text>& names) {
  if (!active_) Open();
  names.clear();
  for (const Alias& alias : aliases_) names.push_back(alias.name);
}

void TSession::GetAliasParams(const Text& alias, std::vector<Text>& params) {
  params = FindAlias(alias).params;
}

const TSession::Alias& TSession::FindAlias(const Text& name) {
  if (!active_) Open();
  for (const Alias& alias : aliases_)
    if (SameText(alias.name, name)) return alias;
  throw EDatabaseError("Unknown database alias: " + name);
}

std::unique_ptr<Engine> TSession::Connect(const Text& name) {
  const Alias& alias = FindAlias(name);
  const Text driver = UpperCase(Trim(ParamValue(alias.params, "DRIVER")));
  if (driver == "PARADOX" || driver == "STANDARD" ||
      (driver.empty() && !ParamValue(alias.params, "PATH").empty()))
    return ConnectParadox(alias);
  if (driver == "POSTGRESQL" || driver == "POSTGRES")
    return LoadPostgresEngine(alias.name, alias.params, loginPrompt_);
  if (driver.empty())
    throw EDatabaseError("The alias " + alias.name + " names neither a DRIVER nor a PATH");
  throw EDatabaseError("The alias " + alias.name + " uses the driver " + driver +
                       ", which this program does not have (it has PARADOX and POSTGRESQL)");
}

std::unique_ptr<Engine> TSession::ConnectParadox(const Alias& alias) {
  const Text path = Trim(ParamValue(alias.params, "PATH"));
  if (path.empty()) throw EDatabaseError("The alias " + alias.name + " has no PATH");
  const std::string fsPath = ToUtf8(path);
  struct stat info;
  if (::stat(fsPath.c_str(), &info) != 0)
    throw EDatabaseError("The directory " + path + " of the alias " + alias.name +
                         " cannot be opened: " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode))
    throw EDatabaseError("The PATH " + path + " of the alias " + alias.name + " is not a directory");
  DIR* dir = ::opendir(fsPath.c_str());
  if (dir == nullptr)
    throw EDatabaseError("The directory " + path + " of the alias " + alias.name +
                         " cannot be read: " + std::strerror(errno));
  ::closedir(dir);
  // Every alias of the same directory is accepted in ":ALIAS:table" names.
  std::vector<Text> names;
  for (const Alias& other : aliases_)
    if (PlainDirectory(Trim(ParamValue(other.params, "PATH"))) == PlainDirectory(path))
      names.push_back(other.name);
  return MakeParadoxEngine(path, alias.params, std::move(names));
}

void TSession::RegisterDatabase(TDatabase* database) {
  for (TDatabase* d : databases_)
    if (d == database) return;
  databases_.push_back(database);
}

void TSession::UnregisterDatabase(TDatabase* database) {
  std::erase(databases_, database);
}

TDatabase* TSession::FindDatabase(const Text& name) const {
  for (TDatabase* database : databases_)
    if (SameText(database->DatabaseName(), name)) return database;
  return nullptr;
}

TDatabase& TSession::OpenDatabase(const Text& name) {
  if (TDatabase* open = FindDatabase(name)) return *open;
  auto database = std::make_unique<TDatabase>(*this);
  database->SetDatabaseName(name);
  database->Open();
  ownDatabases_.push_back(std::move(database));
  return *ownDatabases_.back();
}
