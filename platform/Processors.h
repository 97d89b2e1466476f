// The processors and open files the running program may use.
#pragma once

#include <cstddef>

namespace pictorel {

// The processors this process may run on, at least 1: a process confined to
// one gains nothing from threads.
unsigned usableProcessors();

// How many files and folders this process may hold open at once, its own
// standard streams included. Where the system keeps a soft limit below a
// hard one, the soft limit is first raised as far as the hard one allows.
std::size_t openFileLimit();

}  // namespace pictorel
