// The token rewrites that carry a statement of this engine to SQLite (declared in SQLiteMirror.h).
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/sql/support/SQLiteMirror.h"

namespace {

struct Token {
  enum Kind { Word, Number, Text, Symbol, Param } kind;
  std::string text;  // a text's content without its quotes
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<Token> Tokenize(const std::string& sql) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < sql.size();) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '\'' || c == '"') {
      // Either quote opens a text; a doubled quote inside it is one quote.
      std::string text;
      size_t j = i + 1;
      for (; j < sql.size(); ++j) {
        if (sql[j] == static_cast<char>(c)) {
          if (j + 1 < sql.size() && sql[j + 1] == static_cast<char>(c)) {
            text += sql[j++];
            continue;
          }
          break;
        }
        text += sql[j];
      }
      tokens.push_back({Token::Text, text});
      i = j + 1;
    } else if (c == ':' && i + 1 < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i + 1]))) {
      // A ":name" parameter, bound by name on both sides.
      size_t j = i + 1;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      tokens.push_back({Token::Param, sql.substr(i, j - i)});
      i = j;
    } else if (std::isdigit(c)) {
      size_t j = i;
      while (j < sql.size() && (std::isdigit(static_cast<unsigned char>(sql[j])) || sql[j] == '.')) ++j;
      tokens.push_back({Token::Number, sql.substr(i, j - i)});
      i = j;
    } else if (std::isalpha(c) || c == '_' || c >= 0x80) {
      size_t j = i;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' ||
                                static_cast<unsigned char>(sql[j]) >= 0x80))
        ++j;
      tokens.push_back({Token::Word, sql.substr(i, j - i)});
      i = j;
    } else {
      static const char* pairs[] = {"<>", "<=", ">=", "||"};
      size_t length = 1;
      for (const char* p : pairs)
        if (sql.compare(i, 2, p) == 0) length = 2;
      tokens.push_back({Token::Symbol, sql.substr(i, length)});
      i += length;
    }
  }
  return tokens;
}

const std::set<std::string>& Keywords() {
  static const std::set<std::string> words = {
      "SELECT", "FROM",  "WHERE",     "AND",      "OR",    "NOT",    "NULL",  "IN",            "LIKE",  "BETWEEN",
      "IS",     "AS",    "ON",        "JOIN",     "GROUP", "BY",     "ORDER", "HAVING",        "UNION", "ALL",
      "DISTINCT", "EXISTS", "ANY",    "SOME",     "TOP",   "ASC",    "DESC",  "INNER",         "LEFT",  "RIGHT",
      "FULL",   "OUTER", "CROSS",     "NATURAL",  "USING", "INTERSECT", "EXCEPT", "CORRESPONDING", "CASE", "WHEN",
      "THEN",   "ELSE",  "END",       "TRUE",     "FALSE", "COUNT",  "SUM",   "AVG",           "MIN",   "MAX"};
  return words;
}

bool IsWord(const std::vector<Token>& t, size_t i, const char* word) {
  return i < t.size() && t[i].kind == Token::Word && Upper(t[i].text) == word;
}
bool IsSymbol(const std::vector<Token>& t, size_t i, const char* symbol) {
  return i < t.size() && t[i].kind == Token::Symbol && t[i].text == symbol;
}
bool IsComparison(const std::vector<Token>& t, size_t i) {
  for (const char* op : {"=", "<>", "<", ">", "<=", ">="})
    if (IsSymbol(t, i, op)) return true;
  return false;
}

// The length of a column reference ("a" or "t.a") at i, 0 when there is none.
size_t FieldAt(const std::vector<Token>& t, size_t i) {
  auto name = [&](size_t k) { return k < t.size() && t[k].kind == Token::Word && !Keywords().count(Upper(t[k].text)); };
  if (!name(i) || IsSymbol(t, i + 1, "(")) return 0;
  if (IsSymbol(t, i + 1, ".") && name(i + 2)) return 3;
  return 1;
}

