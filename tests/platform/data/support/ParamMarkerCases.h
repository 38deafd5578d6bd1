// The marker table shared by the framework's parameter parser test and the check of the parser
// against the engine's lexer: an SQL text and the parameter names in the order they appear.
#pragma once

#include <string>
#include <vector>

namespace dbtest {

struct ParamMarkerCase {
  std::string sql;
  std::vector<std::string> names;
};

inline const std::vector<ParamMarkerCase> kParamMarkerCases{
    {"select * from alumnos where numero=:pnumero", {"pnumero"}},
    {"select a from t where x=:pcurso and y=:pgrupo", {"pcurso", "pgrupo"}},
    {"select a from t where x=:'a b'", {"a b"}},
    {"select a from t where x=:\"q\"", {"q"}},
    {"select a from t where x=:[x]", {"x"}},
    {"select a from t where x=\":\"", {}},
    {"select a from t where x='a:b'", {}},
    {"select a from t where x=\"it's :no\"", {}},
    {"select [a:b] from t", {}},
    {"select a from t -- :comment\nwhere x=:p1", {"p1"}},
    {"select a /* :hidden */ from t where x=:p2", {"p2"}},
    {"select a from t where (x=:p3)", {"p3"}},
    {"select a from t where x=:p4,y", {"p4"}},
    {"select a from t where x = :pend", {"pend"}},
    {"select a from t where x=:'it''s'", {"it's"}},
    {"select a from t where x='p'", {}},
};

}  // namespace dbtest
