// Where the tools write their text: standard output and standard error through the C
// library's streams (StdioOutput, which buffers and orders them as C++'s std::cout and
// std::cerr do), or a string (StringOutput: the browser shows what an import said in a box;
// the tests read it). Not an iostream: the first stream the C++ library makes sets up all
// its locales, which cost every start of the program a tenth of a millisecond, more than
// the rest of what `qelt --version` does.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace qelt {

class Output {
public:
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    virtual ~Output() = default;

    // Once a write has failed, nothing more is written and the output stays failed.
    Output& write(std::string_view text) {
        if (good_ && !text.empty()) good_ = put(text);
        return *this;
    }
    // Hands on what was written (to the file or terminal); false when anything failed.
    bool flush() {
        if (good_) good_ = sync();
        return good_;
    }
    explicit operator bool() const { return good_; }

protected:
    Output() = default;
    // Writes all of `text`; false when it cannot.
    virtual bool put(std::string_view text) = 0;
    virtual bool sync() { return true; }

private:
    bool good_ = true;
};

// Texts, characters and numbers written as a C++ stream writes them: a number in decimal
// digits, a bool as 1 or 0, a character (char, signed or unsigned) as itself.
template <typename T>
concept Character = std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char>;
template <typename T>
concept Number = std::integral<T> && !Character<T>;

inline Output& operator<<(Output& out, std::string_view text) { return out.write(text); }
template <Character C>
Output& operator<<(Output& out, C c) {
    const char text = static_cast<char>(c);
    return out.write({&text, 1});
}
template <Number T>
Output& operator<<(Output& out, T value) {
    if constexpr (std::same_as<T, bool>) {
        return out.write(value ? "1" : "0");
    } else {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return out.write({digits, static_cast<std::size_t>(end - digits)});
    }
}

// One of the C library's streams: stdout or stderr.
class StdioOutput final : public Output {
public:
    explicit StdioOutput(std::FILE* file) : file_(file) {}

private:
    bool put(std::string_view text) override {
        return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    }
    bool sync() override { return std::fflush(file_) == 0; }
    std::FILE* file_;
};

// What was written, kept.
class StringOutput final : public Output {
public:
    StringOutput() = default;
    const std::string& str() const { return text_; }
    // Starts again with `text`, as if that alone had been written.
    void str(std::string text) { text_ = std::move(text); }

private:
    bool put(std::string_view text) override {
        text_ += text;
        return true;
    }
    std::string text_;
};

// The program's standard output and standard error.
Output& standardOutput();
Output& standardError();

}  // namespace qelt
