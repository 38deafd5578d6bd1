// IsExprOperatorSymbol: whether a name token's text is one of the operator symbols of the lexer
// (= <> < > <= >= + - / | ||). None of them names a field; "*" does (all fields) and is no
// operator here. Shared by the expression parser's rules and its shortcut for lone operands.
#pragma once

#include <string_view>

inline bool IsExprOperatorSymbol(std::string_view text) {
  switch (text.size()) {
    case 1:
      switch (text[0]) {
        case '=': case '<': case '>': case '+': case '-': case '/': case '|':
          return true;
        default:
          return false;
      }
    case 2:
      return text == "<>" || text == "<=" || text == ">=" || text == "||";
    default:
      return false;
  }
}
