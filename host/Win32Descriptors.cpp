#include "host/Descriptors.h"

namespace host {

// A handle the system opens for a file is never one of the standard ones,
// closed or not.
bool TakeClosedStandardDescriptors() { return true; }

}  // namespace host
