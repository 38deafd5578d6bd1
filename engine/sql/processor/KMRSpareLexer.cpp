#include "engine/sql/processor/KMRSpareLexer.h"

#include <utility>

#include "engine/values/lexer/KMRLexer.h"

namespace {

struct SpareSlot {
  TKMRSpareLexer spare;
  ~SpareSlot();
};

// Set once the thread's slot is destroyed (processors destroyed after that free their lexers);
// trivially destructible, so it can be read after the slot is gone.
thread_local bool slotGone = false;
thread_local SpareSlot slot;

SpareSlot::~SpareSlot() { slotGone = true; }

}  // namespace

TKMRSpareLexer TakeSpareLexer() {
  if (slotGone) return {};
  return std::exchange(slot.spare, TKMRSpareLexer{});
}

void GiveSpareLexer(std::unique_ptr<TKMRLexer> lexer, std::vector<std::string> paramNames) {
  if (slotGone || !lexer) return;
  lexer->ReleaseValues();
  slot.spare.Lexer = std::move(lexer);
  slot.spare.ParamNames = std::move(paramNames);
}
