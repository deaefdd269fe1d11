#pragma once

// The application's settings store and the source of its identity.
// Class-level operations only; never instantiated.
//
// Every setting getter reads in three levels (own domain, older edition's
// domain, default) and every setter writes through at once; the keys, kinds
// and defaults are listed in AppSettingsTable.cpp. No setter notifies anyone.
//
// Records owned by other parts of the program (the list of recordings, the
// schedule tasks, the last conversion preset) are kept here as the coder
// values their owners give (QVariantList of object maps, or one QVariant);
// this store only archives and unarchives them whole.
//
// Thread-safe: every read and write is one call into platform::UserDefaults;
// the in-memory values and the file-name counter are guarded by mutexes.
// qualityMenu() and colorConvertItemNormal() are main thread only.

#include "platform/StandardPaths.h"
#include "shared/ArchivedColor.h"
#include "shared/ScreenInfo.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <optional>

class LanguageChangeListener;
class QMenu;

class AppSettings {
public:
    AppSettings() = delete;

    // Runs once before first use; registers nothing.
    static void initialize();

    // --- Identity and language ---------------------------------------------
    static QString getChannelProviderID();
    static void setChannelProviderID(const QString& channel);
    // Interface language: the base name of a language file.
    static QString ClientLanguage();
    static void setClientLanguage(const QString& language);

    // --- Recording ---------------------------------------------------------
    static QString RecordFolderPath();
    static void setRecordFolderPath(const QString& path);
    static bool isAutoGenerateFileName();
    static void setBoolAudoGenerateFileName(bool value);
    static qint64 getAutoGenerateFileNameNumber();
    static void setAutoGenerateFileNameNumber(qint64 value);
    // 0 none, 1 system sound, 2 microphone, 3 both.
    static qint64 getSelectedAudioDevice();
    static void setSelectedAudioDevice(qint64 value);
    // The title of the chosen quality item, in the language active when saved.
    static QString qualityName();
    static void setQualityName(const QString& title);
    static QString FPSName();
    static void setFPSName(const QString& fps);
    static QString getRecordFileCodec();
    static void setRecordFileCodec(const QString& codec);
    // 1 region, 2 full screen, 3 webcam.
    static qint64 getLastRecordType();
    static void setLastRecordType(qint64 type);
    static bool isMinimizeMainWindowBeforeRecording();
    static void setBoolMinimizeMainWindowBeforeRecording(bool value);
    static bool isShowCountdownBeforeRecording();
    static void setBoolShowCountdonwBeforeRecording(bool value);
    static bool isBeepOnStartOrStopRecord();
    static void setBoolBeepOnStartOrStopRecord(bool value);
    static bool isShowBoundaryWhenRecording();
    static void setBoolShowBoundaryWhenRecording(bool value);
    static bool isShowRecordPanelWhenRecording();
    static void setBoolShowRecordPanelWhenRecording(bool value);
    static bool isCaptureMouseCaptuer();
    static void setBoolCaptureMouseCursor(bool value);
    static bool getBoolDoNotShowRecordSettings();
    static void setBoolDoNotShowRecordSettings(bool value);
    // Nothing when no display was stored (or it does not decode).
    static std::optional<ScreenInfo> getCurrentScreenInfo();
    // Nothing removes the stored display.
    static void setCurrentScreenInfo(const std::optional<ScreenInfo>& info);
    static QRectF lastSelectedRecordRegion();
    static void setLastSelectedRecordRegion(const QRectF& region);
    static bool isFirstUseToRecord();
    static void setIsFirstUseToRecord(bool value);
    static bool getAutoLaunch();
    static void setAutoLaunch(bool value);

    // --- Click effects -----------------------------------------------------
    static ArchivedColor getLeftMouseClickColor();
    static void setLeftMouseClickColor(const ArchivedColor& color);
    static ArchivedColor getRightMouseClickColor();
    static void setRightMouseClickColor(const ArchivedColor& color);
    static qint64 getMouseHotSpotSize();
    static void setMouseHotSpotSize(qint64 size);
    static bool isShowMouseClickAnimation();
    static void setBoolShowMouseClickAnimation(bool value);

    // --- Hot keys ----------------------------------------------------------
    // The four hot-key keys default to "alt s", "alt t", "alt p", "alt e";
    // any other key to the empty text. An empty stored text means no hot key.
    static QString getHotKeyValueFromUserDefaultsKey(const QString& key);
    // A null text is stored as the empty text.
    static void setHotKeyValue(const QString& hotKey, const QString& key);

