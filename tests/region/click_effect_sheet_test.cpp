// The click-effect sheet offscreen: filled from the settings, the size typed
// or slid within the slider's range, the switch greying the controls, the
// wells following the colour panel one at a time, and OK storing while
// Cancel leaves everything as it was.

#include "region/MouseHotSpotPanel.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {

// Stands in for the user's typing. setText() does not emit textEdited, the signal QLineEdit keeps
// for user edits, so the sheet's handler is called by hand.
void type(MouseHotSpotPanel& sheet, const QString& text)
{
    sheet.sizeField()->setText(text);
    sheet.controlTextDidChange();
}

// The sheet is constructed before SetUp() runs, so the settings reach it through initialize().
// SetUp() writes all four settings again for each test, so a value stored by one test, such as the
// size 60, does not leak into the next.
class ClickEffectSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two colours differ, so wells filled the wrong way round would show. Components run
        // from 0 to 1 here: (1, 0, 0, 1) is QColor(255, 0, 0).
        AppSettings::setLeftMouseClickColor(ArchivedColor::fromRgba(1, 0, 0, 1));
        AppSettings::setRightMouseClickColor(ArchivedColor::fromRgba(0, 0, 1, 1));
        AppSettings::setMouseHotSpotSize(40);
        AppSettings::setBoolShowMouseClickAnimation(true);
        sheet.initialize();
    }
    MouseHotSpotPanel sheet;
};

} // namespace

TEST_F(ClickEffectSheetTest, FilledFromTheSettingsWithTheLeftColourInThePreview)
{
    EXPECT_EQ(sheet.leftClickColorView()->color(), QColor(255, 0, 0));
    EXPECT_EQ(sheet.rightClickColorView()->color(), QColor(0, 0, 255));
    EXPECT_EQ(sheet.sizeField()->text(), QStringLiteral("40"));
    EXPECT_EQ(sheet.sizeSlider()->value(), 40);
    EXPECT_EQ(sheet.exampleView()->hotSpotSize(), 40);
    EXPECT_EQ(sheet.exampleView()->color(), QColor(255, 0, 0));
    EXPECT_TRUE(sheet.animateClicksBox()->isChecked());
    EXPECT_EQ(sheet.windowTitle(), Lang::LangWithKeys(QStringLiteral("Options:MouseMoreSettings")));
    EXPECT_EQ(sheet.sizeLabel()->text(), Lang::LangWithKeys(QStringLiteral("Options:MouseHotSpotSize")) + ":");
    // At least as wide rather than equal: a translated text must not be cut off, but the label may
    // have room to spare.
    EXPECT_GE(sheet.sizeLabel()->width(), sheet.sizeLabel()->sizeHint().width()) << "sized to its text";

    // The right colour changed last in an earlier opening: the preview shows the left one again.
    sheet.rightClickColorView()->mouseDown();
    // The change reaches the well that was pressed last and, through it, the preview.
    sheet.colorPanel()->setCurrentColor(QColor(0, 200, 0));
    EXPECT_EQ(sheet.exampleView()->color(), QColor(0, 200, 0));
    // The first sheet was not confirmed, so its green never reached the settings the second one
    // reads.
    MouseHotSpotPanel again;
    again.initialize();
    EXPECT_EQ(again.exampleView()->color(), QColor(255, 0, 0));
}

TEST_F(ClickEffectSheetTest, TypedSizesStayWithinTheSlidersRange)
{
    const int minimum = sheet.sizeSlider()->minimum();
    const int maximum = sheet.sizeSlider()->maximum();
    ASSERT_LT(minimum, 32);
    ASSERT_GT(maximum, 32);
    // With a maximum below 100, a three-digit number without leading zeros is always too large, so
    // the length alone can decide. That is why "020" and "abc" give the maximum too.
    ASSERT_LT(maximum, 100) << "three characters always mean the maximum";
    struct Case {
        QString typed;
        int value;
    };
    const Case cases[] = {
        {"50", 50},
        {"020", maximum}, // three characters, even with a smaller value
        {"99", maximum},
        {"3", minimum},
        {"abc", maximum},
        {"x", minimum}, // not a number: 0, so the minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(sheet, c.typed);
        // The field itself is rewritten with the value in use: a typed "3" is replaced by the
        // minimum.
        EXPECT_EQ(sheet.sizeField()->text(), QString::number(c.value));
        EXPECT_EQ(sheet.sizeSlider()->value(), c.value);
        EXPECT_EQ(sheet.exampleView()->hotSpotSize(), c.value);
    }
    // The other direction: moving the slider must update the field and the preview. 24 has to lie
    // in the slider's range, because QSlider clamps what it is given.
    sheet.sizeSlider()->setValue(24);
    EXPECT_EQ(sheet.sizeField()->text(), QStringLiteral("24"));
    EXPECT_EQ(sheet.exampleView()->hotSpotSize(), 24);
}

