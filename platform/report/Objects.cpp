/*
 * Reaches the members that the object kinds share through std::visit, so a new kind in the variant
 * needs name, rect and visible to compile. The references returned point into the object itself.
 */
#include "platform/report/Objects.h"

#include "platform/rtl/CaseMapping.h"

namespace report {

const std::string& NameOf(const Object& object) {
  return std::visit([](const auto& o) -> const std::string& { return o.name; }, object);
}

Rect& RectOf(Object& object) {
  return std::visit([](auto& o) -> Rect& { return o.rect; }, object);
}

const Rect& RectOf(const Object& object) {
  return std::visit([](const auto& o) -> const Rect& { return o.rect; }, object);
}

bool IsVisible(const Object& object) {
  return std::visit([](const auto& o) { return o.visible; }, object);
}

bool SameName(std::string_view a, std::string_view b) {
  // Windows-1252 has one byte per character, so names of different size cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (rtl::AnsiCharUpper(a[i]) != rtl::AnsiCharUpper(b[i])) return false;
  }
  return true;
}

}  // namespace report
