/*
 * Holds the parsing and table building that the definition statements share. Column lists are read
 * token by token into Columns and Indexes, and PRIMARY or UNIQUE written on a column adds to the
 * same Indexes as a separate index element. MakeTable and BuildIndexDefs later copy these records
 * into a table component, so they need a finished parse. The parsers hand over through the current
 * token: each leaves it just past what it read, except ParseInteger, which stops on its number.
 */
#include "engine/sql/ddl/KMRDDLTableManipulation.h"

#include <limits>

#include "engine/foundation/KMRCompression.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRAdvFieldDef.h"
#include "engine/sql/components/KMRAdvIndexDef.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/dml/KMRTargetTable.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/data/IndexDefs.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// Reserved words count as names, so code that accepts these kinds must test for its own keywords
// first, as ParseColumnList does with PRIMARY, UNIQUE and INDEX.
constexpr TKMRTokenKinds kNameKinds = {tktString, tktQuotedString, tktBracketedString, tktReservedWord};
constexpr const char* kEndFound = "Unexpected end of SQL command found at line %d, column %d";
constexpr const char* kFieldExpected = "Field name expected, but '%s' found at line %d, column %d";
constexpr const char* kIndexKeyword = "'INDEX' keyword expected, but '%s' found at line %d, column %d";


// A sign arrives as a token of its own with type tktString, so "-5" is read as two tokens.
bool IsSymbol(const TToken& token, const char* text) { return token.TokenType == tktString && token.Text == text; }

}  // namespace

// The member pointer selects which columns to list, and null takes them all. With a descending and
// b ascending, null and ',' give "a,b", while Descending gives "a". The separator is written only
// once the text has content, so a skipped first column leaves no leading separator.
std::string TKMRDDLTableManipulation::JoinIndexColumns(const std::vector<TKMRSQLIndexColumn>& columns,
                                                       uint8_t TKMRSQLIndexColumn::*flag, char separator) {
  std::string text;
  for (const TKMRSQLIndexColumn& c : columns)
    if (flag == nullptr || c.*flag != 0) text += (text.empty() ? "" : std::string(1, separator)) + c.Name;
  return text;
}

// An unnamed index gets a name built from its kind and columns: a primary key on a and b becomes
// "C_PK$a$b", a plain index on a becomes "i$a". Sort direction and case are not part of it, so two
// unnamed indexes of one kind over the same columns get equal names.
std::string TKMRSQLIndexRecord::IndexName() const {
  if (!Name.empty()) return Name;
  std::string name = Primary != 0 ? "C_PK" : Unique != 0 ? "C_Unique" : "i";
  for (const TKMRSQLIndexColumn& c : Columns) name += "$" + c.Name;
  return name;
}

void TKMRDDLTableManipulation::CheckEnd() {
  // GetCurrentToken returns true while a token is left, so success here means there is text after
  // the complete statement.
  if (GetCurrentToken()) RaiseFound(30246, "Unexpected token '%s' found at line %d, column %d");
}

void TKMRDDLTableManipulation::ParseTableName() {
  // The base parser writes into this statement's own members, from which MakeTable later takes the
  // file, the table name and the in-memory flag.
  TKMRSQLCommand::ParseTableName(DatabaseFile, TableName, InMemory, Alias, Password);
}

