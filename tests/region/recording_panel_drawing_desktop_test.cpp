// Drawing with the recording panel's annotation editor on the test desktop
// (support/RecordingPanelDesktop.h), as a user does it: where another program
// holds the left mouse button, the editor box's palette and style bar on
// every toolbar, and text at the chosen size.

#include "annotation/AnnotationFonts.h"
#include "annotation/ScreenShotToolbarItem.h"
#include "annotation/ZTColorControlItem.h"
#include "annotation/ZTScreenShotGraffitToolbar.h"
#include "annotation/ZTTextWindow.h"
#include "shared/Lang.h"
#include "support/OtherXClient.h"
#include "support/RecordingPanelDesktop.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>

using namespace recordingpaneldesktop;

namespace {

// The root-pixel rectangle a widget covers.
QRect rootRectOf(const QWidget* widget)
{
    const QPoint topLeft = rootPixelOfQtPoint(widget->mapToGlobal(QPointF(0, 0)));
    const QPoint bottomRight = rootPixelOfQtPoint(widget->mapToGlobal(QPointF(widget->width(), widget->height())));
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

// The bounding box of the pixels in an area of the screen that match.
QRect inkIn(const QRect& area, const std::function<bool(const QColor&)>& isInk)
{
    QPoint origin;
    const QImage screen = testenv::rootPicture(area.center(), &origin);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(screen.pixelColor(QPoint(x, y) - origin)))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool isRed(const QColor& c)
{
    return c.red() > 170 && c.green() < 90 && c.blue() < 90;
}

} // namespace

// A desktop's mouse bindings (a hot-key daemon's Super+click) leave the plain
// left presses free: the drawing takes them over the region, and the window
// below still gets none; the toolbar's controls still answer.
TEST_F(RecordingPanelDesktop, WhereAnotherProgramHoldsTheLeftButtonWithAModifierTheRegionIsStillDrawnOn)
{
    testsupport::OtherXClient other;
    ASSERT_TRUE(other.grabButton(1, XCB_MOD_MASK_4));
    RegionRecordPanel* panel = showPanel();
    ASSERT_TRUE(openEditor(panel));
    EXPECT_EQ(panel->tapWay(), RegionRecordPanel::TapWay::InputRegion) << "the button's grab is refused";
    EXPECT_FALSE(panel->isDrawingUnavailable());
    EXPECT_FALSE(panel->editorBackView()->noteView()->isVisible());
    const QColor ink = panel->graffitManager()->curColor();

    const QRect r = regionPixels();
    const QPoint a = r.topLeft() + px(QPoint(120, 80));
    const QPoint b = r.topLeft() + px(QPoint(420, 260));
    dragThrough(a, b);
    EXPECT_EQ(backdrop.presses, 0) << "no press reached the window underneath";
    EXPECT_EQ(panel->graffitManager()->entityCount(), 1);
    const QPoint onBottom((a.x() + b.x()) / 2 + px(40), b.y());
    EXPECT_TRUE(near(rootColour(onBottom), ink, 40)) << rootColour(onBottom).name().toStdString();

    // The tool off with its button: presses reach the window again.
    clickAt(centreOf(panel->editorBackView()->palette()->squareItem()));
    ASSERT_TRUE(spinUntil([&] { return !panel->isEventTapInstalled(); }));
    clickAt(r.topLeft() + px(QPoint(560, 300)));
    EXPECT_TRUE(spinUntil([&] { return backdrop.presses == 1; }));
}

// Another program takes every plain left press before any window: nothing
// can be drawn, and the editor box says so in the style bar's place. Once
// the other program lets go, choosing a tool draws again.
TEST_F(RecordingPanelDesktop, WhereAnotherProgramTakesThePlainLeftPressesTheEditorSaysNothingCanBeDrawn)
{
    RegionRecordPanel* panel = showPanel();
    ASSERT_TRUE(openEditor(panel));
    ZTScreenShotGraffitToolbar* palette = panel->editorBackView()->palette();
    clickAt(centreOf(palette->squareItem())); // the tool off: the tap lets go of the button
    ASSERT_TRUE(spinUntil([&] { return !panel->isEventTapInstalled(); }));

    testsupport::OtherXClient other;
    ASSERT_TRUE(other.grabButton(1, 0));
    // Every plain press is the other program's now, the palette's too: the
    // tool is chosen as its button does it.
    palette->actionForChangeTool(palette->squareItem());
    ASSERT_TRUE(spinUntil([&] { return panel->isEventTapInstalled(); }));
    EXPECT_TRUE(panel->isDrawingUnavailable());
    EXPECT_EQ(panel->tapWay(), RegionRecordPanel::TapWay::Unavailable);
    QLabel* note = panel->editorBackView()->noteView();
    ASSERT_TRUE(spinUntil([&] { return note->isVisible(); })) << "no note";
    EXPECT_EQ(note->text(), Lang::LangWithKeys(QStringLiteral("Record:DrawingUnavailable")));
    EXPECT_FALSE(panel->editorBackView()->styleBarView()->isVisible()) << "in the style bar's place";
    spinFor(200);
    // On screen, in the box, in the note's colour.
    const QRect noteOnScreen = rootRectOf(note);
    EXPECT_TRUE(rootRectOf(panel->editorBackView()).contains(noteOnScreen));
    const QRect written = inkIn(noteOnScreen, [](const QColor& c) { return c.red() > 120 && c.green() < 90; });
    EXPECT_GT(written.width(), noteOnScreen.width() / 2) << "the note's text is on screen";
    // The other program's presses never reach the window below either.
    EXPECT_EQ(backdrop.presses, 0);

    other.ungrabAll();
    clickAt(centreOf(palette->circleItem()));
    ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->graffitID() == QStringLiteral("eillpse"); }));
    ASSERT_TRUE(spinUntil([&] { return !panel->isDrawingUnavailable() && !note->isVisible(); }))
        << "the note stays after the other program let go";
    EXPECT_EQ(panel->tapWay(), RegionRecordPanel::TapWay::Grab);
    EXPECT_TRUE(panel->editorBackView()->styleBarView()->isVisible());
    const QRect r = regionPixels();
    dragThrough(r.topLeft() + px(QPoint(120, 80)), r.topLeft() + px(QPoint(420, 260)));
    EXPECT_EQ(panel->graffitManager()->entityCount(), 1) << "drawn again";
    EXPECT_EQ(backdrop.presses, 0);
}

