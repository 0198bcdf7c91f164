#include "app/DemoDatabase.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/DemoTables.h"
#include "app/QueryLibrary.h"
#include "db/paradox/Writer.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"

namespace fs = std::filesystem;

namespace {

// ---- The query library -----------------------------------------------------------------------
//
// Written as a user of the old engine writes them: double-quoted strings and date codes, file
// names for tables, "!" in front of three-letter fields that hold no dates. Each line is one SQL
// line of the entry; the first is the name. Texts are UTF-8 here and stored in the system code
// page.
const std::vector<std::vector<const char*>> DemoQueries = {
    {"Customer list",
     "// Every customer, the date joined and the notes kept on them.",
     "// Currency holds three letters, not a date: the \"!\" prints it as stored.",
     "SELECT CustNo, Company, City, Country, Joined, !Currency, Credit, Notes",
     "FROM \"customer.db\"",
     "ORDER BY Company"},
    {"Customers in a country",
     "SELECT Company, Contact, City, Joined, Credit",
     "FROM \"customer.db\"",
     "WHERE Country = \"[Country]\"   // Germany, France, USA, United Kingdom, ...",
     "ORDER BY City, Company"},
    {"Customers by country",
     "SELECT Country, COUNT(*) AS Customers, SUM(Credit) AS Credits",
     "FROM \"customer.db\"",
     "GROUP BY Country",
     "ORDER BY Country"},
    {"Cafés and bakeries",
     "// LIKE tells capitals from small letters: UPPER finds Bäckerei and Mühlenbäckerei alike",
     "SELECT Company, City, Country",
     "FROM \"customer.db\"",
     "WHERE UPPER(Company) LIKE \"%CAFÉ%\" OR UPPER(Company) LIKE \"%BÄCKEREI%\"",
     "   OR UPPER(Company) LIKE \"%BAKERY%\"",
     "ORDER BY Company"},
    {"Find a customer",
     "// Any part of the name, in any letter case",
     "SELECT CustNo, Company, Contact, City, Country",
     "FROM \"customer.db\"",
     "WHERE UPPER(Company) LIKE UPPER(\"%[Part of the company name]%\")"},
    {"Orders in 2024",
     "// Dates in braces become date codes: {1 jan 2024}, {1/1/24}, {010124} are the same day",
     "SELECT o.OrderNo, c.Company, o.Ordered, o.Shipped, o.Total",
     "FROM \"orders.db\" o, \"customer.db\" c",
     "WHERE o.CustNo = c.CustNo",
     "AND o.Ordered >= {1 jan 2024} AND o.Ordered <= {31 dec 2024}",
     "ORDER BY o.Ordered, o.OrderNo"},
    {"Orders since a date",
     "SELECT o.OrderNo, o.Ordered, c.Company, c.City, o.Total, o.Paid",
     "FROM \"orders.db\" o, \"customer.db\" c",
     "WHERE o.CustNo = c.CustNo",
     "AND o.Ordered >= {[Orders from (a date, e.g. 1 mar 2026)]}",
     "ORDER BY o.Ordered DESCENDING, o.OrderNo"},
    {"Orders not shipped",
     "// Shipped holds No-Date, or nothing, until the goods leave;",
     "// \"!\" shows the stored code of Shipped while Ordered prints as a date",
     "SELECT OrderNo, CustNo, Ordered, !Shipped, Status, Total",
     "FROM \"orders.db\"",
     "WHERE Shipped = {No-Date} OR Shipped IS NULL",
     "ORDER BY OrderNo"},
    {"Rush orders",
     "// A question in brackets is answered Yes or No and becomes Y or N",
     "SELECT OrderNo, CustNo, Ordered, Shipped, Total",
     "FROM \"orders.db\"",
     "WHERE Rush = \"[Rush orders (No lists the others)?]\"",
     "AND Ordered >= {1 jan 2026}",
     "ORDER BY OrderNo"},
    {"Mark an order paid",
     "// Not a SELECT: the program warns before it changes the table.",
     "UPDATE \"orders.db\"",
     "SET Paid = TRUE",
     "WHERE OrderNo = [Order number]"},
    {"Unpaid orders",
     "// Due is a real date field; Shipped is a date code",
     "SELECT o.OrderNo, c.Company, o.Shipped, o.Due, o.Total",
     "FROM \"orders.db\" o, \"customer.db\" c",
     "WHERE o.CustNo = c.CustNo AND o.Paid = FALSE",
     "AND o.Status = \"S\"   // shipped, not cancelled",
     "AND o.Shipped < {[Shipped before]}",
     "ORDER BY o.Due"},
    {"Order lines",
     "SELECT i.LineNo, i.PartNo, p.Description, i.Qty, i.Price, i.Qty * i.Price AS Amount",
     "FROM \"items.db\" i, \"parts.db\" p",
     "WHERE i.PartNo = p.PartNo AND i.OrderNo = [Order number]",
     "ORDER BY i.LineNo"},
    {"Order comments",
     "// Memo fields print in lines of 25 characters",
     "SELECT OrderNo, Ordered, Status, Comments",
     "FROM \"orders.db\"",
     "WHERE Comments IS NOT NULL",
     "ORDER BY OrderNo"},
    {"Sales by customer",
     "SELECT c.Company, c.Country, COUNT(o.OrderNo) AS Orders, SUM(o.Total) AS Sales",
     "FROM \"customer.db\" c, \"orders.db\" o",
     "WHERE o.CustNo = c.CustNo",
     "AND o.Status <> \"C\"   // cancelled orders left out",
     "GROUP BY c.Company, c.Country",
     "ORDER BY 4 DESCENDING"},
    {"Sales by year",
     "// Entered is a timestamp field",
     "SELECT EXTRACT(YEAR FROM Entered) AS OrderYear, COUNT(*) AS Orders,",
     "SUM(Total) AS Sales, AVG(Discount) AS AvgDiscount",
     "FROM \"orders.db\"",
     "WHERE Status <> \"C\"",
     "GROUP BY OrderYear",
     "ORDER BY OrderYear"},
    {"Best-selling parts",
     "SELECT p.PartNo, p.Description, COUNT(*) AS Lines, SUM(i.Qty) AS Sold",
     "FROM ITEMS.DB i, PARTS.DB p   // file names work unquoted too",
     "WHERE i.PartNo = p.PartNo",
     "GROUP BY p.PartNo, p.Description",
     "ORDER BY 4 DESCENDING, 1"},
    {"Parts to reorder",
     "// Bin is a shelf code like C07; without the \"!\" it would print as a date",
     "SELECT PartNo, Description, Category, OnHand, !Bin",
     "FROM \"parts.db\"",
     "WHERE OnHand < [Reorder when fewer than]",
     "ORDER BY OnHand, PartNo"},
    {"Parts by category",
     "SELECT Category, COUNT(*) AS Parts, SUM(OnHand) AS InStock,",
     "SUM(OnHand * Cost) AS StockValue",
     "FROM \"parts.db\"",
     "GROUP BY Category",
     "ORDER BY Category"},
};

// ---- Files -------------------------------------------------------------------------------------

Text SystemMessage(int error) { return std::strerror(error); }

void WriteFileReplacing(const fs::path& path, const std::string& bytes) {
  const fs::path temp = path.string() + ".~" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
      throw EFCreateError("Cannot create file " + path.string() + ": " + SystemMessage(errno));
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    if (!out) {
      const int error = errno;
      out.close();
      std::remove(temp.c_str());
      throw EInOutError("Cannot write file " + path.string() + ": " + SystemMessage(error));
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw EFCreateError("Cannot create file " + path.string() + ": " + ec.message());
  }
}

void WriteDemoFiles(const fs::path& directory) {
  for (DemoTable& table : BuildDemoTables()) {
    WriterVectorSource source(table.records);
    const std::string db = (directory / table.fileName).string();
    WriteTable(table.definition, source, WriterTargetsBeside(db, table.definition));
  }
  std::string library;
  for (const Text& entry : DemoQueryEntries()) library += entry + "\r\n";
  WriteFileReplacing(directory / QueryLibrary::LibraryFileName, library);
}

// The directory a path names, without a trailing separator ("demo/" is "demo").
fs::path DirectoryPath(const Text& directory) {
  fs::path path = fs::path(ToUtf8(directory)).lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
    path = path.parent_path();
  return path;
}

bool HoldsFiles(const fs::path& directory) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) return false;
  return !fs::is_empty(directory, ec);
}

}  // namespace

