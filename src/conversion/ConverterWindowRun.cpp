// A converter run: its thread, the stop, the join and the finish alert.
#include "conversion/ConverterWindowController.h"

#include "conversion/ConversionSheets.h"
#include "conversion/ConversionTexts.h"
#include "conversion/ConvertFormat.h"
#include "conversion/ConvertProfile.h"
#include "conversion/VideoConverter.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/TamselString.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/WindowFront.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QString text(const char* key) { return Lang::LangWithKeys(QLatin1String(key)); }

// What the last run converted and joined, shared by every converter window.
std::mutex g_outputsMutex; // guards the two below
QList<std::shared_ptr<ConvertItem>> g_convertedItems; // the Part's m_ConvertedFilePath
QString g_mergeOutputPath;                            // m_mergeOutputURL

// Every run whose thread has not ended, in every converter window.
std::mutex g_runsMutex; // guards g_runs
std::condition_variable g_runEnded;
QList<std::shared_ptr<ConverterWindowController::RunState>> g_runs;

using RunEnd = ConverterWindowController::RunEnd;

// The outputs of the rows that were converted and are there, for the list.
QList<ConverterWindowController::ConvertedFile> convertedFiles(const QList<std::shared_ptr<ConvertItem>>& items)
{
    QList<ConverterWindowController::ConvertedFile> files;
    for (const auto& item : items)
        if (item->getConvertStatus() == ConvertItem::Done && ToolFile::isFileExistsAtPath(item->OutputFileName()))
            files.append({item->OutputFileName(), item->getMetaInfo().seconds});
    return files;
}

RunEnd runConversions(const std::shared_ptr<ConverterWindowController::RunState>& run,
                      const QList<std::shared_ptr<ConvertItem>>& items, bool merge)
{
    RunEnd end;
    for (const auto& item : items)
        item->setConvertStatus(ConvertItem::Waiting);
    const std::shared_ptr<ConvertItem>& first = items.first();
    const bool joining = merge && items.size() > 1;

    profilePreset preset = storedConvertLastPreset().value_or(profilePreset{});
    if (joining) {
        QList<const VideoMetaInfo*> metas;
        for (const auto& item : items)
            metas << &item->getMetaInfo();
        const bool isAudio = preset.isAudio;
        preset = ConverterWindowController::_getMergePreset(preset, first->getMetaInfo(), metas);
        preset.isAudio = isAudio;
        preset.isMerge = true;
    } else {
        preset.isMerge = false;
    }

    {
        std::lock_guard lock(g_outputsMutex);
        g_convertedItems.clear();
    }
    for (const auto& item : items) {
        // A stop may have cancelled the row already: it is never started then.
        if (run->isStopped.load() || !item->compareAndSetConvertStatus(ConvertItem::Waiting, ConvertItem::Converting))
            break;
        // Each row goes to the folder set when it starts.
        VideoConverter::startConvertWithItem(item, preset, AppSettings::convertOutputPath());
        std::lock_guard lock(g_outputsMutex);
        g_convertedItems.append(item);
    }

    if (joining && !run->isStopped.load()) {
        QStringList outputs;
        bool partMissing = false;
        for (const auto& item : items) {
            if (item->getConvertStatus() == ConvertItem::Done)
                outputs << item->OutputFileName();
            else
                partMissing = true;
        }
        if (partMissing) {
            // A joined file without one of its parts is not what was asked
            // for: nothing is joined, the converted files stay.
            CommLog::W(QStringLiteral("Merge not started: not every file was converted"));
            end.kind = RunEnd::Kind::PartMissing;
        } else if (!outputs.isEmpty()) {
            {
                std::lock_guard lock(g_outputsMutex);
                g_convertedItems.clear();
            }
            const QString joined = ToolString::renameFromFilePath(
                QDir(AppSettings::convertOutputPath())
                    .filePath(QStringLiteral("%1-merge.%2").arg(first->OutputTitle(), preset.extensionName)),
                0);
            if (VideoConverter::startMerge(outputs, joined, preset.profileName, &run->joinProcess)) {
                end.kind = RunEnd::Kind::Joined;
                {
                    std::lock_guard lock(g_outputsMutex);
                    g_mergeOutputPath = joined;
                }
                for (const auto& item : items)
                    if (ToolFile::isFileExistsAtPath(item->OutputFileName()))
                        ToolFile::removeFileAtPath(item->OutputFileName());
                double seconds = 0;
                for (const auto& item : items)
                    seconds += item->getMetaInfo().exactSeconds;
                end.files.append({joined, static_cast<qint64>(seconds + 0.5)});
            } else if (!run->joinProcess.stopRequested()) {
                end.kind = RunEnd::Kind::JoinFailed;
            }
        }
    }
    for (const auto& item : items)
        if (item->getConvertStatus() == ConvertItem::Done)
            ++end.converted;
    if (end.kind != RunEnd::Kind::Joined) {
        // Stopped by the user: said as such, whatever it had reached.
        if (run->isStopped.load())
            end.kind = RunEnd::Kind::Stopped;
        end.files = convertedFiles(items);
    }
    return end;
}

} // namespace

