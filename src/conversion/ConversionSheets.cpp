#include "conversion/ConversionSheets.h"

#include "platform/DispatchQueue.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"

#include <QPointer>

namespace ConversionSheets {

void show(QWidget* window, Style style, const QString& message, const QString& informative, const QStringList& buttons,
          std::function<void(int)> onEnd)
{
    QPointer<QWidget> parent(window);
    platform::MainQueue::async([parent, style, message, informative, buttons, onEnd = std::move(onEnd)] {
        auto* alert = new AlertSheet(parent);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setAlertStyle(style == Style::Critical ? AlertSheet::Critical : AlertSheet::Informational);
        alert->setMessageText(message);
        alert->setInformativeText(informative);
        for (const QString& title : buttons)
            alert->addButtonWithTitle(title);
        // The alert answers 1000 for its first button, 1001 for the second.
        alert->beginSheetModalForWindow(parent, [onEnd](int answer) {
            if (onEnd)
                onEnd(answer);
        });
    });
}

void showErrorMessage(QWidget* window, const QString& informative)
{
    show(window, Style::Critical, AppSettings::AppName(), informative, {Lang::LangWithKeys(QStringLiteral("Button:OK"))});
}

void showInformationMessage(QWidget* window, const QString& title, const QString& informative)
{
    show(window, Style::Informational, title, informative, {Lang::LangWithKeys(QStringLiteral("Button:OK"))});
}

} // namespace ConversionSheets
