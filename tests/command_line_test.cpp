#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "fixtures/builders.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

TEST(CommandLine, Table) {
    // Files that exist, for the glued-switch rule.
    const std::set<std::string> files = {"/Z80GAME.SNA", "GAMES/Z80", "OLD/Z80.SNA"};  // upper case
    FileExists exists = [&](const std::string& n) { return files.count(toUpper(n)) > 0; };
    struct Case {
        std::vector<std::string> args;
        std::string extension;
        std::string candidate;
        std::vector<std::string> rest;
    } cases[] = {
        {{}, ".SNA", "", {}},
        {{"game"}, ".SNA", "game.SNA", {}},
        {{"GAME"}, ".SNA", "GAME.SNA", {}},
        {{"Game.sna"}, ".SNA", "Game.sna", {}},
        {{"GAME.Z80"}, ".SNA", "GAME.Z80.SNA", {}},
        {{"/z80", "game"}, ".Z80", "game.Z80", {}},
        {{"GAME", "/Z80"}, ".Z80", "GAME.Z80", {}},
        {{"game.z80", "--z80"}, ".Z80", "game.z80", {}},
        {{"--Z80"}, ".Z80", "", {}},
        {{"/Z80ZAP"}, ".Z80", "ZAP.Z80", {}},
        {{"game/z80"}, ".Z80", "game.Z80", {}},
        {{"GAME /Z80"}, ".Z80", "GAME.Z80", {}},
        {{"/z80game"}, ".SNA", "/z80game.SNA", {}},  // /z80game.sna exists: a name, not the switch
        {{"games/z80"}, ".SNA", "games/z80.SNA", {}},
        {{"old/z80"}, ".SNA", "old/z80.SNA", {}},  // old/Z80.SNA exists (found in any case)
        {{"dir/z80/game"}, ".SNA", "dir/z80/game.SNA", {}},
        {{"my", "game"}, ".SNA", "my game.SNA", {}},
        {{"  game  "}, ".SNA", "game.SNA", {}},
        {{"--report", "game", "-o", "out.txt", "--udg=3"},
         ".SNA",
         "game.SNA",
         {"--report", "-o", "out.txt", "--udg=3"}},
        {{"-x", "game"}, ".SNA", "game.SNA", {"-x"}},
        {{"--", "-odd", "/Z80"}, ".SNA", "-odd /Z80.SNA", {}},
    };
    CommandLineSyntax syntax{{"-o"}};
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        StartupArguments got = parseCommandLine(c.args, syntax, exists);
        EXPECT_EQ(got.snapshotExtension, c.extension) << shown;
        EXPECT_EQ(got.candidateName, c.candidate) << shown;
        EXPECT_EQ(got.rest, c.rest) << shown;
        EXPECT_FALSE(got.showHelp || got.showVersion) << shown;
    }
}

TEST(CommandLine, HelpAndVersion) {
    auto none = [](const std::string&) { return false; };
    EXPECT_TRUE(parseCommandLine({"--help"}, {}, none).showHelp);
    EXPECT_TRUE(parseCommandLine({"game", "-h"}, {}, none).showHelp);
    EXPECT_TRUE(parseCommandLine({"--version"}, {}, none).showVersion);
    EXPECT_EQ(versionText().rfind("qelt ", 0), 0u);
    EXPECT_NE(usageText().find("/Z80"), std::string::npos);
    EXPECT_EQ(noFilesMessage(".SNA"), "No .SNA files in the current directory");
    EXPECT_EQ(noFilesMessage(".Z80"), "No .Z80 files in the current directory");
}

TEST(CommandLine, FindsFilesInAnyCase) {
    std::string tmpl = (fs::temp_directory_path() / "qelt_cmdline_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    fs::create_directory(dir / "Games");
    fx::writeBytes((dir / "Games" / "game.sna").string(), {0});
    fx::writeBytes((dir / "Games" / "Other.Z80").string(), {0});

    const std::string d = dir.string();
    struct Case {
        std::string args;
        std::string extension;  // "/Z80" or ""
        bool found;
        std::string result;  // the path found, or the message
    } cases[] = {
        {d + "/Games/GAME", "", true, d + "/Games/game.sna"},
        {d + "/Games/game.SNA", "", true, d + "/Games/game.sna"},
        {d + "/Games/other", "/Z80", true, d + "/Games/Other.Z80"},
        {d + "/games/game", "", false, ""},  // folders keep their case
        {d + "/Games/Other", "", false, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{c.args};
        if (!c.extension.empty()) args.push_back(c.extension);
        StartupArguments parsed = parseCommandLine(args);
        SnapshotLookup got = findSnapshot(parsed.candidateName);
        EXPECT_EQ(got.found, c.found) << c.args;
        if (c.found) {
            EXPECT_EQ(got.path, c.result) << c.args;
        } else {
            EXPECT_TRUE(got.path.empty()) << c.args;
        }
    }
    EXPECT_EQ(findSnapshot(d + "/Games/Other.SNA").message, toUpper(d) + "/GAMES/OTHER.SNA not found");
    EXPECT_EQ(findSnapshot("nowhere/Game.sna").message, "NOWHERE/GAME.SNA not found");
    fs::remove_all(dir);
}
