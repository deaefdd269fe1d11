/*
 * Computes window sizes and positions in two pure functions, and applies them to real widgets in
 * two others that gather the screen, frame and minimum size. Sizes exclude the window's frame
 * while positions are the frame's corner, so the frame is subtracted in one and added in the
 * other. When both are wanted, fit first and centre afterwards, because centring uses the current
 * size.
 */
#include "shared/controls/DisplayFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace DisplayFit {

QSize fittedSize(const QSize& wanted, const QSize& minimum, const QSize& frame, const QSize& area)
{
    // The minimum is applied last and so wins over the display. With 800 x 700 wanted, a 10 x 40
    // frame and a 960 x 540 area, the limit is 950 x 500 and the result 800 x 500, unless the
    // minimum is larger.
    return wanted.boundedTo(area - frame).expandedTo(minimum);
}

void fitOnDisplay(QWidget* window, const QWidget* near)
{
    if (!window)
        return;
    const QWidget* placed = near ? near : window;
    const QScreen* screen = placed->screen() ? placed->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : kFrameAllowance;
    // A layout keeps its window at least as large as the layout's minimum.
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    const QSize size = fittedSize(window->size(), minimum, frame, screen->availableGeometry().size());
    if (size != window->size())
        window->resize(size);
}

QPoint centredPosition(const QSize& size, const QSize& frame, const QRect& over, const QRect& area)
{
    const QSize outer = size + frame;
    const QPoint centred(over.x() + (over.width() - outer.width()) / 2, over.y() + (over.height() - outer.height()) / 2);
    // Within the area; one larger than the area keeps its top-left corner there.
    const int x = std::max(area.left(), std::min(centred.x(), area.right() + 1 - outer.width()));
    // QRect's bottom() is the last row inside, hence the + 1. The outer max gives the top edge
    // priority, which keeps the title bar reachable when the window is too tall.
    const int y = std::max(area.top(), std::min(centred.y(), area.bottom() + 1 - outer.height()));
    return {x, y};
}

void centreOn(QWidget* window, const QWidget* over)
{
    if (!window || !over)
        return;
    const QScreen* screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : kFrameAllowance;
    const QRect target = over->isVisible() ? over->frameGeometry() : area;
    // A window's position is its frame's.
    window->move(centredPosition(window->size(), frame, target, area));
}

} // namespace DisplayFit
