/*
 * Loads a bundled shell script as text, giving a null text when the resource is not found or its
 * file cannot be opened.
 */
#include "shared/ScriptSource.h"

#include "platform/BundleInfo.h"

#include <QFile>

QString ScriptSource::SystemPreferencesSoundScript()
{
    const QString path = platform::BundleInfo::pathForResource(QStringLiteral("scripts/open-sound-settings"),
                                                               QStringLiteral("sh"));
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
