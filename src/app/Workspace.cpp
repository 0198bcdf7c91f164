#include "Workspace.h"

#include <cstdlib>
#include <filesystem>

#include "app/DemoDatabase.h"
#include "useful/CodePage.h"
#include "useful/TextHelpers.h"

Workspace::Workspace(UserDialogs& dialogs)
    : dialogs_(dialogs), db_(session_), q_(session_), t_(session_) {}

Workspace::Workspace(UserDialogs& dialogs, Text aliasFile, Text demoDirectory)
    : dialogs_(dialogs),
      session_(std::move(aliasFile), std::move(demoDirectory)),
      db_(session_),
      q_(session_),
      t_(session_) {}

Workspace::~Workspace() = default;

void Workspace::SetTemporaryReportPath() {
  temporaryReportPath_ = workingDirectory_ + "/" + TemporaryReportName;
}

Text Workspace::ServerAliasFolder(const Text& aliasName) {
  // The alias name becomes one plain folder name, whatever it holds.
  Text folder;
  for (char c : aliasName) folder += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') ? '_' : c;
  if (folder.empty() || folder[0] == '.') folder = "_" + folder;
  return TSession::UserDataDirectory() + "/servers/" + folder;
}

void Workspace::StoreQueryText(const Text& editorText) {
  if (!sqlChanged_) return;
  library_.StoreQueryText(editorText);
  sqlChanged_ = false;
}

void Workspace::OpenDatabase(const Text& aliasName) {
  if (db_.Connected()) db_.Close();
  // The built-in demo writes itself on first use, so the program is useful from the start.
  if (session_.UsesBuiltInDemo() && !session_.DemoDirectory().empty()) {
    std::error_code error;
    if (!std::filesystem::exists(ToUtf8(session_.DemoDirectory()), error))
      CreateDemoDatabase(session_.DemoDirectory());
  }
  db_.SetDatabaseName(aliasName);
  db_.Open();
}

void Workspace::UseDatabase(const Text& aliasName, const Text& directory) {
  databaseDirectory_ = directory;
  workingDirectory_ = directory;
  if (directory.empty() && !aliasName.empty()) {
    workingDirectory_ = ServerAliasFolder(aliasName);
    std::error_code ignored;  // a folder that cannot be made shows when the library is saved
    std::filesystem::create_directories(ToUtf8(workingDirectory_), ignored);
  }
  library_.SetLibraryFilePath(workingDirectory_ + "/" + QueryLibrary::LibraryFileName);
  q_.SetDatabaseName(aliasName);
  library_.LoadQueryLibrary();
  library_.FillQueryNames();
}

void Workspace::SelectQuery(int32_t position) {
  library_.SetSelectedIndex(position);
  library_.SetCurrentQueryIndex(library_.SelectedIndex());
}

bool Workspace::DeleteQuery() {
  const int32_t p = library_.SelectedIndex();
  if (p < 0) return false;
  const Text& name = library_.QueryNameList()[p];
  if (!dialogs_.YesNoBox("Sure query \"" + name + "\" is to be deleted", "Yes", "No")) return false;
  library_.DeleteQuery();
  return true;
}

void Workspace::OfferSaveQueryLibrary() {
  if (!library_.LibraryChanged()) return;
  if (dialogs_.YesNoBox("Do you want to save the changes to the query list?", "Yes", "No"))
    library_.SaveQueryLibrary();
}

Text Workspace::LibraryFileMessage() const { return "File name: " + library_.LibraryFilePath(); }

void Workspace::RemoveTemporaryReport() {
  if (temporaryReportPath_.empty()) return;
  std::error_code error;
  if (std::filesystem::exists(ToUtf8(temporaryReportPath_), error)) RemoveFile(temporaryReportPath_);
}
