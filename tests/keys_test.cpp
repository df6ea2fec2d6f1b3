/*
 * Checks that a Key and the code string it comes from convert into each other without loss, and
 * that keys compare and answer letter questions correctly. The first test runs a table through
 * Key::fromCode and back through code(). The others cover codes without a name of their own,
 * malformed codes, and the difference between a letter, Alt with that letter and a control key.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>

using namespace qelt;

// Each key source's code and the key it stands for, both ways.
TEST(Keys, CodesAndNames) {
    // In the last row, coordinates outside 1-255 are held to that range: a key made with 300 and 0
    // equals the one from the code for 255 and 1.
    struct Case {
        std::string code;
        Key key;
    } cases[] = {
        {"", key::NONE},
        {"\r", key::ENTER},
        {"\x1b", key::ESC},
        {"\b", key::BACKSPACE},
        {"a", Key::character('a')},
        {"\x7f", Key::character('\x7f')},
        {std::string(1, '\x82'), Key::character('\x82')},
        {keycode::extended(59), key::F1},
        {keycode::extended(68), key::F10},
        {keycode::extended(133), key::F11},
        {keycode::extended(134), key::F12},
        {keycode::extended(71), key::HOME},
        {keycode::extended(72), key::UP},
        {keycode::extended(73), key::PGUP},
        {keycode::extended(75), key::LEFT},
        {keycode::extended(77), key::RIGHT},
        {keycode::extended(79), key::END},
        {keycode::extended(80), key::DOWN},
        {keycode::extended(81), key::PGDN},
        {keycode::extended(82), key::INS},
        {keycode::extended(83), key::DEL},
        {keycode::extended(113), key::ALT_F10},
        {keycode::extended(30), key::ALT_A},
        {keycode::extended(45), key::ALT_X},
        {keycode::extended(49), key::ALT_N},
        {keycode::extended(16), Key::alt('Q')},
        {keycode::extended(50), Key::alt('M')},
        {keycode::mouse(MouseAction::Click, 5, 12), key::mouse(MouseAction::Click, 5, 12)},
        {keycode::mouse(MouseAction::WheelDown, 255, 1), key::mouse(MouseAction::WheelDown, 300, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(keycode::scanCode(c.code));
        EXPECT_EQ(Key::fromCode(c.code), c.key);
        EXPECT_EQ(c.key.code(), c.code);
    }
}

// Extended keys without a name keep their code; they equal nothing with a name.
TEST(Keys, OtherExtendedKeysKeepTheirCode) {
    const Key shiftTab = Key::fromCode(keycode::extended(15));
    EXPECT_EQ(shiftTab.name(), KeyName::Other);
    EXPECT_EQ(shiftTab.code(), keycode::extended(15));
    // Equality has to look at the code too, since name() gives the same Other for different
    // unnamed keys.
    EXPECT_NE(shiftTab, Key::fromCode(keycode::extended(3)));
    // The explicit length keeps the zero bytes; a plain literal would end at the first one and
    // give the empty code.
    EXPECT_EQ(Key::fromCode(std::string("\0\0", 2)).code(), keycode::extended(0));
    EXPECT_TRUE(Key::fromCode("ab").empty());  // no key source gives two characters
    EXPECT_TRUE(Key::fromCode(std::string("\0\xff\x09\x01\x01", 5)).empty());  // no such mouse action
}

TEST(Keys, LettersInEitherCase) {
    EXPECT_TRUE(Key::character('y').isLetter('Y'));
    EXPECT_TRUE(Key::character('Y').isLetter('Y'));
    EXPECT_FALSE(Key::character('n').isLetter('Y'));
    EXPECT_FALSE(Key::alt('Y').isLetter('Y'));  // Alt-Y is no Y
    // Enter is 0x0D, which is also 'M' with its upper bits masked off, so case must not be folded
    // that way.
    EXPECT_FALSE(key::ENTER.isLetter('M'));
    EXPECT_EQ(Key::alt('X'), key::ALT_X);
    // character() gives the letter for an Alt key as well, so it cannot tell Alt-X from a typed X;
    // isLetter can.
    EXPECT_EQ(key::ALT_X.character(), 'X');
    EXPECT_EQ(key::F4.character(), 0);
}
