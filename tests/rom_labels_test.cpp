// The ROM routine table against the 48K ROM itself: every address it names is where the
// ROM's own code goes, found by following the code from its entry points.
#include "tables/rom_labels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "snapshot/memory.h"
#include "tables/text.h"
#include "z80/decode.h"

using namespace qelt;

namespace {

constexpr int ROM_SIZE = 0x4000;
constexpr const char* ROM_IMAGE = "/usr/share/spectrum-roms/48.rom";

// The ROM as a readable image: MemoryImage holds RAM only, so the ROM is read at 4000h on.
struct Rom {
    MemoryImage image;
    int at(int address) const { return image.readByte(address + MEMORY_START); }
    int word(int address) const { return at(address) | at(address + 1) << 8; }
};

// Follows the ROM's code from its restarts and interrupt entries: every instruction reached,
// and every address a JP, CALL, JR, DJNZ or RST of it goes to. Calculator code (after
// RST 28h, up to its end-calc, 38h) is followed too, with its own jumps, and the calculator's
// table of routine addresses and the words of the syntax tables count as entries.
struct Walk {
    std::set<int> starts, targets;

    explicit Walk(const Rom& rom) {
        std::vector<int> z80 = {0x0000, 0x0008, 0x0010, 0x0018, 0x0020, 0x0028, 0x0030, 0x0038, 0x0066};
        std::vector<int> calculator;
        for (int a : z80) targets.insert(a);
        // The calculator's routine addresses, for the operation codes 00h-41h (TBL-ADDRS).
        for (int code = 0; code <= 0x41; ++code) {
            const int a = rom.word(0x32D7 + 2 * code);
            targets.insert(a);
            z80.push_back(a);
        }
        // The routines that the ROM reaches through its tables.
        auto entry = [&](int a) {
            tableEntries.insert(a);
            z80.push_back(a);
        };
        // The syntax parameter tables (1A7Ah-1B16h): command classes 00, 03 and 05 are
        // followed by the address of the command's routine; other bytes are classes or
        // separators.
        for (int a = 0x1A7A; a < 0x1B17;) {
            const int b = rom.at(a);
            if (b == 0x00 || b == 0x03 || b == 0x05) {
                entry(rom.word(a + 1));
                a += 3;
            } else {
                ++a;
            }
        }
        // Tables of one-byte offsets, each from its own address: the control characters
        // (0A11h, codes 06h-17h), the editing keys (0FA0h, codes 07h-0Fh) and the command
        // classes (1C01h, classes 00h-0Bh).
        for (auto [table, count] : {std::pair{0x0A11, 18}, {0x0FA0, 9}, {0x1C01, 12}})
            for (int i = 0; i < count; ++i) entry(table + i + rom.at(table + i));
        // Tables of a character and an offset from the offset's address, ended by 0: the
        // channel codes (162Dh), the stream close and open routines (1716h, 177Ah) and the
        // scanning functions (2596h).
        for (int table : {0x162D, 0x1716, 0x177A, 0x2596})
            for (int a = table; rom.at(a) != 0; a += 2) entry(a + 1 + rom.at(a + 1));
        // The initial channel information (15AFh): output and input routine of K, S, R, P.
        for (int a = 0x15AF; rom.at(a) != 0x80; a += 5) {
            entry(rom.word(a));
            entry(rom.word(a + 2));
        }
        std::set<int> seenZ80, seenCalc;
        while (!z80.empty() || !calculator.empty()) {
            if (!z80.empty()) {
                int a = z80.back();
                z80.pop_back();
                while (a < ROM_SIZE && seenZ80.insert(a).second) {
                    starts.insert(a);
                    const DecodedInstruction d =
                        decodeInstruction(rom.image, a + MEMORY_START, {.fullIndex = true});
                    const int next = d.next - MEMORY_START;
                    const std::string_view m = d.mnemonic;
                    const int operands = operandsOf(d).count;  // a condition is one of them
                    int target = d.address;
                    bool goesOn = true;
                    if (m == "JP" || m == "JR") {
                        if (d.addressKind == AddressKind::None)
                            goesOn = false;  // JP (HL), (IX), (IY)
                        else
                            goesOn = operands == 2;
                    } else if (m == "RET") {
                        goesOn = operands == 1;
                    } else if (m == "RETI" || m == "RETN") {
                        goesOn = false;
                    }
                    const bool jumps =
                        d.addressKind == AddressKind::Call || d.addressKind == AddressKind::Jump ||
                        d.addressKind == AddressKind::RelativeJump || d.addressKind == AddressKind::Rst;
                    if (jumps) {
                        // A relative target is a RAM address here, as 4000h is where the image is.
                        if (d.addressKind == AddressKind::RelativeJump) target -= MEMORY_START;
                        targets.insert(target);
                        z80.push_back(target);
                    }
                    if (d.addressKind == AddressKind::Value && target < ROM_SIZE) {
                        // An address the code loads to push as a return address or keep as a
                        // routine to call; followed as code (tables it loads decode harmlessly).
                        values.insert(target);
                        z80.push_back(target);
                    }
                    if (d.addressKind == AddressKind::Rst && target == 0x08)
                        goesOn = false;  // an error code follows
                    if (d.addressKind == AddressKind::Rst && target == 0x28) {
                        calculator.push_back(next);
                        goesOn = false;
                    }
                    if (!goesOn) break;
                    a = next;
                }
            } else {
                int a = calculator.back();
                calculator.pop_back();
                while (a < ROM_SIZE && seenCalc.insert(a).second) {
                    const int code = rom.at(a);
                    if (code == 0x38) {  // end-calc: Z80 code goes on after it
                        z80.push_back(a + 1);
                        break;
                    }
                    if (code == 0x00 || code == 0x33) {  // jump-true, jump: a displacement follows
                        const int e = rom.at(a + 1);
                        calculator.push_back(a + 1 + (e > 127 ? e - 256 : e));
                        if (code == 0x33) break;
                        a += 2;
                    } else if (code == 0x34) {  // stk-data: one number in its short form
                        a += 1 + numberLength(rom, a + 1);
                    } else if (code >= 0x86 && code <= 0x9F) {  // series: that many numbers
                        int p = a + 1;
                        for (int k = 0; k < (code & 0x1F); ++k) p += numberLength(rom, p);
                        a = p;
                    } else {
                        ++a;
                    }
                }
            }
        }
    }

