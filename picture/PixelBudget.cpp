/*
 * Lets threads take pixels from one shared budget and give them back: acquire() blocks on the
 * condition variable until enough are free, and release() wakes every waiter.
 */
#include "picture/PixelBudget.h"

#include <algorithm>

#include "picture/PictureConversion.h"

namespace pictorel {

std::int64_t PixelBudget::acquire(std::int64_t pixels)
{
    // Clamping lets an oversized request go through alone: with a total of 100, a request of 150
    // waits until all 100 are free.
    pixels = std::clamp<std::int64_t>(pixels, 0, m_total);
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return m_free >= pixels; });
    m_free -= pixels;
    return pixels;
}

void PixelBudget::release(std::int64_t pixels)
{
    {
        const std::lock_guard lock(m_mutex);
        m_free += pixels;
    }
    m_released.notify_all();
}

PixelBudget& sharedPixelBudget()
{
    static PixelBudget budget(maxDecodedPixels);
    return budget;
}

}  // namespace pictorel
