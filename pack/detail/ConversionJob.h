// One picture of a pack converted to every size asked for, on a worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pack/PackEntry.h"
#include "pack/detail/WorkQueue.h"
#include "picture/PictureConversion.h"

namespace pictorel {

// What every picture of a pack becomes.
struct ConversionPlan {
    // One per size folder; 0 keeps the picture's size.
    std::vector<int> sizes{0};
    // Pictures that are not PNG become PNG.
    bool png = false;
    PictureFilter filter = defaultPictureFilter;
};

// Converts `bytes` on a worker thread and is handed back, in the order the
// pictures came, to the function given, on the walk's thread.
class ConversionJob : public WorkQueue::Job {
public:
    using Delivery = std::function<void(ConversionJob&)>;

    ConversionJob(const ConversionPlan& plan, const Delivery& delivery)
        : m_plan(plan), m_delivery(delivery)
    {
    }

    // One result per size, up to the first that failed; the bytes are freed.
    void run() override;
    void deliver() override { m_delivery(*this); }

    std::size_t column = 0;
    std::size_t row = 0;
    PackEntry entry;
    std::vector<std::uint8_t> bytes;
    std::vector<ConvertedPicture> results;

private:
    const ConversionPlan& m_plan;
    const Delivery& m_delivery;
};

}  // namespace pictorel
