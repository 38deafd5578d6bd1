// Readable message requests in test failures.
#pragma once

#include <ostream>

#include "platform/ui/Message.h"

namespace ui {

inline void PrintTo(const MessageRequest& r, std::ostream* os) {
  *os << "{kind " << int(r.kind) << ", caption \"" << r.caption << "\", text \"" << r.text << "\", icon "
      << int(r.icon) << ", buttons " << int(r.buttons) << "}";
}

}  // namespace ui
