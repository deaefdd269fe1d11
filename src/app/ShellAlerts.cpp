/*
 * Copies its arguments into a closure for the main queue and returns without waiting. There the
 * text is logged, then the sheet is filled and opened over the window, with the caller's handler
 * passed along.
 */
#include "app/ShellAlerts.h"

#include "platform/DispatchQueue.h"
#include "shared/CommLog.h"
#include "shared/controls/AlertSheet.h"

#include <QPointer>

namespace ShellAlerts {

void ask(QWidget* window, const QString& message, const QString& informativeText, const QStringList& buttons,
         Style style, std::function<void(int)> handler)
{
    // The window can be destroyed before the closure runs; the guarded pointer then reads as null.
    const QPointer<QWidget> parent(window);
    platform::MainQueue::async([parent, message, informativeText, buttons, style, handler] {
        CommLog::I(QStringLiteral("alert: %1").arg(informativeText.isEmpty() ? message : informativeText));
        auto* sheet = new AlertSheet(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setMessageText(message);
        sheet->setInformativeText(informativeText);
        sheet->setAlertStyle(static_cast<int>(style));
        for (const QString& title : buttons)
            sheet->addButtonWithTitle(title);
        sheet->beginSheetModalForWindow(parent, handler);
    });
}

} // namespace ShellAlerts
