#pragma once
// The sound that plays into one of our null sinks from other sources (the
// aggregate device: the microphone and the virtual device), brought up only
// while the sink is recorded. A sink names its feeds in its properties
// ("brindleway.feed.0", "brindleway.feed.1"...: source names); holding the
// sink loads one loopback per feed into it, pinned at both ends, and the last
// hold let go unloads them again. So nothing keeps the microphone open while
// no recording uses the sink, and nothing of ours runs after the program
// ends (a crash leaves loopbacks that the next hold replaces).
//
// Thread-safe: holds are counted per sink across the process. Blocking
// (bounded sound-server requests); not from inside a sound-server callback.

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

inline constexpr const char* kFeedPropertyPrefix = "brindleway.feed.";

class PulseSinkFeeds {
public:
    // While alive, the sink's feeds play into it.
    class Hold {
    public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class PulseSinkFeeds;
        explicit Hold(QString sinkName);
        const QString m_sinkName;
    };

    // The sink's feeds playing into it for the life of the hold; null when
    // the sink names no feeds (or does not exist). A feed that cannot be
    // loaded is logged and left out.
    static std::unique_ptr<Hold> hold(const QString& sinkName);

    // The sink property list naming the feeds, for module arguments.
    static QList<std::pair<QString, QString>> feedProperties(const QStringList& sources);
    // The feeds a sink names.
    static QStringList feedsOf(const QString& sinkName);
};

} // namespace platform
