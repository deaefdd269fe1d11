/*
 * Keeps one rectangle for the whole process and tests window frames against it. The rectangle has
 * y pointing up while Qt's geometry has y pointing down, so popup positions are converted before
 * each test. The combo box lets Qt open its list first and then moves it if it covers the
 * rectangle.
 */
#include "shared/controls/RecordedAreaClearance.h"

#include "platform/WindowGeometry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

QRectF g_area;

} // namespace

namespace RecordedAreaClearance {

void setArea(const QRectF& screenPoints)
{
    g_area = screenPoints;
}

void clear()
{
    g_area = QRectF();
}

QRectF area()
{
    return g_area;
}

bool covers(const QRectF& frame)
{
    // Frames that merely share an edge with the area do not intersect it and count as clear.
    return !g_area.isEmpty() && g_area.intersects(frame);
}

QRectF firstClear(std::initializer_list<QRectF> frames)
{
    for (const QRectF& frame : frames)
        if (!covers(frame))
            return frame;
    return frames.size() > 0 ? *frames.begin() : QRectF();
}

void keepPopupClear(QComboBox* box)
{
    if (!box || g_area.isEmpty())
        return;
    QWidget* popup = box->view() ? box->view()->window() : nullptr;
    // A view that is not in a popup of its own reports the box's window, which must not be moved.
    if (!popup || popup == box->window() || !popup->isVisible())
        return;
    const QRect shown = popup->geometry();
    if (!covers(platform::WindowGeometry::specRectFromQtRect(QRectF(shown))))
        return;
    // Qt's pixels are logical here: y grows downwards. Above the box, else
    // below it; where the display is too short for the whole list, a
    // shorter one that scrolls.
    const QRect anchor(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect screen = box->screen() ? box->screen()->geometry() : QRect();
    const int height = shown.height();
    const int roomAbove = screen.isEmpty() ? height : anchor.top() - screen.top();
    const int roomBelow = screen.isEmpty() ? height : screen.bottom() - anchor.bottom();
    // In order of preference: full height above, full height below, then each side cut to the room
    // it has. With the box's top at 120 on a screen starting at 0, a 200-high list would start at
    // -80 and is refused, while the third place gives it 120 from the top edge.
    const QRect places[] = {
        QRect(shown.x(), anchor.top() - height, shown.width(), height),
        QRect(shown.x(), anchor.bottom() + 1, shown.width(), height),
        QRect(shown.x(), anchor.top() - std::min(height, roomAbove), shown.width(), std::min(height, roomAbove)),
        QRect(shown.x(), anchor.bottom() + 1, shown.width(), std::min(height, roomBelow)),
    };
    const int rows = std::max(1, box->count());
    // A shortened list must still show about three rows: 200 high with ten rows gives 60. With
    // fewer than three rows the full height is required.
    const int least = std::min(height, 3 * height / std::min(rows, box->maxVisibleItems()));
    for (const QRect& place : places) {
        if (place.height() < least || (!screen.isEmpty() && !screen.contains(place)))
            continue;
        if (covers(platform::WindowGeometry::specRectFromQtRect(QRectF(place))))
            continue;
        popup->setGeometry(place);
        return;
    }
}

} // namespace RecordedAreaClearance

void AreaClearComboBox::showPopup()
{
    // Must come first: the list needs to be visible and have its geometry before it can be checked
    // and moved.
    QComboBox::showPopup();
    RecordedAreaClearance::keepPopupClear(this);
}
