/*
 * Reads an XML file into one process-wide object and answers questions about names, type and
 * address from it. Loading creates the instance and passes the elements to didStartElement, where
 * one element name fills two plain fields and other names become rows of the language table. The
 * name getters look up that table; the purchase and support getters return the one stored address.
 */
#include "shared/ZTCustomVersionManager.h"

#include "platform/XmlDocument.h"

#include <QFileInfo>
#include <memory>
#include <optional>

namespace {

// The process-wide instance. Written only during launch, before readers run.
std::unique_ptr<ZTCustomVersionManager> current;

const QString kConfigureElement = QStringLiteral("Configure");

} // namespace

ZTCustomVersionManager* ZTCustomVersionManager::loadWithCustomVersionConfigureFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr; // the manager stays as it was

    // The old instance is destroyed here, before the new file is read, so pointers to it become
    // invalid even if the load then fails.
    current.reset(new ZTCustomVersionManager());
    platform::XmlDocument document;
    if (!document.load(path).ok()) {
        // Nothing read before the failure is kept.
        current.reset();
        return nullptr;
    }
    ZTCustomVersionManager* manager = current.get();
    document.forEachElement([manager](const QString& name, const platform::XmlAttributes& attributes) {
        manager->didStartElement(name, attributes);
    });
    return current.get();
}

ZTCustomVersionManager* ZTCustomVersionManager::manager() { return current.get(); }

ZTCustomVersionManager::~ZTCustomVersionManager() = default;

void ZTCustomVersionManager::didStartElement(const QString& name,
                                             const QList<std::pair<QString, QString>>& attributes)
{
    // The first attribute of that name wins. An empty optional keeps "absent" distinct from
    // "present but empty".
    auto valueOf = [&attributes](const QString& attribute) -> std::optional<QString> {
        for (const auto& [key, value] : attributes)
            if (key == attribute)
                return value;
        return std::nullopt;
    };

    if (name == kConfigureElement) {
        // Both fields are overwritten each time, so a later "Configure" without "URL" clears an
        // address set by an earlier one.
        m_appType = valueOf(QStringLiteral("AppType")).value_or(QString());
        m_companyURL = valueOf(QStringLiteral("URL")).value_or(QString());
        return;
    }
    QHash<QString, QString> entry;
    if (const auto appName = valueOf(QStringLiteral("AppName")))
        entry.insert(appNameKey(), *appName);
    if (const auto companyName = valueOf(QStringLiteral("CompanyName")))
        entry.insert(companyNameKey(), *companyName);
    // Replaces the whole row: if a language appears twice and the second element has only
    // "AppName", the earlier company name is lost.
    m_languageTable.insert(name, entry);
}

QString ZTCustomVersionManager::appType() const { return m_appType; }

QString ZTCustomVersionManager::companyURL() const { return m_companyURL; }

QString ZTCustomVersionManager::purchaseURLWithLang(const QString&) const { return m_companyURL; }

QString ZTCustomVersionManager::supportURLWithLang(const QString&) const { return m_companyURL; }

QString ZTCustomVersionManager::appNameWithLang(const QString& language) const
{
    // For an unknown language the outer value() gives an empty hash, so the inner look-up falls
    // through to the null QString without adding a row.
    return m_languageTable.value(language).value(appNameKey(), QString());
}

QString ZTCustomVersionManager::companyNameWithLang(const QString& language) const
{
    return m_languageTable.value(language).value(companyNameKey(), QString());
}

QString ZTCustomVersionManager::appNameKey() { return QStringLiteral("customVersion.key.appName"); }
QString ZTCustomVersionManager::companyNameKey() { return QStringLiteral("customVersion.key.companyName"); }
QString ZTCustomVersionManager::appTypeKey() { return QStringLiteral("customVersion.key.appType"); }
QString ZTCustomVersionManager::companyURLKey() { return QStringLiteral("customVersion.key.companyURL"); }
QString ZTCustomVersionManager::langNameKey() { return QStringLiteral("customVersion.key.langName"); }
