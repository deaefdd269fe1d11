#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <thread>
#include <vector>

using namespace platform;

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
    EXPECT_EQ(again->object(QStringLiteral("Flag"))->typeId(), QMetaType::Bool);
    // An empty text is a stored value, not an absent one.
    ASSERT_TRUE(again->contains(QStringLiteral("Text")));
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

    auto defaults = UserDefaults::persistentDomain(QStringLiteral("damaged.domain"));
    EXPECT_TRUE(defaults->keys().isEmpty());
    defaults->setObject(QStringLiteral("A"), 1);
    EXPECT_TRUE(defaults->synchronize());
    UserDefaults::resetAll();
    EXPECT_EQ(UserDefaults::persistentDomain(QStringLiteral("damaged.domain"))->object(QStringLiteral("A"))->toInt(), 1);
}

TEST(UserDefaults, OneBadValueCostsOnlyItsKey)
{
    QDir().mkpath(UserDefaults::directory());
    QFile file(UserDefaults::directory() + QStringLiteral("/mixed.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"Good": {"int": "3"}, "Bad": {"int": "three"}, "Odd": 5})");
    file.close();
    auto defaults = UserDefaults::persistentDomain(QStringLiteral("mixed"));
    EXPECT_EQ(defaults->keys(), QStringList{QStringLiteral("Good")});
}

TEST(UserDefaults, SeesAFileWrittenBySomeoneElse)
{
    auto defaults = UserDefaults::persistentDomain(QStringLiteral("shared.domain"));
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
    defaults->setObject(QStringLiteral("A"), 1);
    EXPECT_FALSE(defaults->synchronize());
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    auto defaults = UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, defaults] {
            for (int i = 0; i < 50; ++i) {
                defaults->setObject(QStringLiteral("T%1-%2").arg(t).arg(i), i);
                defaults->synchronize();
            }
        });
    for (auto& thread : threads)
        thread.join();
    UserDefaults::resetAll();
    EXPECT_EQ(UserDefaults::standard()->keys().size(), 8 * 50);
}
