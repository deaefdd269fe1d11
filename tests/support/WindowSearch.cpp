/*
 * Runs xdotool afresh, up to 20 times, until one run ends in time without an X error, and splits
 * that run's output into ids.
 */
#include "support/WindowSearch.h"

#include <QProcess>

namespace testenv {

QStringList searchWindows(const QStringList& criteria)
{
    constexpr int kTries = 20;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria);
        if (!process.waitForFinished(20000)) {
            process.kill();
            // Lets the killed process be reaped before its QProcess is destroyed.
            process.waitForFinished(2000);
            continue;
        }
        if (process.readAllStandardError().contains("X Error"))
            continue; // a window went while the tree was walked
        const QString found = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        // Splitting an empty string would give one empty id, not an empty list.
        return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
    }
    return {};
}

} // namespace testenv
