#include "platform/SecretStore.h"

#include <gtest/gtest.h>

// With no session bus there is no Secret Service: secrets last for the session.
TEST(SecretStore, WithoutASecretServiceSecretsStayInMemoryForTheSession)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-session-bus");
    const QString name = QStringLiteral("test.memory");
    EXPECT_FALSE(platform::SecretStore::store(name, QStringLiteral("kept")));
    EXPECT_FALSE(platform::SecretStore::isPersistent());
    EXPECT_EQ(platform::SecretStore::lookup(name), QStringLiteral("kept"));
    EXPECT_EQ(platform::SecretStore::read(name).state, platform::SecretStore::ReadState::Found);
    // No keyring was there to remove it from: the removal says so, and this
    // session reads nothing from now on.
    EXPECT_FALSE(platform::SecretStore::store(name, QString()));
    EXPECT_FALSE(platform::SecretStore::lookup(name).has_value());
    EXPECT_EQ(platform::SecretStore::read(name).state, platform::SecretStore::ReadState::None);
    // Nothing can hold what no keyring was there to take.
    EXPECT_EQ(platform::SecretStore::read(QStringLiteral("test.never")).state, platform::SecretStore::ReadState::None);
}
