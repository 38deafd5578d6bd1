// Collation: the locale text comparison of the engine and the program. Every comparison uses the
// ICU Spanish collation ("es"), at tertiary strength (secondary when case is ignored, so accents
// still count), with punctuation not ignored (a hyphen or a blank is an ordinary symbol, as in a
// string sort). It never depends on the environment (LANG, LC_*): the order of stored indexes must
// be the same on every machine.
//
// 8-bit texts are Windows-1252 (see TextEncoding.h) and compare exactly as their UTF-16 widening
// does; they are compared from their first difference (ignoring case: the first difference beyond
// case; backing up where a contraction or a context-dependent character such as the middle dot
// after "l" lies there), and two letters of different primary weight there (accented or not), or
// the end of one text and a character of primary weight in the other, decide without a call into
// ICU. Results are < 0, 0 or > 0. Thread-safe: each thread uses its
// own collator, created on first use; texts of up to kCollationStackChars characters are compared
// without allocating.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/rtl/CaseMapping.h"

struct UCollator;

namespace rtl {

inline constexpr size_t kCollationStackChars = 512;

int CollateCompare(std::string_view a, std::string_view b, bool ignoreCase = false);
// Two 8-bit texts held in buffers of bound bytes, each ending at its first zero byte or at the
// bound, as CollateCompare orders them; no byte past the bound is read.
int CollateCompareTerminated(const char* a, const char* b, size_t bound, bool ignoreCase = false);
int CollateCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase = false);

// Two texts of which either may be cut short (cut: only its beginning is shown, the whole text may
// go on beyond it, as a text stored by a prefix): the order that every pair of whole texts so
// beginning has, or 0 when the shown parts leave it open (equal parts; parts that weigh the same
// at the primary level, differing only in accents, case or characters the collation ignores; one
// cut part whose primary weights all begin the other's). Two uncut texts compare as
// CollateCompare, 0 only when equal.
int CollateCompareCut(std::string_view a, bool aCut, std::string_view b, bool bCut, bool ignoreCase = false);
int CollateCompareCut(std::u16string_view a, bool aCut, std::u16string_view b, bool bCut, bool ignoreCase = false);

// Equality under the collation (CollateCompare(...) == 0).
inline bool CollateEqual(std::string_view a, std::string_view b, bool ignoreCase = false) {
  return CollateCompare(a, b, ignoreCase) == 0;
}
inline bool CollateEqual(std::u16string_view a, std::u16string_view b, bool ignoreCase = false) {
  return CollateCompare(a, b, ignoreCase) == 0;
}

// The calling thread's collator with the settings above (owned by the thread, never closed by the
// caller). For callers that drive ICU directly, such as the collation benchmark.
UCollator* ThreadCollator(bool ignoreCase);

}  // namespace rtl
