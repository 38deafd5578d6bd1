/*
 * Builds the prefixed message and throws it as EDatabaseError; the formatting variant ends in the
 * plain one, so both raise alike.
 */
#include "platform/data/DatabaseError.h"

#include "platform/data/Component.h"

namespace db {

std::string DatabaseErrorText(std::string_view message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty()) return component->Name() + ": " + std::string(message);
  return std::string(message);
}

void DatabaseError(std::string_view message, const TComponent* component) {
  throw EDatabaseError(DatabaseErrorText(message, component));
}

void DatabaseErrorFmt(std::string_view format, rtl::FormatArgs args, const TComponent* component) {
  // The prefix is added after formatting, so a '%' in a component's name is never taken for a
  // placeholder.
  DatabaseError(rtl::Format(format, args), component);
}

}  // namespace db