    // --- Lists, conversion, schedule and sharing -----------------------------
    static QVariantList getRecordedFilesList();
    static void setRecordedFilesList(const QVariantList& list);
    static QString convertOutputPath();
    static void setConvertOutputPath(const QString& path);
    // Invalid when nothing is stored.
    static QVariant convertLastPreset();
    // An invalid QVariant removes the stored preset.
    static void setConvertLastPreset(const QVariant& preset);
    static QString convertLastProfileName();
    static void setConvertLastProfileName(const QString& name);
    // The folder the converter's add-files dialog took files from last;
    // empty before the first time.
    static QString convertAddFilesFolder();
    static void setConvertAddFilesFolder(const QString& path);
    static int scheduleTaskCount();
    static void setScheduleTaskCount(int count);
    static QVariantList getScheduleTasks();
    static void setScheduleTasks(const QVariantList& tasks);
    static QRectF getScheduleTaskLastSelectedRegion();
    static void setScheduleTaskLastSelectedRegion(const QRectF& region);
    static bool getYoutbubeOpenURLAfterUpload();
    static void setYoututbeOpenURLAfterUpload(bool value);
    static bool getYoutubeShowVideoInfoBeforeUpload();
    static void setYoututbeShowVideoInfoBeforeUpload(bool value);
    // 0 video-sharing site, 1 FTP server; any stored non-zero value reads as 1.
    static qint64 getLastUploadType();
    static void setLastUploadType(qint64 type);
    static int UpdateSkipVersionID();
    static void setUpdateSkipVersionID(int version);

    // --- Identity ----------------------------------------------------------
    static QString getUserName();
    static QString AppBundleId();
    static QString AppOldBundleId();
    static QString AppReportName();
    // The custom edition's name for the interface language when that file is
    // loaded (null when it has none), else the common framework's localised name.
    static QString AppName();
    static QString AppVersion();
    // Path of the "macLogo" image among the resources (empty when missing);
    // windows load the image from it.
    static QString AppLogo();
    static int appID();
    static int AppVersionType();
    static QString appVersionTypeString();
    static bool isCustomizedVersions(const QString& channel);
    static QString AppIdentify();
    static QString AppVersionCode();
    static int AppID();
    static bool appDebug();
    // The report page address; a setting ("urlReport"), empty by default.
    static QString urlReport();
    static void setUrlReport(const QString& url);
    static QString customEditionAboutInfo();

    // --- Paths -------------------------------------------------------------
    // `subDir` inside the first folder of that kind; created unless a
    // directory exists there (failures are not reported). Always the path.
    static QString getCommonDirectory(platform::StandardPaths::Folder folderKind, const QString& subDir);
    static QString appIdenitfyName();
    static QString getApplicationDirectory();
    static QString kextInstallLogFile();
    static QString logFile();
    // "BrindlewayConverter" in the resources when present, else ffmpeg on
    // PATH, else the resources path (which callers find missing).
    static QString ffmpegFile();
    static QString appPath();
    static QString defaultRecordFolderPath();
    static QString defaultConvertFolderPath();

    // The next automatic file-name part: "0", "1", ... Safe from any thread.
    static QString RecordName();

    // --- Colours and value tables -------------------------------------------
    static ArchivedColor colorConvertItemNormal(); // main thread only
    static ArchivedColor colorConvertItemSelected();
    static QStringList getStandardRegions();
    static QStringList recordPanelCameraSizeList();
    // Titles of the quality items in the current language: High, Medium, Low.
    static QStringList qualityMenuTitles();
    // Which of those a quality title names: 0 High, 1 Medium, 2 Low. The
    // stored quality is the title in the language of the moment it was
    // chosen, so a title of any language counts; any other text is Low.
    static int qualityIndexOfTitle(const QString& title);
    // A new menu (caller owns it) with the three quality items. Main thread only.
    static QMenu* qualityMenu();

    // --- In-memory values ----------------------------------------------------
    // The main window; it stays alive until the process ends. Windows that
    // need it as a widget cast it (dynamic_cast<QWidget*>).
    static void setMainWindow(LanguageChangeListener* window);
    static LanguageChangeListener* mainWindow();
    // Relays a language switch to the main window (nothing before one is set).
    static void languageIsChanged();
    static void setRecordingOutputDeviceName(const QString& name);
    // "Built-in Output" (kept from then on) while no name or an empty one is held.
    static QString getRecordingOutputDeviceName();

    // --- System actions (AppSettingsSystemActions.cpp) ----------------------
    static void registerAppLaunchWhenComputerPowerOn();
    static void unregisterAppLaunchWhenComputerPowerOn();
    static int SendAppleEventToSystemProcess(quint32 eventId);
    static void shutdownComputer(bool sleep);
};
