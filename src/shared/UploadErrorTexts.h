#pragma once
// The one place that turns upload failure codes into user texts. FTP and
// the video site share the codes:
//   -1 refused ("Upload:UploadPermissionDenied"), -2 sign-in ("Upload:AuthFailed"),
//   -3 and -4 the connection ("Upload:CheckNetwork"), -5 the file's format
//   ("Upload:ErrorYoutubeFileFormat"), -6 the video site is not set up
//   ("Upload:VideoSiteNotConfigured"), -7 the file cannot be read
//   ("Upload:FileUnreadable"), -9 the server's certificate is not trusted
//   ("Upload:CertificateNotTrusted"), -10 the FTP server's address is not
//   valid ("Upload:FTPHostNotValid"), -12 the site took no more of the file
//   ("Upload:SiteTookNoMore"), -13 the FTP server refused the encryption it
//   offered before ("Upload:FTPEncryptionRefused"). Any other code has no
//   text of its own.
//
// Thread-safe.

#include <QString>

namespace UploadErrorTexts {

// The language key of a failure code; empty for a code without one.
QString failureKey(qint64 code);
// The text of a failure code; empty for a code without one.
QString failureText(qint64 code);
// The FTP failure alert's detail under its heading ("Upload failed" and ":",
// as a video-site failure's): the code's text, a line break and the file's
// full path; the path alone for a code without a text.
QString ftpFailureDetail(qint64 code, const QString& filePath);

} // namespace UploadErrorTexts
