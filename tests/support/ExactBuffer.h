// Test input in a heap block of exactly its size, so that AddressSanitizer
// reports a read or write even one unit past its end (a std::basic_string
// has its terminator and spare capacity there).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace pictorel::testing {

template <class Unit>
class ExactBuffer {
public:
    // `size` units, zero.
    explicit ExactBuffer(std::size_t size) : m_units(new Unit[size]()), m_size(size) {}
    // A copy of the text.
    explicit ExactBuffer(std::basic_string_view<Unit> text) : ExactBuffer(text.size())
    {
        std::copy(text.begin(), text.end(), m_units.get());
    }

    Unit* data() { return m_units.get(); }
    const Unit* data() const { return m_units.get(); }
    std::size_t size() const { return m_size; }
    std::basic_string_view<Unit> view() const { return {m_units.get(), m_size}; }

private:
    std::unique_ptr<Unit[]> m_units;
    std::size_t m_size;
};

}  // namespace pictorel::testing
