#include "shared/controls/WindowFront.h"

#include <QApplication>
#include <QWidget>

namespace WindowFront {

namespace {

// Whether the dialog stands on the window: on it, or on a sheet of it, and so on.
bool standsOn(const QWidget* dialog, const QWidget* window)
{
    for (const QWidget* owner = dialog->parentWidget(); owner; owner = owner->window()->parentWidget())
        if (owner->window() == window)
            return true;
    return false;
}

} // namespace

QWidget* modalOver(const QWidget* window)
{
    if (!window)
        return nullptr;
    QWidget* newest = QApplication::activeModalWidget();
    if (newest && (newest->windowModality() == Qt::ApplicationModal || standsOn(newest, window)))
        return newest;
    // A newer one on another window: the window's own still waits for its
    // answer, the one with nothing over it.
    QWidget* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isModal() && standsOn(top, window) && (!found || standsOn(top, found)))
            found = top;
    return found;
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    window->raise();
    if (QWidget* modal = modalOver(window)) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    window->activateWindow();
}

} // namespace WindowFront
