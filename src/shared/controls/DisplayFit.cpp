#include "shared/controls/DisplayFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace DisplayFit {

QSize fittedSize(const QSize& wanted, const QSize& minimum, const QSize& frame, const QSize& area)
{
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

} // namespace DisplayFit
