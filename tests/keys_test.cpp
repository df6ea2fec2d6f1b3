/*
 * Checks the names that describe gives to keys, and which keys count as equal, as letters or as
 * plain characters. Plain characters keep their case, while Alt with a letter is held as the
 * capital, so Alt-x and Alt-X are one key.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>

using namespace qelt;

// Each key by the name a person writes for it.
TEST(Keys, Names) {
    struct Case {
        Key key;
        const char* name;
    } cases[] = {
        {key::NONE, "no key"},
        {key::ENTER, "Enter"},
        {key::ESC, "Esc"},
        {key::BACKSPACE, "Backspace"},
        {key::TAB.with(Modifier::Shift), "Shift-Tab"},
        {Key::character('a'), "a"},
        {Key::character(' '), "Space"},
        {Key::character('\x82'), "character 130"},
        {key::F1, "F1"},
        {key::F12, "F12"},
        {key::HOME, "Home"},
        {key::PGDN, "PgDn"},
        {key::DEL, "Del"},
        {key::ALT_F10, "Alt-F10"},
        {key::LEFT.with(Modifier::Ctrl), "Ctrl-Left"},
        {Key::alt('x'), "Alt-X"},
        {Key::ctrl('a'), "Ctrl-A"},
        {key::mouse(MouseAction::Click, 5, 12), "click at 5,12"},
        {key::mouse(MouseAction::WheelDown, 300, 0), "wheel down at 255,1"},
    };
    // A byte outside ASCII is named by its unsigned value, so 0x82 reads 130 even where char is
    // signed. Mouse positions are held within 1 to 255, which turns 300,0 into 255,1.
    for (const auto& c : cases) EXPECT_EQ(describe(c.key), c.name);
}

// Keys with Ctrl or Alt are other keys than the character: Alt-Y is no Y.
TEST(Keys, ModifiersMakeOtherKeys) {
    EXPECT_TRUE(Key::character('y').isLetter('Y'));
    EXPECT_TRUE(Key::character('Y').isLetter('Y'));
    EXPECT_FALSE(Key::character('n').isLetter('Y'));
    EXPECT_FALSE(Key::alt('Y').isLetter('Y'));
    EXPECT_FALSE(Key::ctrl('Y').isCharacter());
    // Shift, unlike Ctrl and Alt, leaves a character a character.
    EXPECT_TRUE(Key::character('Y').with(Modifier::Shift).isCharacter());
    EXPECT_FALSE(key::ENTER.isLetter('M'));
    EXPECT_EQ(Key::alt('x'), key::ALT_X);
    EXPECT_EQ(key::ALT_X.character(), 'X');
    EXPECT_NE(key::ALT_X, Key::character('X'));
    EXPECT_NE(key::F10, key::ALT_F10);
    EXPECT_NE(key::F10.with(Modifier::Ctrl), key::F10.with(Modifier::Shift));
    // Keys that stand for no character give 0.
    EXPECT_EQ(key::F4.character(), 0);
    EXPECT_TRUE(key::ALT_F10.has(Modifier::Alt));
    EXPECT_FALSE(key::ALT_F10.has(Modifier::Ctrl));
}