bool ConverterWindowController::isAnyRunActive()
{
    std::lock_guard lock(g_runsMutex);
    return !g_runs.isEmpty();
}

void ConverterWindowController::stopEveryRun()
{
    std::lock_guard lock(g_runsMutex);
    for (const auto& run : g_runs) {
        run->quitting.store(true);
        run->isStopped.store(true);
        // The running conversion's thread removes its partial output, the
        // join's its own.
        for (const auto& item : run->items)
            VideoConverter::stopConvert(item);
        run->joinProcess.requestStop();
    }
}

void ConverterWindowController::endEveryRun()
{
    stopEveryRun();
    std::unique_lock lock(g_runsMutex);
    g_runEnded.wait(lock, [] { return g_runs.isEmpty(); });
}

profilePreset ConverterWindowController::_getMergePreset(const profilePreset& stored, const VideoMetaInfo& first,
                                                         const QList<const VideoMetaInfo*>& rows)
{
    profilePreset preset;
    preset.name = stored.name;
    preset.profileName = stored.profileName;
    preset.extensionName = stored.extensionName;
    preset.videoCodec = stored.videoCodec;
    if (Tamsel::isEqualToStringIgnorCase(preset.name, QStringLiteral("Same as source"))) {
        if (first.videoCodec.isEmpty())
            for (const VideoMetaInfo* row : rows)
                if (!row->videoCodec.isEmpty()) {
                    preset.videoWidth = QString::number(row->videoWidth);
                    preset.videoHeight = QString::number(row->videoHeight);
                    break;
                }
    } else {
        preset.videoWidth = stored.videoWidth;
        preset.videoHeight = stored.videoHeight;
    }
    if (Tamsel::isEqualToStringIgnorCase(stored.videoFrameRate, QStringLiteral("original")))
        preset.videoFrameRate = first.videoCodec.isEmpty() ? QStringLiteral("30") : QString::number(first.videoFrameRate, 'f', 6);
    else
        preset.videoFrameRate = stored.videoFrameRate;
    preset.videoBitrate = stored.videoBitrate;
    preset.audioCodec = stored.audioCodec;
    preset.audioBitrate = stored.audioBitrate;
    preset.audioChannel = stored.audioChannel;
    preset.audioSampleRate = stored.audioSampleRate;
    // Parts of other sizes are fitted in with bars, not squeezed, as the
    // preset asks.
    preset.keepAspectRatio = stored.keepAspectRatio;
    // The join copies the streams, so every row must come out with the same
    // sound: a choice that keeps each source's own takes the first row's
    // (the first row with sound when it has none).
    const VideoMetaInfo* sound = first.audioCount > 0 ? &first : nullptr;
    for (const VideoMetaInfo* row : rows)
        if (!sound && row->audioCount > 0)
            sound = row;
    auto keepsSource = [](const QString& choice) {
        return Tamsel::isEqualToStringIgnorCase(choice, QStringLiteral("auto"))
               || Tamsel::isEqualToStringIgnorCase(choice, QStringLiteral("original"));
    };
    if (keepsSource(preset.audioSampleRate)) {
        const int rate = sound && sound->audioSampleRate ? sound->audioSampleRate->value(0).toInt() : 0;
        preset.audioSampleRate = QString::number(rate > 0 ? rate : 44100);
    }
    if (keepsSource(preset.audioChannel)) {
        const int channels =
            sound && sound->audioChannels ? ConvertProfile::getAudioChannelsFromString(sound->audioChannels->value(0)) : 2;
        preset.audioChannel = channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
    }
    // A size without a number ("abc" in an older stored preset) counts as none.
    auto noNumber = [](const QString& text) { return text.isEmpty() || text.toInt() <= 0; };
    if (noNumber(preset.videoWidth) || noNumber(preset.videoHeight)) {
        const bool known = first.videoWidth > 0 && first.videoHeight > 0;
        preset.videoWidth = known ? QString::number(first.videoWidth) : QStringLiteral("640");
        preset.videoHeight = known ? QString::number(first.videoHeight) : QStringLiteral("480");
    }
    return preset;
}

