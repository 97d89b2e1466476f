/*
 * Reports how many processors this process may run on, from its affinity set or else the hardware
 * count, and how many files it may hold open, raising the soft limit first.
 */
#include "platform/Processors.h"

#include <algorithm>
#include <thread>

#include <sched.h>
#include <sys/resource.h>

namespace pictorel {

unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t openFileLimit()
{
    // What most systems give a process when the limit cannot be read.
    constexpr std::size_t usual = 1024;
    // Beyond this, holding more folders open gains nothing.
    constexpr rlim_t enough = 65536;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return usual;
    }
    // Raised only when the soft limit is finite, below 65536 and the hard limit leaves room: soft
    // 1024 with hard 4096 becomes 4096, and with hard unlimited becomes 65536.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < enough &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > limit.rlim_cur)) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? enough : std::min(limit.rlim_max, enough);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t{enough}
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace pictorel
