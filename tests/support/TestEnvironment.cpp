#include "support/TestEnvironment.h"

#include <QDir>

namespace testenv {

QString home() { return qEnvironmentVariable("HOME"); }

QString sourceDir() { return QStringLiteral(REELWRIGHT_SOURCE_DIR); }

QString fixturePath(const QString& relative)
{
    return QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures/") + relative);
}

bool isDesktop() { return qEnvironmentVariable("REELWRIGHT_TEST_KIND") == QLatin1String("desktop"); }

} // namespace testenv
