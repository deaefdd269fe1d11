/*
 * Maps a platform error to a heading and detail in the interface language. A match needs both the
 * recorder's error domain and a known code; other errors fall through to a general text for that
 * phase.
 */
#include "app/RecordErrorTexts.h"

#include "app/ShellText.h"
#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "shared/ToolString.h"

RecordErrorText recordStartErrorText(const platform::Error& error)
{
    // Codes are compared only inside this domain, because another domain may use the same number
    // for something else.
    if (error.domain == QLatin1String(kRecordManagerErrorDomain)) {
        switch (error.code) {
        case RecordManagerErrorCode::Busy:
            return {langText("Record:StartFailed"), langText("Record:PreviousRecordingFinishing")};
        case RecordManagerErrorCode::FolderNotWritable:
            // The folder is read from the settings at the moment of the call and put in place of
            // the [#Folder#] mark.
            return {langText("Record:StartFailed"),
                    ToolString::replaceString(langText("Record:OutputFolderUnavailable"), QStringLiteral("[#Folder#]"),
                                              AppSettings::RecordFolderPath())};
        case RecordManagerErrorCode::NoVirtualDevice:
            return {langText("Record:StartFailed"), langText("Record:VirtualSoundMissing")};
        // Unlisted codes leave the switch and share the general hint with foreign domains.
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
        return {langText("Record:NothingRecorded"), langText("Record:NothingRecordedDetail")};
    const QString why = langText("Record:RecordingFailedDetail");
    // With a kept file the detail becomes two sentences joined by a space.
    return {langText("Record:RecordingFailed"),
            kept ? QStringLiteral("%1 %2").arg(why, langText("Record:RecordingFailedKept")) : why};
}

RecordErrorText recordingWarningText(const platform::Error& error)
{
    if (error.domain == QLatin1String(kRecordManagerErrorDomain)
        && error.code == RecordManagerErrorCode::SystemSoundLost)
        return {langText("Record:SystemSoundLost"), langText("Record:SystemSoundLostDetail")};
    return {langText("Record:RecordingFailed"), langText("Record:RecordingFailedDetail")};
}
