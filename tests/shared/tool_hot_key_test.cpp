// The hot-key text form: masks and key names to text and back, how a hot
// key is shown, and what the registrar accepts.
#include "shared/ToolHotKey.h"

#include "platform/HotKeyRegistrar.h"
#include "shared/Lang.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

// The mask bits are 0x20000 for shift, 0x40000 for ctrl, 0x80000 for alt and 0x100000 for cmd,
// together 0x1E0000. The words come out in the fixed order ctrl, alt, shift, cmd, and the key is
// written as given, without a change of case.
TEST(ToolHotKey, TextFromMaskAndKey)
{
    struct Case {
        quint64 mask;
        QString key;
        QString text;
    };
    const Case cases[] = {
        {0x40000 | 0x20000, QStringLiteral("D"), QStringLiteral("ctrl shift D")},
        {0x1E0000, QStringLiteral("F12"), QStringLiteral("ctrl alt shift cmd F12")},
        {0x80000 | 0x20000, QStringLiteral("S"), QStringLiteral("alt shift S")},
        {0x100000 | 0x40000, QStringLiteral("F5"), QStringLiteral("ctrl cmd F5")},
        {0, QStringLiteral("S"), QStringLiteral("S")},
        {0x1E0000 | 0x1 | 0x800000, QStringLiteral("s"), QStringLiteral("ctrl alt shift cmd s")}, // other bits ignored
        {0x1E0000, QString(), QStringLiteral("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToolHotKey::stringFromHotModifiterFlagsValue(c.mask, c.key), c.text) << c.text.toStdString();
        // Without a key the text is a non-null "", even if modifiers are set; the comparison above
        // would accept null as well.
        EXPECT_FALSE(ToolHotKey::stringFromHotModifiterFlagsValue(c.mask, c.key).isNull());
    }
}

TEST(ToolHotKey, ShownTheDesktopsWayInTheInterfaceLanguage)
{
    struct Case {
        const char* language;
        QString text;
        QString shown;
    };
    // The order on screen is fixed and not that of the text: "cmd alt e" is shown as Alt+Super+E.
    // Single letters are shown as capitals, and the modifier names follow the interface language.
    const Case cases[] = {
        {"English", QStringLiteral("alt s"), QStringLiteral("Alt+S")},
        {"English", QStringLiteral("ctrl shift F5"), QStringLiteral("Ctrl+Shift+F5")},
        {"English", QStringLiteral("ctrl alt shift cmd ["), QStringLiteral("Ctrl+Alt+Shift+Super+[")},
        {"English", QStringLiteral("Alt S"), QStringLiteral("Alt+S")}, // read as the registrar reads it
        {"English", QStringLiteral("f12"), QStringLiteral("F12")},
        {"English", QStringLiteral(""), QString()},
        {"German", QStringLiteral("ctrl shift F5"), QStringLiteral("Strg+Umschalt+F5")},
        {"German", QStringLiteral("cmd alt e"), QStringLiteral("Alt+Super+E")},
    };
    for (const Case& c : cases) {
        // The language is a setting of the whole program, so each case sets its own before asking.
        Lang::changeLangWithLang(QString::fromLatin1(c.language));
        EXPECT_EQ(ToolHotKey::displayTextOfShortcut(c.text), c.shown) << c.language << " " << c.text.toStdString();
    }
    // Put back to English, both for the checks below and so that German does not carry over into
    // tests that run later.
    Lang::changeLangWithLang(QStringLiteral("English"));
    // The "+" at the end stays because the key is still to come.
    EXPECT_EQ(ToolHotKey::modifierNames(0x80000 | 0x40000), QStringLiteral("Ctrl+Alt+")) << "while a key is awaited";
    EXPECT_EQ(ToolHotKey::modifierNames(0), QString());
    EXPECT_EQ(ToolHotKey::displayText(0x1E0000, QString()), QString()) << "no key, nothing shown";
}

TEST(ToolHotKey, KeyAndMaskFromText)
{
    struct Case {
        QString text;
        QString key;
        quint64 mask;
    };
    // The last word is the key and the words before it are looked up as modifiers; those not known
    // are skipped, so "ctrl banana x" gives "x" and 0x40000. A single word is the key even if it
    // is "cmd". The registrar is stricter about unknown words but accepts "Alt", so a text it
    // takes may read back here with a mask of 0.
    const Case cases[] = {
        {QStringLiteral("alt s"), QStringLiteral("s"), 0x80000},
        {QStringLiteral("Alt s"), QStringLiteral("s"), 0}, // the parser compares exactly
        {QStringLiteral("ctrl shift D"), QStringLiteral("D"), 0x60000},
        {QStringLiteral("ctrl alt shift cmd F12"), QStringLiteral("F12"), 0x1E0000},
        {QStringLiteral("S"), QStringLiteral("S"), 0},
        {QStringLiteral("cmd"), QStringLiteral("cmd"), 0},
        {QStringLiteral("ctrl banana x"), QStringLiteral("x"), 0x40000},
        {QStringLiteral(""), QStringLiteral(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToolHotKey::getKeyValueOfShortcut(c.text), c.key) << c.text.toStdString();
        EXPECT_EQ(ToolHotKey::getModifiterFlagsValueOfShortcut(c.text), c.mask) << c.text.toStdString();
    }
    // Null stays null, while the "" in the table gives "".
    EXPECT_TRUE(ToolHotKey::getKeyValueOfShortcut(QString()).isNull());
}

TEST(ToolHotKey, TextReadsBackToItsMaskAndKeyForEveryMask)
{
    // Walks the 32 combinations of the bits from 0x10000 to 0x100000. For example 0x60000 becomes
    // "ctrl shift K" and reads back as 0x60000.
    for (quint64 mask = 0; mask <= 0x1F0000; mask += 0x10000) {
        const QString text = ToolHotKey::stringFromHotModifiterFlagsValue(mask, QStringLiteral("K"));
        const QString key = ToolHotKey::getKeyValueOfShortcut(text);
        const quint64 read = ToolHotKey::getModifiterFlagsValueOfShortcut(text);
        EXPECT_EQ(key, QStringLiteral("K"));
        // Bits outside kAllModifiers have no word in the text, so they are masked out before
        // comparing.
        EXPECT_EQ(read, mask & ToolHotKey::kAllModifiers) << std::hex << mask;
        EXPECT_EQ(ToolHotKey::stringFromHotModifiterFlagsValue(read, key), text);
    }
}

TEST(ToolHotKey, QtModifiersMatchTheMaskBits)
{
    EXPECT_EQ(ToolHotKey::qtModifiersFromModifierFlags(0x60000), Qt::ControlModifier | Qt::ShiftModifier);
    // 0x180000 is 0x100000 plus 0x80000: cmd corresponds to Qt's Meta modifier and alt to its Alt.
    EXPECT_EQ(ToolHotKey::qtModifiersFromModifierFlags(0x180000), Qt::AltModifier | Qt::MetaModifier);
    // The keypad modifier has no bit in the mask and is dropped on the way.
    EXPECT_EQ(ToolHotKey::modifierFlagsFromQtModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier
                                                       | Qt::MetaModifier | Qt::KeypadModifier),
              0x1E0000u);
}

TEST(HotKeyRegistrar, ParsesModifierWordsWithoutRegardToCaseAndRefusesTheRest)
{
    struct Case {
        QString text;
        bool accepted;
        bool control, alt, shift, command;
        quint32 keysym;
    };
    // An accepted text is any number of modifier words and then one key, separated by single
    // blanks. Letters give the lowercase keysym, so "alt K" asks for XK_k without shift. The
    // function keys end at f15, and an unknown word or anything after the key refuses the whole
    // text. Refused rows leave the remaining fields zero; they are not read.
    const Case cases[] = {
        {QStringLiteral("alt s"), true, false, true, false, false, XK_s},
        {QStringLiteral("Alt S"), true, false, true, false, false, XK_s},
        {QStringLiteral("alt K"), true, false, true, false, false, XK_k},
        {QStringLiteral("ctrl ["), true, true, false, false, false, XK_bracketleft},
        {QStringLiteral("ctrl cmd F5"), true, true, false, false, true, XK_F5},
        {QStringLiteral("ctrl alt shift cmd f15"), true, true, true, true, true, XK_F15},
        {QStringLiteral("shift ]"), true, false, false, true, false, XK_bracketright},
        {QStringLiteral("S"), true, false, false, false, false, XK_s},
        {QStringLiteral("ctrl /"), true, true, false, false, false, XK_slash},
        {QStringLiteral("cmd"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("super s"), false},
        {QStringLiteral("alt  s"), false},    // two blanks: an empty word
        {QStringLiteral("alt escape"), false},
        {QStringLiteral("ctrl ;"), false},
        {QStringLiteral("alt f16"), false},
        {QStringLiteral("alt s extra"), false},
    };
    for (const Case& c : cases) {
        QString reason;
        const auto parsed = platform::HotKeyRegistrar::parse(c.text, &reason);
        // A mismatch ends the test here, so the field checks below run just for rows that were
        // meant to be accepted.
        ASSERT_EQ(parsed.has_value(), c.accepted) << c.text.toStdString();
        if (!parsed) {
            // A refusal has to come with a reason that can be shown or logged.
            EXPECT_FALSE(reason.isEmpty()) << c.text.toStdString();
            continue;
        }
        EXPECT_EQ(parsed->control, c.control) << c.text.toStdString();
        EXPECT_EQ(parsed->alt, c.alt) << c.text.toStdString();
        EXPECT_EQ(parsed->shift, c.shift) << c.text.toStdString();
        EXPECT_EQ(parsed->command, c.command) << c.text.toStdString();
        EXPECT_EQ(parsed->keysym, c.keysym) << c.text.toStdString();
    }
}

TEST(HotKeyRegistrar, KeyTableNamesLettersDigitsFivePunctuationKeysAndFifteenFunctionKeys)
{
    const QStringList names = platform::HotKeyRegistrar::keyNames();
    // The sum follows the groups in the test's name and comes to 56; adding a key to the table
    // means changing it here too.
    EXPECT_EQ(names.size(), 26 + 10 + 5 + 15);
    // Each name is also a complete hot key without modifiers, so it can be parsed alone, and its
    // keysym must lead back to exactly the same spelling.
    for (const QString& name : names)
        EXPECT_EQ(platform::HotKeyRegistrar::keyNameForKeysym(platform::HotKeyRegistrar::parse(name)->keysym), name);
    // A valid X keysym that is not in the table gives an empty name; the parser refuses "ctrl ;"
    // to match.
    EXPECT_EQ(platform::HotKeyRegistrar::keyNameForKeysym(XK_semicolon), QString());
    EXPECT_EQ(platform::HotKeyRegistrar::keyNameForKeysym(XK_Next), QString()); // page down
}
