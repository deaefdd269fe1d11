/*
 * Checks two refusals of CommUtils: a bundle identifier comes back only once a defaults domain of
 * that name exists, and OpenURL turns down addresses that are neither web nor mail.
 */
#include "shared/CommUtils.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

TEST(CommUtils, CompatibleIdentifierOnlyForAnExistingDomain)
{
    const QString older = QStringLiteral("com.brindleway.Fernhollow");
    EXPECT_TRUE(CommUtils::GetCompatibleBundleIdentifier(older).isNull());
    EXPECT_TRUE(CommUtils::GetCompatibleBundleIdentifier(QString()).isNull());

    auto domain = platform::UserDefaults::persistentDomain(older);
    domain->setObject(QStringLiteral("k"), 1);
    // The write must have succeeded before the second lookup, or a null answer there would say
    // nothing about the lookup itself.
    ASSERT_TRUE(domain->synchronize());
    EXPECT_EQ(CommUtils::GetCompatibleBundleIdentifier(older), older);
}

TEST(CommUtils, OpenURLRefusesAnythingButWebAndMailAddresses)
{
    // None of these may reach the desktop's handler.
    for (const char* url : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://example.org/x",
                            "smb://host/share", "", "http://", "not a url"}) {
        EXPECT_FALSE(CommUtils::OpenURL(QString::fromLatin1(url))) << url;
    }
}
