// The tools' output writes what a C++ stream would: the messages were written through
// std::ostream before, and read the same now.
#include "app/output.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>

using namespace qelt;

namespace {

template <typename T>
void expectAsStream(T value) {
    StringOutput out;
    out << value;
    std::ostringstream stream;
    stream << value;
    EXPECT_EQ(out.str(), stream.str());
}

TEST(Output, WritesAsAStreamDoes) {
    for (int v : {0, 7, -1, 49152, INT_MIN, INT_MAX}) expectAsStream(v);
    for (std::size_t v : {std::size_t{0}, std::size_t{1048575}, SIZE_MAX}) expectAsStream(v);
    expectAsStream(LLONG_MIN);
    expectAsStream(static_cast<unsigned short>(65535));
    expectAsStream(true);
    expectAsStream(false);
    // Characters of every kind stand as themselves, not as their numbers.
    expectAsStream('A');
    expectAsStream(static_cast<std::uint8_t>(0x41));
    expectAsStream(static_cast<signed char>('z'));
    expectAsStream("text");
    expectAsStream(std::string("a string"));
}

// After a write that fails, nothing more is offered and the output stays failed.
TEST(Output, AFailedWriteEndsIt) {
    struct RefusesC : Output {
        std::string taken;
        bool put(std::string_view text) override {
            if (text == "c") return false;
            taken += text;
            return true;
        }
    } out;
    for (const char* text : {"ab", "c", "d"}) out << text;
    EXPECT_EQ(out.taken, "ab");
    EXPECT_FALSE(out);
    EXPECT_FALSE(out.flush());
}

}  // namespace
