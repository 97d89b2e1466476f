/*
 * Converts the held bytes to the plan's sizes, then frees them.
 */
#include "pack/detail/ConversionJob.h"

namespace pictorel {

void ConversionJob::run()
{
    results = convertPicture(bytes, m_plan.sizes, {0, m_plan.png, m_plan.filter});
    bytes = {};
}

}  // namespace pictorel
