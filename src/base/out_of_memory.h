// What happens when memory runs out: the normal abort, never a signal.
//
// An allocation that fails throws std::bad_alloc; nothing catches it, so the process would end
// by SIGABRT (exit status 134) with the runtime's own words. Instead the new-handler ends it
// the way every other failure ends: "panic: out of memory" on standard error and exit status
// 2. No error value can be made without memory, so this is the one abort not written by
// main.cc. The inputs are capped far below what a run has (see the README), so this is
// reached only when the system itself is short of memory or limits the address space.
#ifndef PUBLISH_ROUTE_BASE_OUT_OF_MEMORY_H_
#define PUBLISH_ROUTE_BASE_OUT_OF_MEMORY_H_

namespace pr {

// Writes "panic: out of memory" and a line break to standard error, without allocating, and
// ends the process with exit status 2 at once (no destructors, no flushing). Any thread may
// call it; so may C code whose allocation came back empty.
[[noreturn]] void AbortOutOfMemory() noexcept;

// Makes AbortOutOfMemory the C++ runtime's new-handler, so that no allocation throws
// std::bad_alloc. main() calls this first thing; the private shared object uses the program's
// C++ runtime, so the handler covers its allocations too.
void InstallOutOfMemoryHandler();

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_OUT_OF_MEMORY_H_
