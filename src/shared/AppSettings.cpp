// AppSettings: identity, paths, the file-name counter and the in-memory values.
#include "shared/AppSettings.h"

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "shared/LanguageChangeListener.h"
#include "shared/UserDefaultHelpers.h"
#include "shared/ZTCommonUtils.h"
#include "shared/ZTCustomVersionManager.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// The channel name of the build's edition type. Every edition type has the
// one channel "standard", which contains neither "online" nor "vol-", so menus
// and the about box look as in an ordinary copy.
QString channelNameForEditionType(int /*type*/)
{
    return QStringLiteral("standard");
}

QString createdUnlessPresent(const QString& path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QMutex g_recordNameMutex; // serialises RecordName's read-increment-write

QMutex g_memoryMutex; // guards the two in-memory values below
LanguageChangeListener* g_mainWindow = nullptr;
QString g_recordingOutputDeviceName;

} // namespace

void AppSettings::initialize()
{
    static const bool once = [] {
        UserDefaultInit();
        return true;
    }();
    Q_UNUSED(once);
}

// --- Identity ---------------------------------------------------------------

QString AppSettings::getUserName()
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QString AppSettings::AppBundleId() { return platform::BundleInfo::bundleIdentifier(); }

QString AppSettings::AppOldBundleId() { return QStringLiteral("com.brindleway.Fernhollow"); }

QString AppSettings::AppReportName() { return QStringLiteral("Reelwright"); }

QString AppSettings::AppName()
{
    if (const ZTCustomVersionManager* custom = ZTCustomVersionManager::manager())
        return custom->appNameWithLang(ClientLanguage());
    const QString localized = ZTCommonUtils::appInfo().appLocalizedName;
    return localized.isEmpty() ? QStringLiteral("Reelwright") : localized;
}

QString AppSettings::AppVersion()
{
    return QStringLiteral("v%1 (Build 12/01/2017)").arg(platform::BundleInfo::shortVersionString());
}