// Expects the current token to be the opening parenthesis. The first word of each element decides
// its kind: PRIMARY, UNIQUE and INDEX start an index element, and any other name starts a column.
void TKMRDDLTableManipulation::ParseColumnList() {
  if (Token.TokenType != tktLeftParenthesis) RaiseTokenExpected(30226, "(");
  for (;;) {
    if (!NextToken() || Token.TokenType == tktRightParenthesis) break;
    if (!IsKind(kNameKinds)) RaiseFound(30227, kFieldExpected);
    if (IsWord(ReservedWordId("PRIMARY"))) {
      TKMRSQLIndexRecord index;
      index.Primary = 1;
      ExpectNextToken({}, 0, "");
      if (IsWord(ReservedWordId("KEY"))) ExpectNextToken({}, 0, "");
      // Anything other than a parenthesis here is the key's name. "PRIMARY KEY pk (a)" stores pk,
      // while "PRIMARY KEY (a)" leaves Name empty for IndexName to fill in.
      if (Token.TokenType != tktLeftParenthesis) {
        index.Name = Token.Text;
        ExpectNextToken({}, 0, "");
      }
      ParseIndexColumns(index.Columns, 30274, 30333);
      Indexes.push_back(std::move(index));
    } else if (IsWord(ReservedWordId("UNIQUE")) || IsWord(ReservedWordId("INDEX"))) {
      TKMRSQLIndexRecord index;
      if (IsWord(ReservedWordId("UNIQUE"))) {
        index.Unique = 1;
        ExpectNextToken({tktReservedWord}, 30267, kIndexKeyword);
        if (!IsWord(ReservedWordId("INDEX"))) RaiseFound(30268, kIndexKeyword);
      }
      ExpectNextToken({}, 0, "");
      if (Token.TokenType != tktLeftParenthesis) {
        if (!IsKind(kNameKinds)) RaiseFound(30269, "index name expected, but '%s' found at line %d, column %d");
        index.Name = Token.Text;
        ExpectNextToken({}, 0, "");
      }
      ParseIndexColumns(index.Columns, 30274, 30333);
      Indexes.push_back(std::move(index));
    } else {
      ParseColumnDefinition();
    }
    // ParseIndexColumns has already stepped past its own closing parenthesis, so one seen here
    // closes the whole list.
    if (!HasToken() || Token.TokenType == tktRightParenthesis) break;
    if (Token.TokenType != tktComma) RaiseFound(30229, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
  }
  if (HasToken()) NextToken();
}

// Reads a parenthesised list from its opening parenthesis to just past the closing one. A list cut
// short raises the caller's endCode, and an empty "()" raises nameCode because a parenthesis is
// not a name.
void TKMRDDLTableManipulation::ParseIndexColumns(std::vector<TKMRSQLIndexColumn>& columns, int32_t nameCode,
                                                 int32_t endCode) {
  if (Token.TokenType != tktLeftParenthesis) RaiseTokenExpected(30273, "(");
  for (;;) {
    if (!NextToken()) RaiseKMR(endCode, kEndFound, {Token.Line, Token.Column});
    if (!IsKind(kNameKinds)) RaiseFound(nameCode, kFieldExpected);
    TKMRSQLIndexColumn column;
    column.Name = Token.Text;
    // Modifiers may come in any order and may repeat, the last one winning: "a DESC ASC" ends up
    // ascending. The first token that is no modifier ends the loop and must then be a comma or the
    // closing parenthesis.
    for (;;) {
      if (!NextToken()) RaiseKMR(endCode, kEndFound, {Token.Line, Token.Column});
      if (IsWord(ReservedWordId("ASC")))
        column.Descending = 0;
      else if (IsWord(ReservedWordId("DESC")))
        column.Descending = 1;
      else if (IsWord(ReservedWordId("CASE")))
        column.CaseInsensitive = 0;
      else if (IsWord(ReservedWordId("NOCASE")))
        column.CaseInsensitive = 1;
      else
        break;
    }
    columns.push_back(std::move(column));
    if (Token.TokenType == tktRightParenthesis) break;
    if (Token.TokenType != tktComma) RaiseFound(30276, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
  }
  NextToken();
}

// Without IF nothing is consumed and the answer is false. Once IF has been read there is no way
// back: NOT and EXISTS must follow, each with its own error code.
bool TKMRDDLTableManipulation::ParseIfNotExists(int32_t notCode, int32_t existsCode) {
  if (!IsWord(ReservedWordId("IF"))) return false;
  ExpectNextToken({}, 0, "");
  if (!IsWord(ReservedWordId("NOT"))) RaiseTokenExpected(notCode, "NOT");
  ExpectNextToken({}, 0, "");
  if (!IsWord(ReservedWordId("EXISTS"))) RaiseTokenExpected(existsCode, "EXISTS");
  ExpectNextToken({}, 0, "");
  return true;
}

// Reads a name and a type, then options in free order until a comma or closing parenthesis, which
// is left for ParseColumnList to judge.
void TKMRDDLTableManipulation::ParseColumnDefinition() {
  auto def = std::make_unique<TSQLFieldDef>();
  def->IfNotExists = ParseIfNotExists(30488, 30489) ? 1 : 0;
  def->Name = Token.Text;
  ExpectNextToken({tktString, tktBracketedString, tktReservedWord}, 30228,
                  "Field type expected, but '%s' found at line %d, column %d");
  ParseFieldType(*def);
  while (HasToken() && Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis) {
    if (IsWord(ReservedWordId("NOT"))) {
      if (!NextToken()) RaiseKMR(30237, kEndFound, {Token.Line, Token.Column});
      if (Token.TokenType != tktReservedWord)
        RaiseFound(30237, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      if (!IsWord(ReservedWordId("NULL"))) RaiseFound(2011, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      def->Required.Set(true);
      NextToken();
    } else if (IsWord(ReservedWordId("NULL"))) {
      def->Required.Set(false);
      NextToken();
    } else if (IsWord(ReservedWordId("DEFAULT"))) {
      ParseDefault(*def);
    } else if (IsWord(ReservedWordId("MINVALUE"))) {
      ParseBoundValue(def->MinValue, 30300);
      def->MinGiven = true;
    } else if (IsWord(ReservedWordId("MAXVALUE"))) {
      ParseBoundValue(def->MaxValue, 30300);
      def->MaxGiven = true;
    } else if (IsWord(ReservedWordId("NOMINVALUE")) || IsWord(ReservedWordId("NOMAXVALUE"))) {
      TKMRVariant& value = IsWord(ReservedWordId("NOMINVALUE")) ? def->MinValue : def->MaxValue;
      // The bound is emptied but still marked as given, which tells an explicit "no bound" apart
      // from an option that was not written.
      value.Clear(bftUnknown);
      (IsWord(ReservedWordId("NOMINVALUE")) ? def->MinGiven : def->MaxGiven) = true;
      NextToken();
    } else if (IsWord(ReservedWordId("BLOBBLOCKSIZE"))) {
      def->BlobBlockSize.Set(static_cast<int32_t>(ParseInteger()));
      // ParseInteger stops on the number itself, so the step past it has to be made here.
      NextToken();
    } else if (IsWord(ReservedWordId("BLOBCOMPRESSIONMODE"))) {
      def->BlobCompressionMode.Set(static_cast<uint8_t>(ParseInteger()));
      NextToken();
    } else if (IsWord(ReservedWordId("BLOBCOMPRESSIONALGORITHM"))) {
      ExpectNextToken({}, 0, "");
      def->BlobCompressionAlgorithm.Set(static_cast<uint8_t>(CompressionAlgorithmFromName(Token.Text)));
      NextToken();
    } else if (IsWord(ReservedWordId("PRIMARY")) || IsWord(ReservedWordId("UNIQUE"))) {
      TKMRSQLIndexRecord index;
      (IsWord(ReservedWordId("PRIMARY")) ? index.Primary : index.Unique) = 1;
      // A key on a column becomes an unnamed index over that column alone, ascending and
      // case-sensitive. "id INTEGER PRIMARY KEY" thus yields an index called "C_PK$id".
      index.Columns.push_back({def->Name, 0, 0});
      Indexes.push_back(std::move(index));
      NextToken();
      if (HasToken() && IsWord(ReservedWordId("KEY"))) NextToken();
    } else {
      NextToken();
    }
    if (HasToken() && !IsKind({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktInt, tktFloat,
                                tktRightParenthesis, tktComma}))
      RaiseFound(30229, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
  }
  // The column joins the list only when its definition has been read to the end, so an error on
  // the way adds no half-filled entry.
  Columns.push_back(std::move(def));
}

void TKMRDDLTableManipulation::ParseFieldType(TSQLFieldDef& def) {
  const TKMRAdvancedFieldType type = AdvancedTypeByName(Token.Text);
  if (type == aftUnknown) RaiseFound(30232, "Unknown field type '%s' at line %d, column %d");
  def.AdvancedType.Set(type);
  // These types must carry a length in parentheses, so a size of 20 is stored as 20; the other
  // types get size 0.
  const bool sized = type == aftChar || type == aftString || type == aftWideChar || type == aftWideString ||
                     type == aftBytes || type == aftVarBytes;
  if (sized) {
    ExpectNextToken({tktLeftParenthesis}, 30233, "'(' symbol expected, but '%s' found at line %d, column %d");
    ExpectNextToken({tktInt}, 30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    int64_t size = 0;
    // The text is converted as 64-bit first, so that a length above 2147483647 is noticed and
    // refused before the narrowing cast.
    if (!rtl::TryStrToInt64(Token.Text, size) || size < 0 || size > std::numeric_limits<int32_t>::max())
      RaiseFound(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    def.Size.Set(static_cast<int32_t>(size));
    ExpectNextToken({tktRightParenthesis}, 30236, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
  } else {
    def.Size.Set(0);
  }
  NextToken();
  // After an autoincrement type an opening parenthesis starts an option list, not a length.
  if (IsAutoincAdvancedType(type) && HasToken() && Token.TokenType == tktLeftParenthesis) ParseAutoincOptions(def);
}

// Starts on the opening parenthesis. Each round reads one option and leaves the token on its last
// word or number, so the single NextToken after the branches serves them all; a comma then starts
// another round.
void TKMRDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& def) {
  for (;;) {
    if (!NextToken()) RaiseKMR(30290, kEndFound, {Token.Line, Token.Column});
    if (IsWord(ReservedWordId("INCREMENT"))) {
      def.AutoincIncrement.Set(ParseInteger());
    } else if (IsWord(ReservedWordId("INITIALVALUE")) || IsWord(ReservedWordId("STARTVALUE"))) {
      def.AutoincInitialValue.Set(ParseInteger());
    } else if (IsWord(ReservedWordId("MINVALUE"))) {
      def.AutoincMinValue.Set(ParseInteger());
    } else if (IsWord(ReservedWordId("MAXVALUE"))) {
      def.AutoincMaxValue.Set(ParseInteger());
    } else if (IsWord(ReservedWordId("CYCLED")) || IsWord(ReservedWordId("NOCYCLED"))) {
      def.AutoincCycled.Set(IsWord(ReservedWordId("CYCLED")));
    } else if (IsWord(ReservedWordId("NOMINVALUE"))) {
      def.AutoincMinValue.Set(0);
    } else if (IsWord(ReservedWordId("NOMAXVALUE"))) {
      // No upper limit is stored as the largest 64-bit value, so the field holds a number in
      // either case.
      def.AutoincMaxValue.Set(std::numeric_limits<int64_t>::max());
    } else if (Token.TokenType == tktString || Token.TokenType == tktReservedWord) {
      // A type name chooses the variant of a plain AUTOINC column.
      const TKMRAdvancedFieldType named = AdvancedTypeByName(Token.Text);
      static const std::pair<TKMRAdvancedFieldType, TKMRAdvancedFieldType> kVariants[] = {
          {aftShortInt, aftAutoIncShortInt}, {aftSmallInt, aftAutoIncSmallInt}, {aftInteger, aftAutoInc},
          {aftLargeInt, aftAutoIncLargeInt}, {aftByte, aftAutoIncByte},         {aftWord, aftAutoIncWord},
          {aftCardinal, aftAutoIncCardinal}};
      // A name that is already an autoincrement type is taken as it is, and a plain one is mapped
      // through the table, so aftLargeInt becomes aftAutoIncLargeInt. A type in neither group
      // raises 30295.
      TKMRAdvancedFieldType chosen = IsAutoincAdvancedType(named) ? named : aftUnknown;
      for (const auto& [plain, autoinc] : kVariants)
        if (named == plain) chosen = autoinc;
      if (chosen == aftUnknown) RaiseFound(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d");
      // Only a column still typed aftAutoInc takes the variant. One declared as aftAutoIncByte
      // keeps its type, and once a different variant has been chosen a later name no longer
      // changes it.
      if (def.AdvancedType.Value == aftAutoInc) def.AdvancedType.Set(chosen);
    } else {
      RaiseFound(30294, "Unexpected token '%s' found at line %d, column %d");
    }
    if (!NextToken()) RaiseKMR(30290, kEndFound, {Token.Line, Token.Column});
    if (Token.TokenType == tktComma) continue;
    if (Token.TokenType != tktRightParenthesis) RaiseFound(30294, "Unexpected token '%s' found at line %d, column %d");
    NextToken();
    return;
  }
}

// Tries the forms in order: date and time words, quoted text, NULL, and finally an expression.
// Each path that succeeds sets DefaultGiven, even for a null default, and that flag is how a
// second DEFAULT on the column is refused.
void TKMRDDLTableManipulation::ParseDefault(TSQLFieldDef& def) {
  if (!NextToken()) RaiseKMR(30297, kEndFound, {Token.Line, Token.Column});
  if (def.DefaultGiven) RaiseKMR(30299, "default value for column '%s' declared twice", {def.Name});
  static const char* const kWords[] = {"NOW", "CURRENT_TIMESTAMP", "CURRENT_TIME", "CURRENT_DATE", "SYSDATE"};
  // This must come before the quoted-text branch: a quoted 'now' is stored as the bare word NOW,
  // where the later branch would keep it as a literal. The comparison is made in upper case, and
  // the spelling stored is the one from the table.
  if (Token.TokenType == tktReservedWord || Token.TokenType == tktQuotedString) {
    const std::string upper = rtl::AnsiUpperCase(Token.Text);
    for (const char* word : kWords)
      if (upper == word) {
        def.DefaultValue.SetAsWideString(rtl::AnsiToWide(word));
        def.DefaultGiven = true;
        NextToken();
        return;
      }
  }
  if (Token.TokenType == tktQuotedString) {
    // A text default is kept as a double-quoted literal: inner double quotes are doubled.
    std::string quoted = "\"";
    // The text a"b becomes "a""b", so an inner quote cannot be mistaken for the closing one.
    for (char c : Token.Text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    def.DefaultValue.SetAsWideString(rtl::AnsiToWide(quoted));
    def.DefaultGiven = true;
    NextToken();
    return;
  }
  if (IsWord(ReservedWordId("NULL"))) {
    def.DefaultValue.Clear(bftUnknown);
    def.DefaultGiven = true;
    NextToken();
    return;
  }
  // Parsing the expression moves the lexer on, so the starting token is copied for the error
  // messages to name its text and position.
  const TToken at = Token;
  TKMRExpression expression;
  expression.ParseValue(&Query, Lexer);
  // The expression parser read from the shared lexer directly, which leaves Token out of date
  // until it is loaded again.
  GetCurrentToken();
  if (expression.IsEmpty())
    RaiseKMR(30297, "Error parsing parameter '%s' at line %d, column %d", {at.Text, at.Line, at.Column});
  try {
    // The expression is evaluated now, and only its result is kept, as text: a default of 2 + 3 is
    // stored as 5. A null result is stored as an empty value. An EKMRException during evaluation
    // becomes 30297 at the starting position.
    TKMRVariant* value = expression.GetValue(true);
    if (value == nullptr || value->IsNull())
      def.DefaultValue.Clear(bftUnknown);
    else
      def.DefaultValue.SetAsWideString(rtl::AnsiToWide(value->GetAsString()));
  } catch (const EKMRException&) {
    RaiseKMR(30297, "Error parsing parameter '%s' at line %d, column %d", {at.Text, at.Line, at.Column});
  }
  def.DefaultGiven = true;
}

void TKMRDDLTableManipulation::ParseBoundValue(TKMRVariant& value, int32_t endCode) {
  if (!NextToken()) RaiseKMR(endCode, kEndFound, {Token.Line, Token.Column});
  std::string sign;
  if (IsSymbol(Token, "-") || IsSymbol(Token, "+")) {
    sign = Token.Text == "-" ? "-" : "";
    if (!NextToken()) RaiseKMR(endCode, kEndFound, {Token.Line, Token.Column});
  }
  const std::string text = sign + std::string(Token.Text);
  int64_t integer = 0;
  double real = 0;
  // Whole numbers stay integers as long as they fit in 64 bits. A larger one, such as
  // 9223372036854775808, fails the first conversion and is stored as a float by the next branch.
  if (Token.TokenType == tktInt && rtl::TryStrToInt64(text, integer))
    value.SetAsLargeInt(integer);
  else if ((Token.TokenType == tktFloat || Token.TokenType == tktInt) && rtl::TryStrToFloat(text, real))
    value.SetAsFloat(real);
  else
    RaiseFound(30292, "Integer expected, but '%s' found at line %d, column %d");
  NextToken();
}

// Moves from the option word to its number and returns with the number still current. A token of
// another kind raises 30292, and digits that do not convert to 64 bits raise 30291.
int64_t TKMRDDLTableManipulation::ParseInteger() {
  ExpectNextToken({}, 0, "");
  std::string text;
  if (IsSymbol(Token, "-") || IsSymbol(Token, "+")) {
    text = Token.Text == "-" ? "-" : "";
    ExpectNextToken({}, 0, "");
  }
  if (Token.TokenType != tktInt) RaiseFound(30292, "Integer expected, but '%s' found at line %d, column %d");
  int64_t value = 0;
  // The sign is joined on before converting, because the digits of -9223372036854775808 are out of
  // range without it. A plus sign has been dropped by now.
  if (!rtl::TryStrToInt64(text + std::string(Token.Text), value))
    RaiseFound(30291, "Integer expected, but '%s' found at line %d, column %d");
  return value;
}

// CREATE TABLE passes true, and the component's field definitions are replaced by the parsed
// columns. The statements on existing tables pass false and leave them untouched. The caller owns
// the result.
std::unique_ptr<TKMRTable> TKMRDDLTableManipulation::MakeTable(bool withColumns) {
  std::unique_ptr<TKMRTable> table = MakeTargetTable(Query, DatabaseFile, TableName, InMemory);
  if (withColumns) {
    table->AdvFieldDefs.Clear();
    for (const auto& column : Columns) column->CopyTo(table->AdvFieldDefs.Add());
  }
  return table;
}

void TKMRDDLTableManipulation::BuildIndexDefs(TKMRTable& table) const {
  table.IndexDefs().Clear();
  // Each index is written to both the current and the stored definitions, since creation fills
  // AdvFieldDefs while ALTER TABLE edits StoredAdvFieldDefs. New entries are appended; neither of
  // these two lists is cleared here.
  for (const TKMRSQLIndexRecord& index : Indexes)
    for (TKMRAdvIndexDefs* defs : {&table.AdvIndexDefs, &table.StoredAdvIndexDefs}) {
      TKMRAdvIndexDef& def = defs->Add();
      def.Name = index.IndexName();
      def.Fields = JoinIndexColumns(index.Columns, nullptr, ',');
      def.DescFields = JoinIndexColumns(index.Columns, &TKMRSQLIndexColumn::Descending, ',');
      def.CaseInsFields = JoinIndexColumns(index.Columns, &TKMRSQLIndexColumn::CaseInsensitive, ',');
      // Bit 1 marks a primary key and bit 2 a unique index, the same 2 that CREATE UNIQUE INDEX
      // passes to AddIndex. A plain index gets 0.
      def.Options = static_cast<uint8_t>((index.Primary != 0 ? 1 : 0) | (index.Unique != 0 ? 2 : 0));
    }
}
