#include "app/Application.h"

#include "app/MainWindow.h"
#include "platform/BundleInfo.h"

#include <QApplication>

namespace app {

int runApplication(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reelwright"));
    QApplication::setApplicationVersion(platform::BundleInfo::shortVersionString());
    QApplication::setOrganizationDomain(QStringLiteral("brindleway.com"));

    MainWindow window;
    window.show();
    return QApplication::exec();
}

} // namespace app
