#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/RecoverCommand.h"
#include "app/WindowGallery.h"
#include "platform/BundleInfo.h"
#include "platform/DispatchQueue.h"

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <optional>

namespace app {

int runApplication(int argc, char** argv)
{
    if (const int status = runRecoverCommandIfAsked(argc, argv); status >= 0)
        return status;
    // "--render-windows DIR [NAME...]": draw the windows (all, or those
    // named) into DIR and quit, in a session of its own that leaves the
    // user's settings and keyring alone.
    std::optional<WindowGallery::PrivateSession> renderSession;
    if (std::any_of(argv, argv + argc, [](const char* a) { return std::strcmp(a, "--render-windows") == 0; }))
        renderSession.emplace();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reelwright"));
    QApplication::setApplicationVersion(platform::BundleInfo::shortVersionString());
    QApplication::setOrganizationDomain(QStringLiteral("brindleway.com"));
    installApplicationStyle();

    if (renderSession) {
        const QStringList arguments = QApplication::arguments();
        const qsizetype at = arguments.indexOf(QStringLiteral("--render-windows"));
        if (at + 1 >= arguments.size())
            return 1;
        return WindowGallery::renderAll(arguments.at(at + 1), arguments.mid(at + 2)) == 0 ? 0 : 1;
    }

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
