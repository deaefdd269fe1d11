#include "platform/pulse/PulseSinkFeeds.h"

#include "platform/SystemLog.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex; // guards g_holds and every load and unload of feeds
QHash<QString, int> g_holds;

// Every loopback into the sink: only feeds play into our sinks. (By their
// arguments, not remembered indexes: a restarted server gives old indexes
// to other modules.)
void unloadLoopbacksInto(const QString& sinkName)
{
    const QString into = QStringLiteral("sink=") + sinkName;
    for (const PulseModuleInfo& module : PulseModules::list())
        if (module.name == QLatin1String("module-loopback")
            && module.argument.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(into))
            PulseModules::unload(module.index);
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
