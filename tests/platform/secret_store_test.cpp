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
    platform::SecretStore::clear(name);
    EXPECT_FALSE(platform::SecretStore::lookup(name).has_value());
}
