// Spare lexer: the split text of a processor that is gone, kept per thread for the processor made
// next. A program makes a query, runs a text and frees the query, over and over with the same
// few texts: a new processor whose text and parameter names are those of the spare takes the
// spare's tokens, rebound to its own parameter values, instead of splitting the text again. The
// spare keeps no parameter value while it waits.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TKMRLexer;

struct TKMRSpareLexer {
  std::unique_ptr<TKMRLexer> Lexer;
  std::vector<std::string> ParamNames;  // the names the lexer was bound from, in order
};

// The thread's spare, taken out (empty when there is none).
TKMRSpareLexer TakeSpareLexer();
// Keeps lexer (made from a text, not built token by token) as the thread's spare, in place of the
// one before; its parameter values are let go.
void GiveSpareLexer(std::unique_ptr<TKMRLexer> lexer, std::vector<std::string> paramNames);