void ConverterWindowController::onStart()
{
    if (isConverting()) {
        _stopConvert();
        return;
    }
    if (m_videoItems.isEmpty())
        return;
    if (isAnyRunActive()) {
        // An earlier run's thread, of this window or another, has not ended yet.
        ConversionSheets::showErrorMessage(this, text("Convert:NotStarted"), text("Convert:RunInProgress"));
        return;
    }
    // The folder must be there and take files before anything starts.
    const QString folder = AppSettings::convertOutputPath();
    if (!QFileInfo::exists(folder))
        ToolFile::createFolderAtPath(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        ConversionSheets::showErrorMessage(
            this, text("Convert:NotStarted"),
            ToolString::replaceString(text("Convert:OutputFolderUnwritable"), QStringLiteral("[#FileName#]"), folder));
        return;
    }
    if (!storedConvertLastPreset()) {
        onChangeOutputFormat();
        return;
    }
    _startConvert();
}

void ConverterWindowController::_startConvert()
{
    m_run = std::make_shared<RunState>();
    m_run->isConverting.store(true);
    m_run->isStopped.store(false);
    m_run->threadRunning.store(true);
    for (VideoItem* row : m_videoItems)
        m_run->items << row->item();
    {
        std::lock_guard lock(g_runsMutex);
        g_runs.append(m_run);
    }
    updateButtonsStatus();

    const bool merge = m_merge;
    const std::shared_ptr<RunState> run = m_run;
    QPointer<ConverterWindowController> self(this);
    std::thread([run, merge, self] {
        const RunEnd end = runConversions(run, run->items, merge);
        run->isStopped.store(true);
        run->isConverting.store(false);
        platform::MainQueue::async([self, run, end] {
            if (self && !run->quitting.load())
                self->runDidEnd(end);
        });
        run->threadRunning.store(false);
        std::lock_guard lock(g_runsMutex);
        g_runs.removeOne(run);
        g_runEnded.notify_all();
    }).detach();
}

void ConverterWindowController::runDidEnd(const RunEnd& end)
{
    // A Stop question still open asks about a run that is over: it goes
    // unanswered, and the finish alert says how the run ended. Left open,
    // it would stand over that alert, which blocks it.
    if (m_stopQuestion) {
        m_stopQuestion->done(ConversionSheets::kNoAnswer);
        m_stopQuestion = nullptr;
    }
    if (m_convertedFilesHandler && !end.files.isEmpty())
        m_convertedFilesHandler(end.files);
    // A window closed during its run comes back with the run's outcome.
    if (!isVisible())
        show();
    // A question still open on it (Stop) keeps the keyboard until the finish alert comes.
    WindowFront::bringToFront(this);
    updateButtonsStatus();
    showFinishAlert(end);
}

