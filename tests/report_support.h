// Shared by the report, options screen and batch tests: file helpers, and the scratch folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <string>
#include <vector>

#include "app/output.h"
#include "fixtures/scratch_dir.h"

namespace qelt::testing_support {

using fx::ScratchDir;

// An output that takes nothing, as standard output on a full disk does.
struct FullOutput : Output {
    bool put(std::string_view) override { return false; }
};

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The text split at every 13, 10 (the last, empty piece after the final line end dropped).
inline std::vector<std::string> reportLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

}  // namespace qelt::testing_support
