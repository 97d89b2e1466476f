// The processors the running program may use.
#pragma once

namespace pictorel {

// The processors this process may run on, at least 1: a process confined to
// one gains nothing from threads.
unsigned usableProcessors();

}  // namespace pictorel
