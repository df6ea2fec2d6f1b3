/*
 * Checks how the bytes a terminal sends become keys. One table of byte strings and expected keys
 * goes through KeyDecoder twice, once in a single feed and once byte by byte, and both ways must
 * give the same keys. Bytes that may still grow into a longer sequence are held until more arrive
 * or until expire says that the wait is over, so the order of feed, expire and next decides the
 * result. The other tests look at that waiting, at how many bytes decodeKey takes, and at altKey's
 * mapping.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/scripted.h"
#include "platform/keys.h"

using namespace qelt;

namespace {

// Every key the bytes decode to, with the wait after them taken as over.
std::vector<Key> decodeAll(const std::string& bytes) {
    KeyDecoder d;
    d.feed(bytes);
    // Without this a lone Esc or an unfinished sequence at the end would stay undecided and be
    // missing from the result.
    d.expire();
    std::vector<Key> keys;
    while (d.hasKey()) keys.push_back(d.next());
    return keys;
}

// Keys are compared as text so that a failure prints readable names. The brackets keep neighbours
// apart, and no keys at all give an empty string.
std::string show(const std::vector<Key>& keys) {
    std::string out;
    for (const Key& k : keys) out += "[" + describe(k) + "]";
    return out;
}

std::string show(const ScriptKeys& keys) {
    std::vector<Key> named;
    // One script entry can hold several keys, so they are laid out flat to match the decoder's
    // plain list.
    for (const ScriptKey& k : keys) named.insert(named.end(), k.keys.begin(), k.keys.end());
    return show(named);
}

constexpr Modifier SHIFT = Modifier::Shift;
constexpr Modifier CTRL = Modifier::Ctrl;
constexpr Modifier ALT = Modifier::Alt;

// A row whose sequence means nothing often ends in an ordinary letter such as "q". Getting just
// that letter shows that the sequence was taken exactly: too few bytes taken would leak its tail
// as characters, and too many would swallow the letter.
struct Case {
    const char* what;
    // A std::string can hold a zero byte, but a literal would end there, so ctrl-space is built
    // with a count. A hex escape takes in every hex digit that follows, so an ESC before "a", "A"
    // or a digit is written as two joined literals.
    std::string bytes;
    // An empty list means that the bytes must give no key at all.
    ScriptKeys keys;
};

// In xterm's sequences the modifier number is one more than the sum of Shift 1, Alt 2, Ctrl 4 and
// Meta 8. So 7 is Alt with Ctrl, of which Alt is kept, and 6 is Shift with Ctrl, of which Ctrl is
// kept. Mouse reports give the column first, while key::mouse takes the row first. An SGR button
// of 81 is wheel down, 65, plus 16 for Ctrl. In the older form "+" is 43 - 32 = column 11 and "%"
// is 37 - 32 = row 5. UTF-8 text becomes a code page 437 byte, so é is 130.
const std::vector<Case> CASES = {
    // Ordinary keys.
    {"printable", "aZ 9~", {"a", "Z", " ", "9", "~"}},
    {"backspace as DEL", "\x7f", {key::BACKSPACE}},
    {"backspace as BS", "\x08", {key::BACKSPACE}},
    {"enter as CR", "\r", {key::ENTER}},
    {"enter as LF", "\n", {key::ENTER}},
    {"tab", "\t", {key::TAB}},
    {"ctrl-a", "\x01", {Key::ctrl('A')}},
    {"ctrl-z and ctrl-backslash", "\x1a\x1c", {Key::ctrl('Z'), Key::ctrl('\\')}},
    {"ctrl-space", std::string(1, '\0'), {Key::ctrl(' ')}},
    {"lone esc", "\x1b", {key::ESC}},
    {"esc twice", "\x1b\x1b", {key::ESC, key::ESC}},
    // xterm, normal cursor mode.
    {"xterm up", "\x1b[A", {key::UP}},
    {"xterm down", "\x1b[B", {key::DOWN}},
    {"xterm right", "\x1b[C", {key::RIGHT}},
    {"xterm left", "\x1b[D", {key::LEFT}},
    {"xterm home", "\x1b[H", {key::HOME}},
    {"xterm end", "\x1b[F", {key::END}},
    // xterm, application cursor mode (and tmux in it).
    {"ss3 up", "\x1bOA", {key::UP}},
    {"ss3 down", "\x1bOB", {key::DOWN}},
    {"ss3 right", "\x1bOC", {key::RIGHT}},
    {"ss3 left", "\x1bOD", {key::LEFT}},
    {"ss3 home", "\x1bOH", {key::HOME}},
    {"ss3 end", "\x1bOF", {key::END}},
    {"ss3 keypad enter", "\x1bOM", {key::ENTER}},
    {"ss3 keypad digit", "\x1bOp\x1bOy\x1bOk", {"0", "9", "+"}},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key::F1, key::F2, key::F3, key::F4}},
    {"xterm F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {key::F5, key::F6, key::F7, key::F8, key::F9, key::F10}},
    {"xterm F11 F12", "\x1b[23~\x1b[24~", {key::F11, key::F12}},
    {"xterm editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::INS, key::DEL, key::PGUP, key::PGDN}},
    // xterm modifiers.
    {"xterm alt-F10", "\x1b[21;3~", {key::ALT_F10}},
    {"xterm meta-F10", "\x1b[21;9~", {key::ALT_F10}},
    {"xterm alt-F1", "\x1b[1;3P", {key::F1.with(ALT)}},
    {"xterm shift-F1", "\x1b[1;2P", {key::F1.with(SHIFT)}},
    {"xterm ctrl-F10", "\x1b[21;5~", {key::F10.with(CTRL)}},
    {"xterm ctrl-alt-F10 is alt-F10", "\x1b[21;7~", {key::ALT_F10}},
    {"xterm ctrl-shift-F12 is ctrl-F12", "\x1b[24;6~", {key::F12.with(CTRL)}},
    {"xterm shift-up is up", "\x1b[1;2A", {key::UP}},
    {"xterm ctrl-left", "\x1b[1;5D", {key::LEFT.with(CTRL)}},
    {"xterm alt-up", "\x1b[1;3A", {key::UP.with(ALT)}},
    {"xterm ctrl-pgdn", "\x1b[6;5~", {key::PGDN.with(CTRL)}},
    {"old xterm ss3 modifier", "\x1bO2P", {key::F1.with(SHIFT)}},
    {"shift-tab", "\x1b[Z", {key::TAB.with(SHIFT)}},
    {"modifyOtherKeys alt-x", "\x1b[27;3;120~", {key::ALT_X}},
    {"csi u alt-a", "\x1b[97;3u", {key::ALT_A}},
    {"csi u ctrl-a", "\x1b[97;5u", {Key::ctrl('A')}},
    {"csi u shift-a", "\x1b[97;2u", {"A"}},
    {"csi u enter", "\x1b[13u", {key::ENTER}},
    // tmux and screen.
    {"tmux home end", "\x1b[1~\x1b[4~", {key::HOME, key::END}},
    // rxvt.
    {"rxvt F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {key::F1, key::F2, key::F3, key::F4, key::F5}},
    {"rxvt home end", "\x1b[7~\x1b[8~", {key::HOME, key::END}},
    {"rxvt shift-F3", "\x1b[25~", {key::F3.with(SHIFT)}},
    {"rxvt shift-F10", "\x1b[34~", {key::F10.with(SHIFT)}},
    {"rxvt ctrl-F1", "\x1b[11^", {key::F1.with(CTRL)}},
    {"rxvt shift-home", "\x1b[7$", {key::HOME}},
    {"rxvt ctrl-shift-F2", "\x1b[12@", {key::F2.with(CTRL)}},
    {"rxvt shift-up", "\x1b[a", {key::UP}},
    {"rxvt ctrl-right", "\x1bOc", {key::RIGHT.with(CTRL)}},
    {"rxvt alt-F10", "\x1b\x1b[21~", {key::ALT_F10}},
    {"rxvt alt-up", "\x1b\x1b[A", {key::UP.with(ALT)}},
    // Mouse reports, SGR form (mode 1006): ESC [ < button ; column ; row M or m.
    {"sgr click", "\x1b[<0;12;5M", {key::mouse(key::MouseAction::Click, 5, 12)}},
    {"sgr click then its release",
     "\x1b[<0;12;5M\x1b[<0;12;5mq",
     {key::mouse(key::MouseAction::Click, 5, 12), "q"}},
    {"sgr wheel up", "\x1b[<64;3;20M", {key::mouse(key::MouseAction::WheelUp, 20, 3)}},
    {"sgr wheel down", "\x1b[<65;80;25M", {key::mouse(key::MouseAction::WheelDown, 25, 80)}},
    {"sgr wheel with ctrl", "\x1b[<81;1;1M", {key::mouse(key::MouseAction::WheelDown, 1, 1)}},
    {"sgr shift-click", "\x1b[<4;2;2M", {key::mouse(key::MouseAction::Click, 2, 2)}},
    {"sgr right and middle buttons mean nothing", "\x1b[<2;5;5M\x1b[<1;5;5Mx", {"x"}},
    {"sgr motion means nothing", "\x1b[<32;5;5M\x1b[<35;6;6Mx", {"x"}},
    {"sgr wheel left and right mean nothing", "\x1b[<66;5;5M\x1b[<67;5;5Mx", {"x"}},
    {"sgr far cell kept at 255", "\x1b[<0;300;1000M", {key::mouse(key::MouseAction::Click, 255, 255)}},
    {"sgr huge numbers", "\x1b[<0;99999999999;1M", {key::mouse(key::MouseAction::Click, 1, 255)}},
    // Mouse reports without the SGR mode: ESC [ M and three bytes, each plus 32.
    {"x10 click", "\x1b[M +%", {key::mouse(key::MouseAction::Click, 5, 11)}},
    {"x10 release", "\x1b[M#+%q", {"q"}},
    {"x10 wheel down", "\x1b[Ma!!", {key::mouse(key::MouseAction::WheelDown, 1, 1)}},
    // Linux console.
    {"linux F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {key::F1, key::F2, key::F3, key::F4, key::F5}},
    {"linux unknown bracket key", "\x1b[[Zq", {"q"}},
    // Alt as an ESC prefix.
    {"esc a",
     "\x1b"
     "a",
     {key::ALT_A}},
    {"esc A",
     "\x1b"
     "A",
     {key::ALT_A}},
    {"esc n", "\x1bn", {key::ALT_N}},
    {"esc x", "\x1bx", {key::ALT_X}},
    {"esc X", "\x1bX", {key::ALT_X}},
    {"esc digit",
     "\x1b"
     "1\x1b"
     "0",
     {Key::alt('1'), Key::alt('0')}},
    {"esc backspace", "\x1b\x7f", {key::BACKSPACE.with(ALT)}},
    {"esc enter and tab", "\x1b\r\x1b\t", {key::ENTER.with(ALT), key::TAB.with(ALT)}},
    {"esc F1 (ss3 alt)", "\x1b\x1bOP", {key::F1.with(ALT)}},
    {"esc O alone is alt-O", "\x1bO", {Key::alt('O')}},
    {"esc comma and slash", "\x1b,\x1b/", {Key::alt(','), Key::alt('/')}},
    {"esc then esc-prefixed letter", "\x1b\x1bx", {key::ESC, key::ALT_X}},
    {"alt with a key it has no code for", "\x1b!a", {"a"}},
    {"alt with ctrl-a is nothing", "\x1b\x01" "a", {"a"}},
    // xterm's meta bit.
    {"meta a", "\xe1", {key::ALT_A}},
    {"meta n", "\xee", {key::ALT_N}},
    {"meta x", "\xf8", {key::ALT_X}},
    {"meta X", "\xd8", {key::ALT_X}},
    {"meta a twice", "\xe1\xe1", {key::ALT_A, key::ALT_A}},
    {"meta before ascii", "\xe1z", {key::ALT_A, "z"}},
    {"meta esc", "\x9b", {key::ESC.with(ALT)}},
    // UTF-8 text.
    {"utf-8 e acute", "\xc3\xa9", {Key::character(static_cast<char>(130))}},
    {"utf-8 box corner", "\xe2\x94\x8c", {Key::character(static_cast<char>(218))}},
    {"utf-8 without a code page glyph", "\xe2\x82\xacq", {"q"}},
    // Swallowed whole.
    {"device attributes answer", "\x1b[?62;4;22cq", {"q"}},
    {"focus events", "\x1b[I\x1b[O", {}},
    {"unknown csi", "\x1b[5;5;5zq", {"q"}},
    {"csi with intermediate", "\x1b[0 qq", {"q"}},
    {"osc answer with BEL", "\x1b]11;rgb:0000/0000/0000\x07q", {"q"}},
    {"osc answer with ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\q", {"q"}},
    {"kitty graphics answer", "\x1b_Gi=1;OK\x1b\\q", {"q"}},
    {"csi broken by a control byte", "\x1b[12\rq", {key::ENTER, "q"}},
    {"partial csi at the end", "q\x1b[1;", {"q"}},
    {"partial ss3 at the end", "q\x1bO1", {"q"}},
    {"keypad 5", "\x1b[E", {}},
    {"bracketed paste marks", "\x1b[200~ab\x1b[201~", {"a", "b"}},
};

}  // namespace

TEST(KeyDecoder, Table) {
    for (const auto& c : CASES) {
        // The row's description is printed on failure, and the loop goes on to the remaining rows.
        EXPECT_EQ(show(decodeAll(c.bytes)), show(c.keys)) << c.what;
    }
}

// Every case again, fed one byte at a time with no wait between: the decoder must hold a
// split sequence until it is complete.
TEST(KeyDecoder, MouseEventsReadBack) {
    const Key k = key::mouse(MouseAction::WheelUp, 7, 66);
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(k.mouseEvent().has_value());
    EXPECT_EQ(*k.mouseEvent(), (MouseEvent{MouseAction::WheelUp, 7, 66}));
    EXPECT_FALSE(key::F1.mouseEvent().has_value());
    EXPECT_FALSE(Key::character('a').mouseEvent().has_value());
    // A mouse report split across reads decodes once it is whole.
    KeyDecoder d;
    // The cut falls inside the column number: "4" and "0" must join to 40 across two reads. The
    // final "M" completes the report, so no expire is needed before the key is there.
    d.feed("\x1b[<0;4");
    EXPECT_FALSE(d.hasKey());
    d.feed("0;9");
    EXPECT_FALSE(d.hasKey());
    d.feed("M");
    EXPECT_EQ(d.next(), key::mouse(MouseAction::Click, 9, 40));
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
    for (const auto& c : CASES) {
        KeyDecoder d;
        // No expire comes between the bytes. If the decoder settled an ESC as soon as it came,
        // every escape sequence would fall apart into Esc and loose characters.
        for (char ch : c.bytes) d.feed(std::string(1, ch));
        // A single expire at the end, as in decodeAll, settles the rows that end in an unfinished
        // sequence.
        d.expire();
        std::vector<Key> keys;
        while (d.hasKey()) keys.push_back(d.next());
        EXPECT_EQ(show(keys), show(c.keys)) << c.what;
    }
}

// An ESC may be the key itself or the start of a sequence, and only time can tell. While it is
// undecided, hasKey is false and partial is true, which tells the caller that something is still
// held.
TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder d;
    d.feed("\x1b");
    EXPECT_FALSE(d.hasKey());
    EXPECT_TRUE(d.partial());
    d.feed("[");
    EXPECT_FALSE(d.hasKey());
    d.feed("A");
    EXPECT_EQ(d.next(), key::UP);
    EXPECT_FALSE(d.partial());

    // The same decoder is used again, so this also shows that a finished sequence leaves nothing
    // behind that would change the next one.
    d.feed("\x1b");
    d.expire();
    EXPECT_EQ(d.next(), key::ESC);
    EXPECT_FALSE(d.partial());
}

TEST(KeyDecoder, UtfEightLeadWaitsThenCountsAsMeta) {
    KeyDecoder d;
    // 0xC3 opens a two-byte UTF-8 character, so it must wait for 0xA9, and together they make é.
    d.feed("\xc3");
    EXPECT_FALSE(d.hasKey());
    d.feed("\xa9");
    EXPECT_EQ(d.next(), Key::character(static_cast<char>(130)));
    // 0xE1 would open a three-byte character, but it is also 0x80 + 0x61, an "a" with the top bit
    // set. The second reading is used only once the wait is over.
    d.feed("\xe1");  // alone: the meta bit on 'a'
    EXPECT_FALSE(d.hasKey());
    d.expire();
    EXPECT_EQ(d.next(), key::ALT_A);
}

TEST(KeyDecoder, DecodeKeyReportsWhatItTook) {
    DecodedKey k = decodeKey("\x1b[21;3~rest", false);
    // ESC, "[", "21", ";", "3" and "~" make seven bytes. The text behind them is left for the next
    // call.
    EXPECT_EQ(k.consumed, 7u);
    EXPECT_EQ(k.key, key::ALT_F10);
    // The flag tells whether the wait is over. Without it, an unfinished sequence takes 0 bytes,
    // meaning that more are needed. With it, all four bytes are taken and the key is empty, so the
    // input moves on without a key.
    EXPECT_EQ(decodeKey("\x1b[21", false).consumed, 0u);
    EXPECT_EQ(decodeKey("\x1b[21", true).consumed, 4u);
    EXPECT_TRUE(decodeKey("\x1b[21", true).key.empty());
    EXPECT_EQ(decodeKey("", true).consumed, 0u);
}

// Junk longer than any key's sequence does not hold the keys after it back, and decodes
// the same whether it came at once or in pieces.
TEST(KeyDecoder, OverlongSequenceIsCutOff) {
    const std::string junk = "\x1b[" + std::string(70, '1');
    // The junk is 72 bytes long. It is cut at 64 even though the wait is not over, since digits
    // alone would never finish the sequence.
    EXPECT_EQ(decodeKey(junk, false).consumed, 64u);
    KeyDecoder d;
    for (char c : junk) d.feed(std::string(1, c));
    // The eight digits behind the cut are ordinary characters, so nothing is held back even
    // without an expire.
    EXPECT_FALSE(d.partial());
    std::vector<Key> keys;
    while (d.hasKey()) keys.push_back(d.next());
    EXPECT_EQ(keys, decodeAll(junk));
    // The loop above has drained the queue, so the next key can only be this one.
    d.feed("q");
    EXPECT_EQ(d.next(), Key::character('q'));
}

// Letters give the same Alt key in either case, and a key that already has Alt stays as it is.
// Ctrl gives way to Alt on F10, but Ctrl-A has no Alt form and gives an empty key, as "!" does.
TEST(KeyDecoder, AltKeyTable) {
    EXPECT_EQ(altKey(Key::character('a')), key::ALT_A);
    EXPECT_EQ(altKey(Key::character('N')), key::ALT_N);
    EXPECT_EQ(altKey(Key::character('x')), key::ALT_X);
    EXPECT_EQ(altKey(key::F10), key::ALT_F10);
    EXPECT_EQ(altKey(key::ALT_F10), key::ALT_F10);
    EXPECT_EQ(altKey(key::F10.with(Modifier::Ctrl)), key::ALT_F10);  // Alt before Ctrl
    EXPECT_TRUE(altKey(Key::character('!')).empty());
    EXPECT_TRUE(altKey(Key::ctrl('A')).empty());
}
