// Native error codes of the engine's own failure sites: places where the engine refuses bad input
// or damage that the engine's code list has no code for. Every such code is declared here, in one
// place, so that no two sites share a number and none collides with the engine's own list.
//
// New codes take the next free number of the reserved range 20900..20999. The four expression
// codes below came before the range and keep their numbers (callers and stored logs know them).
#pragma once

#include <cstdint>

// Expressions (before the reserved range).
inline constexpr int32_t kExprNestedTooDeeplyCode = 30507;      // "Expression is nested too deeply at line %d, column %d"
inline constexpr int32_t kExprArgumentExpectedCode = 30508;     // a malformed COALESCE
inline constexpr int32_t kExprSubqueryNotAllowedCode = 30510;   // "Subquery not allowed in this expression at line %d, column %d"
inline constexpr int32_t kExprLastAutoincNotAllowedCode = 30511; // "LASTAUTOINC not allowed in this expression at line %d, column %d"

// Reserved range 20900..20999.
// Page layer: the rollback journal.
inline constexpr int32_t kJournalWriteCode = 20901;   // writing the journal
inline constexpr int32_t kJournalReadCode = 20902;    // reading it back for a recovery
inline constexpr int32_t kJournalRemoveCode = 20903;  // "Cannot delete the journal '%s'. ErrorMessage: %s"
inline constexpr int32_t kReadOnlyCommitCode = 20904; // "Cannot write changes. Database file is opened read-only"
