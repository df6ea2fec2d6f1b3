// The manual page (docs/qelt.1) against the program: every option of the command-line
// table and every option that --help names is described there, and its version is the
// program's.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/command_line.h"

namespace {

using qelt::usageText;
using qelt::versionText;

std::string readManPage() {
    std::ifstream in(std::string(QELT_SOURCE_DIR) + "/docs/qelt.1");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page as a reader sees its words: "\-" is a minus, font changes ("\fB") and the
// zero-width "\&" and "\c" vanish.
std::string plainText(const std::string& roff) {
    std::string out = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    out = std::regex_replace(out, std::regex(R"(\\-)"), "-");
    out = std::regex_replace(out, std::regex(R"(\\&|\\c)"), "");
    return out;
}

// Every word of the usage that begins with "-" or "/": the options and switches.
std::set<std::string> usageOptions(const std::string& usage) {
    std::set<std::string> options;
    const std::regex word(R"([-/][-/A-Za-z0-9]*)");
    for (std::sregex_iterator it(usage.begin(), usage.end(), word), end; it != end; ++it) {
        const std::string w = it->str();
        // A "/" or "-" inside a word (FROM-TO, sixel|kitty) is not where the match starts:
        // the match must stand at the start of a word.
        const auto at = static_cast<std::size_t>(it->position());
        if (at > 0 && std::isalnum(static_cast<unsigned char>(usage[at - 1]))) continue;
        options.insert(w);
    }
    return options;
}

// Whether `option` stands in `text` as a word of its own.
bool describes(const std::string& text, const std::string& option) {
    const std::regex asWord("(^|[^-A-Za-z0-9])" +
                            std::regex_replace(option, std::regex(R"([/\-])"), R"(\$&)") +
                            "($|[^-A-Za-z0-9])");
    return std::regex_search(text, asWord);
}

TEST(ManPage, DescribesEveryOptionOfHelp) {
    const std::string page = readManPage();
    ASSERT_FALSE(page.empty()) << "docs/qelt.1 not found under " << QELT_SOURCE_DIR;
    const std::string text = plainText(page);
    const std::set<std::string> options = usageOptions(usageText());
    // The usage does name the options of every mode of the program.
    for (const char* o : {"/Z80", "--z80", "--report", "--code", "--data", "--no-basic", "-o", "--list",
                          "--screen", "--udg", "--help", "-h", "--version"})
        EXPECT_TRUE(options.count(o)) << o << " is missing from --help";
    for (const std::string& o : options)
        EXPECT_TRUE(describes(text, o)) << o << " is in --help but not in docs/qelt.1";
}

TEST(ManPage, DescribesEveryOptionOfTheTable) {
    const std::string text = plainText(readManPage());
    for (const qelt::CommandLineOption& o : qelt::commandLineOptions()) {
        if (o.help.empty() && o.group.empty()) continue;  // not offered in the usage yet
        for (std::string_view spelling : {o.name, o.alias, o.group}) {
            if (spelling.empty()) continue;
            EXPECT_TRUE(describes(text, std::string(spelling))) << spelling << " is not in docs/qelt.1";
        }
    }
}

TEST(ManPage, CarriesTheProgramsVersion) {
    const std::string page = readManPage();
    std::string version = versionText();  // "qelt 0.1.0\n"
    version.pop_back();
    EXPECT_NE(page.find(".TH QELT 1 \"\" \"" + version + "\""), std::string::npos)
        << "the .TH line of docs/qelt.1 should name " << version;
}

}  // namespace
