#include "LocalSql.h"

#include <algorithm>

#include "IsoDates.h"
#include "SqlTokens.h"
#include "Utf8Case.h"
#include "useful/Errors.h"

namespace {

bool IsWord(const SqlToken& t, const char* word) {
  return t.kind == SqlToken::Word && SameWord(t.text, word);
}

bool IsSymbol(const SqlToken& t, const char* symbol) {
  return t.kind == SqlToken::Symbol && t.text == symbol;
}

bool IsAnyWord(const SqlToken& t, std::initializer_list<const char*> words) {
  if (t.kind != SqlToken::Word) return false;
  for (const char* w : words)
    if (SameWord(t.text, w)) return true;
  return false;
}

bool IsComparison(const SqlToken& t) {
  if (t.kind != SqlToken::Symbol) return false;
  const Text& s = t.text;
  return s == "=" || s == "==" || s == "<>" || s == "!=" || s == "<" || s == ">" || s == "<=" ||
         s == ">=";
}

bool IsArithmetic(const SqlToken& t) {
  if (t.kind != SqlToken::Symbol) return false;
  const Text& s = t.text;
  return s == "+" || s == "-" || s == "*" || s == "/" || s == "||" || s == "%";
}

bool IsName(const SqlToken& t) {
  return t.kind == SqlToken::Word || t.kind == SqlToken::QuotedName;
}

// Words after a table that are not its correlation name.
bool EndsTableReference(const SqlToken& t) {
  return IsAnyWord(t, {"WHERE", "GROUP",  "ORDER",   "HAVING",    "UNION",  "EXCEPT", "INTERSECT",
                       "LIMIT", "JOIN",   "INNER",   "LEFT",      "RIGHT",  "FULL",   "OUTER",
                       "CROSS", "NATURAL", "ON",     "USING",     "SET",    "VALUES", "SELECT",
                       "DEFAULT", "WINDOW", "RETURNING", "INDEXED", "NOT",  "PLAN"});
}

Text UpperAscii(Text text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// "a/./b/../c" -> "/a/c"; relative paths are taken from `base`.
Text NormalPath(const Text& path, const Text& base) {
  Text full = path;
  std::replace(full.begin(), full.end(), '\\', '/');
  if (full.empty() || full[0] != '/') full = base + "/" + full;
  std::vector<Text> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t slash = full.find('/', i);
    if (slash == Text::npos) slash = full.size();
    Text part = full.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = slash + 1;
  }
  Text out;
  for (const Text& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

struct Frame {
  enum Clause { None, Select, From, On, Where, Group, Order, Having, Set, Values, Other };
  Clause clause = None;
  bool fromList = false;     // between FROM and the clause after the table list
  bool expectTable = false;  // the next name is a table
  bool intoTable = false;    // the table expected comes after INTO
  bool insertTarget = false; // just after INSERT INTO table: "(" opens a column list
  bool columnList = false;   // inside an INSERT column list
};

class Rewriter {
 public:
  Rewriter(const Text& sql, const LocalSqlContext& context)
      : sql_(sql), context_(context), tokens_(TokenizeSql(sql)) {
    for (size_t i = 0; i < tokens_.size(); ++i)
      if (tokens_[i].kind != SqlToken::Space && tokens_[i].kind != SqlToken::Comment)
        sig_.push_back(i);
  }

  Text Run() {
    MarkFunctionCalls();
    size_t start = 0;
    int depth = 0;
    for (size_t k = 0; k <= sig_.size(); ++k) {
      if (k < sig_.size()) {
        if (IsSymbol(T(k), "(")) ++depth;
        if (IsSymbol(T(k), ")")) --depth;
        if (!(depth <= 0 && IsSymbol(T(k), ";"))) continue;
      }
      RewriteStatement(start, k);
      start = k + 1;
      depth = 0;
    }
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) RewriteCall(*call);
    Text out;
    out.reserve(sql_.size() + 16);
    for (const SqlToken& t : tokens_) out += t.text;
    return out;
  }

 private:
  struct Call {
    enum What { Substring, Trim, Extract, Cast } what;
    size_t name, open, close;  // significant positions
  };
  struct ScopeName {
    Text name;
    const CatalogTable* table;
  };

  SqlToken& T(size_t k) { return tokens_[sig_[k]]; }
  bool Has(size_t k) const { return k < sig_.size(); }

  [[noreturn]] void Fail(size_t k, const Text& message) {
    const size_t offset = Has(k) ? T(k).offset : sql_.size();
    throw EDatabaseError(message + " (" + SqlPosition(sql_, offset) + ")");
  }

  // The ")" matching the "(" at k, or sig_.size() when it is missing.
  size_t MatchingParen(size_t k) {
    int depth = 0;
    for (size_t j = k; j < sig_.size(); ++j) {
      if (IsSymbol(T(j), "(")) ++depth;
      if (IsSymbol(T(j), ")") && --depth == 0) return j;
    }
    return sig_.size();
  }

  // Puts `text` in place of the significant tokens [from, to), with whatever lies between them.
  void Replace(size_t from, size_t to, const Text& text) {
    for (size_t i = sig_[from]; i <= sig_[to - 1]; ++i) {
      tokens_[i].text.clear();
      tokens_[i].kind = SqlToken::Space;
      tokens_[i].internal = false;
    }
    tokens_[sig_[from]].text = text;
  }

  Text Render(size_t from, size_t to) {
    Text out;
    if (from >= to) return out;
    for (size_t i = sig_[from]; i <= sig_[to - 1]; ++i) out += tokens_[i].text;
    return out;
  }

  // SUBSTRING, TRIM, EXTRACT and CAST take keywords among their arguments; they are marked so
  // that the clause pass does not read them as the statement's FROM or AS.
  void MarkFunctionCalls() {
    for (size_t k = 0; k + 1 < sig_.size(); ++k) {
      if (T(k).kind != SqlToken::Word || !IsSymbol(T(k + 1), "(")) continue;
      if (k > 0 && IsSymbol(T(k - 1), ".")) continue;
      Call call;
      if (SameWord(T(k).text, "SUBSTRING"))
        call.what = Call::Substring;
      else if (SameWord(T(k).text, "TRIM"))
        call.what = Call::Trim;
      else if (SameWord(T(k).text, "EXTRACT"))
        call.what = Call::Extract;
      else if (SameWord(T(k).text, "CAST"))
        call.what = Call::Cast;
      else
        continue;
      call.name = k;
      call.open = k + 1;
      call.close = MatchingParen(k + 1);
      if (call.close == sig_.size()) continue;
      int depth = 0;
      for (size_t j = call.open + 1; j < call.close; ++j) {
        if (IsSymbol(T(j), "(")) ++depth;
        if (IsSymbol(T(j), ")")) --depth;
        if (depth == 0 &&
            IsAnyWord(T(j), {"FROM", "FOR", "AS", "BOTH", "LEADING", "TRAILING"}))
          T(j).internal = true;
      }
      calls_.push_back(call);
    }
  }

  // ---- the clause pass ----------------------------------------------------------------------

  void RewriteStatement(size_t a, size_t b) {
    if (a >= b) return;
    scope_.clear();
    used_.clear();
    insertTable_ = nullptr;
    resultAliases_.clear();
    if (IsAnyWord(T(a), {"CREATE", "DROP", "ALTER"})) {
      Text construct = UpperAscii(T(a).text);
      if (a + 1 < b && T(a + 1).kind == SqlToken::Word) construct += " " + UpperAscii(T(a + 1).text);
      Fail(a, construct + " statements are not supported: the tables are files of their own");
    }
    std::vector<Frame> stack(1);
    for (size_t k = a; k < b; ++k) {
      Frame& f = stack.back();
      SqlToken& t = T(k);
      if (t.internal) continue;
      const bool wasInsertTarget = f.insertTarget;
      f.insertTarget = false;
      if (IsSymbol(t, "(")) {
        Frame inner;
        inner.columnList = wasInsertTarget;
        if (f.expectTable) {
          // A parenthesised join or a subquery in the table list.
          inner.fromList = inner.expectTable = true;
          inner.clause = Frame::From;
          f.expectTable = false;
        }
        stack.push_back(inner);
        continue;
      }
      if (IsSymbol(t, ")")) {
        if (stack.size() > 1) stack.pop_back();
        continue;
      }
      if (IsSymbol(t, ",")) {
        if (f.fromList) f.expectTable = true;
        continue;
      }
      if (f.expectTable && (IsName(t) || t.kind == SqlToken::String || IsSymbol(t, ":")) &&
          !IsAnyWord(t, {"SELECT", "LATERAL"})) {
        k = TableReference(k, b, f) - 1;
        continue;
      }
      const bool qualified = k > a && IsSymbol(T(k - 1), ".");
      const bool qualifier = k + 1 < b && IsSymbol(T(k + 1), ".");
      if (t.kind == SqlToken::Word && !qualified && !qualifier) {
        Keyword(k, a, b, f);
        continue;
      }
      if (t.kind == SqlToken::QuotedName) {
        DoubleQuoted(k, a, b, f, qualified, qualifier);
        continue;
      }
      // x = NULL and NULL = x alike: SQLite's "IS" takes NULL on either side.
      if ((IsSymbol(t, "=") || IsSymbol(t, "==") || IsSymbol(t, "<>") || IsSymbol(t, "!=")) &&
          ((k + 1 < b && IsWord(T(k + 1), "NULL")) ||
           (k > a && IsWord(T(k - 1), "NULL") && !(k > a + 1 && IsWord(T(k - 2), "IS")))) &&
          !(f.clause == Frame::Set && IsAssignment(k, a))) {
        t.text = (t.text == "=" || t.text == "==") ? "IS" : "IS NOT";
        continue;
      }
    }
    LiteralPass(a, b);
  }

  void Keyword(size_t k, size_t a, size_t b, Frame& f) {
    SqlToken& t = T(k);
    if (IsWord(t, "SELECT")) {
      f.clause = Frame::Select;
      f.fromList = f.expectTable = false;
    } else if (IsWord(t, "FROM")) {
      f.clause = Frame::From;
      f.fromList = f.expectTable = true;
    } else if (IsWord(t, "JOIN")) {
      f.clause = Frame::From;
      f.fromList = f.expectTable = true;
    } else if (IsAnyWord(t, {"ON", "USING"})) {
      f.clause = Frame::On;
    } else if (IsWord(t, "WHERE")) {
      f.clause = Frame::Where;
      f.fromList = false;
    } else if (IsWord(t, "GROUP")) {
      f.clause = Frame::Group;
      f.fromList = false;
    } else if (IsWord(t, "ORDER")) {
      f.clause = Frame::Order;
      f.fromList = false;
    } else if (IsWord(t, "HAVING")) {
      f.clause = Frame::Having;
      f.fromList = false;
    } else if (IsAnyWord(t, {"UNION", "EXCEPT", "INTERSECT", "LIMIT"})) {
      f.clause = Frame::Other;
      f.fromList = false;
    } else if (IsWord(t, "UPDATE")) {
      f.expectTable = true;
      f.fromList = false;
    } else if (IsWord(t, "INTO")) {
      f.expectTable = f.intoTable = true;
    } else if (IsWord(t, "SET")) {
      f.clause = Frame::Set;
    } else if (IsWord(t, "VALUES")) {
      f.clause = Frame::Values;
    } else if (IsWord(t, "ASCENDING")) {
      t.text = "ASC";
    } else if (IsWord(t, "DESCENDING")) {
      t.text = "DESC";
    } else if (IsAnyWord(t, {"SOME", "ANY", "ALL"})) {
      if (k > a && IsComparison(T(k - 1)) && k + 1 < b && IsSymbol(T(k + 1), "("))
        Fail(k, "Comparisons with " + UpperAscii(t.text) +
                    " (subquery) are not supported; write them with EXISTS, IN, MIN or MAX");
    } else if (IsWord(t, "AS") && f.clause == Frame::Select && k + 1 < b && IsName(T(k + 1))) {
      resultAliases_.push_back(TokenValue(T(k + 1)));
    }
  }

  void DoubleQuoted(size_t k, size_t a, size_t b, Frame& f, bool qualified, bool qualifier) {
    SqlToken& t = T(k);
    if (qualified) return;  // c."Cust No"
    if (qualifier) {        // "orders.db".Qty, ":WORK:orders.db".Qty
      const Text value = TokenValue(t);
      const Text name = StripLocation(value, k);
      if (name != value) t.text = QuoteSqlName(name);
      return;
    }
    if (f.columnList) return;
    if (k > a && IsWord(T(k - 1), "AS")) return;
    if (f.clause == Frame::Select && IsAliasWithoutAs(k, a, b)) {
      resultAliases_.push_back(TokenValue(t));
      return;
    }
    if (f.clause == Frame::Set && k + 1 < b && IsSymbol(T(k + 1), "=") && k > a &&
        (IsWord(T(k - 1), "SET") || IsSymbol(T(k - 1), ",")))
      return;
    if (f.clause == Frame::Order || f.clause == Frame::Group) {
      const Text value = TokenValue(t);
      for (const Text& alias : resultAliases_)
        if (SameNameFolded(alias, value)) return;
      // A whole sort or grouping term that names a column: a constant there would silently
      // leave the rows unsorted or put them all in one group, which nobody means.
      if (IsWholeTerm(k, a, b) && LookUpColumn(Text(), value) != nullptr) return;
    }
    t.text = QuoteSqlString(TokenValue(t));
    t.kind = SqlToken::String;
  }

  // Whether the double-quoted text at k names the result column it follows (Company "Firm"):
  // it comes after the end of an expression and before the next column or FROM.
  bool IsAliasWithoutAs(size_t k, size_t a, size_t b) {
    if (k == a || !(k + 1 == b || IsSymbol(T(k + 1), ",") || IsWord(T(k + 1), "FROM"))) return false;
    const SqlToken& before = T(k - 1);
    if (before.kind == SqlToken::Word)
      return !IsAnyWord(before, {"SELECT", "DISTINCT", "ALL", "LIKE", "GLOB", "ESCAPE", "AND",
                                 "OR", "NOT", "IS", "IN", "BETWEEN", "CASE", "WHEN", "THEN",
                                 "ELSE", "COLLATE"});
    return before.kind == SqlToken::QuotedName || before.kind == SqlToken::String ||
           before.kind == SqlToken::Number || IsSymbol(before, ")");
  }

  // Whether the token at k stands alone as a term of an ORDER BY or GROUP BY list.
  bool IsWholeTerm(size_t k, size_t a, size_t b) {
    if (k == a || !(IsWord(T(k - 1), "BY") || IsSymbol(T(k - 1), ","))) return false;
    return k + 1 == b || IsSymbol(T(k + 1), ",") || IsSymbol(T(k + 1), ")") ||
           IsSymbol(T(k + 1), ";") ||
           IsAnyWord(T(k + 1), {"ASC", "DESC", "ASCENDING", "DESCENDING", "COLLATE", "NULLS",
                                "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT"});
  }

  // Whether the "=" at k assigns a column in an UPDATE's SET list.
  bool IsAssignment(size_t k, size_t a) {
    if (k < a + 2 || !IsName(T(k - 1))) return false;
    size_t start = k - 1;
    if (start >= a + 2 && IsSymbol(T(start - 1), ".") && IsName(T(start - 2))) start -= 2;
    return start > a && (IsWord(T(start - 1), "SET") || IsSymbol(T(start - 1), ","));
  }

  // ---- table names ----------------------------------------------------------------------------

  // Reads the table reference at k and its correlation name; answers the position after them.
  size_t TableReference(size_t k, size_t b, Frame& f) {
    enum Form { Plain, Quoted, Dotted, Located } form;
    Text written;
    size_t j = k;
    if (IsSymbol(T(k), ":")) {
      // :ALIAS:name or :ALIAS:name.ext
      if (!(k + 3 < b && T(k + 1).kind == SqlToken::Word && IsSymbol(T(k + 2), ":") &&
            IsName(T(k + 3))))
        Fail(k, "A table name was expected");
      written = ":" + T(k + 1).text + ":" + TokenValue(T(k + 3));
      j = k + 4;
      if (T(k + 3).kind == SqlToken::Word && j + 1 < b && IsSymbol(T(j), ".") &&
          T(j + 1).kind == SqlToken::Word) {
        written += "." + T(j + 1).text;
        j += 2;
      }
      form = Located;
    } else if (T(k).kind == SqlToken::QuotedName || T(k).kind == SqlToken::String) {
      written = TokenValue(T(k));
      j = k + 1;
      form = Quoted;
    } else if (k + 2 < b && IsSymbol(T(k + 1), ".") && T(k + 2).kind == SqlToken::Word &&
               !IsAnyWord(T(k), {"main", "temp"})) {
      written = T(k).text + "." + T(k + 2).text;
      j = k + 3;
      form = Dotted;
    } else {
      written = TokenValue(T(k));
      j = k + 1;
      form = Plain;
    }
    const Text name = StripLocation(written, k);
    if (name != written) form = Located;
    bool exactCase = true;
    const CatalogTable* table = FindTable(name, exactCase);
    if (table == nullptr) CheckFailedTable(name, k);

    // The correlation name, if any.
    size_t next = j;
    Text correlation;
    if (next < b && IsWord(T(next), "AS") && next + 1 < b &&
        (IsName(T(next + 1)) || T(next + 1).kind == SqlToken::String)) {
      correlation = TokenValue(T(next + 1));
      next += 2;
    } else if (next < b && (T(next).kind == SqlToken::QuotedName ||
                            (T(next).kind == SqlToken::Word && !EndsTableReference(T(next))))) {
      correlation = TokenValue(T(next));
      next += 1;
    }

    // What SQLite is to read. Names that SQLite matches as written stay as the user wrote them.
    Text sqlName = name;
    if (table != nullptr && !exactCase) {
      sqlName = SameNameFolded(table->fileName, name) ? table->fileName : table->baseName;
    }
    Text replacement;
    if (form == Plain && exactCase)
      replacement = T(k).text;
    else if (form == Quoted && exactCase && T(k).kind == SqlToken::QuotedName)
      replacement = T(k).text;
    else
      replacement = QuoteSqlName(sqlName);
    if (!exactCase && correlation.empty()) replacement += " AS " + QuoteSqlName(name);
    Replace(k, j, replacement);

    if (table != nullptr) {
      used_.push_back(table);
      scope_.push_back({correlation.empty() ? name : correlation, table});
      scope_.push_back({table->fileName, table});
      scope_.push_back({table->baseName, table});
    }
    f.expectTable = false;
    if (f.intoTable) {
      f.intoTable = false;
      f.insertTarget = true;
      insertTable_ = table;
      insertAt_ = next;
    }
    return next;
  }

  // The name without ":ALIAS:" or a directory, after checking that they denote the open database.
  Text StripLocation(const Text& written, size_t k) {
    try {
      return StripTableLocation(written, context_);
    } catch (const EDatabaseError& error) {
      Fail(k, error.Message());
    }
  }

  // The catalog table of a name, matched as SQLite matches names (ASCII case ignored), else with
  // every letter's case ignored (`exactCase` false then).
  const CatalogTable* FindTable(const Text& name, bool& exactCase) {
    exactCase = true;
    if (context_.tables == nullptr) return nullptr;
    const auto& tables = *context_.tables;
    for (const CatalogTable& t : tables)
      if (SameWord(t.fileName, name)) return &t;
    if (const CatalogTable* t = UniqueBaseName(name, SameWord)) return t;
    exactCase = false;
    for (const CatalogTable& t : tables)
      if (SameNameFolded(t.fileName, name)) return &t;
    if (const CatalogTable* t = UniqueBaseName(name, SameNameFolded)) return t;
    exactCase = true;
    return nullptr;
  }

  // A base name has a virtual table of its own only when no other file claims it.
  template <typename Same>
  const CatalogTable* UniqueBaseName(const Text& name, Same same) {
    const CatalogTable* found = nullptr;
    for (const CatalogTable& t : *context_.tables) {
      if (!same(t.baseName, name)) continue;
      if (found != nullptr) return nullptr;
      found = &t;
    }
    return found;
  }

  void CheckFailedTable(const Text& name, size_t k) {
    if (context_.failedTables == nullptr) return;
    for (const auto& [file, message] : *context_.failedTables) {
      const Text base = file.substr(0, file.rfind('.'));
      if (SameNameFolded(file, name) || SameNameFolded(base, name)) Fail(k, message);
    }
  }

  // ---- literals beside typed columns ------------------------------------------------------------

  void LiteralPass(size_t a, size_t b) {
    if (used_.empty()) return;
    if (insertTable_ != nullptr) InsertedLiterals(b);
    for (size_t k = a; k < b; ++k) {
      const SqlToken& t = T(k);
      if (IsComparison(t)) {
        if (k + 1 < b && T(k + 1).kind == SqlToken::String) Convert(k + 1, TypeBefore(k, a));
        if (k > a && T(k - 1).kind == SqlToken::String) Convert(k - 1, TypeAfter(k + 1, b));
      } else if (IsWord(t, "BETWEEN")) {
        const TFieldType type = TypeBefore(k > a && IsWord(T(k - 1), "NOT") ? k - 1 : k, a);
        if (type == ftUnknown || k + 3 >= b) continue;
        if (T(k + 1).kind == SqlToken::String && IsWord(T(k + 2), "AND") &&
            T(k + 3).kind == SqlToken::String) {
          Convert(k + 1, type);
          Convert(k + 3, type);
        }
      } else if (IsWord(t, "IN") && k + 1 < b && IsSymbol(T(k + 1), "(")) {
        const TFieldType type = TypeBefore(k > a && IsWord(T(k - 1), "NOT") ? k - 1 : k, a);
        if (type == ftUnknown) continue;
        for (size_t j = k + 2; j + 1 < b; j += 2) {
          if (T(j).kind != SqlToken::String) break;
          Convert(j, type);
          if (!IsSymbol(T(j + 1), ",")) break;
        }
      }
    }
  }

  // INSERT INTO t [(columns)] VALUES (...), (...): a literal standing alone as a value is
  // converted for its column.
  void InsertedLiterals(size_t b) {
    std::vector<const CatalogColumn*> columns;
    size_t k = insertAt_;
    if (k < b && IsSymbol(T(k), "(")) {
      for (++k; k < b && !IsSymbol(T(k), ")"); ++k) {
        if (!IsName(T(k))) continue;
        const Text name = TokenValue(T(k));
        const CatalogColumn* found = nullptr;
        for (const CatalogColumn& c : insertTable_->columns)
          if (SameNameFolded(c.name, name)) found = &c;
        columns.push_back(found);
      }
      ++k;
    } else {
      for (const CatalogColumn& c : insertTable_->columns) columns.push_back(&c);
    }
    if (k >= b || !IsWord(T(k), "VALUES")) return;
    for (++k; k < b && IsSymbol(T(k), "(");) {
      const size_t close = MatchingParen(k);
      size_t item = 0, start = k + 1;
      int depth = 0;
      for (size_t j = k + 1; j <= close && j < b; ++j) {
        if (IsSymbol(T(j), "(")) ++depth;
        if (IsSymbol(T(j), ")") && j != close) --depth;
        if (depth == 0 && (IsSymbol(T(j), ",") || j == close)) {
          if (j == start + 1 && T(start).kind == SqlToken::String && item < columns.size() &&
              columns[item] != nullptr)
            Convert(start, PlainColumnType(columns[item]));
          ++item;
          start = j + 1;
        }
      }
      k = close + 1;
      if (k < b && IsSymbol(T(k), ",")) ++k;
    }
  }

  // The type that decides how a literal beside the operand ending just before k is written: a
  // date, time or logical column, or a call that CallType knows. ftUnknown for anything else.
  TFieldType TypeBefore(size_t k, size_t a) {
    if (k > a && IsSymbol(T(k - 1), ")")) {
      int depth = 0;
      size_t open = k - 1;
      for (;; --open) {
        if (IsSymbol(T(open), ")")) ++depth;
        if (IsSymbol(T(open), "(") && --depth == 0) break;
        if (open == a) return ftUnknown;
      }
      if (open == a ||
          (open - 1 > a && (IsSymbol(T(open - 2), ".") || IsArithmetic(T(open - 2)))))
        return ftUnknown;
      return CallType(open - 1, k - 1);
    }
    const CatalogColumn* column = ColumnBefore(k, a);
    return PlainColumnType(column);
  }

  // The type of the operand that starts at k, as TypeBefore reads it.
  TFieldType TypeAfter(size_t k, size_t b) {
    if (k + 1 < b && T(k).kind == SqlToken::Word && IsSymbol(T(k + 1), "(")) {
      const size_t close = MatchingParen(k + 1);
      if (close >= b) return ftUnknown;
      if (close + 1 < b && (IsSymbol(T(close + 1), ".") || IsArithmetic(T(close + 1))))
        return ftUnknown;
      return CallType(k, close);
    }
    const CatalogColumn* column = ColumnAfter(k, b);
    return PlainColumnType(column);
  }

  // A column's own affinity already turns a quoted number beside it into a number; only dates,
  // times and logicals need the rewriting.
  static TFieldType PlainColumnType(const CatalogColumn* column) {
    if (column == nullptr) return ftUnknown;
    switch (column->type) {
      case ftDate:
      case ftTime:
      case ftDateTime:
      case ftBoolean:
        return column->type;
      default:
        return ftUnknown;
    }
  }

  // The type of the call whose name is at `name` and whose ")" is at `close`: MIN or MAX of a
  // column, COUNT, SUM, AVG, EXTRACT, or CAST(... AS DATE|TIME|TIMESTAMP|BOOLEAN).
  TFieldType CallType(size_t name, size_t close) {
    const SqlToken& function = T(name);
    if (IsAnyWord(function, {"MIN", "MAX"})) {
      const size_t n = close - name - 2;  // tokens between the parentheses
      if (n == 1 && IsName(T(name + 2))) {
        if (const CatalogColumn* c = LookUpColumn(Text(), TokenValue(T(name + 2)))) return c->type;
      } else if (n == 3 && IsName(T(name + 2)) && IsSymbol(T(name + 3), ".") && IsName(T(name + 4))) {
        if (const CatalogColumn* c =
                LookUpColumn(TokenValue(T(name + 2)), TokenValue(T(name + 4))))
          return c->type;
      }
      return ftUnknown;
    }
    // Computed numbers have no affinity: a quoted number beside one would never equal it.
    if (IsAnyWord(function, {"EXTRACT", "COUNT"})) return ftInteger;
    if (IsAnyWord(function, {"SUM", "AVG"})) return ftFloat;
    if (IsWord(function, "CAST") && close >= name + 4 && T(close - 2).internal &&
        IsWord(T(close - 2), "AS")) {
      const SqlToken& type = T(close - 1);
      if (IsWord(type, "DATE")) return ftDate;
      if (IsWord(type, "TIME")) return ftTime;
      if (IsWord(type, "TIMESTAMP")) return ftDateTime;
      if (IsWord(type, "BOOLEAN")) return ftBoolean;
    }
    return ftUnknown;
  }

  // The column whose reference ends just before k.
  const CatalogColumn* ColumnBefore(size_t k, size_t a) {
    if (k <= a || !IsName(T(k - 1))) return nullptr;
    size_t start = k - 1;
    Text qualifier;
    if (start >= a + 2 && IsSymbol(T(start - 1), ".") && IsName(T(start - 2))) {
      start -= 2;
      qualifier = TokenValue(T(start));
    }
    if (start > a && (IsSymbol(T(start - 1), ".") || IsArithmetic(T(start - 1)))) return nullptr;
    return LookUpColumn(qualifier, TokenValue(T(k - 1)));
  }

  // The column whose reference starts at k.
  const CatalogColumn* ColumnAfter(size_t k, size_t b) {
    if (k >= b || !IsName(T(k))) return nullptr;
    size_t end = k + 1;
    Text qualifier, name = TokenValue(T(k));
    if (end < b && IsSymbol(T(end), ".")) {
      if (end + 1 >= b || !IsName(T(end + 1))) return nullptr;
      qualifier = name;
      name = TokenValue(T(end + 1));
      end += 2;
    }
    if (end < b && (IsSymbol(T(end), ".") || IsSymbol(T(end), "(") || IsArithmetic(T(end))))
      return nullptr;
    return LookUpColumn(qualifier, name);
  }

  const CatalogColumn* LookUpColumn(const Text& qualifier, const Text& name) {
    auto inTable = [&](const CatalogTable* table) -> const CatalogColumn* {
      for (const CatalogColumn& c : table->columns)
        if (SameNameFolded(c.name, name)) return &c;
      return nullptr;
    };
    if (!qualifier.empty()) {
      for (const ScopeName& s : scope_)
        if (SameNameFolded(s.name, qualifier)) return inTable(s.table);
      return nullptr;
    }
    for (const CatalogTable* table : used_)
      if (const CatalogColumn* c = inTable(table)) return c;
    return nullptr;
  }

  void Convert(size_t k, TFieldType type) {
    SqlToken& t = T(k);
    const Text value = TokenValue(t);
    IsoMoment moment;
    switch (type) {
      case ftBoolean: {
        const Text upper = UpperAscii(value);
        if (upper == "T" || upper == "TRUE") t.text = Text(1, '1');
        if (upper == "F" || upper == "FALSE") t.text = Text(1, '0');
        break;
      }
      case ftDate:
        if (ParseLocalMoment(value, moment) && moment.hasDate)
          t.text = QuoteSqlString(IsoDateText(moment));
        break;
      case ftDateTime:
        if (ParseLocalMoment(value, moment) && moment.hasDate)
          t.text = QuoteSqlString(IsoTimestampText(moment));
        break;
      case ftTime:
        if (ParseLocalMoment(value, moment) && moment.hasTime && !moment.hasDate)
          t.text = QuoteSqlString(IsoTimeText(moment));
        break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftFloat:
      case ftCurrency:
      case ftBCD:
        // What a numeric column's affinity would make of the text; a computed number has none.
        if (const Text number = Trimmed(value); IsNumber(number)) t.text = number;
        break;
      default:
        break;
    }
  }

  // ---- functions with keywords among their arguments ---------------------------------------------

  // The first marked keyword at the call's own level, or close.
  size_t Internal(const Call& call, size_t from, std::initializer_list<const char*> words) {
    int depth = 0;
    for (size_t j = from; j < call.close; ++j) {
      if (IsSymbol(T(j), "(")) ++depth;
      if (IsSymbol(T(j), ")")) --depth;
      if (depth == 0 && T(j).internal && IsAnyWord(T(j), words)) return j;
    }
    return call.close;
  }

  // An optional sign and up to 18 digits with at most one decimal point among them: a number
  // that SQLite reads as a numeric affinity would convert the text.
  static bool IsNumber(const Text& text) {
    size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    size_t digits = 0;
    bool pointSeen = false;
    for (; at < text.size(); ++at) {
      if (text[at] >= '0' && text[at] <= '9') {
        ++digits;
      } else if (text[at] == '.' && !pointSeen) {
        pointSeen = true;
      } else {
        return false;
      }
    }
    return digits > 0 && digits <= 18;
  }

  static Text Trimmed(const Text& text) {
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == Text::npos) return Text();
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
  }

  void RewriteCall(const Call& call) {
    switch (call.what) {
      case Call::Substring: {
        const size_t from = Internal(call, call.open + 1, {"FROM"});
        if (from == call.close) return;
        T(call.name).text = "substr";
        T(from).text = ",";
        const size_t forAt = Internal(call, from + 1, {"FOR"});
        if (forAt != call.close) T(forAt).text = ",";
        return;
      }
      case Call::Trim: {
        const size_t from = Internal(call, call.open + 1, {"FROM"});
        if (from == call.close) return;
        size_t side = call.open + 1;
        Text function = "trim";
        if (side < from && T(side).internal) {
          if (IsWord(T(side), "LEADING")) function = "ltrim";
          if (IsWord(T(side), "TRAILING")) function = "rtrim";
          ++side;
        }
        const Text characters = Trimmed(Render(side, from));
        Text text = function + "(" + Trimmed(Render(from + 1, call.close));
        if (!characters.empty()) text += ", " + characters;
        Replace(call.name, call.close + 1, text + ")");
        return;
      }
      case Call::Extract: {
        const size_t from = Internal(call, call.open + 1, {"FROM"});
        if (from == call.close) return;
        const Text part = UpperAscii(Trimmed(Render(call.open + 1, from)));
        Replace(call.name, call.close + 1,
                "EXTRACT(" + QuoteSqlString(part) + ", " + Trimmed(Render(from + 1, call.close)) +
                    ")");
        return;
      }
      case Call::Cast: {
        const size_t as = Internal(call, call.open + 1, {"AS"});
        if (as + 1 >= call.close) return;
        const SqlToken& type = T(as + 1);
        const Text value = Trimmed(Render(call.open + 1, as));
        Text function;
        if (IsWord(type, "DATE")) function = "CastAsDate";
        if (IsWord(type, "TIME")) function = "CastAsTime";
        if (IsWord(type, "TIMESTAMP")) function = "CastAsTimestamp";
        if (IsWord(type, "BOOLEAN")) function = "CastAsBoolean";
        if (!function.empty()) {
          if (as + 2 != call.close) return;
          Replace(call.name, call.close + 1, function + "(" + value + ")");
          return;
        }
        if (!IsAnyWord(type, {"CHAR", "CHARACTER", "VARCHAR"})) return;
        size_t j = as + 2;
        if (j < call.close && IsWord(T(j), "VARYING")) ++j;
        if (j == call.close) {
          Replace(call.name, call.close + 1, "CastAsChar(" + value + ")");
        } else if (j + 3 == call.close && IsSymbol(T(j), "(") &&
                   T(j + 1).kind == SqlToken::Number && IsSymbol(T(j + 2), ")")) {
          Replace(call.name, call.close + 1,
                  "CastAsChar(" + value + ", " + T(j + 1).text + ")");
        }
        return;
      }
    }
  }

  const Text& sql_;
  const LocalSqlContext& context_;
  std::vector<SqlToken> tokens_;
  std::vector<size_t> sig_;
  std::vector<Call> calls_;
  std::vector<ScopeName> scope_;
  std::vector<const CatalogTable*> used_;
  std::vector<Text> resultAliases_;
  const CatalogTable* insertTable_ = nullptr;  // the table after INSERT INTO
  size_t insertAt_ = 0;                        // what follows its name
};

}  // namespace

