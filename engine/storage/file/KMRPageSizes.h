// TKMRPageSizes: the page geometry of one page manager (page size, header size, data size). A page
// reads its sizes here, at its manager, without a call: the manager sets them when it opens or
// creates its store, and every page of it sees the values of the moment.
#pragma once

#include <cstdint>

struct TKMRPageSizes {
  uint16_t PageSize = 0;
  uint16_t PageHeaderSize = 0;
  uint16_t PageDataSize = 0;
};
