#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <fstream>

#include "Writer.h"
#include "WriterCollation.h"
#include "useful/Errors.h"

namespace {

std::string ReadHeader(const std::string& path) {
  // Not opened when it is no file: a FIFO would hold the open until a writer came.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) throw EDatabaseError(path + " is not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file " + path);
  std::string head(0x80, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  if (in.gcount() < 0x58) throw EDatabaseError(path + " is not a Paradox file");
  size_t size = uint8_t(head[2]) | uint8_t(head[3]) << 8;
  if (size < 0x58) throw EDatabaseError(path + " is not a Paradox file");
  std::string header(size, '\0');
  in.clear();
  in.seekg(0);
  in.read(header.data(), std::streamsize(size));
  if (size_t(in.gcount()) != size) throw EDatabaseError(path + " ends inside its header");
  return header;
}

// Reads the field list and the names that follow it in a DB or X header.
struct HeaderTail {
  std::vector<WriterField> fields;
  std::vector<uint16_t> numbers;
  Text sortId, indexName;
};

HeaderTail ReadTail(const std::string& header, const std::string& path, bool indexFile) {
  HeaderTail t;
  auto byte = [&](size_t at) -> uint8_t {
    if (at >= header.size()) throw EDatabaseError("The header of " + path + " is damaged");
    return uint8_t(header[at]);
  };
  const uint8_t version = byte(0x39);
  const int fields = int16_t(byte(0x21) | byte(0x22) << 8);
  size_t at = version >= 5 ? 0x78 : 0x58;
  for (int i = 0; i < fields; ++i, at += 2) t.fields.push_back({"", byte(at), byte(at + 1)});
  at += 4 + 4 * size_t(fields) + (version >= 12 ? 261 : 79);
  auto string = [&]() {
    Text s;
    while (byte(at)) s += char(byte(at++));
    ++at;
    return s;
  };
  for (auto& f : t.fields) f.Name = string();
  if (version < 5) return t;
  for (int i = 0; i < fields; ++i, at += 2) t.numbers.push_back(uint16_t(byte(at) | byte(at + 1) << 8));
  t.sortId = string();
  if (indexFile) t.indexName = string();
  return t;
}

Text Upper(Text s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return std::toupper(c); });
  return s;
}

}  // namespace

WriterTableDef ReadWriterDefinition(const std::string& dbPath) {
  WriterTableDef def;
  def.KeptDbHeader = ReadHeader(dbPath);
  const std::string& h = def.KeptDbHeader;
  const uint8_t version = uint8_t(h[0x39]);
  const uint8_t type = uint8_t(h[0x04]);
  if (type != 0 && type != 2) throw EDatabaseError(dbPath + " is not a table");
  uint32_t encryption = uint8_t(h[0x25]) | uint8_t(h[0x26]) << 8 | uint8_t(h[0x27]) << 16 |
                        uint32_t(uint8_t(h[0x28])) << 24;
  if (version >= 5 && h.size() >= 0x60) {
    encryption = uint8_t(h[0x5C]) | uint8_t(h[0x5D]) << 8 | uint8_t(h[0x5E]) << 16 |
                 uint32_t(uint8_t(h[0x5F])) << 24;
  }
  if (encryption != 0) throw EDatabaseError(dbPath + " is password-protected and cannot be rewritten");
  def.Version = version >= 12 ? 7 : version >= 10 ? 5 : 4;
  HeaderTail tail = ReadTail(h, dbPath, false);
  def.Fields = tail.fields;
  def.KeyFields = int16_t(uint8_t(h[0x23]) | uint8_t(h[0x24]) << 8);
  def.BlockSizeKB = uint8_t(h[0x05]);
  def.SortOrder = tail.sortId;
  if (def.SortOrder.empty()) def.SortOrder = uint8_t(h[0x29]) == 0 ? "ascii" : "intl";
  def.CodePage = version >= 5 ? int(uint8_t(h[0x6A]) | uint8_t(h[0x6B]) << 8) : 0;
  if (def.CodePage == 0) def.CodePage = def.SortOrder == "ANSII850" || def.SortOrder == "DBWINUS0" ? 1252 : 437;

  size_t slash = dbPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : dbPath.substr(0, slash);
  std::string name = slash == std::string::npos ? dbPath : dbPath.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  Text stem = Upper(dot == std::string::npos ? name : name.substr(0, dot));
  std::string base = dbPath.substr(0, dbPath.size() - (dot == std::string::npos ? 0 : name.size() - dot));

  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) files.push_back(e->d_name);
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  auto find = [&](const Text& ext) -> std::string {
    for (const auto& f : files) {
      if (Upper(f) == stem + "." + ext) return dir + "/" + f;
    }
    return {};
  };
  if (def.KeyFields > 0) {
    std::string px = find("PX");
    if (!px.empty()) def.KeptPxHeader = ReadHeader(px);
    if (!px.empty()) def.IndexBlockSizeKB = uint8_t(def.KeptPxHeader[0x05]);
  }
  for (const auto& f : files) {
    Text upper = Upper(f);
    if (upper.size() != stem.size() + 4 || upper.compare(0, stem.size() + 2, stem + ".X") != 0) continue;
    Text ext = upper.substr(stem.size() + 2);
    std::string xPath = dir + "/" + f;
    std::string xHeader = ReadHeader(xPath);
    HeaderTail x = ReadTail(xHeader, xPath, true);
    int xKeys = int16_t(uint8_t(xHeader[0x23]) | uint8_t(xHeader[0x24]) << 8);
    int indexed = xKeys - (def.KeyFields > 0 ? def.KeyFields : 2);
    if (indexed < 1 || size_t(indexed) > x.numbers.size()) {
      throw EDatabaseError("The index " + xPath + " does not match its table");
    }
    WriterIndex ix;
    ix.Name = x.indexName;
    for (int i = 0; i < indexed; ++i) {
      uint16_t n = x.numbers[i];
      if (n & 0x8000) ix.Descending = true;
      int field = (n & 0x7FFF) - 1;
      if (field < 0 || field >= int(def.Fields.size())) {
        throw EDatabaseError("The index " + xPath + " names a field its table lacks");
      }
      ix.Fields.push_back(field);
    }
    def.Indexes.push_back(ix);
    def.KeptXHeaders.push_back(xHeader);
    std::string yPath = find("Y" + ext);
    def.KeptYHeaders.push_back(yPath.empty() ? std::string() : ReadHeader(yPath));
    if (!def.KeptYHeaders.back().empty() && def.KeyFields == 0) {
      def.IndexBlockSizeKB = uint8_t(def.KeptYHeaders.back()[0x05]);
    }
    def.KeptIndexExtensions.push_back(ext);
  }
  (void)base;
  return def;
}
