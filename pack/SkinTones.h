// Whether a pack keeps the emoji that carry a skin tone.
#pragma once

namespace pictorel {

enum class SkinTones {
    All,
    // Leaves out every emoji with a modifier U+1F3FB … U+1F3FF.
    None,
};

}  // namespace pictorel
