// A number of decoded pixels that the conversion threads share, so that the
// memory of the pictures decoded at one time stays bounded together.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pictorel {

class PixelBudget {
public:
    explicit PixelBudget(std::int64_t total) : m_free(total), m_total(total) {}

    // Waits until `pixels` are free and takes them; a request over the whole
    // budget takes all of it.
    std::int64_t acquire(std::int64_t pixels);
    // Gives back what acquire() returned.
    void release(std::int64_t pixels);

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::int64_t m_free;
    const std::int64_t m_total;
};

// Held for the lifetime of one decoded picture.
class PixelReservation {
public:
    PixelReservation(PixelBudget& budget, std::int64_t pixels)
        : m_budget(budget), m_pixels(budget.acquire(pixels))
    {
    }
    ~PixelReservation() { m_budget.release(m_pixels); }
    PixelReservation(const PixelReservation&) = delete;
    PixelReservation& operator=(const PixelReservation&) = delete;

private:
    PixelBudget& m_budget;
    std::int64_t m_pixels;
};

// The budget of every conversion in the process: one picture of the largest
// size the budget takes, or many small ones.
PixelBudget& sharedPixelBudget();

}  // namespace pictorel
