#pragma once

// The custom edition: the optional resource "CustomVersion.xml" that renames
// the application and its publisher for one distributor. Its "Configure"
// element gives the channel identifier ("AppType") and the company's web
// address ("URL"); every other element is named after a language and gives
// that language's "AppName" and "CompanyName".
//
// One process-wide instance, or none. Loaded on the main thread during launch
// before any reader runs, then only read: the readers take no lock. A later
// load replaces (and destroys) the earlier instance, so pointers from
// manager() stay valid only until the next load.

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

class ZTCustomVersionManager {
public:
    // Reads the file at path. A path where nothing exists answers nullptr and
    // leaves the process-wide manager as it was. Otherwise a new manager
    // replaces the old one (an unreadable or malformed file leaves none) and
    // the answer is manager().
    static ZTCustomVersionManager* loadWithCustomVersionConfigureFile(const QString& path);
    // The process-wide manager; nullptr when no file was loaded successfully.
    static ZTCustomVersionManager* manager();

    // Channel identifier and web address of the last "Configure" element;
    // null QString when there is none.
    QString appType() const;
    QString companyURL() const;
    // The company's web address; the language is not used.
    QString purchaseURLWithLang(const QString& language) const;
    QString supportURLWithLang(const QString& language) const;
    // Names for a language (exact, case-sensitive); null QString when the
    // file has no such language or the element lacks the attribute.
    QString appNameWithLang(const QString& language) const;
    QString companyNameWithLang(const QString& language) const;

    // Keys of the per-language entries, and three more that key nothing.
    static QString appNameKey();     // "customVersion.key.appName"
    static QString companyNameKey(); // "customVersion.key.companyName"
    static QString appTypeKey();     // "customVersion.key.appType"
    static QString companyURLKey();  // "customVersion.key.companyURL"
    static QString langNameKey();    // "customVersion.key.langName"

    ~ZTCustomVersionManager();

private:
    ZTCustomVersionManager() = default;
    // Element start while reading: "Configure" or a language element.
    void didStartElement(const QString& name, const QList<std::pair<QString, QString>>& attributes);

    QString m_appType;
    QString m_companyURL;
    // language name -> {appNameKey(): text, companyNameKey(): text}
    QHash<QString, QHash<QString, QString>> m_languageTable;
};
