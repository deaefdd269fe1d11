#include "shared/CommProductInfo.h"

#include "platform/UserDefaults.h"

const QString CommProductInfo::kUrlHomeKey = QStringLiteral("CommUrlHome");
const QString CommProductInfo::kUrlSupportKey = QStringLiteral("CommUrlSupport");
const QString CommProductInfo::kUrlFAQKey = QStringLiteral("CommUrlFAQ");
const QString CommProductInfo::kUrlForumKey = QStringLiteral("CommUrlForum");
const QString CommProductInfo::kUrlProductKey = QStringLiteral("CommUrlProduct");

namespace {

// A stored text, else the empty text.
QString address(const QString& key)
{
    const std::optional<QVariant> value = platform::UserDefaults::standard()->object(key);
    // Only a value stored as text counts: a stored number 5 gives the empty text, not "5".
    if (!value || value->typeId() != QMetaType::QString)
        return QStringLiteral("");
    return value->toString();
}

} // namespace

CommProductInfo CommProductInfo::getInfoWithProductID(qint64, const QString&, const QString&)
{
    CommProductInfo info;
    info.identify = QStringLiteral("Reelwright");
    info.localizedName = QStringLiteral("Reelwright");
    info.urlHome = address(kUrlHomeKey);
    info.urlSupport = address(kUrlSupportKey);
    info.urlFAQ = address(kUrlFAQKey);
    info.urlForum = address(kUrlForumKey);
    info.urlProduct = address(kUrlProductKey);
    info.copyright = QStringLiteral("Copyright \u00A9 2017 Brindleway. All rights reserved.");
    return info;
}
