// What the window snapshot makes of the server's readings: front first,
// frames included, hidden, minimised, other-desktop, dock and desktop windows
// left out, frames in model points.

#include "platform/WindowList.h"

#include <gtest/gtest.h>

using platform::WindowList::WindowReading;

namespace {

// A window that passes every filter on desktop 0. The tests change single fields of it, so a
// window left out is left out for that field alone.
WindowReading reading(quint32 id, QRect client, const QString& wmClass = QStringLiteral("App"))
{
    WindowReading r;
    r.windowId = id;
    r.clientPixels = client;
    r.viewable = true;
    r.windowTypes = {QStringLiteral("NORMAL")};
    r.desktop = 0;
    r.wmClass = wmClass;
    r.title = QStringLiteral("window %1").arg(id);
    return r;
}

QList<quint32> ids(const QList<platform::WindowDescription>& windows)
{
    QList<quint32> result;
    for (const auto& w : windows)
        result.append(w.windowId);
    return result;
}

// The y values below are flipped against the height of 1080, and the scale of 1.0 keeps pixels and
// points the same size.
const platform::CoordinateSpace kTwoDisplays{QRect(0, 0, 1920, 1080), 1.0};

} // namespace

TEST(WindowList, FrontFirstWithFramesInPoints)
{
    // The frame grows the client area outwards: x is 2020 - 1, y is 130 - 24, the width 400 + 1 +
    // 1 and the height 300 + 24 + 4.
    WindowReading framed = reading(2, QRect(2020, 130, 400, 300), QStringLiteral("Editor"));
    framed.frameLeft = 1;
    framed.frameRight = 1;
    framed.frameTop = 24;
    framed.frameBottom = 4;
    const auto windows =
        platform::WindowList::arrangeWindows({reading(1, QRect(0, 0, 800, 600)), framed}, 0, kTwoDisplays);
    // The readings go in from back to front, and the answer turns them round.
    ASSERT_EQ(ids(windows), (QList<quint32>{2, 1}));
    // Root pixels (2019, 106) 402 by 328 -> y = 1080 - (106 + 328).
    EXPECT_EQ(windows.at(0).bounds, QRectF(2019, 646, 402, 328));
    EXPECT_EQ(windows.at(0).ownerName, QStringLiteral("Editor"));
    EXPECT_EQ(windows.at(0).title, QStringLiteral("window 2"));
    // Without a frame the client area counts alone: 1080 - (0 + 600) = 480.
    EXPECT_EQ(windows.at(1).bounds, QRectF(0, 480, 800, 600));
}

TEST(WindowList, LeavesOutWhatIsNotOnScreen)
{
    WindowReading unmapped = reading(1, QRect(0, 0, 100, 100));
    unmapped.viewable = false;
    WindowReading minimised = reading(2, QRect(0, 0, 100, 100));
    minimised.hidden = true;
    WindowReading elsewhere = reading(3, QRect(0, 0, 100, 100));
    elsewhere.desktop = 1;
    WindowReading sticky = reading(4, QRect(0, 0, 100, 100));
    // This value puts the window on every desktop, so it stays whichever one is current.
    sticky.desktop = 0xFFFFFFFFu;
    WindowReading panel = reading(5, QRect(0, 0, 1920, 24));
    panel.windowTypes = {QStringLiteral("DOCK")};
    WindowReading background = reading(6, QRect(0, 0, 1920, 1080));
    background.windowTypes = {QStringLiteral("DESKTOP")};
    WindowReading empty = reading(7, QRect(0, 0, 0, 0));
    WindowReading untyped = reading(8, QRect(0, 0, 100, 100));
    // A window that states neither a type nor a desktop is kept, since nothing speaks against it.
    untyped.windowTypes.clear();
    untyped.desktop.reset();
    const auto windows = platform::WindowList::arrangeWindows(
        {unmapped, minimised, elsewhere, sticky, panel, background, empty, untyped}, 0, kTwoDisplays);
    // The two that remain, 4 and 8, again come out in the reverse of their input order.
    EXPECT_EQ(ids(windows), (QList<quint32>{8, 4}));
    // Without a current desktop nobody is on another one.
    EXPECT_EQ(ids(platform::WindowList::arrangeWindows({elsewhere}, std::nullopt, kTwoDisplays)),
              (QList<quint32>{3}));
}
