#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/RecoverCommand.h"
#include "app/WindowGallery.h"
#include "platform/BundleInfo.h"
#include "platform/DispatchQueue.h"

#include <QApplication>

namespace app {

int runApplication(int argc, char** argv)
{
    if (const int status = runRecoverCommandIfAsked(argc, argv); status >= 0)
        return status;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reelwright"));
    QApplication::setApplicationVersion(platform::BundleInfo::shortVersionString());
    QApplication::setOrganizationDomain(QStringLiteral("brindleway.com"));
    installApplicationStyle();

    // "--render-windows DIR": draw every window into DIR and quit.
    const QStringList arguments = QApplication::arguments();
    const qsizetype renderAt = arguments.indexOf(QStringLiteral("--render-windows"));
    if (renderAt >= 0 && renderAt + 1 < arguments.size())
        return WindowGallery::renderAll(arguments.at(renderAt + 1)) == 0 ? 0 : 1;

    AppDelegate delegate;
    if (!delegate.launch())
        return 0;
    const int result = QApplication::exec();
    delegate.applicationShouldTerminate();
    // Recorders released at the end finish on the pool before the program goes.
    platform::GlobalQueue::waitUntilIdle(10000);
    return result;
}

} // namespace app