Text RewriteLocalSql(const Text& sql, const LocalSqlContext& context) {
  return Rewriter(sql, context).Run();
}

// The name without ":ALIAS:" or a directory, after checking that they denote the open database.
Text StripTableLocation(const Text& written, const LocalSqlContext& context) {
  if (!written.empty() && written[0] == ':') {
    const size_t close = written.find(':', 1);
    if (close == Text::npos) throw EDatabaseError("The table name " + written + " has no closing \":\"");
    const Text alias = written.substr(1, close - 1);
    bool known = false;
    for (const Text& a : context.aliases)
      if (SameNameFolded(a, alias)) known = true;
    if (!known)
      throw EDatabaseError("The alias " + alias +
                           " is not the open database; a query can use only the tables of its own database");
    return written.substr(close + 1);
  }
  const size_t slash = written.find_last_of("/\\");
  if (slash == Text::npos) return written;
  const Text file = written.substr(slash + 1);
  const Text directory = written.substr(0, slash);
  const Text open = NormalPath(context.directory, "/");
  const Text wanted = NormalPath(directory.empty() ? "/" : directory, open);
  if (context.directory.empty() || (wanted != open && !SameNameFolded(wanted, open)))
    throw EDatabaseError("The table " + written + " is outside the open database directory " +
                         context.directory);
  return file;
}
