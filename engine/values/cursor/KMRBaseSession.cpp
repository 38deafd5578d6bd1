/*
 * Provides the part of an engine session that needs no storage engine, the list of named objects,
 * and raises the abstract-call error for the operations that do need one. AddNamedObject uses the
 * two lookups to find the entry a new object replaces, so the list is searched from front to back
 * on every insertion.
 */
#include "engine/values/cursor/KMRBaseSession.h"

#include <algorithm>

#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/Exception.h"

bool TKMRBaseSession::GetConnected() { rtl::AbstractError(); }
void TKMRBaseSession::SetConnected(bool) { rtl::AbstractError(); }
bool TKMRBaseSession::GetFileFlag() { rtl::AbstractError(); }
void TKMRBaseSession::SetFileFlag(bool) { rtl::AbstractError(); }
void TKMRBaseSession::CreateDatabase() { rtl::AbstractError(); }
void TKMRBaseSession::GetTableNames(std::vector<std::string>&) { rtl::AbstractError(); }
bool TKMRBaseSession::TableExists(const std::string&) { rtl::AbstractError(); }
void TKMRBaseSession::StartTransaction() { rtl::AbstractError(); }
void TKMRBaseSession::Commit(bool) { rtl::AbstractError(); }
void TKMRBaseSession::Rollback() { rtl::AbstractError(); }
void TKMRBaseSession::Flush() { rtl::AbstractError(); }

void TKMRBaseSession::AddNamedObject(std::unique_ptr<TKMRSessionNamedObject> object) {
  if (object == nullptr) return;
  const TKMRSessionNamedObject* same = object->ObjectID == -1 ? FindNamedObjectByName(object->Name)
                                                              : FindNamedObjectByID(object->ObjectID);
  // Erasing destroys the earlier object, so a pointer to it that a caller got from a lookup ends
  // here.
  if (same != nullptr) {
    std::erase_if(namedObjects_, [same](const auto& o) { return o.get() == same; });
  }
  namedObjects_.push_back(std::move(object));
}

TKMRSessionNamedObject* TKMRBaseSession::FindNamedObjectByName(std::string_view name) {
  const std::string upper = rtl::AnsiUpperCase(name);
  for (const auto& o : namedObjects_) {
    if (rtl::AnsiUpperCase(o->Name) == upper) return o.get();
  }
  return nullptr;
}

// Objects made by name all carry -1, so searching for -1 gives the first of them.
TKMRSessionNamedObject* TKMRBaseSession::FindNamedObjectByID(int32_t objectID) {
  for (const auto& o : namedObjects_) {
    if (o->ObjectID == objectID) return o.get();
  }
  return nullptr;
}

// Removes at most one object; an unknown ObjectID changes nothing.
void TKMRBaseSession::DeleteNamedObject(int32_t objectID) {
  const auto it = std::find_if(namedObjects_.begin(), namedObjects_.end(),
                               [objectID](const auto& o) { return o->ObjectID == objectID; });
  if (it != namedObjects_.end()) namedObjects_.erase(it);
}
