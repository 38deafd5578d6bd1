#include "app/evaluation/INFOCENUU.h"

namespace evaluation {

bool CountsInAverages(const std::optional<std::string>& medidas) {
  return !medidas || (*medidas != "ACS" && *medidas != "DLC");
}

SetMarks NotasCentro6(std::span<const SixthYearPupil> pupils, const std::optional<std::string>& grupo) {
  SetSums sums;
  for (const SixthYearPupil& pupil : pupils)
    if (CountsInAverages(pupil.medidas) && (!grupo || pupil.grupo == *grupo)) sums.Add(pupil.points);
  return NotasConjunto(sums);
}

}  // namespace evaluation
