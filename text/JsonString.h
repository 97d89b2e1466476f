// Writing texts as JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace pictorel {

// Appends `text` (UTF-8) as a JSON string, quotes included: '"', '\' and
// control characters are escaped, and every byte that does not start a
// well-formed UTF-8 sequence becomes U+FFFD, so the result is always UTF-8.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace pictorel
