#include "engine/values/lexer/KMRLexer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/lexer/KMRSQLParams.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

// The classes of a character, looked up by table.
enum : uint8_t {
  kBlank = 1,
  kSeparator = 2,  // starts a token of its own
  kDigit = 4,
  kNameRest = 8,  // a character a name being read takes without further question (see TakeRun)
  kNameStart = 16,
};

constexpr std::array<uint8_t, 256> kCharClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (size_t i = 0; i < classes.size(); ++i) classes[i] = kNameRest;
  for (char c : std::string_view(" \t\r\n")) classes[static_cast<uint8_t>(c)] = kBlank;
  for (char c : std::string_view("><=(),/*:?|")) classes[static_cast<uint8_t>(c)] = kSeparator;
  for (char c : std::string_view(";.+-")) classes[static_cast<uint8_t>(c)] = 0;
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<uint8_t>(c)] |= kDigit;
  for (uint8_t& cls : classes)
    if (cls == kNameRest) cls |= kNameStart;
  for (char c : std::string_view("'\"[`")) classes[static_cast<uint8_t>(c)] &= static_cast<uint8_t>(~kNameStart);
  return classes;
}();

bool HasClass(char c, uint8_t cls) { return (kCharClasses[static_cast<uint8_t>(c)] & cls) != 0; }
bool IsDigit(char c) { return HasClass(c, kDigit); }
bool IsBlank(char c) { return HasClass(c, kBlank); }
bool IsSeparator(char c) { return HasClass(c, kSeparator); }
// Every character a name token being read would take one at a time: all but the blanks, the
// separators, ";" (ends the statement), "." and "+" and "-" (each ends a name).
bool IsNameRest(char c) { return HasClass(c, kNameRest); }
// A character that begins a name: one a name takes, other than a digit (a number) and the
// opening characters of quoted strings and names.
bool IsNameStart(char c) { return HasClass(c, kNameStart); }
bool IsNumberChar(char c) { return IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-'; }

}  // namespace

// One pass over the text; fills the lexer's statements.
class TKMRLexer::Tokenizer {
 public:
  explicit Tokenizer(TKMRLexer& lexer) : lx_(lexer), s_(lexer.text_) {}

