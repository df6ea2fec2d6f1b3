// A short text held in a table's row itself, at most N characters: for the program's constant
// tables of names and descriptions. A table of std::string_view holds a pointer a text, which
// the dynamic loader writes over at every start of a position-independent program (a
// relocation each, and a page made private for each page of the table); a table of these is
// read-only data, read only where it is used.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelt {

template <std::size_t N>
struct FixedText {
    static_assert(N <= 255, "the length is kept in one byte");

    char chars[N] = {};
    std::uint8_t length = 0;

    constexpr FixedText() = default;
    // From a string literal, as the tables are written: "LD   A,n".
    template <std::size_t M>
    consteval FixedText(const char (&text)[M]) : length(static_cast<std::uint8_t>(M - 1)) {
        static_assert(M - 1 <= N, "the text is longer than its field");
        for (std::size_t i = 0; i + 1 < M; ++i) chars[i] = text[i];
    }

    constexpr std::string_view view() const { return {chars, length}; }
    constexpr operator std::string_view() const { return view(); }
    constexpr std::size_t size() const { return length; }
    constexpr bool empty() const { return length == 0; }
    constexpr const char* begin() const { return chars; }
    constexpr const char* end() const { return chars + length; }

    friend constexpr bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
    friend constexpr std::strong_ordering operator<=>(const FixedText& a, std::string_view b) {
        return a.view() <=> b;
    }
    // Written to a stream as its characters (without naming the stream's header here).
    template <typename Stream>
    friend auto operator<<(Stream& out, const FixedText& text) -> decltype(out << std::string_view{}) {
        return out << text.view();
    }
};

}  // namespace qelt
