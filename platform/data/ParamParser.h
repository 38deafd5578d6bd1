// The parameter markers of an SQL text, as the engine's lexer binds them: a colon followed by a
// name (`:pnumero`, ending at a blank, an operator, a parenthesis, a comma, a dot or a quote), or
// by a quoted name (`:'a b'`, `:"x"`, `:[x]`; the closing character written twice stands for
// one). No marker is found inside text literals ('…', "…"), bracketed names ([…]), back-quoted
// names or comments (-- to the end of the line, /* … */). A colon followed by nothing that makes
// a name is no marker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

struct TParamMarker {
  std::string Name;
  size_t Start = 0;   // offset of the colon
  size_t Length = 0;  // bytes of the marker, colon included
};

std::vector<TParamMarker> FindParamMarkers(std::string_view sql);

}  // namespace db
