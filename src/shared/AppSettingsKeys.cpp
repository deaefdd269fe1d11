// AppSettings: one getter and one setter per setting, through the settings table.
#include "shared/AppSettings.h"

#include "shared/AppSettingsTable.h"
#include "shared/Lang.h"
#include "shared/ScreenInfo.h"

#include <QHash>

namespace {

QVariant readValue(const QString& key) { return AppSettingsTable::read(key); }
// The result of synchronising is not used: a failed write is not reported.
void writeValue(const QString& key, const QVariant& value) { AppSettingsTable::write(key, value); }

QString readText(const QString& key) { return readValue(key).toString(); }
bool readFlag(const QString& key) { return readValue(key).toBool(); }
qint64 readInteger(const QString& key) { return readValue(key).toLongLong(); }
int readInt32(const QString& key) { return readValue(key).toInt(); }
QRectF readRect(const QString& key) { return readValue(key).toRectF(); }

ArchivedColor readColor(const QString& key)
{
    const QVariant stored = readValue(key);
    if (auto color = ArchivedColor::initWithCoder(stored.toMap()))
        return *color;
    // Not a colour: the setting's default.
    const AppSettingsTable::Entry* entry = AppSettingsTable::find(key);
    const auto fallback = entry ? ArchivedColor::initWithCoder(entry->defaultValue().toMap()) : std::nullopt;
    return fallback.value_or(ArchivedColor{});
}

QVariantList readList(const QString& key)
{
    const QVariant value = readValue(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

const QHash<QString, QString>& hotKeyDefaults()
{
    static const QHash<QString, QString> defaults = {
        {QStringLiteral("HotKeyStartRecord"), QStringLiteral("alt s")},
        {QStringLiteral("HotKeyStopRecord"), QStringLiteral("alt t")},
        {QStringLiteral("HotKeyPauseOrResumeRecord"), QStringLiteral("alt p")},
        {QStringLiteral("HotKeyShowRecordPanel"), QStringLiteral("alt e")},
    };
    return defaults;
}

} // namespace

// --- Plain values --------------------------------------------------------------

QString AppSettings::getChannelProviderID()
{
    return readText(QStringLiteral("ChannelProviderID"));
}

void AppSettings::setChannelProviderID(const QString& value)
{
    writeValue(QStringLiteral("ChannelProviderID"), value);
}

QString AppSettings::ClientLanguage()
{
    return readText(QStringLiteral("ClientLanguage"));
}

void AppSettings::setClientLanguage(const QString& value)
{
    writeValue(QStringLiteral("ClientLanguage"), value);
}

QString AppSettings::RecordFolderPath()
{
    return readText(QStringLiteral("OutputFolderPath"));
}

void AppSettings::setRecordFolderPath(const QString& value)
{
    writeValue(QStringLiteral("OutputFolderPath"), value);
}

bool AppSettings::isAutoGenerateFileName()
{
    return readFlag(QStringLiteral("AutoGenerateFileName"));
}

void AppSettings::setBoolAudoGenerateFileName(bool value)
{
    writeValue(QStringLiteral("AutoGenerateFileName"), QVariant(value));
}

qint64 AppSettings::getAutoGenerateFileNameNumber()
{
    return readInteger(QStringLiteral("AutoGenerateFileNameNumber"));
}

void AppSettings::setAutoGenerateFileNameNumber(qint64 value)
{
    writeValue(QStringLiteral("AutoGenerateFileNameNumber"), QVariant::fromValue<qint64>(value));
}

qint64 AppSettings::getSelectedAudioDevice()
{
    return readInteger(QStringLiteral("SelectedAudioDevice"));
}

void AppSettings::setSelectedAudioDevice(qint64 value)
{
    writeValue(QStringLiteral("SelectedAudioDevice"), QVariant::fromValue<qint64>(value));
}

QString AppSettings::qualityName()
{
    return readText(QStringLiteral("OutputQuality"));
}

void AppSettings::setQualityName(const QString& value)
{
    writeValue(QStringLiteral("OutputQuality"), value);
}

QString AppSettings::FPSName()
{
    return readText(QStringLiteral("FPSName"));
}

void AppSettings::setFPSName(const QString& value)
{
    writeValue(QStringLiteral("FPSName"), value);
}

QString AppSettings::getRecordFileCodec()
{
    return readText(QStringLiteral("RecordCodecName"));
}

void AppSettings::setRecordFileCodec(const QString& value)
{
    writeValue(QStringLiteral("RecordCodecName"), value);
}

qint64 AppSettings::getLastRecordType()
{
    return readInteger(QStringLiteral("LatsRecordType"));
}

void AppSettings::setLastRecordType(qint64 value)
{
    writeValue(QStringLiteral("LatsRecordType"), QVariant::fromValue<qint64>(value));
}

bool AppSettings::isMinimizeMainWindowBeforeRecording()
{
    return readFlag(QStringLiteral("MinWindowBeforeRecording"));
}

void AppSettings::setBoolMinimizeMainWindowBeforeRecording(bool value)
{
    writeValue(QStringLiteral("MinWindowBeforeRecording"), QVariant(value));
}

bool AppSettings::isShowCountdownBeforeRecording()
{
    return readFlag(QStringLiteral("ShowCountdonwBeforeRecording"));
}

void AppSettings::setBoolShowCountdonwBeforeRecording(bool value)
{
    writeValue(QStringLiteral("ShowCountdonwBeforeRecording"), QVariant(value));
}

bool AppSettings::isBeepOnStartOrStopRecord()
{
    return readFlag(QStringLiteral("BeepOnStartOrStopRecord"));
}

void AppSettings::setBoolBeepOnStartOrStopRecord(bool value)
{
    writeValue(QStringLiteral("BeepOnStartOrStopRecord"), QVariant(value));
}

bool AppSettings::isShowBoundaryWhenRecording()
{
    return readFlag(QStringLiteral("ShowRecordingBoundary"));
}

void AppSettings::setBoolShowBoundaryWhenRecording(bool value)
{
    writeValue(QStringLiteral("ShowRecordingBoundary"), QVariant(value));
}

bool AppSettings::isShowRecordPanelWhenRecording()
{
    return readFlag(QStringLiteral("ShowRecordPanel"));
}

void AppSettings::setBoolShowRecordPanelWhenRecording(bool value)
{
    writeValue(QStringLiteral("ShowRecordPanel"), QVariant(value));
}

bool AppSettings::isCaptureMouseCaptuer()
{
    return readFlag(QStringLiteral("CaptureMouseCursor"));
}

void AppSettings::setBoolCaptureMouseCursor(bool value)
{
    writeValue(QStringLiteral("CaptureMouseCursor"), QVariant(value));
}

bool AppSettings::getBoolDoNotShowRecordSettings()
{
    return readFlag(QStringLiteral("BoolDoNotShowRecordSettings"));
}

void AppSettings::setBoolDoNotShowRecordSettings(bool value)
{
    writeValue(QStringLiteral("BoolDoNotShowRecordSettings"), QVariant(value));
}

QRectF AppSettings::lastSelectedRecordRegion()
{
    return readRect(QStringLiteral("UserLastSelectedRegion"));
}

void AppSettings::setLastSelectedRecordRegion(const QRectF& value)
{
    writeValue(QStringLiteral("UserLastSelectedRegion"), QVariant(value));
}

bool AppSettings::isFirstUseToRecord()
{
    return readFlag(QStringLiteral("FirstUseToRecord"));
}

void AppSettings::setIsFirstUseToRecord(bool value)
{
    writeValue(QStringLiteral("FirstUseToRecord"), QVariant(value));
}

bool AppSettings::getAutoLaunch()
{
    return readFlag(QStringLiteral("AutoStart"));
}

void AppSettings::setAutoLaunch(bool value)
{
    writeValue(QStringLiteral("AutoStart"), QVariant(value));
}

qint64 AppSettings::getMouseHotSpotSize()
{
    return readInteger(QStringLiteral("MouseHotSpotSize"));
}

void AppSettings::setMouseHotSpotSize(qint64 value)
{
    writeValue(QStringLiteral("MouseHotSpotSize"), QVariant::fromValue<qint64>(value));
}

bool AppSettings::isShowMouseClickAnimation()
{
    return readFlag(QStringLiteral("ShowMouseClickAnimation"));
}

void AppSettings::setBoolShowMouseClickAnimation(bool value)
{
    writeValue(QStringLiteral("ShowMouseClickAnimation"), QVariant(value));
}

QString AppSettings::convertOutputPath()
{
    return readText(QStringLiteral("ConvertOutputPath"));
}

void AppSettings::setConvertOutputPath(const QString& value)
{
    writeValue(QStringLiteral("ConvertOutputPath"), value);
}

QString AppSettings::convertAddFilesFolder()
{
    return readText(QStringLiteral("ConvertAddFilesFolder"));
}

void AppSettings::setConvertAddFilesFolder(const QString& value)
{
    writeValue(QStringLiteral("ConvertAddFilesFolder"), value);
}

QString AppSettings::convertLastProfileName()
{
    return readText(QStringLiteral("ConvertLastProfile"));
}

void AppSettings::setConvertLastProfileName(const QString& value)
{
    writeValue(QStringLiteral("ConvertLastProfile"), value);
}

int AppSettings::scheduleTaskCount()
{
    return readInt32(QStringLiteral("ScheduleTaskCount"));
}

void AppSettings::setScheduleTaskCount(int value)
{
    writeValue(QStringLiteral("ScheduleTaskCount"), QVariant(value));
}

QRectF AppSettings::getScheduleTaskLastSelectedRegion()
{
    return readRect(QStringLiteral("scheduleTaskLastSelectedRegion"));
}

void AppSettings::setScheduleTaskLastSelectedRegion(const QRectF& value)
{
    writeValue(QStringLiteral("scheduleTaskLastSelectedRegion"), QVariant(value));
}

bool AppSettings::getYoutbubeOpenURLAfterUpload()
{
    return readFlag(QStringLiteral("userdefault.youtube.openURLAfterUpload"));
}

void AppSettings::setYoututbeOpenURLAfterUpload(bool value)
{
    writeValue(QStringLiteral("userdefault.youtube.openURLAfterUpload"), QVariant(value));
}

bool AppSettings::getYoutubeShowVideoInfoBeforeUpload()
{
    return readFlag(QStringLiteral("userdefault.youtube.showVideoInfoBeforeUpload"));
}

void AppSettings::setYoututbeShowVideoInfoBeforeUpload(bool value)
{
    writeValue(QStringLiteral("userdefault.youtube.showVideoInfoBeforeUpload"), QVariant(value));
}

int AppSettings::UpdateSkipVersionID()
{
    return readInt32(QStringLiteral("UpdateSkipVersionID"));
}

void AppSettings::setUpdateSkipVersionID(int value)
{
    writeValue(QStringLiteral("UpdateSkipVersionID"), QVariant(value));
}

QString AppSettings::urlReport()
{
    return readText(QStringLiteral("urlReport"));
}

void AppSettings::setUrlReport(const QString& value)
{
    writeValue(QStringLiteral("urlReport"), value);
}

// --- Archived values ------------------------------------------------------------

std::optional<ScreenInfo> AppSettings::getCurrentScreenInfo()
{
    const QVariant stored = readValue(QStringLiteral("screenshot.userdefault.screeninfo"));
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return ScreenInfo::initWithCoder(stored.toMap());
}

void AppSettings::setCurrentScreenInfo(const std::optional<ScreenInfo>& info)
{
    writeValue(QStringLiteral("screenshot.userdefault.screeninfo"),
               info ? QVariant(info->encodeWithCoder()) : QVariant());
}

ArchivedColor AppSettings::getLeftMouseClickColor() { return readColor(QStringLiteral("LeftClickColor")); }
void AppSettings::setLeftMouseClickColor(const ArchivedColor& color)
{
    writeValue(QStringLiteral("LeftClickColor"), color.encodeWithCoder());
}

ArchivedColor AppSettings::getRightMouseClickColor() { return readColor(QStringLiteral("RightMouseClickColor")); }
void AppSettings::setRightMouseClickColor(const ArchivedColor& color)
{
    writeValue(QStringLiteral("RightMouseClickColor"), color.encodeWithCoder());
}

QVariantList AppSettings::getRecordedFilesList() { return readList(QStringLiteral("RecordedFilesList")); }
void AppSettings::setRecordedFilesList(const QVariantList& list)
{
    writeValue(QStringLiteral("RecordedFilesList"), QVariant(list));
}

QVariantList AppSettings::getScheduleTasks() { return readList(QStringLiteral("ScheduleTasks")); }
void AppSettings::setScheduleTasks(const QVariantList& tasks)
{
    writeValue(QStringLiteral("ScheduleTasks"), QVariant(tasks));
}

QVariant AppSettings::convertLastPreset() { return readValue(QStringLiteral("ConvertLastPreset")); }
void AppSettings::setConvertLastPreset(const QVariant& preset)
{
    writeValue(QStringLiteral("ConvertLastPreset"), preset);
}

// --- Read back as a flag ---------------------------------------------------------

qint64 AppSettings::getLastUploadType()
{
    return readInteger(QStringLiteral("Upload Type")) != 0 ? 1 : 0;
}

void AppSettings::setLastUploadType(qint64 type)
{
    writeValue(QStringLiteral("Upload Type"), QVariant::fromValue<qint64>(type));
}

// --- Hot keys --------------------------------------------------------------------

QString AppSettings::getHotKeyValueFromUserDefaultsKey(const QString& key)
{
    const QString fallback = hotKeyDefaults().value(key, QStringLiteral(""));
    return AppSettingsTable::read(key, AppSettingsTable::Kind::Text, fallback).toString();
}

void AppSettings::setHotKeyValue(const QString& hotKey, const QString& key)
{
    // No text means no hot key: kept as the empty text, not as a missing key.
    const QString text = hotKey.isNull() ? QStringLiteral("") : hotKey;
    AppSettingsTable::write(key, AppSettingsTable::Kind::Text, text);
}

// --- Quality titles ----------------------------------------------------------------

int AppSettings::qualityIndexOfTitle(const QString& title)
{
    if (Lang::LangWithKeysInEveryLanguage(QStringLiteral("Options:RecordingQualityHigh")).contains(title))
        return 0;
    if (Lang::LangWithKeysInEveryLanguage(QStringLiteral("Options:RecordingQualityMedium")).contains(title))
        return 1;
    return 2;
}

QStringList AppSettings::qualityMenuTitles()
{
    return {
        Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityHigh")),
        Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityMedium")),
        Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityLow")),
    };
}
