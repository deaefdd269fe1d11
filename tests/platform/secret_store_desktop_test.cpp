/*
 * Checks against a running Secret Service that a stored secret lands in the keyring, is replaced
 * in place, stays out of the settings files and disappears when an empty one is stored. Results
 * are read both through SecretStore and by a direct libsecret lookup, which a value held only in
 * memory cannot satisfy. The steps share one item name and build on each other, so their order
 * matters.
 */
#include "platform/SecretStore.h"

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include "shared/support/OurSecretSchema.h"

#include <gtest/gtest.h>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QDirIterator>
#include <QFile>

namespace {

// Asks the Secret Service itself, past our store and its memory copy.
std::optional<QString> keyringItem(const QString& name)
{
    // The three attributes together select the item. They are kept in locals because the lookup
    // takes raw pointers into them.
    const QByteArray application = platform::BundleInfo::bundleIdentifier().toUtf8();
    const QByteArray key = name.toUtf8();
    const QByteArray settings = platform::UserDefaults::directory().toUtf8();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(testsupport::ourSecretSchema(), nullptr, &error, "application", application.constData(),
                                                "name", key.constData(), "settings", settings.constData(), nullptr);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    // Null means no matching item, or a failed lookup, which the expectation above has already
    // reported.
    if (!secret)
        return std::nullopt;
    const QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

} // namespace

TEST(SecretStoreDesktop, SecretsGoToTheKeyringOfTheSession)
{
    const QString name = QStringLiteral("test.secret");
    // Needs a keyring without this item; one left by an aborted run fails here.
    EXPECT_FALSE(platform::SecretStore::lookup(name).has_value());

    ASSERT_TRUE(platform::SecretStore::store(name, QStringLiteral("first pässword")));
    EXPECT_TRUE(platform::SecretStore::isPersistent());
    EXPECT_EQ(keyringItem(name), QStringLiteral("first pässword"));

    // Replaced, not added beside.
    ASSERT_TRUE(platform::SecretStore::store(name, QStringLiteral("second")));
    EXPECT_EQ(platform::SecretStore::lookup(name), QStringLiteral("second"));
    EXPECT_EQ(keyringItem(name), QStringLiteral("second"));

    // Nothing of it in any settings file.
    platform::UserDefaults::standard()->setObject(QStringLiteral("unrelated"), 1);
    // Flushed before the search, because the loop below passes without checking anything if the
    // directory holds no files.
    platform::UserDefaults::standard()->synchronize();
    QDirIterator files(platform::UserDefaults::directory(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("second")) << file.fileName().toStdString();
    }

    // An empty secret removes the item.
    ASSERT_TRUE(platform::SecretStore::store(name, QString()));
    EXPECT_FALSE(platform::SecretStore::lookup(name).has_value());
    EXPECT_FALSE(keyringItem(name).has_value());
}
