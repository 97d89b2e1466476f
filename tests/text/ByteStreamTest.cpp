#include "text/ByteStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pictorel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const ByteStream& stream)
{
    return Bytes(stream.data(), stream.data() + stream.size());
}

TEST(ByteStream, SizePositionAndWrite)
{
    ByteStream stream;
    EXPECT_EQ(stream.size(), 0U);

    stream.write("abcdef", 6);
    EXPECT_EQ(stream.size(), 6U);
    EXPECT_EQ(stream.position(), 6U);

    stream.setPosition(99);
    EXPECT_EQ(stream.position(), 6U);
    stream.setPosition(4);
    stream.write("XYZ", 3);  // overwrites two bytes and grows by one
    EXPECT_EQ(bytesOf(stream), (Bytes{'a', 'b', 'c', 'd', 'X', 'Y', 'Z'}));

    stream.setPosition(2);

    // Grows; content and position stay, the new bytes are the caller's to write.
    stream.setSize(10);
    EXPECT_EQ(stream.size(), 10U);
    EXPECT_EQ(stream.position(), 2U);
    EXPECT_EQ(Bytes(stream.data(), stream.data() + 7), (Bytes{'a', 'b', 'c', 'd', 'X', 'Y', 'Z'}));
    stream.setPosition(8);
    stream.setSize(3);  // a position beyond the new end moves to it
    EXPECT_EQ(stream.position(), 3U);
    EXPECT_EQ(bytesOf(stream), (Bytes{'a', 'b', 'c'}));

    stream.clear();
    EXPECT_EQ(stream.size(), 0U);
    EXPECT_EQ(stream.position(), 0U);
    stream.write("", 0);
    EXPECT_EQ(stream.size(), 0U);
}

}  // namespace
}  // namespace pictorel
