#include "shared/support/UiDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace uidriver {

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool clickAt(const QPoint& global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("sleep"), QStringLiteral("0.05"), QStringLiteral("click"), QStringLiteral("1")});
}

bool click(const QWidget* widget)
{
    // A sheet that has just opened may still be moved into place by the
    // window manager; a click aimed at where it was lands on something else.
    // Aim only once the window is shown and has stayed put for a moment.
    QPoint centre = widget->mapToGlobal(widget->rect().center());
    QDeadlineTimer deadline(5000);
    for (int steady = 0; steady < 3 && !deadline.hasExpired();) {
        spin(40);
        const QWindow* window = widget->window()->windowHandle();
        const QPoint now = widget->mapToGlobal(widget->rect().center());
        steady = widget->isVisible() && window && window->isExposed() && now == centre ? steady + 1 : 0;
        centre = now;
    }
    return clickAt(centre);
}

bool key(const QString& combination)
{
    return xdotool({QStringLiteral("key"), combination});
}

bool chooseByTyping(QComboBox* popUp, const QString& typed)
{
    // Keys typed before the list shows (and has the keyboard) go to the window under it.
    const auto listShows = [popUp] {
        const QWidget* list = popUp->view()->window();
        return list->isVisible() && QApplication::activePopupWidget() == list;
    };
    if (!click(popUp) || !waitUntil(listShows))
        return false;
    spin(100);
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), typed})
        && key(QStringLiteral("Return")) && waitUntil([&] { return !popUp->view()->window()->isVisible(); });
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool showAndWait(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    const bool exposed = waitUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    spin(100);
    return exposed;
}

} // namespace uidriver
