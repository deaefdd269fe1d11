#include "platform/pulse/PulseSinkFeeds.h"

#include "platform/SystemLog.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include <QElapsedTimer>
#include <QHash>

#include <chrono>

#include <mutex>
#include <thread>

namespace platform {

namespace {

std::mutex g_mutex; // guards g_holds and every load and unload of feeds
QHash<QString, int> g_holds;

constexpr int kGoneTimeoutMs = 3000;

// The loopbacks that play into the sink. (By their arguments, not remembered
// indexes: a restarted server gives old indexes to other modules.)
QList<std::uint32_t> loopbacksInto(const QString& sinkName)
{
    QList<std::uint32_t> found;
    const QString into = QStringLiteral("sink=") + sinkName;
    for (const PulseModuleInfo& module : PulseModules::list())
        if (module.name == QLatin1String("module-loopback")
            && module.argument.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(into))
            found.append(module.index);
    return found;
}

// Unloads every loopback into the sink (only feeds play into our sinks) and
// waits, bounded, until the server has let them go: it unloads later than
// it answers, and feeds loaded meanwhile must not be taken for old ones.
void unloadLoopbacksInto(const QString& sinkName)
{
    QList<std::uint32_t> left = loopbacksInto(sinkName);
    for (std::uint32_t index : left)
        PulseModules::unload(index);
    QElapsedTimer clock;
    clock.start();
    while (!left.isEmpty() && clock.elapsed() < kGoneTimeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = loopbacksInto(sinkName);
    }
}

} // namespace

QList<std::pair<QString, QString>> PulseSinkFeeds::feedProperties(const QStringList& sources)
{
    QList<std::pair<QString, QString>> properties;
    for (int i = 0; i < sources.size(); ++i)
        properties.append({QString::fromLatin1(kFeedPropertyPrefix) + QString::number(i), sources[i]});
    return properties;
}

QStringList PulseSinkFeeds::feedsOf(const QString& sinkName)
{
    QStringList feeds;
    const auto sink = PulseDevices::device(PulseSide::Sink, sinkName);
    if (!sink)
        return feeds;
    for (int i = 0;; ++i) {
        const QString feed = sink->properties.value(QString::fromLatin1(kFeedPropertyPrefix) + QString::number(i));
        if (feed.isEmpty())
            return feeds;
        feeds.append(feed);
    }
}

std::unique_ptr<PulseSinkFeeds::Hold> PulseSinkFeeds::hold(const QString& sinkName)
{
    const QStringList feeds = feedsOf(sinkName);
    if (feeds.isEmpty())
        return nullptr;
    std::lock_guard lock(g_mutex);
    if (g_holds[sinkName]++ == 0) {
        unloadLoopbacksInto(sinkName); // a crash's
        for (const QString& source : feeds) {
            if (PulseDevices::wouldFeedBack(source, sinkName))
                continue;
            const QString arguments = PulseModules::argument(QStringLiteral("source"), source) + QLatin1Char(' ')
                + PulseModules::argument(QStringLiteral("sink"), sinkName)
                + QStringLiteral(" source_dont_move=true sink_dont_move=true");
            Error error;
            if (!PulseModules::load(QStringLiteral("module-loopback"), arguments, &error))
                systemLog(QStringLiteral("The sound of \"%1\" cannot be played into \"%2\": %3")
                              .arg(source, sinkName, error.localizedDescription()),
                          LogLevel::Warning);
        }
    }
    return std::unique_ptr<Hold>(new Hold(sinkName));
}

PulseSinkFeeds::Hold::Hold(QString sinkName)
    : m_sinkName(std::move(sinkName))
{
}

PulseSinkFeeds::Hold::~Hold()
{
    std::lock_guard lock(g_mutex);
    if (--g_holds[m_sinkName] > 0)
        return;
    g_holds.remove(m_sinkName);
    unloadLoopbacksInto(m_sinkName);
}

} // namespace platform