// Every colour of the style bar shows whole on the toolbar, whatever its
// width: no sound (the narrowest), one sound source, both; the drawing
// tools' bar (the widest) and the text tool's.
TEST_F(RecordingPanelDesktop, EveryColourOfTheStyleBarShowsWholeOnEveryToolbar)
{
    const struct {
        qint64 source;
        bool text;
    } cases[] = {{0, false}, {0, true}, {1, false}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound source " << c.source << (c.text ? ", text" : ", rectangle"));
        AppSettings::setSelectedAudioDevice(c.source);
        RegionRecordPanel* panel = showPanel();
        ASSERT_TRUE(openEditor(panel));
        RealtimeEditorBackView* box = panel->editorBackView();
        if (c.text) {
            clickAt(centreOf(box->palette()->fontItem()));
            ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->graffitID() == QStringLiteral("text"); }));
            spinFor(200);
        }
        ASSERT_NE(box->styleBarView(), nullptr);
        const QList<ZTColorControlItem*> swatches = box->styleBarView()->findChildren<ZTColorControlItem*>();
        ASSERT_EQ(swatches.size(), 27) << "the current colour, black, white and 24 more";
        const QRect toolbar = rootRectOf(panel->toolsWindow());
        const QRect inBox = rootRectOf(box);
        for (const ZTColorControlItem* swatch : swatches) {
            const QRect shown = rootRectOf(swatch);
            EXPECT_TRUE(inBox.contains(shown) && toolbar.contains(shown))
                << swatch->selectColor().name().toStdString() << " at " << shown.x() << "," << shown.y();
            const QColor onScreen = rootColour(shown.center());
            EXPECT_TRUE(near(onScreen, swatch->selectColor(), 16))
                << swatch->selectColor().name().toStdString() << " shows " << onScreen.name().toStdString();
        }
        window.panel.reset();
        spinFor(100);
    }
}

// Text comes out at the size the font list shows, in points of the desktop
// (a 14-point font is 14/72 of an inch at the desktop's 96 dots per inch,
// times the scale): the list's first size, and one chosen from it.
TEST_F(RecordingPanelDesktop, TextComesOutAtTheSizeTheFontListShows)
{
    const struct {
        int points;
        bool chosen;
    } cases[] = {{14, false}, {36, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        RegionRecordPanel* panel = showPanel();
        ASSERT_TRUE(openEditor(panel));
        RealtimeEditorBackView* box = panel->editorBackView();
        clickAt(centreOf(box->palette()->fontItem()));
        ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->graffitID() == QStringLiteral("text"); }));
        spinFor(200);
        auto* sizes = box->styleBarView()->findChild<QComboBox*>(QStringLiteral("fontSizePopUp"));
        ASSERT_NE(sizes, nullptr);
        if (c.chosen) {
            clickAt(centreOf(sizes));
            ASSERT_TRUE(spinUntil([&] { return sizes->view()->isVisible(); }));
            spinFor(200);
            QAbstractItemView* list = sizes->view();
            const QModelIndex item = list->model()->index(sizes->findText(QString::number(c.points)), 0);
            const QRect row = list->visualRect(item);
            clickAt(rootPixelOfQtPoint(list->viewport()->mapToGlobal(QPointF(row.center()))));
            ASSERT_TRUE(spinUntil([&] { return !sizes->view()->isVisible(); }));
            spinFor(100);
        }
        EXPECT_EQ(sizes->currentText(), QString::number(c.points));

        const QPoint at = regionPixels().topLeft() + px(QPoint(100, 150));
        clickAt(at);
        ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->focus() != nullptr; }));
        ZTTextWindow* text = panel->graffitManager()->focus();
        ASSERT_TRUE(spinUntil([&] { return text->isActiveWindow(); }));
        xdotool({QStringLiteral("type"), QStringLiteral("H")});
        ASSERT_TRUE(spinUntil([&] { return text->text() == QStringLiteral("H"); }));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->focus() == nullptr; }));
        ASSERT_EQ(panel->graffitManager()->entityCount(), 1);
        xdotool(moveTo(QPoint(1800, 100)));
        spinFor(300);

        const QFont font = AnnotationFonts::systemFontOfSize(c.points);
        EXPECT_EQ(QFontInfo(font).pixelSize(), std::lround(c.points * 96.0 / 72.0)) << "points of the desktop";
        const double expected = QFontMetricsF(font).tightBoundingRect(QStringLiteral("H")).height() * scale();
        const QRect letter = inkIn(QRect(at - px(QPoint(10, 90)), at + px(QPoint(150, 90))), isRed);
        EXPECT_NEAR(letter.height(), expected, std::max(2.0, expected * 0.12))
            << "the H is " << letter.height() << " pixels high";
        window.panel.reset();
        spinFor(100);
    }
}
