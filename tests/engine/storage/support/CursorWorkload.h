// A workload through session and cursor for the crash tests: three tables of the pupils shape
// (K with a primary index, NAME NOT NULL with a descending case-insensitive index, B BLOB), one
// transaction that fills all three with small and multi-page BLOBs, then single inserts each
// committed on its own. The same code runs in the test and in the storage peer.
#pragma once

#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalSession.h"

namespace storagetest {

// The three empty tables.
void CreateWorkloadTables(TKMRLocalSession& session);
// The changes; after each commit, when given, states receives WorkloadDigest.
void RunWorkload(TKMRLocalSession& session, std::vector<std::string>* states = nullptr);
// The digests of the three tables (TableDigest), one string.
std::string WorkloadDigest(TKMRLocalSession& session);

}  // namespace storagetest