void ConverterWindowController::_stopConvert()
{
    if (m_stopQuestion)
        return;
    QPointer<ConverterWindowController> self(this);
    // The answer stops the run it was asked for. The question opens at once,
    // here on the main thread, so that the run's end, which reaches this
    // thread too, always finds it open or not yet asked.
    const std::shared_ptr<RunState> run = m_run;
    AlertSheet* question = ConversionSheets::make(this, ConversionSheets::Style::Critical, text("Comm:StopConfirm"),
                                                  text("Convert:StopConfirmNotice"),
                                                  {text("Button:Yes"), text("Button:No")});
    question->setAttribute(Qt::WA_DeleteOnClose);
    m_stopQuestion = question;
    question->beginSheetModalForWindow(this, [self, run](int code) {
        if (!self)
            return;
        self->m_stopQuestion = nullptr;
        // Closed without one of its buttons: no answer, never Yes.
        const bool isButton = code == ConversionSheets::kFirstButton || code == ConversionSheets::kSecondButton;
        self->alertDidEndSheetForStopConverting(isButton ? code : ConversionSheets::kNoAnswer, run);
    });
}

void ConverterWindowController::alertDidEndSheetForStopConverting(int answer, const std::shared_ptr<RunState>& run)
{
    if (answer != ConversionSheets::kFirstButton)
        return; // the run goes on
    run->isStopped.store(true);
    // Rows that ended are left as they are; the converter removes the output
    // of the conversion it stops, and only that; a join in progress ends
    // without its file.
    run->joinProcess.requestStop();
    for (const auto& item : run->items) {
        VideoConverter::stopConvert(item);
        if (item->compareAndSetConvertStatus(ConvertItem::Stopped, ConvertItem::Cancelled)
            || item->getConvertStatus() == ConvertItem::Cancelled) {
            std::lock_guard lock(g_outputsMutex);
            g_convertedItems.removeAll(item);
        }
    }
    run->isConverting.store(false);
    updateButtonsStatus();
}

void ConverterWindowController::showFinishAlert(const RunEnd& end)
{
    QString heading = text("Convert:Finished");
    QString tips;
    bool failed = false;
    switch (end.kind) {
    case RunEnd::Kind::Joined:
        tips = ConversionTexts::countedText("Convert:FinishedTips", 1);
        break;
    case RunEnd::Kind::Finished:
        tips = ConversionTexts::countedText("Convert:FinishedTips", end.converted);
        break;
    case RunEnd::Kind::Stopped:
        heading = text("Convert:Stopped");
        tips = ConversionTexts::countedText("Convert:StoppedTips", end.converted);
        break;
    case RunEnd::Kind::JoinFailed:
        // Its rows' separate files are what is left.
        heading = text("Convert:MergeFailed");
        tips = ConversionTexts::countedText("Convert:MergeFailedTips", end.converted);
        failed = true;
        break;
    case RunEnd::Kind::PartMissing:
        heading = text("Convert:MergePartMissing");
        tips = text("Convert:MergePartMissingTips");
        failed = true;
        break;
    }
    QPointer<ConverterWindowController> self(this);
    ConversionSheets::show(this, failed ? ConversionSheets::Style::Critical : ConversionSheets::Style::Informational,
                           heading, tips,
                           {text("Button:OK"), text("Button:OpenFolder")}, [self](int answer) {
                               if (self)
                                   self->alertDidEndSheetForConvertCompleted(answer);
                           });
}

void ConverterWindowController::alertDidEndSheetForConvertCompleted(int answer)
{
    QList<std::shared_ptr<ConvertItem>> converted;
    QString joined;
    {
        std::lock_guard lock(g_outputsMutex);
        converted = g_convertedItems;
        joined = g_mergeOutputPath;
        g_convertedItems.clear();
        g_mergeOutputPath.clear();
    }
    if (answer != ConversionSheets::kSecondButton)
        return;
    QStringList files;
    for (const auto& item : converted)
        if (ToolFile::isFileExistsAtPath(item->OutputFileName()))
            files << item->OutputFileName();
    if (!converted.isEmpty())
        DesktopOpen::showInFolders(files, this);
    else if (!joined.isEmpty())
        DesktopOpen::showInFolders({joined}, this);
    else
        DesktopOpen::showInFolder(AppSettings::convertOutputPath(), this);
}
