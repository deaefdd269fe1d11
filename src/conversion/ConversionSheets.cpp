/*
 * Builds alert sheets and reports which button ended them. Both message helpers go through show,
 * which queues a step on the main thread; that step calls make, opens the sheet on the window and
 * turns the closing code into the answer.
 */
#include "conversion/ConversionSheets.h"

#include "platform/DispatchQueue.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"

#include <QPointer>

namespace ConversionSheets {

AlertSheet* make(QWidget* parent, Style style, const QString& message, const QString& informative,
                 const QStringList& buttons)
{
    auto* sheet = new AlertSheet(parent);
    sheet->setAlertStyle(style == Style::Critical ? AlertSheet::Critical : AlertSheet::Informational);
    sheet->setMessageText(message);
    sheet->setInformativeText(informative);
    for (const QString& title : buttons)
        sheet->addButtonWithTitle(title);
    return sheet;
}

void show(QWidget* window, Style style, const QString& message, const QString& informative, const QStringList& buttons,
          std::function<void(int)> onEnd)
{
    // The window may be destroyed before the queued step runs; a guarded pointer then reads as
    // null instead of dangling.
    QPointer<QWidget> parent(window);
    platform::MainQueue::async([parent, style, message, informative, buttons, onEnd = std::move(onEnd)] {
        AlertSheet* sheet = make(parent, style, message, informative, buttons);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The number of buttons bounds the valid codes: with two buttons 1000 and 1001 are passed
        // on, while 1002 or a negative code becomes kNoAnswer.
        const int count = static_cast<int>(buttons.size());
        sheet->beginSheetModalForWindow(parent, [count, onEnd](int code) {
            // Closed without one of its buttons: no answer, never the first button's.
            const bool isButton = code >= kFirstButton && code < kFirstButton + count;
            if (onEnd)
                onEnd(isButton ? code : kNoAnswer);
        });
    });
}

void showErrorMessage(QWidget* window, const QString& message, const QString& informative)
{
    show(window, Style::Critical, message, informative, {Lang::LangWithKeys(QStringLiteral("Button:OK"))});
}

void showInformationMessage(QWidget* window, const QString& title, const QString& informative)
{
    show(window, Style::Informational, title, informative, {Lang::LangWithKeys(QStringLiteral("Button:OK"))});
}

} // namespace ConversionSheets
