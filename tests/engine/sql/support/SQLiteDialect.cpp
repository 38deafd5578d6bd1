/*
 * Rewrites a statement in one pass from left to right and runs finished texts on a SQLite
 * connection. The scan takes a whole quoted literal, a whole word or one other character at a
 * time, so a keyword inside a literal is never rewritten. A single flag, whether WHERE has been
 * seen since the last semicolon, decides what an empty literal becomes. Both runners report a
 * failure as a non-fatal expectation, so the calling test goes on.
 */
#include "tests/engine/sql/support/SQLiteDialect.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string SQLiteText(const std::string& ours) {
  std::string out;
  bool inCondition = false;
  size_t i = 0;
  while (i < ours.size()) {
    const char c = ours[i];
    if (c == '"' || c == '\'') {
      // A literal up to its closing quote, a doubled quote standing for one.
      std::string value;
      size_t j = i + 1;
      for (; j < ours.size(); ++j) {
        if (ours[j] == c) {
          if (j + 1 < ours.size() && ours[j + 1] == c) {
            value += c;
            ++j;
            continue;
          }
          break;
        }
        value += ours[j];
      }
      // An unclosed literal leaves j at the end of the text, so i passes the size and the outer
      // loop stops.
      i = j + 1;
      if (value.empty() && !inCondition) {
        out += "NULL";
        continue;
      }
      out += '\'';
      // The value was collected with its quotes undoubled, so single quotes are doubled again:
      // "it's" becomes 'it''s'.
      for (char v : value) out += v == '\'' ? std::string("''") : std::string(1, v);
      out += '\'';
      continue;
    }
    if (IsWordChar(c)) {
      size_t j = i;
      while (j < ours.size() && IsWordChar(ours[j])) ++j;
      const std::string word = ours.substr(i, j - i);
      const std::string upper = Upper(word);
      i = j;
      if (upper == "WHERE") inCondition = true;
      // Without TRANSACTION as the next word, i still stands right after START, so the word and
      // the spaces behind it are copied as written.
      if (upper == "START") {
        size_t k = i;
        while (k < ours.size() && std::isspace(static_cast<unsigned char>(ours[k])) != 0) ++k;
        size_t e = k;
        while (e < ours.size() && IsWordChar(ours[e])) ++e;
        if (Upper(ours.substr(k, e - k)) == "TRANSACTION") {
          out += "BEGIN";
          i = e;
          continue;
        }
      }
      out += upper == "AUTOINC" ? std::string("INTEGER PRIMARY KEY AUTOINCREMENT") : word;
      continue;
    }
    if (c == ';') inCondition = false;
    out += c;
    ++i;
  }
  return out;
}

int64_t SQLiteExec(sqlite3* db, const std::string& text) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << text << ": " << (error ? error : "");
  sqlite3_free(error);
  return sqlite3_changes(db);
}

std::vector<std::string> SQLiteRows(sqlite3* db, const std::string& select) {
  std::vector<std::string> rows;
  const int rc = sqlite3_exec(
      db, select.c_str(),
      [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        // A nonzero answer would make sqlite3_exec stop with SQLITE_ABORT.
        return 0;
      },
      &rows, nullptr);
  EXPECT_EQ(rc, SQLITE_OK) << select;
  return rows;
}