// A text (empty is NULL), NULL, or nothing: the length of a constant that is not a number at i.
bool NonNumberConstantAt(const std::vector<Token>& t, size_t i) { return t[i].kind == Token::Text || IsWord(t, i, "NULL"); }

std::string Render(const Token& token) {
  if (token.kind != Token::Text) return token.text;
  // An empty text is NULL in this engine: it is never stored and compares as NULL.
  if (token.text.empty()) return "NULL";
  std::string out = "'";
  for (char c : token.text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string Join(const std::vector<Token>& t, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += (i > from && t[i].text != "." && t[i - 1].text != "." ? " " : "") + Render(t[i]);
  return out;
}

bool ArithmeticBefore(const std::vector<Token>& t, size_t i) {
  return i > 0 && (IsSymbol(t, i - 1, "+") || IsSymbol(t, i - 1, "-") || IsSymbol(t, i - 1, "*") ||
                   IsSymbol(t, i - 1, "/") || IsSymbol(t, i - 1, "||"));
}

}  // namespace

std::string ToSQLite(const std::string& ours) {
  std::vector<Token> t = Tokenize(ours);
  // A DATE literal is kept as its ISO text, which orders as the date does.
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (IsWord(t, i, "DATE") && t[i + 1].kind == Token::Text) t.erase(t.begin() + static_cast<long>(i));
  // A transaction starts with BEGIN there.
  if (IsWord(t, 0, "START") && IsWord(t, 1, "TRANSACTION")) return "BEGIN";

  // TOP n, m gives n rows from the m-th on: LIMIT n OFFSET m - 1 at the end of the statement.
  std::string limit;
  for (size_t s = 0; s + 1 < t.size(); ++s) {
    if (!IsWord(t, s, "SELECT")) continue;
    size_t i = s + 1;
    if (IsWord(t, i, "DISTINCT") || IsWord(t, i, "ALL")) ++i;
    if (IsWord(t, i, "TOP") && i + 1 < t.size() && t[i + 1].kind == Token::Number) {
      size_t end = i + 2;
      long offset = 0;
      if (IsSymbol(t, end, ",") && end + 1 < t.size() && t[end + 1].kind == Token::Number) {
        offset = std::stol(t[end + 1].text) - 1;
        end += 2;
      }
      limit = " LIMIT " + t[i + 1].text + " OFFSET " + std::to_string(offset < 0 ? 0 : offset);
      t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(end));
    }
    break;
  }

  std::string out;
  auto emit = [&](const std::string& piece) { out += (out.empty() ? "" : " ") + piece; };
  bool assigning = false;  // between SET and WHERE of an UPDATE, "=" assigns
  for (size_t i = 0; i < t.size();) {
    if (IsWord(t, i, "SET")) assigning = true;
    if (IsWord(t, i, "WHERE")) assigning = false;
    // A concatenation: a chain joined by "||", or by "+" with a text among its terms. Its first
    // term NULL makes it NULL; a NULL later term adds nothing; an empty join is NULL.
    if ((FieldAt(t, i) || t[i].kind == Token::Text) && !ArithmeticBefore(t, i)) {
      std::vector<std::pair<size_t, size_t>> operands;
      bool text = false, bars = false;
      size_t k = i;
      while (true) {
        const size_t length = t[k].kind == Token::Text ? 1 : FieldAt(t, k);
        if (length == 0) break;
        text = text || t[k].kind == Token::Text;
        operands.push_back({k, k + length});
        k += length;
        if ((!IsSymbol(t, k, "+") && !IsSymbol(t, k, "||")) || k + 1 >= t.size()) break;
        bars = bars || IsSymbol(t, k, "||");
        ++k;
      }
      const size_t end = operands.back().second;
      if (operands.size() > 1 && (text || bars) && !IsSymbol(t, end, "+") && !IsSymbol(t, end, "||")) {
        std::string join;
        for (auto [from, to] : operands) {
          const std::string term = t[from].kind == Token::Text ? Render(t[from]) : Join(t, from, to);
          join += join.empty() ? term : " || COALESCE(" + term + ", '')";
        }
        // The join is a text: it orders by the Spanish collation as a column does.
        emit("NULLIF(" + join + ", '') COLLATE es");
        i = end;
        continue;
      }
    }
    if (const size_t field = FieldAt(t, i); field && !ArithmeticBefore(t, i)) {
      const std::string name = Join(t, i, i + field);
      size_t k = i + field;
      // A column against a text or NULL constant compares without strict NULLs: NULL sorts
      // before every value and equals NULL; the comparison is never NULL.
      if (!assigning && IsComparison(t, k) && k + 1 < t.size() && NonNumberConstantAt(t, k + 1) && !IsSymbol(t, k + 2, "+") &&
          !IsSymbol(t, k + 2, "||")) {
        const std::string op = t[k].text;
        const bool null = IsWord(t, k + 1, "NULL") || t[k + 1].text.empty();
        const std::string value = Render(t[k + 1]);
        if (null) {
          emit(op == "=" || op == "<=" ? "(" + name + " IS NULL)"
               : op == "<>" || op == ">" ? "(" + name + " IS NOT NULL)"
               : op == ">="              ? "(1 = 1)"
                                         : "(1 = 0)");
        } else if (op == "<" || op == "<=" || op == "<>") {
          emit("(" + name + " IS NULL OR " + name + " " + op + " " + value + ")");
        } else {
          emit("(" + name + " " + op + " " + value + " AND " + name + " IS NOT NULL)");
        }
        i = k + 2;
        continue;
      }
      const bool negated = IsWord(t, k, "NOT");
      const size_t word = k + (negated ? 1 : 0);
      // LIKE is case-sensitive and matches a NULL operand as the empty text (so NULL LIKE '%'
      // holds); a pattern that is a prefix and "%" compares the first characters the same way.
      if (IsWord(t, word, "LIKE")) {
        emit("COALESCE(" + name + ", '')" + (negated ? " NOT" : "") + " LIKE");
        i = word + 1;
        continue;
      }
      // BETWEEN ignores case (on COALESCE(column, NULL), as an IN-list below).
      if (IsWord(t, word, "BETWEEN")) {
        emit("COALESCE(" + name + ", NULL) COLLATE es_ci" + (negated ? " NOT" : "") + " BETWEEN");
        i = word + 1;
        continue;
      }
      // An IN-list ignores case and a NULL item in it never matches (NOT IN holds beside one);
      // IN (subquery) is left as it is: it compares with case.
      if (IsWord(t, word, "IN") && IsSymbol(t, word + 1, "(") && !IsWord(t, word + 2, "SELECT")) {
        // Written on COALESCE(column, NULL), the same value: SQLite carries a constraint on a column over a join's
        // equality to the other column, and there compares in that column's collation.
        std::string items;
        size_t j = word + 2;
        for (; j < t.size() && !IsSymbol(t, j, ")"); ++j) {
          if (IsSymbol(t, j, ",") || IsWord(t, j, "NULL") || (t[j].kind == Token::Text && t[j].text.empty())) continue;
          items += (items.empty() ? "" : " OR ") + ("COALESCE(" + name + ", NULL) COLLATE es_ci = ") + Render(t[j]);
        }
        emit(std::string(negated ? "NOT " : "") + "(" + (items.empty() ? "1 = 0" : items) + ")");
        i = j + 1;
        continue;
      }
    }
    // MIN and MAX ignore case.
    if ((IsWord(t, i, "MIN") || IsWord(t, i, "MAX")) && IsSymbol(t, i + 1, "(")) {
      const size_t field = FieldAt(t, i + 2);
      if (field && IsSymbol(t, i + 2 + field, ")")) {
        emit(t[i].text + "(" + Join(t, i + 2, i + 2 + field) + " COLLATE es_ci)");
        i += 3 + field;
        continue;
      }
    }
    emit(Render(t[i]));
    ++i;
  }
  return out + limit;
}
