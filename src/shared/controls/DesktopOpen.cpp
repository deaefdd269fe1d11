/*
 * Passes files and addresses to the desktop and supplies the alert to show when that fails. For
 * files the alert is a callback given to ToolFile, while an address reports its result at once and
 * the alert is run on the spot. Callbacks hold their window weakly, since it may close before they
 * run.
 */
#include "shared/controls/DesktopOpen.h"

#include "shared/CommLog.h"
#include "shared/CommUtils.h"
#include "shared/Lang.h"
#include "shared/ToolFile.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ShowUI.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace DesktopOpen {
namespace {

// The alert for what could not be opened, once the failure is known.
std::function<void()> alertFor(const char* headingKey, const QString& what, QWidget* window)
{
    const QPointer<QWidget> parent(window);
    // Only the key is stored: the heading and the reason are looked up when the alert is shown, in
    // the language in use then.
    const QString heading = QString::fromLatin1(headingKey);
    return [heading, what, parent] {
        ShowUI::showErrorMessage(
            what + QStringLiteral("\n\n") + Lang::LangWithKeys(QStringLiteral("Comm:OpenFailedReason")),
            Lang::LangWithKeys(heading), parent);
    };
}

} // namespace

void openFile(const QString& path, QWidget* window)
{
    ToolFile::openFileAtURL(QUrl::fromLocalFile(path), alertFor("Comm:OpenFileFailed", path, window));
}

void openFinishedFile(const QString& path, QWidget* window)
{
    const QPointer<QWidget> parent(window);
    ToolFile::openFileAtURL(QUrl::fromLocalFile(path), [path, parent] {
        // Every finished recording would fail alike: once is enough.
        static bool told = false;
        // Logged before the check below, so the log names each file even when the user is not told
        // again.
        CommLog::W(QStringLiteral("no application opened the finished file %1").arg(path));
        // exchange returns the old value: false the first time, which lets the alert through, and
        // true from then on.
        if (std::exchange(told, true))
            return;
        ShowUI::showAlertMessage(Lang::LangWithKeys(QStringLiteral("Comm:NoPlayerInstalledHint")),
                                 Lang::LangWithKeys(QStringLiteral("Comm:NoPlayerInstalled")), parent,
                                 AlertSheet::Warning);
    });
}

void showInFolder(const QString& path, QWidget* window)
{
    ToolFile::showFileInFinder(path, alertFor("Comm:ShowInFolderFailed", path, window));
}

void showInFolders(const QStringList& paths, QWidget* window)
{
    QList<QUrl> files;
    for (const QString& path : paths)
        files << QUrl::fromLocalFile(path);
    // One alert covers the whole selection, with each path on its own line.
    ToolFile::showMultipleFilesInFinder(files, alertFor("Comm:ShowInFolderFailed", paths.join(QLatin1Char('\n')), window));
}

void openAddress(const QString& address, QWidget* window)
{
    // The second pair of parentheses runs the alert that alertFor returns.
    if (!CommUtils::OpenURL(address))
        alertFor("Comm:OpenAddressFailed", address.trimmed(), window)();
}

} // namespace DesktopOpen
