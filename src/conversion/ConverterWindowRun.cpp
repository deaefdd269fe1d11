// A converter run: its thread, the stop, the join and the finish alert.
#include "conversion/ConverterWindowController.h"

#include "conversion/ConversionSheets.h"
#include "conversion/ConvertFormat.h"
#include "conversion/VideoConverter.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/TamselString.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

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

struct RunOutcome {
    int converted = 0;
    bool joined = false;
};

RunOutcome runConversions(const std::shared_ptr<ConverterWindowController::RunState>& run,
                          const QList<std::shared_ptr<ConvertItem>>& items, bool merge)
{
    RunOutcome outcome;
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
        if (run->isStopped.load())
            break;
        item->setConvertStatus(ConvertItem::Converting);
        // Each row goes to the folder set when it starts.
        VideoConverter::startConvertWithItem(item, preset, AppSettings::convertOutputPath());
        std::lock_guard lock(g_outputsMutex);
        g_convertedItems.append(item);
    }

    if (joining && !run->isStopped.load()) {
        QStringList outputs;
        {
            std::lock_guard lock(g_outputsMutex);
            g_convertedItems.clear();
        }
        for (const auto& item : items)
            if (item->getConvertStatus() == ConvertItem::Done)
                outputs << item->OutputFileName();
        if (!outputs.isEmpty()) {
            const QString joined = ToolString::renameFromFilePath(
                QDir(AppSettings::convertOutputPath())
                    .filePath(QStringLiteral("%1-merge.%2").arg(first->OutputTitle(), preset.extensionName)),
                0);
            if (VideoConverter::startMerge(outputs, joined, preset.profileName)) {
                outcome.joined = true;
                {
                    std::lock_guard lock(g_outputsMutex);
                    g_mergeOutputPath = joined;
                }
                for (const auto& item : items)
                    if (ToolFile::isFileExistsAtPath(item->OutputFileName()))
                        ToolFile::removeFileAtPath(item->OutputFileName());
            }
        }
    }
    for (const auto& item : items)
        if (item->getConvertStatus() == ConvertItem::Done)
            ++outcome.converted;
    return outcome;
}

} // namespace

bool ConverterWindowController::isAnyRunActive()
{
    std::lock_guard lock(g_runsMutex);
    return !g_runs.isEmpty();
}

void ConverterWindowController::stopEveryRun()
{
    std::unique_lock lock(g_runsMutex);
    if (g_runs.isEmpty())
        return;
    for (const auto& run : g_runs) {
        run->quitting.store(true);
        run->isStopped.store(true);
        for (const auto& item : run->items)
            if (!item->compareAndSetConvertStatus(ConvertItem::Waiting, ConvertItem::Cancelled))
                item->compareAndSetConvertStatus(ConvertItem::Converting, ConvertItem::Stopped);
    }
    // The running conversion's thread removes its partial output.
    VideoConverter::stopConvert();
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
    if (preset.videoWidth.isEmpty() || preset.videoHeight.isEmpty()) {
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
        ConversionSheets::showErrorMessage(this, text("Convert:RunInProgress"));
        return;
    }
    // The folder must be there and take files before anything starts.
    const QString folder = AppSettings::convertOutputPath();
    if (!QFileInfo::exists(folder))
        ToolFile::createFolderAtPath(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        ConversionSheets::showErrorMessage(
            this, ToolString::replaceString(text("Convert:OutputFolderUnwritable"), QStringLiteral("[#FileName#]"), folder));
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
        const RunOutcome outcome = runConversions(run, run->items, merge);
        run->isStopped.store(true);
        run->isConverting.store(false);
        // One file only when the join really made it.
        const int count = merge && outcome.joined ? 1 : outcome.converted;
        platform::MainQueue::async([self, run, count] {
            if (self && !run->quitting.load())
                self->runDidEnd(count);
        });
        run->threadRunning.store(false);
        std::lock_guard lock(g_runsMutex);
        g_runs.removeOne(run);
        g_runEnded.notify_all();
    }).detach();
}

void ConverterWindowController::runDidEnd(int convertedCount)
{
    // A window closed during its run comes back with the run's outcome.
    if (!isVisible())
        show();
    raise();
    activateWindow();
    updateButtonsStatus();
    showFinishAlert(convertedCount);
}

void ConverterWindowController::_stopConvert()
{
    QPointer<ConverterWindowController> self(this);
    ConversionSheets::show(this, ConversionSheets::Style::Critical, AppSettings::AppName(), text("Comm:StopConfirm"),
                           {text("Button:Yes"), text("Button:No")}, [self](int answer) {
                               if (self)
                                   self->alertDidEndSheetForStopConverting(answer);
                           });
}

void ConverterWindowController::alertDidEndSheetForStopConverting(int answer)
{
    if (answer != ConversionSheets::kFirstButton)
        return; // the run goes on
    VideoConverter::stopConvert();
    for (VideoItem* row : m_videoItems) {
        const int status = row->getConvertStatus();
        if (status == ConvertItem::Waiting) {
            row->setConvertStatus(ConvertItem::Cancelled);
        } else if (status == ConvertItem::Converting || status == ConvertItem::Stopped) {
            row->setConvertStatus(ConvertItem::Cancelled);
            ToolFile::removeFileAtPath(row->OutputFileName());
            std::lock_guard lock(g_outputsMutex);
            g_convertedItems.removeAll(row->item());
        }
    }
    m_run->isStopped.store(true);
    m_run->isConverting.store(false);
    updateButtonsStatus();
}

void ConverterWindowController::showFinishAlert(int convertedCount)
{
    const QString tips =
        ToolString::replaceString(text("Convert:FinishedTips"), QStringLiteral("[#Count#]"), QString::number(convertedCount));
    QPointer<ConverterWindowController> self(this);
    ConversionSheets::show(this, ConversionSheets::Style::Informational, AppSettings::AppName(), tips,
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
    QList<QUrl> files;
    for (const auto& item : converted)
        if (ToolFile::isFileExistsAtPath(item->OutputFileName()))
            files << QUrl::fromLocalFile(item->OutputFileName());
    if (!converted.isEmpty())
        ToolFile::showMultipleFilesInFinder(files);
    else if (!joined.isEmpty())
        ToolFile::showMultipleFilesInFinder({QUrl::fromLocalFile(joined)});
    else
        ToolFile::showFileInFinder(AppSettings::convertOutputPath());
}
