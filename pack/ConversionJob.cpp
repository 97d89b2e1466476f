#include "pack/ConversionJob.h"

namespace pictorel {

void ConversionJob::run()
{
    results = convertPicture(bytes, m_plan.sizes, {0, m_plan.png});
    bytes = {};
}

}  // namespace pictorel
