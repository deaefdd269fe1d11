#pragma once
// The product record of the common framework. The program ships no web
// address of its own: each address is a setting of the program's domain
// (empty unless someone set it), so a help item whose address is empty stays
// hidden.
//
// Thread-safe.

#include <QString>
#include <QtGlobal>

class CommProductInfo {
public:
    QString identify;
    QString localizedName;
    QString urlHome;
    QString urlSupport;
    QString urlFAQ;
    QString urlForum;
    QString urlProduct;
    QString copyright;

    // The setting keys that hold the addresses.
    static const QString kUrlHomeKey;     // "CommUrlHome"
    static const QString kUrlSupportKey;  // "CommUrlSupport"
    static const QString kUrlFAQKey;      // "CommUrlFAQ"
    static const QString kUrlForumKey;    // "CommUrlForum"
    static const QString kUrlProductKey;  // "CommUrlProduct"

    // The record for this program; the identifier, language and channel do
    // not change it (there is one product).
    static CommProductInfo getInfoWithProductID(qint64 productID, const QString& appLang, const QString& appType);
};
