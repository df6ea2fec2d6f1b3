/*
 * Runs tables of input names through the four functions that turn one file name into another, and
 * compares each result with the expected string.
 */
#include "files/beside_snapshot.h"

#include <gtest/gtest.h>

#include <utility>

using namespace qelt;

// A three-letter extension in either case gives way to .dsc. The two-letter one in "game.sn" is
// kept and .dsc is added after it. A dot in a directory name, as in "a.b/game", does not count as
// an extension.
TEST(DescriptionFileName, ExtensionBecomesDsc) {
    struct Case {
        const char* snapshot;
        const char* expected;
    } cases[] = {
        {"GAME.SNA", "GAME.dsc"}, {"GAME.Z80", "GAME.dsc"},         {"GAMES.SNA", "GAMES.dsc"},
        {"A.Z80", "A.dsc"},       {"dir/Game.sna", "dir/Game.dsc"}, {"ab", "ab.dsc"},
        {"game", "game.dsc"},     {"a.b/game", "a.b/game.dsc"},     {"game.sn", "game.sn.dsc"},
        {".sna", ".dsc"},
    };
    for (const auto& c : cases) EXPECT_EQ(descriptionFileName(c.snapshot), c.expected) << c.snapshot;
}

// Leading spaces are dropped from the name, so "  GAME.SNA" gives "GAME.dis".
TEST(ReportFileName, BesideTheSnapshot) {
    struct Case {
        const char* snapshot;
        const char* report;
    } cases[] = {{"GAME.SNA", "GAME.dis"},
                 {"GAME.Z80", "GAME.dis"},
                 {"game.sna", "game.dis"},
                 {"  GAME.SNA", "GAME.dis"},
                 {"dir/Sub.Dir/x.z80", "dir/Sub.Dir/x.dis"},
                 {"GAME", "GAME.dis"},
                 {"a.b/GAME", "a.b/GAME.dis"}};
    for (const auto& c : cases) EXPECT_EQ(reportFileName(c.snapshot), c.report) << c.snapshot;
}

TEST(HtmlFileName, BesideTheSnapshotWithFourLetters) {
    const std::pair<const char*, const char*> names[] = {{"GAME.SNA", "GAME.html"},
                                                         {" game.z80", "game.html"},
                                                         {"dir/x.Z80", "dir/x.html"},
                                                         {"GAME", "GAME.html"}};
    for (auto [snapshot, page] : names) EXPECT_EQ(htmlFileName(snapshot), page) << snapshot;
}

// The new extension is lower case if the old one is, as in "game.szx". Upper case, mixed case or
// no extension gives .Z80. The two-letter .sp is replaced here.
TEST(ImportOutputName, Z80BesideTheImportedFile) {
    const std::pair<const char*, const char*> names[] = {
        {"game.szx", "game.z80"},     {"GAME.SZX", "GAME.Z80"}, {"dir/Game.sp", "dir/Game.z80"},
        {"a.b/game", "a.b/game.Z80"}, {"game.Szx", "game.Z80"}, {"old.z80", "old.z80"},
    };
    for (auto [in, out] : names) EXPECT_EQ(importOutputName(in), out) << in;
}
