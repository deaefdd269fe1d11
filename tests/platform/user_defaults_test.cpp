/*
 * Checks a settings store that keeps each domain in a JSON file: what survives a restart, a failed
 * read, a damaged file, a foreign writer and concurrent threads. The tests change settings through
 * UserDefaults and then look at the result either through a new instance or in the file itself.
 * resetAll() plays the restart, so it has to come between a write and the read that is to prove
 * the file's contents. The exact key lists and counts expected of the standard domain hold only
 * when it starts empty in each of those tests.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace platform;

namespace {

// Takes every free file descriptor of the process while it lives (as a
// program that leaks them, or a busy one near its limit, would), so that
// opening a file fails with "too many open files".
class DescriptorsExhausted {
public:
    DescriptorsExhausted()
    {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        // A low limit keeps the number of descriptors to take small.
        rlimit low = m_limit;
        // Only the soft limit is lowered: a process may raise that again up to its hard limit,
        // which the destructor relies on. A soft limit of 1024 stays as it is, one of 1048576
        // becomes 4096.
        low.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 4096);
        setrlimit(RLIMIT_NOFILE, &low);
        // Runs until open() fails; from then on other code of the process gets no descriptor
        // either, until the destructor closes these.
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_taken.push_back(fd);
        }
    }
    ~DescriptorsExhausted()
    {
        for (int fd : m_taken)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
};

// Reads the file past UserDefaults, to see what is really on disk. A file that cannot be opened or
// parsed, or whose root is not an object, gives an empty object. QJsonObject returns its keys
// sorted, so the lists compared with keys() are written in alphabetical order.
QJsonObject fileContents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(UserDefaults, WritesThroughAndReadsBackAfterRestart)
{
    auto defaults = UserDefaults::standard();
    defaults->setObject(QStringLiteral("Number"), qint64(42));
    defaults->setObject(QStringLiteral("Flag"), false);
    defaults->setObject(QStringLiteral("Text"), QString());
    ASSERT_TRUE(defaults->synchronize());
    ASSERT_TRUE(QFile::exists(defaults->filePath()));
    EXPECT_TRUE(defaults->filePath().endsWith(QStringLiteral("/reelwright/com.brindleway.reelwright.json")));

    UserDefaults::resetAll();
    auto again = UserDefaults::standard();
    EXPECT_EQ(again->object(QStringLiteral("Number"))->toLongLong(), 42);
    // The type has to survive too: a false that came back as text or a number would fail here.
    EXPECT_EQ(again->object(QStringLiteral("Flag"))->typeId(), QMetaType::Bool);
    // An empty text is a stored value, not an absent one.
    ASSERT_TRUE(again->contains(QStringLiteral("Text")));
    // Qt compares a null and an empty QString as equal, so either may come back.
    EXPECT_EQ(again->object(QStringLiteral("Text"))->toString(), QString());
    EXPECT_FALSE(again->object(QStringLiteral("Missing")).has_value());
}

TEST(UserDefaults, RemoveDropsTheKey)
{
    auto defaults = UserDefaults::standard();
    defaults->setObject(QStringLiteral("K"), 1);
    defaults->removeObject(QStringLiteral("K"));
    ASSERT_TRUE(defaults->synchronize());
    UserDefaults::resetAll();
    EXPECT_FALSE(UserDefaults::standard()->contains(QStringLiteral("K")));
}

TEST(UserDefaults, DamagedFileLoadsNothingAndIsReplacedOnWrite)
{
    QDir().mkpath(UserDefaults::directory());
    QFile file(UserDefaults::directory() + QStringLiteral("/damaged.domain.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ this is not json");
    file.close();

    // Asked for only after the damaged file is in place, so that the first load meets it.
    auto defaults = UserDefaults::persistentDomain(QStringLiteral("damaged.domain"));
    EXPECT_TRUE(defaults->keys().isEmpty());
    defaults->setObject(QStringLiteral("A"), 1);
    EXPECT_TRUE(defaults->synchronize());
    UserDefaults::resetAll();
    EXPECT_EQ(UserDefaults::persistentDomain(QStringLiteral("damaged.domain"))->object(QStringLiteral("A"))->toInt(), 1);
}

// A read that fails (here: no free descriptors at the first read) loses
// nothing: what the file holds is read again later, and a write meanwhile
// neither empties the file nor drops what was changed.
TEST(UserDefaults, AFailedReadKeepsEveryStoredSetting)
{
    auto first = UserDefaults::standard();
    first->setObject(QStringLiteral("FPSName"), QStringLiteral("60"));
    first->setObject(QStringLiteral("OutputQuality"), QStringLiteral("High"));
    first->setObject(QStringLiteral("Gone"), 1);
    ASSERT_TRUE(first->synchronize());
    const QString path = first->filePath();
    UserDefaults::resetAll();

    // Obtained while descriptors are still free; the file is first needed by the object() call
    // inside the scope, and that is the read that fails.
    auto defaults = UserDefaults::standard();
    {
        DescriptorsExhausted exhausted;
        EXPECT_FALSE(defaults->object(QStringLiteral("FPSName")).has_value()); // not known yet
        // One addition and one removal made before the stored settings are known; both have to be
        // applied to them once the file can be read.
        defaults->setObject(QStringLiteral("BeepOnStartOrStopRecord"), false);
        defaults->removeObject(QStringLiteral("Gone"));
        EXPECT_FALSE(defaults->synchronize()); // the file is not replaced unread
    }
    // Looked at after the scope, since fileContents() needs a descriptor itself. "Gone" is still
    // there because the removal has not reached the file.
    EXPECT_EQ(fileContents(path).keys(), (QStringList{QStringLiteral("FPSName"), QStringLiteral("Gone"),
                                                      QStringLiteral("OutputQuality")}));
    // Read again at the next use, with the change of meanwhile on top.
    EXPECT_EQ(defaults->object(QStringLiteral("FPSName"))->toString(), QStringLiteral("60"));
    EXPECT_EQ(defaults->object(QStringLiteral("BeepOnStartOrStopRecord"))->toBool(), false);
    EXPECT_FALSE(defaults->contains(QStringLiteral("Gone")));
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(fileContents(path).keys(), (QStringList{QStringLiteral("BeepOnStartOrStopRecord"),
                                                      QStringLiteral("FPSName"), QStringLiteral("OutputQuality")}));

    // A failed first read followed by a write once descriptors are free again.
    UserDefaults::resetAll();
    // Here nothing is changed while the read fails; the first change comes after it, and must not
    // be saved as if the file had been empty.
    auto later = UserDefaults::standard();
    {
        DescriptorsExhausted exhausted;
        EXPECT_FALSE(later->contains(QStringLiteral("OutputQuality")));
    }
    later->setObject(QStringLiteral("ScheduleTaskCount"), 2);
    ASSERT_TRUE(later->synchronize());
    // The three keys left by the first half (BeepOnStartOrStopRecord, FPSName, OutputQuality) and
    // ScheduleTaskCount.
    EXPECT_EQ(fileContents(path).size(), 4);
    EXPECT_EQ(later->object(QStringLiteral("OutputQuality"))->toString(), QStringLiteral("High"));
}

// A file that does not parse is kept beside the new one, never overwritten.
TEST(UserDefaults, ADamagedFileIsKeptAsideBeforeAnythingIsWritten)
{
    QDir().mkpath(UserDefaults::directory());
    const QString path = UserDefaults::directory() + QStringLiteral("/kept.json");
    // Two kinds of damage: text that is not JSON, and valid JSON whose root is an array instead of
    // an object. The second round overwrites the good file of the first, so its damaged copy finds
    // the plain ".damaged" name taken.
    for (const QByteArray& damaged : {QByteArray("{ first damage"), QByteArray("[\"second\"]")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        // Forgets the instance of the round before, so that the file just planted is loaded
        // afresh.
        UserDefaults::resetAll();
        auto defaults = UserDefaults::persistentDomain(QStringLiteral("kept"));
        EXPECT_TRUE(defaults->keys().isEmpty());
        defaults->setObject(QStringLiteral("A"), 1);
        ASSERT_TRUE(defaults->synchronize());
    }
    const auto read = [](const QString& name) {
        QFile file(UserDefaults::directory() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(read(QStringLiteral("kept.json.damaged")), QByteArray("{ first damage"));
    EXPECT_EQ(read(QStringLiteral("kept.json.damaged-2")), QByteArray("[\"second\"]"));
    EXPECT_EQ(fileContents(path).keys(), QStringList{QStringLiteral("A")});
}

TEST(UserDefaults, OneBadValueCostsOnlyItsKey)
{
    QDir().mkpath(UserDefaults::directory());
    QFile file(UserDefaults::directory() + QStringLiteral("/mixed.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A stored value is an object of a type name and its text. "Bad" has a text that is no number,
    // "Odd" is no such object at all; neither may take "Good" down with it.
    file.write(R"({"Good": {"int": "3"}, "Bad": {"int": "three"}, "Odd": 5})");
    file.close();
    auto defaults = UserDefaults::persistentDomain(QStringLiteral("mixed"));
    EXPECT_EQ(defaults->keys(), QStringList{QStringLiteral("Good")});
}

TEST(UserDefaults, SeesAFileWrittenBySomeoneElse)
{
    auto defaults = UserDefaults::persistentDomain(QStringLiteral("shared.domain"));
    // Makes the instance look while no file exists. The later object() call has to notice the new
    // file by itself, with no resetAll() in between.
    EXPECT_FALSE(defaults->contains(QStringLiteral("X")));
    QDir().mkpath(UserDefaults::directory());
    QFile file(UserDefaults::directory() + QStringLiteral("/shared.domain.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"X": {"string": "from outside"}})");
    file.close();
    EXPECT_EQ(defaults->object(QStringLiteral("X"))->toString(), QStringLiteral("from outside"));
}

TEST(UserDefaults, DomainNamesCannotLeaveTheFolder)
{
    EXPECT_FALSE(UserDefaults::domainExists(QStringLiteral("../escape")));
    auto defaults = UserDefaults::persistentDomain(QStringLiteral("../escape"));
    // The change itself reports nothing; the refusal of the name shows when synchronize() has to
    // write it.
    defaults->setObject(QStringLiteral("A"), 1);
    EXPECT_FALSE(defaults->synchronize());
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    auto defaults = UserDefaults::standard();
    std::vector<std::thread> threads;
    // Each thread writes keys of its own, "T0-0" to "T7-49", so no write replaces another and a
    // missing key means a lost one. Saving after each change makes the threads' writes to the file
    // overlap.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, defaults] {
            for (int i = 0; i < 50; ++i) {
                defaults->setObject(QStringLiteral("T%1-%2").arg(t).arg(i), i);
                defaults->synchronize();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Counted from the file, after the threads have ended: 8 * 50 = 400 keys.
    UserDefaults::resetAll();
    EXPECT_EQ(UserDefaults::standard()->keys().size(), 8 * 50);
}