QString AppSettings::AppLogo()
{
    // The logo is one of the pictures in "images/".
    for (const char* type : {"svg", "png"}) {
        const QString path = platform::BundleInfo::pathForResource(QStringLiteral("images/macLogo"), QLatin1String(type));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

int AppSettings::appID() { return 40; }

int AppSettings::AppVersionType() { return 6; }

QString AppSettings::appVersionTypeString()
{
    if (const ZTCustomVersionManager* custom = ZTCustomVersionManager::manager())
        return custom->appType();
    return channelNameForEditionType(AppVersionType());
}

bool AppSettings::isCustomizedVersions(const QString& channel)
{
    if (channel.isEmpty())
        return false;
    const QString stored = getChannelProviderID();
    return !stored.isNull() && channel == stored;
}

QString AppSettings::AppIdentify() { return QStringLiteral("Reelwright"); }

QString AppSettings::AppVersionCode() { return QStringLiteral("291"); }

int AppSettings::AppID() { return 2910; }

bool AppSettings::appDebug() { return false; }

QString AppSettings::customEditionAboutInfo()
{
    const QString language = ClientLanguage();
    if (language == QLatin1String("ChineseSimplified") || language == QLatin1String("ChineseTraditional"))
        return QStringLiteral("如需帮助，请联系为您提供本软件的经销商。");
    return QStringLiteral("For help, please contact the distributor who supplied this copy.");
}

// --- Paths ------------------------------------------------------------------

QString AppSettings::getCommonDirectory(platform::StandardPaths::Folder folderKind, const QString& subDir)
{
    const QString base = platform::StandardPaths::folder(folderKind);
    const QString path = subDir.isEmpty() ? base : QDir(base).filePath(subDir);
    // A plain file in the way stays as it is; the path is returned anyway.
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
    return path;
}

QString AppSettings::appIdenitfyName() { return QStringLiteral("Reelwright"); }

QString AppSettings::getApplicationDirectory()
{
    return getCommonDirectory(platform::StandardPaths::Folder::Applications, appIdenitfyName());
}

QString AppSettings::kextInstallLogFile()
{
    return QDir(getApplicationDirectory()).filePath(QStringLiteral("install.log"));
}

QString AppSettings::logFile()
{
    return QStringLiteral("%1/brindleway-reelwright-log.log")
        .arg(platform::StandardPaths::folder(platform::StandardPaths::Folder::Caches));
}

QString AppSettings::ffmpegFile()
{
    const QString bundled = QStringLiteral("%1/%2").arg(platform::BundleInfo::resourcesPath(),
                                                         QStringLiteral("BrindlewayConverter"));
    if (QFileInfo(bundled).isFile())
        return bundled;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return onPath.isEmpty() ? bundled : onPath;
}

QString AppSettings::appPath() { return platform::BundleInfo::executablePath(); }

QString AppSettings::defaultRecordFolderPath()
{
    const QString movies = platform::StandardPaths::folder(platform::StandardPaths::Folder::Movies);
    return createdUnlessPresent(QDir(movies).filePath(AppReportName()));
}

QString AppSettings::defaultConvertFolderPath()
{
    const QString movies = platform::StandardPaths::folder(platform::StandardPaths::Folder::Movies);
    return createdUnlessPresent(QDir(movies).filePath(AppReportName() + QStringLiteral(" Converted")));
}

QString AppSettings::RecordName()
{
    // Two callers at once must not get the same number.
    QMutexLocker lock(&g_recordNameMutex);
    const qint64 number = getAutoGenerateFileNameNumber();
    setAutoGenerateFileNameNumber(number + 1);
    return QString::number(number);
}

// --- Colours and value tables -------------------------------------------------

ArchivedColor AppSettings::colorConvertItemSelected()
{
    return ArchivedColor::fromRgba(0.0, 0.0, 0.0, 1.0);
}

QStringList AppSettings::getStandardRegions()
{
    return {
        QStringLiteral("270P 480x270 (16:9)"),
        QStringLiteral("360P 480x360 (4:3)"),
        QStringLiteral("360P 640x360 (16:9)"),
        QStringLiteral("480P 640x480 (4:3)"),
        QStringLiteral("720P 1280x720 (16:9)"),
        QStringLiteral("1080P 1920x1080 (16:9)"),
        QStringLiteral("iPhone4/4S 960x640 (3:2)"),
        QStringLiteral("iPhone5 1136x640 (16:9)"),
        QStringLiteral("iPad/iPad2 1024x768 (4:3)"),
    };
}

QStringList AppSettings::recordPanelCameraSizeList()
{
    return {
        QStringLiteral("160x120"),
        QStringLiteral("320x240"),
        QStringLiteral("480x360"),
        QStringLiteral("640x480"),
        QStringLiteral("1280x720"),
    };
}

// --- In-memory values -----------------------------------------------------------

void AppSettings::setMainWindow(LanguageChangeListener* window)
{
    QMutexLocker lock(&g_memoryMutex);
    g_mainWindow = window;
}

LanguageChangeListener* AppSettings::mainWindow()
{
    QMutexLocker lock(&g_memoryMutex);
    return g_mainWindow;
}

void AppSettings::languageIsChanged()
{
    // Called outside the lock: the window may read settings while relabelling.
    if (LanguageChangeListener* window = mainWindow())
        window->changeLanguageText();
}

void AppSettings::setRecordingOutputDeviceName(const QString& name)
{
    QMutexLocker lock(&g_memoryMutex);
    g_recordingOutputDeviceName = name;
}

QString AppSettings::getRecordingOutputDeviceName()
{
    QMutexLocker lock(&g_memoryMutex);
    if (g_recordingOutputDeviceName.isEmpty())
        g_recordingOutputDeviceName = QStringLiteral("Built-in Output");
    return g_recordingOutputDeviceName;
}
