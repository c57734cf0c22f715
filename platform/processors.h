// platform/processors.h
// How many processors the program may run on, for the archivers' work over several threads.
#pragma once

namespace platform {

// The processors this process may be scheduled on (its affinity, which taskset and job objects
// narrow), at least 1.
unsigned usableProcessors();

} // namespace platform
