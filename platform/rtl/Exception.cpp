/*
 * Holds the out-of-line body of AbstractError, which throws EAbstractError.
 */
#include "platform/rtl/Exception.h"

namespace rtl {

void AbstractError() { throw EAbstractError(); }

}  // namespace rtl
