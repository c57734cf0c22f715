// platform/environment.h
// Environment lookup in the DOS view.
#pragma once

#include "text/boundedText.h"

namespace platform {

// The value of the variable, at most 255 characters; empty when it is not set. The name is
// turned into capitals (a to z only) and compared exactly. The value of PATH comes back with
// every ":" turned into ";", the DOS list separator.
text::ScratchText environmentValue(const text::ScratchText& name);

} // namespace platform
