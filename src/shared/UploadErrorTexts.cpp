/*
 * Maps an upload failure code to a language key, the key to a text, and the text to an alert
 * detail, each function building on the one before. An empty string means "no text for this code"
 * at each step.
 */
#include "shared/UploadErrorTexts.h"

#include "shared/Lang.h"

namespace UploadErrorTexts {

QString failureKey(qint64 code)
{
    switch (code) {
    case -1:
        return QStringLiteral("Upload:UploadPermissionDenied");
    case -2:
        return QStringLiteral("Upload:AuthFailed");
    case -3:
    case -4:
        return QStringLiteral("Upload:CheckNetwork");
    case -5:
        return QStringLiteral("Upload:ErrorYoutubeFileFormat");
    case -6:
        return QStringLiteral("Upload:VideoSiteNotConfigured");
    case -7:
        return QStringLiteral("Upload:FileUnreadable");
    case -9:
        return QStringLiteral("Upload:CertificateNotTrusted");
    case -10:
        return QStringLiteral("Upload:FTPHostNotValid");
    case -12:
        return QStringLiteral("Upload:SiteTookNoMore");
    case -13:
        return QStringLiteral("Upload:FTPEncryptionRefused");
    // Takes in success codes, positive values and the gaps in the numbering, such as -8 and -11.
    default:
        return QString();
    }
}

QString failureText(qint64 code)
{
    const QString key = failureKey(code);
    // An unknown code skips the language lookup, so callers can test for an empty result.
    return key.isEmpty() ? QString() : Lang::LangWithKeys(key);
}

QString ftpFailureDetail(qint64 code, const QString& filePath)
{
    const QString reason = failureText(code);
    // Code -7 gives its text, a line break and the path; -8 gives just the path, with no blank
    // line above it.
    return reason.isEmpty() ? filePath : reason + QStringLiteral("\n") + filePath;
}

} // namespace UploadErrorTexts
