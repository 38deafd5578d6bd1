// Default values of fields: the parsed form of a default whose text is an expression, and the
// ownership of expressions by the units below the expression layer.
#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/definitions/KMRFieldDef.h"
#include "platform/rtl/TextEncoding.h"

namespace {

void FreeExpression(TKMRExpression* expression) { delete expression; }

}  // namespace

TKMROwnedExpression OwnExpression(std::unique_ptr<TKMRExpression> expression) {
  return TKMROwnedExpression(expression.release(), &FreeExpression);
}

void TKMRExpression::ParseDefaultValue(const std::string& text) {
  auto lexer = std::make_unique<TKMRLexer>(text, true, nullptr);
  if (lexer->CommandCount() == 0) RaiseKMR(30119, "Blank SQL command");
  lexer->NextCommand();
  ParseValue(nullptr, *lexer);
  ownedLexer_ = std::move(lexer);
}

void UpdateDefaultExpression(TKMRFieldDef& field) {
  field.DefaultExpression.reset();
  if (!TKMRExpression::IsDefaultExpression(field.DefaultValue)) return;
  auto expression = std::make_unique<TKMRExpression>();
  expression->ParseDefaultValue(rtl::WideToAnsi(field.DefaultValue.GetAsWideString()));
  field.DefaultExpression = OwnExpression(std::move(expression));
}
