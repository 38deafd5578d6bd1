/*
 * Turns page type numbers into display names and raises the caller's own error code when a page is
 * not of the type expected.
 */
#include "engine/storage/file/KMRPageTypes.h"

#include "engine/foundation/KMRExcept.h"

std::string GetPageTypeName(TKMRPageType pageType) {
  static const char* const kNames[] = {
      "Unknown Page",       "Empty Page",      "EAM Page",          "PFS Page",
      "FileSystemDirectory Page", "ActiveSessionList Page", "TableList Page", "TableLocks Page",
      "TableMetaData Page", "TableMostUpdated Page", "TableRecord Page", "TableBlob Page",
      "TableIndex Page",
  };
  // The bound keeps the index inside kNames, whose 13 entries follow the enum values 0 to 12;
  // ptAnyPage (255) has no name and raises.
  if (pageType > ptTableIndex) RaiseKMR(30382, "Unknown Page Type: (%d)", {pageType});
  return kNames[pageType];
}

void CheckPageType(TKMRPageType found, TKMRPageType expected, int32_t nativeCode) {
  if (found == expected) return;
  RaiseKMR(nativeCode, "Wrong page type. Found '%s', but expecting: '%s'",
           {GetPageTypeName(found), GetPageTypeName(expected)});
}
