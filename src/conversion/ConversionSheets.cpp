#include "conversion/ConversionSheets.h"

#include "platform/DispatchQueue.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ConversionSheets {

void show(QWidget* window, Style style, const QString& message, const QString& informative, const QStringList& buttons,
          std::function<void(int)> onEnd)
{
    QPointer<QWidget> parent(window);
    platform::MainQueue::async([parent, style, message, informative, buttons, onEnd = std::move(onEnd)] {
        auto* box = new QMessageBox(parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        box->setIcon(style == Style::Critical ? QMessageBox::Critical : QMessageBox::Information);
        box->setTextFormat(Qt::PlainText);
        box->setText(message);
        box->setInformativeText(informative);
        QList<QPushButton*> added;
        for (const QString& title : buttons)
            added << box->addButton(title, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (!added.isEmpty())
            box->setDefaultButton(added.first());
        QObject::connect(box, &QMessageBox::finished, box, [box, added, onEnd] {
            // Closed without one of its buttons: no answer, never the first button's.
            const int index = static_cast<int>(added.indexOf(static_cast<QPushButton*>(box->clickedButton())));
            if (onEnd)
                onEnd(index >= 0 ? kFirstButton + index : kNoAnswer);
        });
        box->open();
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
