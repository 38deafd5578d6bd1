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
// B-trees and their keys.
inline constexpr int32_t kIndexKeyTooLongCode = 20905;        // fewer than two entries fit a leaf or node page
inline constexpr int32_t kIndexPrefixNotTextCode = 20906;     // a maximum key length on a column that is not text
inline constexpr int32_t kIndexDamagedPageCode = 20907;       // "Index integrity error. Damaged page. PageNo=%d"
inline constexpr int32_t kIndexCircularDescentCode = 20908;   // a descent or FreeTree meets a page twice
inline constexpr int32_t kIndexTooDeepCode = 20909;           // a descent deeper than 32 levels
inline constexpr int32_t kIndexCircularLevelCode = 20910;     // a walk along one level meets a page twice
inline constexpr int32_t kIndexInvalidNeighbourCode = 20911;  // a linked neighbour of another kind
inline constexpr int32_t kIndexEmptyPageCode = 20912;         // a non-root page without entries
inline constexpr int32_t kIndexUnevenDepthCode = 20913;       // leaves at different depths
inline constexpr int32_t kIndexBulkLoadTargetCode = 20919;    // a bulk load into a tree that is not one empty root leaf
inline constexpr int32_t kIndexDuplicateKeyCode = 20918;      // "Cannot create unique index '%s'. Duplicate key found"
inline constexpr int32_t kIndexRecordMissingCode = 20950;     // "Index error: the record of an entry cannot be read. PageNo=%d, Slot=%d"
// Cipher framework.
inline constexpr int32_t kCipherPartialBlockCode = 20925;  // "%s cannot code %d bytes in ECB mode: ..." (not whole blocks)
// Field manager.
inline constexpr int32_t kAutoincOverflowCode = 20914;        // the next AUTOINC value does not fit 64 bits
inline constexpr int32_t kAutoincStateDamagedCode = 20915;    // saved AUTOINC state running past its buffer
// Disk tables: records, BLOBs and their stored state.
inline constexpr int32_t kMostUpdatedDamagedCode = 20940;  // "Table data is damaged: %s" (stored state runs past its data)
inline constexpr int32_t kBlobDamagedCode = 20941;         // "BLOB value is damaged: %s" (a stored BLOB that contradicts its pages)
inline constexpr int32_t kBitmapPositionCode = 20942;      // "Record position %d is out of the bitmap's range"
inline constexpr int32_t kSessionFailedCode = 20943;       // "Changes of the session were rolled back: an operation failed part way"
inline constexpr int32_t kBitmapNotBuiltCode = 20944;      // "The record bitmap of a filtered cursor is not built" (a filtered count or number asked without it)
inline constexpr int32_t kRecordPageNotOwnedCode = 20951;  // "Table data is damaged: record page %d is not the table's"

// In-memory and temporary stores (numbers from 20960 on).
inline constexpr int32_t kMemoryPagesFormatCode = 20960;  // "Invalid memory page stream: %s"
inline constexpr int32_t kMemoryBlobHandleCode = 20961;   // "No BLOB handle is left in this table"
inline constexpr int32_t kTemporaryBlobDamagedCode = 20962;  // "BLOB value is damaged: %s" (a temporary table's value header)
inline constexpr int32_t kEngineShutDownCode = 20963;  // "Database %s is not available: the engine was shut down"
// The local cursor.
inline constexpr int32_t kUnknownTableKindCode = 20964;     // "Table '%s' has no storage the cursor knows"
inline constexpr int32_t kCursorNotConnectedCode = 20965;   // "The session of table '%s' is not connected"
inline constexpr int32_t kPartialMatchConditionCode = 20966; // a partial-match condition reached the record search

// Database components (numbers from 20980 on).
inline constexpr int32_t kDataSetFlagRangeCode = 20980;  // "Invalid dataset flag %d: flags run from 0 to 15"
// Compaction, repair and conversion by copying (numbers from 20990 on).
inline constexpr int32_t kCopyInUseCode = 20990;       // "Database file '%s' is in use by another program and cannot be copied now"
inline constexpr int32_t kCopySelfTargetCode = 20991;  // "Cannot copy database file '%s' into itself"
inline constexpr int32_t kCopyReplaceCode = 20992;     // "Cannot replace the database file '%s': %s"
inline constexpr int32_t kCopyBackupCode = 20993;      // "Cannot keep a copy of the database file in '%s': %s"
inline constexpr int32_t kCopyReadOnlyCode = 20994;    // "Database file '%s' is read-only and cannot be replaced by its compacted copy"

// SQL processor (numbers from 20920 on).
inline constexpr int32_t kSQLNestedTooDeeplyCode = 20920;      // "Query is nested too deeply at line %d, column %d"
inline constexpr int32_t kSQLStatementNotAvailableCode = 20921;  // "Statement '%s' is not available at line %d, column %d"
inline constexpr int32_t kSQLQueryDatabaseMissingCode = 20922;  // "Database '%s' of the query is not open"
inline constexpr int32_t kSQLResultNotChangeableCode = 20923;  // "Rows of table '%s' cannot be changed through a grouped, joined or derived selection"
inline constexpr int32_t kSQLResultStoreRefusedCode = 20926;  // "A result store cannot %s (table '%s')" (an operation only a table component does)
inline constexpr int32_t kSQLIntoTableExistsCode = 20924;  // "Table '%s' of INTO already exists" (a SELECT never replaces a table)
