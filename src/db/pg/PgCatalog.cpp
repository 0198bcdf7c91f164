// Table listings and definitions read from the server's catalog.
//
// Index definitions: Fields joins the key columns with ";" (INCLUDE columns left out). A key
// that is an expression is written as the server shows it, and the index gets ixExpression;
// when every key is lower(column) or upper(column), or a citext column, the index is
// ixCaseInsensitive and the expressions are written as their columns. The index is
// ixDescending when every key is descending; when only some are, those are written
// "column DESC". A primary key is ixPrimary and ixUnique.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "PgEngine.h"
#include "PgTypes.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"

namespace {

// Relations a query can read: tables, partitioned tables, views, materialised views, foreign
// tables. Partitions are listed through their parent.
const char* const kListed = "c.relkind IN ('r', 'p', 'v', 'm', 'f') AND NOT c.relispartition";

Text Value(const PGresult* result, int row, int column) { return FromUtf8(PQgetvalue(result, row, column)); }

bool Flag(const PGresult* result, int row, int column) { return PQgetvalue(result, row, column)[0] == 't'; }

long Number(const PGresult* result, int row, int column) { return std::strtol(PQgetvalue(result, row, column), nullptr, 10); }

// The column of lower(column) or upper(column) as the server prints such an index key:
// lower(name), lower(name::text) on a varchar column, upper("Last Name"::text).
bool CaseFolded(const Text& key, Text& column) {
  for (const char* fold : {"lower(", "upper("}) {
    const size_t length = std::strlen(fold);
    if (key.size() <= length + 1 || key.compare(0, length, fold) != 0 || key.back() != ')') continue;
    const Text inner = key.substr(length, key.size() - length - 1);
    Text name;
    size_t end = 0;
    if (inner.front() == '"') {
      // A quoted name may hold blanks and brackets; "" stands for one ".
      for (end = 1; end < inner.size(); ++end) {
        if (inner[end] != '"') {
          name += inner[end];
        } else if (end + 1 < inner.size() && inner[end + 1] == '"') {
          name += '"';
          ++end;
        } else {
          break;
        }
      }
      if (end == inner.size()) return false;
      ++end;
    } else {
      end = std::min(inner.find("::"), inner.size());
      name = inner.substr(0, end);
      if (name.empty() || name.find_first_of("(), '") != Text::npos) return false;
    }
    // Nothing but a cast may follow the column (lower(a || b) is no column).
    const Text rest = inner.substr(end);
    if (!rest.empty() && (rest.compare(0, 2, "::") != 0 ||
                          rest.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_. \"", 2) != Text::npos))
      return false;
    column = name;
    return true;
  }
  return false;
}

}  // namespace

std::vector<Text> PgEngine::ListTables() {
  Prepare();
  const std::string schema = ToUtf8(params_.schema);
  PgResultPtr tables = Catalog(
      (std::string("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE ") + kListed +
       " AND CASE WHEN $1 = '' THEN pg_table_is_visible(c.oid)"
       " AND n.nspname NOT IN ('pg_catalog', 'information_schema') ELSE n.nspname = $1 END"
       " ORDER BY lower(c.relname), c.relname")
          .c_str(),
      {schema});
  std::vector<Text> names;
  for (int i = 0; i < PQntuples(tables.get()); ++i) names.push_back(Value(tables.get(), i, 0));
  return names;
}

// The relation's number: by its name in the SCHEMA or the search path, else as schema.table.
unsigned PgEngine::FindTable(const Text& name) {
  const std::string schema = ToUtf8(params_.schema);
  PgResultPtr found = Catalog(
      (std::string("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE ") + kListed +
       " AND c.relname = $1 AND (n.nspname = $2 OR pg_table_is_visible(c.oid))"
       " ORDER BY n.nspname = $2 DESC LIMIT 1")
          .c_str(),
      {ToUtf8(name), schema});
  if (PQntuples(found.get()) == 0) {
    const size_t dot = name.find('.');
    if (dot != Text::npos)
      found = Catalog(
          (std::string("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE ") + kListed +
           " AND n.nspname = $1 AND c.relname = $2")
              .c_str(),
          {ToUtf8(name.substr(0, dot)), ToUtf8(name.substr(dot + 1))});
  }
  if (PQntuples(found.get()) == 0) throw EDatabaseError("Table does not exist: " + name);
  return static_cast<unsigned>(std::strtoul(PQgetvalue(found.get(), 0, 0), nullptr, 10));
}

