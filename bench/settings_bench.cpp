// Reads and writes of the settings store: every getter consults the store
// anew, so a read must stay cheap enough to run on every window refresh.
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    auto defaults = platform::UserDefaults::standard();
    for (int i = 0; i < 60; ++i)
        defaults->setObject(QStringLiteral("Key%1").arg(i), i);
    defaults->synchronize();

    constexpr int kReads = 200000;
    QElapsedTimer timer;
    timer.start();
    qint64 sum = 0;
    for (int i = 0; i < kReads; ++i)
        sum += defaults->object(QStringLiteral("Key%1").arg(i % 60))->toLongLong();
    const double readMicros = timer.nsecsElapsed() / 1000.0 / kReads;

    constexpr int kWrites = 500;
    timer.restart();
    for (int i = 0; i < kWrites; ++i) {
        defaults->setObject(QStringLiteral("Counter"), i);
        defaults->synchronize();
    }
    const double writeMicros = timer.nsecsElapsed() / 1000.0 / kWrites;

    std::printf("settings read: %.2f us per read (checksum %lld)\n", readMicros, static_cast<long long>(sum));
    std::printf("settings write-through: %.1f us per write\n", writeMicros);
    return 0;
}
