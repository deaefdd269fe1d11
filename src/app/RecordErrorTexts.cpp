#include "app/RecordErrorTexts.h"

#include "app/ShellText.h"
#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "shared/ToolString.h"

RecordErrorText recordStartErrorText(const platform::Error& error)
{
    if (error.domain == QLatin1String(kRecordManagerErrorDomain)) {
        switch (error.code) {
        case RecordManagerErrorCode::Busy:
            return {langText("Record:PreviousRecordingFinishing"), {}};
        case RecordManagerErrorCode::FolderNotWritable:
            return {ToolString::replaceString(langText("Record:OutputFolderUnavailable"), QStringLiteral("[#Folder#]"),
                                              AppSettings::RecordFolderPath()),
                    {}};
        case RecordManagerErrorCode::NoVirtualDevice:
            return {langText("Record:StartFailed"), langText("Record:VirtualSoundMissing")};
        default:
            break;
        }
    }
    return {langText("Record:StartFailed"), langText("Record:StartFailedHint")};
}

RecordErrorText recordFinishErrorText(const platform::Error& error, bool kept)
{
    if (error.domain == QLatin1String(kRecordManagerErrorDomain)
        && error.code == RecordManagerErrorCode::NothingRecorded)
        return {langText("Record:NothingRecorded"), {}};
    return {langText("Record:RecordingFailed"), kept ? langText("Record:RecordingFailedKept") : QString()};
}

RecordErrorText recordingWarningText(const platform::Error& error)
{
    if (error.domain == QLatin1String(kRecordManagerErrorDomain)
        && error.code == RecordManagerErrorCode::SystemSoundLost)
        return {langText("Record:SystemSoundLost"), langText("Record:SystemSoundLostDetail")};
    return {langText("Record:RecordingFailed"), {}};
}