std::vector<Text> DemoTableNames() { return {"CUSTOMER.DB", "ITEMS.DB", "ORDERS.DB", "PARTS.DB"}; }

std::vector<Text> DemoQueryEntries() {
  std::vector<Text> entries;
  for (const auto& query : DemoQueries) {
    Text entry;
    for (size_t i = 0; i < query.size(); ++i) entry += (i ? "|" : "") + FromUtf8(query[i]);
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Text& a, const Text& b) { return CompareQueryLines(a, b) < 0; });
  return entries;
}

void CreateDemoDatabase(const Text& directory) {
  const fs::path target = DirectoryPath(directory);
  if (HoldsFiles(target)) {
    WriteDemoFiles(target);
    return;
  }
  std::error_code ec;
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  if (ec) throw EFCreateError("Cannot create directory " + directory + ": " + ec.message());
  const fs::path building =
      parent / ("." + target.filename().string() + ".~" + std::to_string(::getpid()));
  fs::remove_all(building, ec);
  if (!fs::create_directory(building, ec) || ec)
    throw EFCreateError("Cannot create directory " + directory + ": " + ec.message());
  try {
    WriteDemoFiles(building);
    // Replaces an empty directory in the same step. When another start of the program has just
    // put its demo there, that one stays.
    fs::rename(building, target, ec);
    if (ec && !HoldsFiles(target))
      throw EFCreateError("Cannot create directory " + directory + ": " + ec.message());
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(building, ignored);
    throw;
  }
  fs::remove_all(building, ec);
}
