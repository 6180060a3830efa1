#include "host/Descriptors.h"

namespace host {

// A handle the system opens for a file is never one of the standard ones,
// closed or not, and there is no soft limit to raise.
bool TakeClosedStandardDescriptors() { return true; }

void RaiseDescriptorLimit() {}

}  // namespace host
