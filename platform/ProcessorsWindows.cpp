#include "platform/Processors.h"

#include <algorithm>
#include <bit>
#include <thread>

#include <windows.h>

namespace pictorel {

unsigned usableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t openFileLimit()
{
    // Windows bounds handles by memory alone; folders are held as handles.
    return 16384;
}

}  // namespace pictorel