    // The bytes of a number in the calculator's short form at `a`.
    static int numberLength(const Rom& rom, int a) {
        const int first = rom.at(a);
        return 1 + ((first & 0x3F) == 0 ? 1 : 0) + (first >> 6) + 1;
    }

    std::set<int> tableEntries;
    std::set<int> values;  // 16-bit values that reached code loads (LD BC,1B76 ... PUSH BC)
};

TEST(RomLabelTableTest, AddressesAreWhereTheRomsCodeGoes) {
    if (!std::filesystem::exists(ROM_IMAGE))
        GTEST_SKIP() << ROM_IMAGE << " is absent (Debian package spectrum-roms, tools/install-deps)";
    std::ifstream in(ROM_IMAGE, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(ROM_SIZE));
    Rom rom;
    rom.image.copyIn(0, bytes);
    const Walk walk(rom);

    // Rows the walk does not reach as a destination, and why they are kept.
    const std::map<int, std::string_view> kept = {
        {0x0A11, "a table of offsets, which the ROM reads through an address it computes"},
        {0x0FA0, "a table of offsets, which the ROM reads through an address it computes"},
        {0x27B0, "a table of priorities, which the ROM reads through an address it computes"},
        {0x11DA, "the code before it runs on into it"},
        {0x1C16, "the code before it runs on into it"},
        {0x16D4, "a routine of its own that no code of the 48K ROM calls"},
        {0x1F1A, "called from BASIC with USR 7962, not by the ROM"},
    };
    for (const RomLabel& row : RomLabelTable) {
        const int a = parseHex(row.address);
        const bool reached = walk.starts.count(a) &&
                             (walk.targets.count(a) || walk.tableEntries.count(a) || walk.values.count(a));
        auto reason = kept.find(a);
        if (reason != kept.end()) {
            EXPECT_FALSE(reached) << row.address << " is reached now; it need not be kept here";
            continue;
        }
        EXPECT_TRUE(reached) << row.address << " " << row.description;
    }
    // The walk tells the three addresses that stood one instruction off from where the
    // routines begin.
    for (int wrong : {0x3124, 0x1319, 0x1988})
        EXPECT_FALSE(walk.starts.count(wrong) && walk.targets.count(wrong)) << hex4(wrong);
    for (int right : {0x3214, 0x1313, 0x198B}) EXPECT_TRUE(walk.targets.count(right)) << hex4(right);
}

}  // namespace
