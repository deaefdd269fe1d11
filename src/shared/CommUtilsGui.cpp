// The window-side calls of CommUtils (QtWidgets/QtGui).
#include "shared/CommUtils.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

bool CommUtils::OpenURL(const QString& url)
{
    // Addresses come from settings and language files: never let one start a
    // local program or open a local file.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const bool mail = address.isValid() && address.scheme().toLower() == QLatin1String("mailto");
    if (!mail && !isWebAddress(address))
        return false;
    return QDesktopServices::openUrl(address);
}

void CommUtils::ShowWarningBoxWithTitle(const QString& title, const QString& prompt,
                                        QWidget* parentWindow, const QString& buttonTitle)
{
    QMessageBox box(parentWindow);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(title);
    box.setInformativeText(prompt);
    box.addButton(buttonTitle.isEmpty() ? QStringLiteral("OK") : buttonTitle, QMessageBox::AcceptRole);
    box.exec();
}
