// A keyring the user has locked (GNOME Keyring on a private bus, its prompt
// on the test desktop): reading the FTP password asks to unlock it, and the
// user may dismiss that. What could not be read is told apart from no
// password, and a removal the locked keyring did not make is reported.

#include "sharing/ZTFTPUploadEntity.h"

#include "platform/SecretStore.h"

#include "shared/support/PrivateKeyring.h"
#include "support/DesktopLock.h"

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include "shared/support/OurSecretSchema.h"

#include <gtest/gtest.h>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <future>

namespace {

using platform::SecretStore::ReadState;

// Whether the keyring itself holds our item, locked or not, asked past our
// store and what this session keeps in memory (nothing is unlocked).
bool keyringHoldsItem(const QString& name)
{
    const QByteArray application = platform::BundleInfo::bundleIdentifier().toUtf8();
    const QByteArray key = name.toUtf8();
    const QByteArray settings = platform::UserDefaults::directory().toUtf8();
    GError* error = nullptr;
    GList* items = secret_password_search_sync(testsupport::ourSecretSchema(), SECRET_SEARCH_ALL, nullptr, &error, "application",
                                               application.constData(), "name", key.constData(), "settings",
                                               settings.constData(), nullptr);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    const bool held = items != nullptr;
    g_list_free_full(items, g_object_unref);
    return held;
}

class LockedKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(m_keyring.start(&why)) << why.toStdString();
        ASSERT_TRUE(ZTFTPUploadEntity::setPassword(QStringLiteral("writer-pass")));
        ASSERT_TRUE(m_keyring.lock(&why)) << why.toStdString();
    }

    // The keyring's own answer once this test has unlocked it through its prompt.
    std::optional<QString> unlockAndRead(const QString& name)
    {
        auto read = std::async(std::launch::async, [name] { return platform::SecretStore::read(name); });
        EXPECT_TRUE(m_keyring.answerPrompt());
        const auto result = read.get();
        EXPECT_NE(result.state, ReadState::Unreadable);
        if (result.state != ReadState::Found)
            return std::nullopt;
        return result.secret;
    }

    testenv::DesktopLock m_input{QStringLiteral("input")}; // the prompt shows and takes keys
    testsupport::PrivateKeyring m_keyring;
};

} // namespace

TEST_F(LockedKeyringTest, ADismissedUnlockingIsAPasswordNotRead_NotNoPassword)
{
    // An item that is not there asks for nothing.
    EXPECT_EQ(platform::SecretStore::read(QStringLiteral("test.none")).state, ReadState::None);
    EXPECT_TRUE(m_keyring.waitForPrompt(500).isEmpty());

    auto read = std::async(std::launch::async, [] { return ZTFTPUploadEntity::readStoredPassword(); });
    ASSERT_TRUE(m_keyring.dismissPrompt());
    const ZTFTPUploadEntity::StoredPassword stored = read.get();
    EXPECT_EQ(stored.state, ReadState::Unreadable);
    EXPECT_EQ(stored.password, QString());
    EXPECT_TRUE(stored.kept) << "a keyring keeps it, locked";

    // Answered, the same read finds it.
    EXPECT_EQ(unlockAndRead(ZTFTPUploadEntity::UserDefaultPasswordKeyName()), QStringLiteral("writer-pass"));
}

TEST_F(LockedKeyringTest, ARemovalTheLockedKeyringDidNotMakeSaysSo)
{
    const QString name = ZTFTPUploadEntity::UserDefaultPasswordKeyName();
    EXPECT_FALSE(ZTFTPUploadEntity::setPassword(QString())) << "the locked keyring kept its item";
    EXPECT_TRUE(keyringHoldsItem(name));
    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QString()) << "this session uses none";
    EXPECT_TRUE(m_keyring.waitForPrompt(500).isEmpty()) << "reading what this session removed asks nothing";

    // Unlocked, the removal is made.
    QString why;
    ASSERT_TRUE(m_keyring.unlock(&why)) << why.toStdString();
    EXPECT_TRUE(ZTFTPUploadEntity::setPassword(QString()));
    EXPECT_FALSE(keyringHoldsItem(name));
}
