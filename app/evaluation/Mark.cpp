/*
 * Turns a mark into report text, using dashes when it has no value.
 */
#include "app/evaluation/Mark.h"

#include "app/evaluation/LiteralNota.h"
#include "platform/rtl/FloatText.h"

namespace evaluation {

// Presence is tested, not size: a mark of 0 gives "0".
std::string Mark::Text() const { return value ? rtl::FloatToStr(*value) : std::string(kNoMark); }

std::string Mark::GradeWord() const { return value ? LiteralNota(*value) : std::string(kNoGradeWord); }

}  // namespace evaluation
