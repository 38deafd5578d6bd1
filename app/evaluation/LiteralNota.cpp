/*
 * Maps a rounded mark to its grade word through adjoining ranges.
 */
#include "app/evaluation/LiteralNota.h"

namespace evaluation {

std::string LiteralNota(double x) {
  if (x >= 0 && x < 5) return "INSUFICIENTE";
  if (x >= 5 && x < 6) return "SUFICIENTE";
  if (x >= 6 && x < 7) return "BIEN";
  if (x >= 7 && x < 9) return "NOTABLE";
  if (x >= 9 && x <= 10) return "SOBRESALIENTE";
  // A NaN fails every comparison and ends here too.
  return "";
}

}  // namespace evaluation
