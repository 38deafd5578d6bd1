// The messages of the engine's components, in one table. Placeholders follow rtl::Format.
#pragma once

#include <cstdint>

// Session components.
inline constexpr const char* kKMRInvalidSessionName = "Invalid session name '%s'";  // 20002
// A number that goes with a text stands in a constant of its own, so code that raises the error
// has to pass both.
inline constexpr int32_t kKMRInvalidSessionNameCode = 20002;
inline constexpr const char* kKMREngineNotInitialized = "Database Engine is not initialized";  // 20007
inline constexpr int32_t kKMREngineNotInitializedCode = 20007;
inline constexpr const char* kKMRSessionNameMissing = "Session name missing";
inline constexpr const char* kKMRSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* kKMRDuplicateSessionName = "Duplicate session name '%s'";
inline constexpr const char* kKMRAutoSessionTooMany =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";
// The placeholder takes the name of the session that already has AutoSessionName enabled, not of
// the one being added.
inline constexpr const char* kKMRAutoSessionExists =
    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled";
inline constexpr const char* kKMRSessionNameAuto = "Cannot modify SessionName while AutoSessionName is enabled";

// Database components.
inline constexpr const char* kKMRCurrentVersion = "7.30 ";
inline constexpr const char* kKMRDatabaseNameMissing = "Database name missing";
inline constexpr const char* kKMRDatabaseFileMissing = "Database file '%s' does not exist";
inline constexpr const char* kKMRDatabaseOpenError = "Database open error";
// This text and the next serve opposite conditions: here the database must be closed first, there
// it must be opened.
inline constexpr const char* kKMRDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* kKMRDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* kKMRInTransaction = "Database is already within a transaction";
inline constexpr const char* kKMRDuplicateDatabaseName = "Duplicate database name '%s'";
inline constexpr const char* kKMRCannotCreateDatabase = "Cannot create database";
// Adjacent literals are joined as they stand, so the space ending the first one keeps its last
// word apart from "format".
inline constexpr const char* kKMROldFormat =
    "Database file you are opening is of old format. It will be converted to the current Kenmora Database "
    "format now. It is recommended to make a backup of the database before continuing.";
inline constexpr const char* kKMRAskRepair = "Database file was not correctly closed last time. Do you want to repair it?";
inline constexpr const char* kKMRConvertFailed =
    "Cannot convert database to the new format. Please contact the support of Kenmora Database about this "
    "issue and keep a copy of the file.";
inline constexpr int32_t kKMRConvertFailedCode = 20238;
// Only the number is kept here; this table has no text under the matching name.
inline constexpr int32_t kKMRWrongPasswordCode = 30445;
// Takes two strings, the file and then the reason: "a.db" and "access denied" give "Cannot delete
// the database file 'a.db': access denied".
inline constexpr const char* kKMRDeleteFailed = "Cannot delete the database file '%s': %s";

// Datasets.
inline constexpr const char* kKMRNilPointer = "Nil pointer occured";
inline constexpr const char* kKMRDatabaseNameBlank = "DatabaseName property is blank";
inline constexpr const char* kKMRCannotCreateHandle = "Error creating table handle";  // 20001
// TKMRSpilledDistinctKeys raises the same number and words from its own literal, so a change here
// does not reach it.
inline constexpr const char* kKMRCannotRetrieveRecord = "Cannot retrieve record";  // 10026
inline constexpr const char* kKMRDataSetNotOpened = "Dataset is not opened";
inline constexpr const char* kKMRNotInsertOrEdit = "Dataset is not in insert or edit mode";
// TKMRBLOBStream raises this with 10106, a number written at the throw and not in this table.
inline constexpr const char* kKMRDataSetReadOnly = "Dataset is in read only mode";
// Close to kKMRNotInsertOrEdit but worded differently, so replacing one by the other changes the
// message shown.
inline constexpr const char* kKMRNotEditOrInsert = "Dataset not in edit or insert mode";
// The name is put in without quotes, unlike the session and database names above: "IX1" gives
// "Cannot find index IX1".
inline constexpr const char* kKMRCannotFindIndex = "Cannot find index %s";  // 10325
inline constexpr const char* kKMRFieldNotInIndex = "Field %s is not in the current index";  // 20019
inline constexpr const char* kKMRLocateClosed = "Cannot perform LOCATE on a closed dataset";  // 10271
// Takes an integer, such as 16. The bounds are part of the text, so a change to the range of flags
// has to be made here as well.
inline constexpr const char* kKMRInvalidDBFlag = "Invalid dataset flag %d: flags run from 0 to 15";
