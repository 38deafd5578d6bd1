#include "platform/data/ParamParser.h"

#include <cstring>

namespace db {

namespace {

// Characters that end a plain name (the lexer's separators).
bool EndsName(char c) {
  return std::strchr(" \t\r\n><=(),/*:?|;+-.'\"[]`", c) != nullptr || c == '\0';
}

// Skips a quoted part starting at text[i] (the opening character); returns the index after the
// closing one (or the end). The closing character written twice stands for one; `unquoted`
// receives the content when given.
size_t SkipQuoted(std::string_view text, size_t i, char close, std::string* unquoted) {
  ++i;
  while (i < text.size()) {
    if (text[i] == close) {
      if (close != '`' && i + 1 < text.size() && text[i + 1] == close) {
        if (unquoted) *unquoted += close;
        i += 2;
        continue;
      }
      return i + 1;
    }
    if (close == '`' && text[i] == '\\' && i + 1 < text.size()) {
      if (unquoted) *unquoted += text[i + 1];
      i += 2;
      continue;
    }
    if (unquoted) *unquoted += text[i];
    ++i;
  }
  return i;
}

}  // namespace

std::vector<TParamMarker> FindParamMarkers(std::string_view sql) {
  std::vector<TParamMarker> out;
  // Every marker starts with a colon: most statements have none, and need no scan.
  if (sql.find(':') == std::string_view::npos) return out;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
      continue;
    }
    if (c == '\'' || c == '"') {
      i = SkipQuoted(sql, i, c, nullptr);
      continue;
    }
    if (c == '[') {
      i = SkipQuoted(sql, i, ']', nullptr);
      continue;
    }
    if (c == '`') {
      i = SkipQuoted(sql, i, '`', nullptr);
      continue;
    }
    if (c == ':' && i + 1 < sql.size()) {
      const char n = sql[i + 1];
      TParamMarker m;
      m.Start = i;
      if (n == '\'' || n == '"' || n == '[') {
        const size_t end = SkipQuoted(sql, i + 1, n == '[' ? ']' : n, &m.Name);
        m.Length = end - i;
        out.push_back(std::move(m));
        i = end;
        continue;
      }
      size_t j = i + 1;
      while (j < sql.size() && !EndsName(sql[j])) ++j;
      if (j > i + 1) {
        m.Name = std::string(sql.substr(i + 1, j - i - 1));
        m.Length = j - i;
        out.push_back(std::move(m));
        i = j;
        continue;
      }
    }
    ++i;
  }
  return out;
}

}  // namespace db