  void Run() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      // Names and blanks first, the most of a text: neither is one of the characters the rules
      // after them look for.
      if (!reading_ && IsNameStart(c)) {
        ReadName();
        continue;
      }
      if (IsBlank(c)) {
        FinishToken();
        char last = c;
        do {
          last = s_[pos_];
          Advance();
        } while (pos_ < s_.size() && IsBlank(s_[pos_]));
        prev_ = last;
        continue;
      }
      if (c == ';') {
        Advance();
        EndStatement();
        continue;
      }
      if (c == '-' && Peek(1) == '-') {
        // A comment separates tokens like a blank; the line feed that ends it goes with it.
        FinishToken();
        while (pos_ < s_.size() && s_[pos_] != '\n') Advance();
        if (pos_ < s_.size()) Advance();
        prev_ = ' ';
        continue;
      }
      if (c == '/' && Peek(1) == '*') {
        FinishToken();
        Advance();
        Advance();
        while (pos_ < s_.size() && !(s_[pos_] == '*' && Peek(1) == '/')) Advance();
        if (pos_ < s_.size()) {
          Advance();
          Advance();
        }
        prev_ = ' ';
        continue;
      }
      if (reading_ && TakeRun(c)) continue;
      if (reading_ && !StartsNewToken(c)) {
        AddChar(c);
      } else {
        FinishToken();
        StartToken();
      }
      prev_ = c;
    }
    EndStatement();
  }

 private:
  char Peek(size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  // Consumes one character and moves the line and column on.
  void Advance() {
    const char c = s_[pos_++];
    if (c == '\n') {
      ++line_;
      col_ = 1;
    } else if (c != '\r') {
      ++col_;
    }
  }

  TToken& Token() { return tokens_->back(); }

  // The rest of a name's characters (IsNameRest), or of a number's digits, in one step: none of
  // them ends the token, and each would be added alone the same way. False (nothing taken) when
  // c is no such character of the token being read.
  bool TakeRun(char c) {
    TToken& t = Token();
    if (t.TokenType == tktString) return TakeRunOf<IsNameRest>(t, c);
    if (t.TokenType == tktInt) return TakeRunOf<IsDigit>(t, c);
    return false;
  }

  template <bool (*Takes)(char)>
  bool TakeRunOf(TToken& t, char c) {
    if (!Takes(c)) return false;
    size_t end = pos_ + 1;
    while (end < s_.size() && Takes(s_[end])) ++end;
    t.Text = s_.substr(start_, end - start_);
    col_ += static_cast<int32_t>(end - pos_);
    pos_ = end;
    prev_ = s_[end - 1];
    return true;
  }

  bool StartsNewToken(char c) {
    const TTokenType kind = Token().TokenType;
    if (IsSeparator(c)) return true;
    if (c == '.' && kind != tktInt) return true;
    if (kind == tktDot && !IsDigit(c)) return true;
    if ((c == '+' || c == '-') && kind == tktString) return true;
    if ((c == '+' || c == '-') && kind == tktInt && prev_ != 'E' && prev_ != 'e') return true;
    return false;
  }

  void AddChar(char c) {
    TToken& t = Token();
    if (t.TokenType == tktInt && !IsNumberChar(c))
      RaiseKMR(30062, "Invalid numeric symbol '%s' at line %d, column %d", {std::string(1, c), line_, col_});
    if (t.TokenType == tktDot && IsDigit(c)) t.TokenType = tktInt;
    Advance();
    t.Text = s_.substr(start_, pos_ - start_);
  }

  // A new token at the position, of kind tktString and of the one character there, at the end
  // of the open statement (opened first when there is none).
  TToken& NewToken() {
    if (command_ < 0) OpenStatement();
    // Made in place at the end of the statement's tokens.
    TToken& t = tokens_->emplace_back();
    t.TokenType = tktString;
    t.Text = std::string_view(s_.data() + pos_, 1);
    start_ = pos_;
    t.Line = line_;
    t.Column = col_;
    return t;
  }

  // Opens a statement for the token at the position. Once a statement: kept out of NewToken,
  // which is made for every token and so compiles into the rules that read tokens.
  [[gnu::noinline]] void OpenStatement() {
    tokens_ = &lx_.commands_.emplace_back().Tokens;
    command_ = static_cast<int32_t>(lx_.commands_.size()) - 1;
    depth_ = 0;
    // A token takes five characters of the statement's text or so: one block holds most
    // statements' tokens instead of a run of doubling ones.
    const size_t end = std::min(s_.find(';', pos_), s_.size());
    tokens_->reserve(std::min<size_t>((end - pos_) / 5 + 4, 256));
  }

  // A name or a reserved word, read whole: what StartToken, TakeRun and Finish would make of it
  // one step at a time, since a name ends at the first character it does not take (IsNameRest)
  // whatever follows.
  void ReadName() {
    TToken& t = NewToken();
    size_t end = pos_ + 1;
    while (end < s_.size() && IsNameRest(s_[end])) ++end;
    t.Text = s_.substr(pos_, end - pos_);
    col_ += static_cast<int32_t>(end - pos_);
    pos_ = end;
    prev_ = s_[end - 1];
    const int16_t id = FindReservedWord(t.Text);
    if (id >= 0) {
      t.TokenType = tktReservedWord;
      t.ReservedWord = id;
    }
  }

  void StartToken() {
    const char c = s_[pos_];
    TToken& t = NewToken();

    switch (c) {
      case '\'':
      case '"':
        t.Text = ReadQuoted(c, false);
        t.TokenType = tktQuotedString;
        return;
      case '[':
        t.Text = ReadQuoted(']', false);
        t.TokenType = tktBracketedString;
        return;
      case '`':
        t.Text = ReadQuoted('`', true);
        backQuoted_ = true;
        Finish();
        return;
      case ':': {
        const char q = Peek(1);
        if (q == '\'' || q == '"' || q == '[') {
          Advance();
          t.Text = lx_.Keep(":" + std::string(ReadQuoted(q == '[' ? ']' : q, false)));
          Finish();
          return;
        }
        break;
      }
      case '(':
        t.TokenType = tktLeftParenthesis;
        ++depth_;
        openLine_ = t.Line;
        openCol_ = t.Column;
        Advance();
        return;
      case ')':
        t.TokenType = tktRightParenthesis;
        --depth_;
        closeLine_ = t.Line;
        closeCol_ = t.Column;
        Advance();
        return;
      case ',':
        t.TokenType = tktComma;
        Advance();
        return;
      case '.':
        t.TokenType = tktDot;
        Advance();
        reading_ = true;
        return;
      default:
        break;
    }
    if (IsDigit(c)) t.TokenType = tktInt;
    Advance();
    switch (c) {
      case '-': case '+': case '*': case '/': case '=':
        Finish();
        return;
      case '|':
        TakeFollowing("|");
        return;
      case '<':
        TakeFollowing("=>");
        return;
      case '>':
        TakeFollowing("=");
        return;
      default:
        reading_ = true;
        return;
    }
  }

  // An operator that may take one more character of the set; finished either way.
  void TakeFollowing(std::string_view set) {
    if (pos_ < s_.size() && set.find(s_[pos_]) != std::string_view::npos) {
      Advance();
      Token().Text = s_.substr(start_, pos_ - start_);
    }
    Finish();
  }

  // Reads a string from its opening character (at the position) up to close; without escape the
  // closing character written twice stands for one, with escape a backslash takes the next
  // character literally. A string the text ends in leaves the string flag set. The result is a
  // piece of the text unless a character stood doubled or escaped; then it is a text the lexer
  // keeps.
  std::string_view ReadQuoted(char close, bool escape) {
    const int32_t startLine = line_, startCol = col_;
    Advance();
    const size_t from = pos_;
    std::string text;    // the string read so far, once it differs from the piece of the text
    bool copy = false;
    auto startCopy = [&](size_t end) {
      if (!copy) text.assign(s_.substr(from, end - from));
      copy = true;
    };
    auto result = [&](size_t end) { return copy ? lx_.Keep(std::move(text)) : s_.substr(from, end - from); };
    for (;;) {
      if (pos_ >= s_.size()) {
        if (!stringOpen_) {
          stringOpen_ = true;
          stringLine_ = startLine;
          stringCol_ = startCol;
        }
        return result(pos_);
      }
      const char ch = s_[pos_];
      if (escape && ch == '\\' && pos_ + 1 < s_.size()) {
        startCopy(pos_);
        Advance();
        text += s_[pos_];
        Advance();
        continue;
      }
      if (ch == close) {
        const size_t end = pos_;
        Advance();
        if (!escape && pos_ < s_.size() && s_[pos_] == close) {
          startCopy(end);
          text += close;
          Advance();
          continue;
        }
        return result(end);
      }
      if (copy) text += ch;
      Advance();
    }
  }

  void FinishToken() {
    if (reading_) Finish();
  }

  void Finish() {
    reading_ = false;
    const bool backQuoted = backQuoted_;
    backQuoted_ = false;
    TToken& t = Token();
    if (t.TokenType == tktInt) {
      if (t.Text.find_first_of(".Ee") != std::string::npos) t.TokenType = tktFloat;
      return;
    }
    if (t.TokenType != tktString) return;
    if (!lx_.noParams_ && !t.Text.empty() && (t.Text[0] == ':' || t.Text[0] == '?')) {
      BindParameter(t);
      return;
    }
    const int16_t id = FindReservedWord(t.Text);
    if (id >= 0) {
      t.TokenType = tktReservedWord;
      t.ReservedWord = backQuoted ? kNoReservedWord : id;
    }
  }

  void BindParameter(TToken& t) {
    const TKMRSQLParams* params = lx_.params_;
    const TKMRSQLParam* param = nullptr;
    int32_t position = -1;
    std::string_view name;
    if (t.Text[0] == ':') {
      name = t.Text.substr(1);
      if (params != nullptr) param = params->FindParam(name);
      for (int32_t i = 0; param != nullptr && position < 0; ++i)
        if (&params->Items(i) == param) position = i;
    } else {
      // A "?" past the end of the list has no value, like an unknown name.
      if (params != nullptr && questionCount_ < params->Count()) {
        position = questionCount_;
        param = &params->Items(position);
      }
      ++questionCount_;
      name = lx_.Keep("Param" + std::to_string(questionCount_));
    }
    if (param == nullptr) RaiseKMR(30358, "Value for parameter '%s' not found", {name});
    auto value = std::make_unique<TKMRVariant>();
    value->Assign(*param, true);
    t.Value = value.get();
    lx_.values_.push_back(std::move(value));
    lx_.valueParams_.push_back(position);
    t.TokenType = tktParameter;
    t.Text = name;
  }

  void EndStatement() {
    if (command_ >= 0) FinishToken();
    if (depth_ > 0) RaiseKMR(30059, "Missing symbol ')' at line %d, column %d", {openLine_, openCol_});
    if (depth_ < 0) RaiseKMR(30060, "Unexpected symbol ')' found at line %d, column %d", {closeLine_, closeCol_});
    prev_ = ' ';
    if (stringOpen_) RaiseKMR(30061, "Unterminated string at line %d, column %d", {stringLine_, stringCol_});
    command_ = -1;
    depth_ = 0;
  }

  TKMRLexer& lx_;
  std::string_view s_;
  size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t col_ = 1;
  int32_t command_ = -1;  // the open statement, -1 none
  std::vector<TToken>* tokens_ = nullptr;  // the tokens of the open statement
  size_t start_ = 0;      // where the last token began in the text
  bool reading_ = false;  // the last token of the open statement is still being read
  bool backQuoted_ = false;
  int32_t depth_ = 0;
  int32_t openLine_ = 0, openCol_ = 0, closeLine_ = 0, closeCol_ = 0;
  int32_t questionCount_ = 0;
  char prev_ = ' ';
  bool stringOpen_ = false;
  int32_t stringLine_ = 0, stringCol_ = 0;
};

