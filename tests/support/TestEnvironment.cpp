/*
 * Answers from the environment variables and source path set for the test process, and waits while
 * Qt's events keep running.
 */
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace testenv {

QString home() { return qEnvironmentVariable("HOME"); }

QString sourceDir() { return QStringLiteral(REELWRIGHT_SOURCE_DIR); }

QString fixturePath(const QString& relative)
{
    return QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures/") + relative);
}

bool isDesktop() { return qEnvironmentVariable("REELWRIGHT_TEST_KIND") == QLatin1String("desktop"); }

bool onPipeWire() { return qEnvironmentVariable("REELWRIGHT_SOUND_SERVER") == QLatin1String("pipewire"); }

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of zero, without handling events.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The extra second keeps the timeout from ending the wait before ms have passed.
    spinUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

} // namespace testenv
