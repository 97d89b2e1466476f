// MinGW-w64 keeps thread_local variables in memory of its own (emulated TLS)
// that it frees when a thread ends, through a thread key made on first use.
// The C++ run-time runs thread_local destructors through another key, made
// when the first such variable is constructed, so later: its destructors
// would then meet freed memory (a worker's decoder, a scaler's buffers).
// Keys' destructors run in the order the keys were made, so the C++
// run-time's key is made here, before anything touches a thread_local.
#include <cxxabi.h>

extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso);

namespace {

int anchor;

void nothing(void*) {}

}  // namespace

extern "C" __attribute__((constructor(101))) void pictorelOrderThreadExit()
{
    __cxa_thread_atexit(nothing, &anchor, nullptr);
}
