/*
 * Answers both questions from a flat token list, without parsing. FirstStatement tokenizes the
 * first statement, Depths works out the nesting, and the two public functions look for their
 * keywords at depth zero, so that those inside subqueries do not count. A text whose shape they do
 * not recognise yields an empty name or nil instead of an error.
 */
#include "engine/sql/components/KMRQueryProviderText.h"

#include <cctype>
#include <memory>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/lexer/KMRLexer.h"

namespace {

// The tokens of a text's first statement, with the lexer whose text they point into.
struct FirstTokens {
  // Must live as long as the tokens. Being on the heap, it keeps its address when the struct is
  // returned.
  std::unique_ptr<TKMRLexer> lexer;
  std::vector<TToken> tokens;
};

// None when the text does not tokenize.
FirstTokens FirstStatement(const std::string& sql) {
  try {
    FirstTokens first;
    first.lexer = std::make_unique<TKMRLexer>(sql, true, nullptr);
    if (!first.lexer->NextCommand()) return first;
    TToken token;
    for (bool more = first.lexer->GetCurrentToken(token); more; more = first.lexer->GetNextToken(token))
      first.tokens.push_back(token);
    return first;
  } catch (const EKMRException&) {
    // Tokens read before the failure are dropped too, so that no answer rests on half a statement.
    return {};
  }
}

bool Is(const TToken& token, int16_t word) { return token.TokenType == tktReservedWord && token.ReservedWord == word; }

// MINUS, a set operator of this dialect that is no reserved word.
bool IsMinus(const std::string& text) {
  static const char kWord[] = "MINUS";
  if (text.size() != sizeof(kWord) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != kWord[i]) return false;
  return true;
}

bool IsName(const TToken& token) { return token.TokenType == tktString || token.TokenType == tktBracketedString; }

// Parenthesis depth before each token.
std::vector<int> Depths(const std::vector<TToken>& tokens) {
  // A parenthesis carries the depth outside it: "f ( a )" gives 0, 0, 1, 0.
  std::vector<int> depths;
  int depth = 0;
  for (const TToken& t : tokens) {
    if (t.TokenType == tktRightParenthesis) --depth;
    depths.push_back(depth);
    if (t.TokenType == tktLeftParenthesis) ++depth;
  }
  return depths;
}

}  // namespace

std::string SelectTableName(const std::string& sql) {
  const FirstTokens first = FirstStatement(sql);
  const std::vector<TToken>& tokens = first.tokens;
  if (tokens.empty() || !Is(tokens[0], ReservedWordId("SELECT"))) return {};
  const std::vector<int> depths = Depths(tokens);
  // Zero can stand for "no FROM yet" because token 0 is SELECT.
  size_t from = 0;
  // The scan goes on past FROM, since a set operator comes after the first SELECT's table.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (depths[i] != 0) continue;
    const TToken& t = tokens[i];
    for (int16_t word : {ReservedWordId("UNION"), ReservedWordId("INTERSECT"), ReservedWordId("EXCEPT")})
      if (Is(t, word)) return {};
    // An unbracketed name spelt like the operator is taken for it; a bracketed one is not.
    if ((t.TokenType == tktString || t.TokenType == tktReservedWord) && IsMinus(std::string(t.Text))) return {};
    if (from == 0 && Is(t, ReservedWordId("FROM"))) from = i;
  }
  // A derived table starts with a parenthesis, which is no name, and ends here.
  if (from == 0 || from + 1 >= tokens.size() || !IsName(tokens[from + 1])) return {};
  size_t next = from + 2;
  if (next < tokens.size() && tokens[next].TokenType == tktDot) return {};
  // An alias, with or without AS.
  if (next < tokens.size() && Is(tokens[next], ReservedWordId("AS"))) ++next;
  // The alias has to be passed first: in "FROM t x, u" the comma that reveals a second table comes
  // only after x.
  if (next < tokens.size() && IsName(tokens[next])) ++next;
  if (next < tokens.size()) {
    const TToken& t = tokens[next];
    if (t.TokenType == tktComma) return {};
    for (int16_t word : {ReservedWordId("JOIN"), ReservedWordId("INNER"), ReservedWordId("LEFT"),
                         ReservedWordId("RIGHT"), ReservedWordId("FULL"), ReservedWordId("CROSS"),
                         ReservedWordId("NATURAL")})
      if (Is(t, word)) return {};
  }
  return std::string(tokens[from + 1].Text);
}

std::unique_ptr<db::TIndexDef> OrderByIndex(const std::string& sql) {
  const FirstTokens first = FirstStatement(sql);
  const std::vector<TToken>& tokens = first.tokens;
  const std::vector<int> depths = Depths(tokens);
  size_t order = tokens.size();
  // Without a break the last match wins. The bound leaves room for BY and also copes with an empty
  // token list.
  for (size_t i = 0; i + 1 < tokens.size(); ++i)
    if (depths[i] == 0 && Is(tokens[i], ReservedWordId("ORDER")) && Is(tokens[i + 1], ReservedWordId("BY"))) order = i;
  if (order == tokens.size()) return nullptr;
  auto index = std::make_unique<db::TIndexDef>();
  for (size_t i = order + 2; i < tokens.size();) {
    if (!IsName(tokens[i])) return nullptr;
    std::string name(tokens[i++].Text);
    // A qualified column: its field name.
    while (i + 1 < tokens.size() && tokens[i].TokenType == tktDot && IsName(tokens[i + 1])) {
      name = tokens[i + 1].Text;
      i += 2;
    }
    // "ORDER BY t.a DESC, b" gives Fields "a;b" and DescFields "a".
    index->Fields += (index->Fields.empty() ? "" : ";") + name;
    if (i < tokens.size() && Is(tokens[i], ReservedWordId("DESC"))) {
      index->DescFields += (index->DescFields.empty() ? "" : ";") + name;
      ++i;
    } else if (i < tokens.size() && Is(tokens[i], ReservedWordId("ASC"))) {
      ++i;
    }
    if (i == tokens.size()) break;
    // Anything but a comma after an item, such as an operator of an expression, means that no
    // index definition can express the order.
    if (tokens[i].TokenType != tktComma) return nullptr;
    ++i;
  }
  return index->Fields.empty() ? nullptr : std::move(index);
}
