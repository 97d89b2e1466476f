#include "pack/ConversionJob.h"

namespace pictorel {

void ConversionJob::run()
{
    for (const int size : m_plan.sizes) {
        results.push_back(convertPicture(bytes, {size, m_plan.png}));
        if (!results.back().ok()) {
            break;
        }
    }
    bytes = {};
}

}  // namespace pictorel
