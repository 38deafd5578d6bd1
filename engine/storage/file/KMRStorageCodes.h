// Native error codes of the page layer's own failure sites that the engine's code list does not
// have: the rollback journal. They are kept together in 20901..20919.
#pragma once

#include <cstdint>

inline constexpr int32_t kJournalWriteCode = 20901;   // writing the journal
inline constexpr int32_t kJournalReadCode = 20902;    // reading it back for a recovery
inline constexpr int32_t kJournalRemoveCode = 20903;  // "Cannot delete the journal '%s'. ErrorMessage: %s"
inline constexpr int32_t kReadOnlyCommitCode = 20904; // "Cannot write changes. Database file is opened read-only"
