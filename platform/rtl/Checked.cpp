/*
 * Holds the one out-of-line throw shared by the checked arithmetic templates.
 */
#include "platform/rtl/Checked.h"

namespace rtl {

void RaiseIntOverflow() { throw EIntOverflow(); }

}  // namespace rtl
