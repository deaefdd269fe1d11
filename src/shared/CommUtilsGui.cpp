// The window-side calls of CommUtils (QtWidgets/QtGui).
#include "shared/CommUtils.h"

#include "platform/HugePages.h"

#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"

#include <QDesktopServices>
#include <QUrl>

bool CommUtils::OpenURL(const QString& url)
{
    // Addresses come from settings and language files: never let one start a
    // local program or open a local file.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const bool mail = address.isValid() && address.scheme().toLower() == QLatin1String("mailto");
    if (!mail && !isWebAddress(address))
        return false;
    const platform::HugePages::ChildStart start; // the browser or mail program
    return QDesktopServices::openUrl(address);
}

void CommUtils::ShowWarningBoxWithTitle(const QString& title, const QString& prompt,
                                        QWidget* parentWindow, const QString& buttonTitle)
{
    AlertSheet alert(parentWindow);
    alert.setAlertStyle(AlertSheet::Warning);
    alert.setMessageText(title);
    alert.setInformativeText(prompt);
    alert.addButtonWithTitle(buttonTitle.isEmpty() ? Lang::LangWithKeys(QStringLiteral("Button:OK")) : buttonTitle);
    if (parentWindow)
        alert.setWindowModality(Qt::WindowModal);
    alert.exec();
}
