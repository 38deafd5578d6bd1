// The report engine's errors: a template that names what does not exist (a data set, a field, a
// band, an object of another kind) and output that cannot be written.
#pragma once

#include "platform/rtl/Exception.h"

namespace report {

class EReportError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

}  // namespace report
