/*
 * Finds bands and objects by name, first match or null, and raises the errors for failed lookups
 * and casts.
 */
#include "platform/report/Template.h"

#include "platform/report/ReportError.h"

namespace report {

// The pointer leads into the objects vector, so adding or removing objects invalidates it.
Object* Band::Find(std::string_view objectName) {
  for (Object& object : objects) {
    if (SameName(NameOf(object), objectName)) return &object;
  }
  return nullptr;
}

Band* Page::Find(std::string_view bandName) {
  for (Band& band : bands) {
    if (SameName(band.name, bandName)) return &band;
  }
  return nullptr;
}

void ThrowWrongKind(std::string_view objectName, const char* kind) {
  throw EReportError("Report object \"" + std::string(objectName) + "\" is not a " + kind);
}

void ThrowNoObject(std::string_view objectName) {
  throw EReportError("Report object \"" + std::string(objectName) + "\" not found");
}

}  // namespace report
