#include "shared/ZTCustomVersionManager.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Each test runs in a process of its own, so the process-wide manager starts as none.

namespace {

QString fixture(const QString& name) { return testenv::fixturePath(QStringLiteral("lang/custom/") + name); }

} // namespace

TEST(ZTCustomVersionManager, RootConfigureWithLanguagesInside)
{
    EXPECT_EQ(ZTCustomVersionManager::manager(), nullptr);
    ZTCustomVersionManager* manager =
        ZTCustomVersionManager::loadWithCustomVersionConfigureFile(fixture(QStringLiteral("RootConfigure.xml")));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ZTCustomVersionManager::manager(), manager);

    EXPECT_EQ(manager->appType(), QStringLiteral("partner-42"));
    EXPECT_EQ(manager->companyURL(), QStringLiteral("https://partner.example.org/"));
    EXPECT_EQ(manager->appNameWithLang(QStringLiteral("English")), QStringLiteral("Partner Recorder"));
    EXPECT_EQ(manager->companyNameWithLang(QStringLiteral("English")), QStringLiteral("Partner Ltd"));
    // An element without CompanyName has its name only.
    EXPECT_EQ(manager->appNameWithLang(QStringLiteral("German")), QStringLiteral("Partner Rekorder"));
    EXPECT_TRUE(manager->companyNameWithLang(QStringLiteral("German")).isNull());
    // A language the file does not name, or another spelling: nothing, no fallback.
    for (const char* language : {"French", "english", "Configure", ""}) {
        EXPECT_TRUE(manager->appNameWithLang(QString::fromUtf8(language)).isNull()) << language;
        EXPECT_TRUE(manager->companyNameWithLang(QString::fromUtf8(language)).isNull()) << language;
    }
    // Support and purchase addresses are the company's address for any language.
    for (const char* language : {"English", "German", "French", ""}) {
        EXPECT_EQ(manager->supportURLWithLang(QString::fromUtf8(language)), QStringLiteral("https://partner.example.org/"));
        EXPECT_EQ(manager->purchaseURLWithLang(QString::fromUtf8(language)), QStringLiteral("https://partner.example.org/"));
    }
}

TEST(ZTCustomVersionManager, LaterElementsReplaceEarlierOnes)
{
    ZTCustomVersionManager* manager =
        ZTCustomVersionManager::loadWithCustomVersionConfigureFile(fixture(QStringLiteral("Replacing.xml")));
    ASSERT_NE(manager, nullptr);
    // The second Configure has no URL: it replaces the address with nothing.
    EXPECT_EQ(manager->appType(), QStringLiteral("second"));
    EXPECT_TRUE(manager->companyURL().isNull());
    // The second English element replaces the first whole.
    EXPECT_EQ(manager->appNameWithLang(QStringLiteral("English")), QStringLiteral("Second English"));
    EXPECT_TRUE(manager->companyNameWithLang(QStringLiteral("English")).isNull());
    // A root that is not Configure is a language element too.
    EXPECT_EQ(manager->appNameWithLang(QStringLiteral("Edition")), QStringLiteral("Root Name"));
}

TEST(ZTCustomVersionManager, MalformedFileLeavesNoManager)
{
    ASSERT_NE(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(fixture(QStringLiteral("RootConfigure.xml"))), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(fixture(QStringLiteral("Malformed.xml"))), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // nothing is logged
    EXPECT_EQ(ZTCustomVersionManager::manager(), nullptr);
}

TEST(ZTCustomVersionManager, UnreadablePathLeavesNoManager)
{
    ASSERT_NE(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(fixture(QStringLiteral("RootConfigure.xml"))), nullptr);
    // Something exists there, but it is a folder, not a document.
    EXPECT_EQ(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(testenv::fixturePath(QStringLiteral("lang/custom"))),
              nullptr);
    EXPECT_EQ(ZTCustomVersionManager::manager(), nullptr);
}

TEST(ZTCustomVersionManager, MissingFileLeavesTheManagerAsItWas)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(QStringLiteral("CustomVersion.xml"));

    EXPECT_EQ(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(missing), nullptr);
    EXPECT_EQ(ZTCustomVersionManager::manager(), nullptr);

    ZTCustomVersionManager* loaded =
        ZTCustomVersionManager::loadWithCustomVersionConfigureFile(fixture(QStringLiteral("RootConfigure.xml")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(missing), nullptr);
    EXPECT_EQ(ZTCustomVersionManager::manager(), loaded);
    EXPECT_EQ(loaded->appType(), QStringLiteral("partner-42"));
}

TEST(ZTCustomVersionManager, KeyTexts)
{
    EXPECT_EQ(ZTCustomVersionManager::appNameKey(), QStringLiteral("customVersion.key.appName"));
    EXPECT_EQ(ZTCustomVersionManager::companyNameKey(), QStringLiteral("customVersion.key.companyName"));
    EXPECT_EQ(ZTCustomVersionManager::appTypeKey(), QStringLiteral("customVersion.key.appType"));
    EXPECT_EQ(ZTCustomVersionManager::companyURLKey(), QStringLiteral("customVersion.key.companyURL"));
    EXPECT_EQ(ZTCustomVersionManager::langNameKey(), QStringLiteral("customVersion.key.langName"));
}
