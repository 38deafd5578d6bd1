// Compaction, repair and conversion of the database component by copying.
#include "engine/sql/components/KMRDatabase.h"
#include "platform/rtl/Exception.h"

bool TKMRDatabase::CompactDatabase() { throw rtl::Exception("Compaction is not available yet"); }

bool TKMRDatabase::CompactDatabaseInto(const std::string& /*newFileName*/) {
  throw rtl::Exception("Compaction is not available yet");
}

void TKMRDatabase::RepairDatabase(std::string& /*log*/) { throw rtl::Exception("Repair is not available yet"); }
