// TKMRParameterConstants: the constants a parsed statement took from its parameters' values, so
// that the statement, kept parsed, can run again on new values of the same parameters without
// parsing its text again.
//
// It answers for a parse only where the values shaped nothing but these constants (Covers): every
// parameter token of the statement fed at least one constant, each constant still holds the value
// as it was copied (the parse rewrote none in place, as a LIKE pattern's), and no parameter stands
// where its text steers the parse (after LIKE or ESCAPE; a table name, an alias or a row count
// feeds no constant at all). A tree with a subquery, or with LASTAUTOINC (which holds a table
// open), is never covered. A later value goes into the constants only when it has the storage
// type and the nullness of the one the parse saw (TakeValues): a NULL, or a value of another type,
// may be parsed otherwise, so the statement is parsed again instead.
#pragma once

#include <vector>

#include "engine/values/variant/KMRFieldTypes.h"

class TKMRExprNode;
class TKMRExprNodeConst;
class TKMRLexer;
class TKMRVariant;

class TKMRParameterConstants {
 public:
  // Adds the parameter constants of the tree under root (nil adds nothing).
  void Collect(TKMRExprNode* root);
  // Tells that a part of the statement was parsed from a lexer of its own, into which the value
  // source of one of the statement's parameter tokens was copied as copy.
  void AddCopy(TKMRVariant* copy, const TKMRVariant* source) { copies_.push_back({copy, source}); }
  // Whether the parse of the lexer's current statement depended on its parameters' values only
  // through the constants collected (a constant of a copy stands for the copy's source). The
  // lexer's position is kept.
  bool Covers(TKMRLexer& lexer) const;
  // Takes the parameters' current values into the copies, then into the constants; false, with
  // no constant changed, when a value's storage type or nullness is not the one the parse saw.
  bool TakeValues();

 private:
  struct Constant {
    TKMRExprNodeConst* Node;
    TKMRBaseFieldType Type;
    bool Null;
    bool AsCopied;  // the node held the parameter's value when collected
  };
  struct Copy {
    TKMRVariant* Value;
    const TKMRVariant* Source;
  };
  std::vector<Constant> constants_;
  std::vector<Copy> copies_;
  // A node was collected that holds a statement or a table of its own.
  bool ownsMore_ = false;
};
