/*
 * Raises an exception from every conversion and check, with the message supplied by the concrete
 * format; even IsValid throws rather than returning false.
 */
#include "engine/foundation/KMRStringFormatWithoutTable.h"

#include "platform/rtl/Exception.h"

std::string TStringFormatWithoutTable::FromText(std::string_view) const {
  throw rtl::Exception(MissingTableMessage());
}

std::string TStringFormatWithoutTable::ToText(std::string_view) const {
  throw rtl::Exception(MissingTableMessage());
}

bool TStringFormatWithoutTable::IsValid(std::string_view) const { throw rtl::Exception(MissingTableMessage()); }