TKMRLexer::TKMRLexer(std::string_view text, bool noParams, const TKMRSQLParams* params)
    : text_(text), params_(params), noParams_(noParams) {
  Tokenizer(*this).Run();
}

TKMRLexer::~TKMRLexer() = default;

std::string_view TKMRLexer::Keep(std::string text) {
  return *texts_.emplace_back(std::make_unique<std::string>(std::move(text)));
}

bool TKMRLexer::NextCommand() {
  if (current_ < CommandCount()) ++current_;
  return current_ < CommandCount();
}

bool TKMRLexer::SetCurrentCommandIndex(int32_t index) {
  if (index < -1 || index > CommandCount()) return false;
  current_ = index;
  return Current() != nullptr;
}

bool TKMRLexer::GotoTokenPosition(int32_t position, TToken& token) {
  SetTokenPosition(position);
  return GetCurrentToken(token);
}

void TKMRLexer::AddCommand() {
  commands_.emplace_back();
  current_ = CommandCount() - 1;
}

void TKMRLexer::AddToken(const TToken& token) {
  if (Current() == nullptr) AddCommand();
  TSQLCommand* c = Current();
  c->Tokens.push_back(token);
  c->Tokens.back().Text = Keep(std::string(token.Text));
  if (token.Value != nullptr) {
    // The token may come from another lexer, which frees its values with itself: this lexer
    // keeps a copy of its own.
    auto value = std::make_unique<TKMRVariant>();
    value->Assign(*token.Value, true);
    c->Tokens.back().Value = value.get();
    values_.push_back(std::move(value));
    valueParams_.push_back(-1);
  }
  c->Position = c->TokenCount() - 1;
}

bool TKMRLexer::Rebind(const TKMRSQLParams& params) {
  for (int32_t position : valueParams_)
    if (position >= params.Count()) return false;
  for (size_t i = 0; i < values_.size(); ++i)
    if (valueParams_[i] >= 0) values_[i]->Assign(params.Items(valueParams_[i]), true);
  for (TSQLCommand& command : commands_) command.Position = 0;
  current_ = -1;
  params_ = &params;
  return true;
}

void TKMRLexer::ReleaseValues() {
  for (size_t i = 0; i < values_.size(); ++i)
    if (valueParams_[i] >= 0) values_[i]->Clear(bftUnknown);
}
