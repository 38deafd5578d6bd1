/*
 * Hands a split text from one processor to the next through a single slot per thread, which taking
 * empties.
 */
#include "engine/sql/processor/KMRSpareLexer.h"

#include <utility>

#include "engine/foundation/KMRThreadSpares.h"
#include "engine/values/lexer/KMRLexer.h"

namespace {

using SpareLexers = TKMRThreadSpares<TKMRSpareLexer, 1>;

}  // namespace

TKMRSpareLexer TakeSpareLexer() {
  std::optional<TKMRSpareLexer> spare = SpareLexers::Take();
  return spare ? std::move(*spare) : TKMRSpareLexer{};
}

void GiveSpareLexer(std::unique_ptr<TKMRLexer> lexer, std::vector<std::string> paramNames) {
  if (!lexer) return;
  lexer->ReleaseValues();
  TKMRSpareLexer spare{std::move(lexer), std::move(paramNames)};
  // The latest text takes the place of the one kept before.
  if (!SpareLexers::Give(spare)) {
    SpareLexers::Take();
    SpareLexers::Give(spare);
  }
}
