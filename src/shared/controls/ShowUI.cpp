/*
 * Shows alerts, the count-down and the region panel's window for code that does not build them
 * itself. Alerts are queued to the main thread and return nothing to the caller, whereas the
 * count-down blocks in a nested event loop until it closes. The count-down window comes from a
 * factory that has to be registered beforehand; without one the call only logs.
 */
#include "shared/controls/ShowUI.h"

#include "platform/DispatchQueue.h"
#include "platform/WindowGeometry.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/Log.h"
#include "shared/ToolScreen.h"
#include "shared/controls/AlertSheet.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {

ShowUI::CountDownWindowFactory& countDownFactory()
{
    // Created on first use, so registering a factory does not depend on the order in which static
    // objects are initialised.
    static ShowUI::CountDownWindowFactory factory;
    return factory;
}

} // namespace

void ShowUI::showAlertMessage(const QString& message, const QString& title, QWidget* window, int alertType)
{
    // The pointer is taken on the caller's thread; the window may be gone by
    // the time the main queue runs the alert.
    const QPointer<QWidget> parent(window);
    // Remembered separately, because a null pointer inside the queued call cannot tell a window
    // that has closed from one that was never given.
    const bool hadWindow = window != nullptr;
    platform::MainQueue::async([message, title, parent, hadWindow, alertType] {
        if (hadWindow && !parent)
            Log(QStringLiteral("alert shown without its window, which has closed: %1").arg(title));
        // The log tells what the user was told.
        CommLog::I(QStringLiteral("alert: %1").arg(message.isEmpty() ? title : message));
        auto* alert = new AlertSheet(parent);
        // The sheet call below returns at once and nothing here keeps the pointer, so the alert
        // has to delete itself when closed.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setMessageText(title);
        alert->setInformativeText(message);
        alert->setAlertStyle(alertType);
        alert->addButtonWithTitle(Lang::LangWithKeys(QStringLiteral("Button:OK")));
        // With no window, or one closed in the meantime, this is null and the alert opens on its
        // own, so the message is not lost.
        alert->beginSheetModalForWindow(parent);
    });
}

void ShowUI::showErrorMessage(const QString& message, const QString& title, QWidget* window)
{
    showAlertMessage(message, title, window, AlertSheet::Critical);
}

void ShowUI::showInformationMessage(const QString& message, const QString& title, QWidget* window)
{
    showAlertMessage(message, title, window, AlertSheet::Informational);
}

void ShowUI::setCountDownWindowFactory(CountDownWindowFactory factory)
{
    countDownFactory() = std::move(factory);
}

void ShowUI::showCountDown(QObject* /*modalDelegate*/, QWidget* parentWindow)
{
    if (!countDownFactory()) {
        Log(QStringLiteral("no count-down window to show"));
        return;
    }
    // Guarded, since exec() below runs events that can destroy the dialog.
    QPointer<QDialog> countDown = countDownFactory()(parentWindow);
    if (!countDown)
        return;
    // The flags are passed again because setParent with a parent alone would clear them and turn
    // the dialog into an embedded child.
    if (parentWindow && countDown->parentWidget() != parentWindow)
        countDown->setParent(parentWindow, countDown->windowFlags());
    countDown->setWindowModality(Qt::ApplicationModal);
    countDown->exec();
    // The count-down may have deleted itself on closing.
    if (countDown) {
        countDown->hide();
        // Deferred, so that events still under way for the dialog can finish before it goes.
        countDown->deleteLater();
    }
}

bool ShowUI::needShowAudioLevel()
{
    // Device 0 means no level is shown.
    return AppSettings::getSelectedAudioDevice() != 0;
}

QRectF ShowUI::regionRecordPanelFrame()
{
    // The screen in the settings comes first, then the first one found; with neither, the frame is
    // empty.
    if (const std::optional<ScreenInfo> current = AppSettings::getCurrentScreenInfo())
        return current->GetScreenFrame();
    if (const std::optional<ToolScreen::Screen> first = ToolScreen::getFirstScreen())
        return first->frame;
    return QRectF();
}

void ShowUI::placeRegionRecordPanelWindow(QWidget* window)
{
    if (!window)
        return;
    // Above every window and panel, placed exactly, and never taking the
    // keyboard from the program being recorded.
    window->setWindowFlags(window->windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAutoFillBackground(false);
    // The frame has y pointing up, so it is converted to Qt's coordinates. This and the flags come
    // before show(), as changing the flags hides a window that is already visible.
    window->setGeometry(platform::WindowGeometry::qtRectFromSpecRect(regionRecordPanelFrame()));
    window->show();
    window->update();
    window->raise();
}