TEST_F(ClickEffectSheetTest, TheSwitchGreysTheControlsAndOkStillSavesEverything)
{
    sheet.animateClicksBox()->setChecked(false);
    EXPECT_FALSE(sheet.sizeSlider()->isEnabled());
    EXPECT_FALSE(sheet.sizeField()->isEnabled());
    EXPECT_FALSE(sheet.leftClickColorView()->isEnabled());
    EXPECT_FALSE(sheet.rightClickColorView()->isEnabled());
    // The handler is called directly. Qt would not deliver a mouse press to a disabled widget, so
    // this checks that the well itself refuses it.
    sheet.leftClickColorView()->mouseDown();
    EXPECT_FALSE(sheet.leftClickColorView()->isFollowing()) << "a press on a disabled well does nothing";
    EXPECT_FALSE(sheet.colorPanel()->isVisible());

    // A disabled slider still takes a value from code. 60 differs from the 40 of SetUp(), so the
    // stored size shows that OK saves even with the switch off.
    sheet.sizeSlider()->setValue(60);
    sheet.buttonClickOK();
    EXPECT_FALSE(AppSettings::isShowMouseClickAnimation());
    EXPECT_EQ(AppSettings::getMouseHotSpotSize(), 60);
    // A colour nobody touched must come back unchanged from its trip through the well.
    EXPECT_EQ(AppSettings::getLeftMouseClickColor(), ArchivedColor::fromRgba(1, 0, 0, 1));
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ClickEffectSheetTest, OnlyTheWellPressedLastFollowsTheColourPanel)
{
    sheet.leftClickColorView()->mouseDown();
    EXPECT_TRUE(sheet.colorPanel()->isVisible());
    sheet.rightClickColorView()->mouseDown();
    EXPECT_FALSE(sheet.leftClickColorView()->isFollowing());
    EXPECT_TRUE(sheet.rightClickColorView()->isFollowing());
    sheet.colorPanel()->setCurrentColor(QColor(10, 20, 30));
    EXPECT_EQ(sheet.rightClickColorView()->color(), QColor(10, 20, 30));
    EXPECT_EQ(sheet.leftClickColorView()->color(), QColor(255, 0, 0));
    // The preview takes the colour of the well being edited, here the right one, although it
    // started with the left.
    EXPECT_EQ(sheet.exampleView()->color(), QColor(10, 20, 30));
    // Closing the colour panel lets go of it.
    sheet.colorPanel()->reject();
    EXPECT_FALSE(sheet.rightClickColorView()->isFollowing());
}

TEST_F(ClickEffectSheetTest, CancelLeavesTheSettingsAsTheyWere)
{
    // The left colour, the size and the switch are all changed before Cancel, so a control that
    // wrote to the settings at once would be noticed. The press also leaves the colour panel open
    // for the check after Cancel.
    sheet.leftClickColorView()->mouseDown();
    sheet.colorPanel()->setCurrentColor(QColor(0, 255, 0));
    type(sheet, "70");
    sheet.animateClicksBox()->setChecked(false);
    sheet.buttonClickCancel();
    EXPECT_FALSE(sheet.colorPanel()->isVisible()) << "the colour panel closes with the sheet";
    EXPECT_EQ(AppSettings::getLeftMouseClickColor(), ArchivedColor::fromRgba(1, 0, 0, 1));
    EXPECT_EQ(AppSettings::getRightMouseClickColor(), ArchivedColor::fromRgba(0, 0, 1, 1));
    EXPECT_EQ(AppSettings::getMouseHotSpotSize(), 40);
    EXPECT_TRUE(AppSettings::isShowMouseClickAnimation());
}
