#include <cstring>

#include "platform/Errors.h"

namespace pictorel {

std::string systemOwnErrorText(int errorNumber)
{
    // strerror follows LC_MESSAGES, which the programs set from the environment.
    return std::strerror(errorNumber);
}

}  // namespace pictorel
