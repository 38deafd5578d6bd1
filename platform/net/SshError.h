// The error of the SSH and SFTP clients: a connection, authentication or transfer failed. The
// message says what was being done and the reason the library or the server gave.
#pragma once

#include "platform/rtl/Exception.h"

namespace net {

class ESshError : public rtl::Exception {
 public:
  using Exception::Exception;
};

}  // namespace net