TableDefinition PgEngine::DescribeTable(const Text& tableName) {
  Prepare();
  const std::string oid = std::to_string(FindTable(tableName));
  TableDefinition definition;

  // Domains, even a domain over a domain, are described by the type under them, with the
  // modifier of the innermost (as the server types a result column); the NOT NULL of any of them
  // counts as the column's.
  PgResultPtr columns = Catalog(
      "SELECT a.attname, b.typid, b.typmod, a.attnotnull OR b.required,"
      " a.attidentity <> '' OR COALESCE(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false)"
      " FROM pg_attribute a CROSS JOIN LATERAL ("
      "   WITH RECURSIVE chain(typid, typmod, required, depth) AS ("
      "     SELECT a.atttypid, a.atttypmod, false, 0"
      "     UNION ALL SELECT t.typbasetype, t.typtypmod, c.required OR t.typnotnull, c.depth + 1"
      "     FROM chain c JOIN pg_type t ON t.oid = c.typid WHERE t.typtype = 'd')"
      "   SELECT typid, typmod, required FROM chain ORDER BY depth DESC LIMIT 1) b"
      " LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
      " WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {oid});
  for (int i = 0; i < PQntuples(columns.get()); ++i) {
    const PgColumnType type = PgTypeOf(static_cast<PgOid>(Number(columns.get(), i, 1)),
                                       static_cast<int32_t>(Number(columns.get(), i, 2)), true);
    TFieldDef field;
    field.Name = Value(columns.get(), i, 0);
    field.DataType = type.info.DataType;
    field.Size = type.info.Size;
    field.Required = Flag(columns.get(), i, 3);
    const bool counter = Flag(columns.get(), i, 4);
    if (counter && (field.DataType == ftSmallint || field.DataType == ftInteger || field.DataType == ftLargeint)) {
      field.DataType = ftAutoInc;
      field.Size = 0;
    }
    definition.Fields.push_back(std::move(field));
  }

  PgResultPtr keys = Catalog(
      "SELECT i.relname, x.indisprimary, x.indisunique, k.ord, k.attnum, a.attname,"
      " pg_get_indexdef(x.indexrelid, k.ord::int, true),"
      " (x.indoption[k.ord - 1] & 1) = 1,"
      " COALESCE(format_type(a.atttypid, NULL) = 'citext', false)"
      " FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid"
      " CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, ord)"
      " LEFT JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum AND k.attnum > 0"
      " WHERE x.indrelid = $1 AND k.ord <= x.indnkeyatts"
      " ORDER BY x.indisprimary DESC, i.relname, k.ord",
      {oid});
  struct Key {
    Text text;
    Text folded;  // the column of lower(column) or upper(column)
    bool expression, descending, caseFolded;
  };
  const int rows = PQntuples(keys.get());
  for (int row = 0; row < rows;) {
    TIndexDef index;
    index.Name = Value(keys.get(), row, 0);
    if (Flag(keys.get(), row, 1)) index.Options |= ixPrimary;
    if (Flag(keys.get(), row, 2)) index.Options |= ixUnique;
    std::vector<Key> parts;
    for (; row < rows && Value(keys.get(), row, 0) == index.Name; ++row) {
      Key key;
      key.expression = Number(keys.get(), row, 4) == 0;
      key.text = key.expression ? Value(keys.get(), row, 6) : Value(keys.get(), row, 5);
      key.descending = Flag(keys.get(), row, 7);
      key.caseFolded = key.expression ? CaseFolded(key.text, key.folded) : Flag(keys.get(), row, 8);
      parts.push_back(std::move(key));
    }
    bool allDescending = true, allCaseFolded = true;
    for (const Key& key : parts) {
      allDescending = allDescending && key.descending;
      allCaseFolded = allCaseFolded && key.caseFolded;
      if (key.expression) index.Options |= ixExpression;
    }
    if (allDescending) index.Options |= ixDescending;
    if (allCaseFolded) index.Options |= ixCaseInsensitive;
    for (const Key& key : parts) {
      if (!index.Fields.empty()) index.Fields += ";";
      // Only an index that ignores case as a whole stands for its columns; lower(name) beside a
      // plain key keeps its expression, or the index would read as one on name that counts case.
      index.Fields += allCaseFolded && key.expression ? key.folded : key.text;
      if (key.descending && !allDescending) index.Fields += " DESC";
    }
    definition.Indexes.push_back(std::move(index));
  }
  return definition;
}
