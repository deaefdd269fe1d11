// Running one conversion with progress and stop, and joining outputs.
#include "conversion/VideoConverter.h"

#include "platform/ChildProcess.h"
#include "shared/CommLog.h"
#include "shared/TamselString.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

#include <QDir>
#include <mutex>

namespace {

// The running conversion: its child and its item, under one lock, so that a
// stop either finds the running child or none.
std::mutex g_currentMutex;
platform::ChildProcess* g_currentProcess = nullptr;
std::shared_ptr<ConvertItem> g_currentItem;

bool isFinal(int status) { return status == ConvertItem::Cancelled || status == ConvertItem::Stopped; }

// Reads ffmpeg's progress lines ("... time=00:01:05.43 ...", ended by "\r")
// as they arrive; a line split across two reads is read whole.
class ProgressReader {
public:
    ProgressReader(ConvertItem& item, qint64 duration)
        : m_item(item)
        , m_duration(duration)
    {
    }

    void read(const QByteArray& chunk)
    {
        if (m_duration <= 0)
            return;
        m_pending += chunk;
        qsizetype start = 0;
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            const char c = m_pending.at(i);
            if (c == '\r' || c == '\n') {
                readLine(m_pending.mid(start, i - start));
                start = i + 1;
            }
        }
        m_pending.remove(0, start);
        // A run of output without line ends is not a progress line.
        if (m_pending.size() > kMaxPending)
            m_pending.clear();
    }

private:
    static constexpr qsizetype kMaxPending = 64 * 1024;

    void readLine(const QByteArray& line)
    {
        const QString time = VideoConverter::getCurrentTimeFromFFMPEGOutput(QString::fromUtf8(line), true);
        if (time.isNull())
            return;
        const qint64 seconds = time.toLongLong();
        if (seconds < m_duration)
            m_item.setConvertingProgress(static_cast<double>(seconds) / static_cast<double>(m_duration) * 100.0);
        else
            m_item.compareAndSetConvertStatus(ConvertItem::Converting, ConvertItem::Done);
    }

    ConvertItem& m_item;
    const qint64 m_duration;
    QByteArray m_pending;
};

} // namespace

QString VideoConverter::getCurrentTimeFromFFMPEGOutput(const QString& text, bool intFormat)
{
    const QString found = Tamsel::regexGetStringWithExpression(text, QStringLiteral("time[\\s\\=]+[\\d\\:\\.]+"));
    if (found.isEmpty())
        return QString();
    const QString time = Tamsel::regexGetStringWithExpression(found, QStringLiteral("\\d[\\d\\:\\.]+"));
    if (time.isEmpty())
        return QString();
    return intFormat ? QString::number(ToolString::secondFromString(time)) : time;
}

std::shared_ptr<ConvertItem> VideoConverter::currentItem()
{
    std::lock_guard lock(g_currentMutex);
    return g_currentItem;
}

void VideoConverter::stopConvert()
{
    std::lock_guard lock(g_currentMutex);
    if (!g_currentProcess)
        return;
    if (g_currentItem)
        g_currentItem->setConvertStatus(ConvertItem::Stopped);
    g_currentProcess->requestStop();
}

void VideoConverter::stopConvert(const std::shared_ptr<ConvertItem>& item)
{
    // Under the lock the launch is decided under: the item either never
    // starts or its running child is found.
    std::lock_guard lock(g_currentMutex);
    if (item == g_currentItem && g_currentProcess) {
        item->setConvertStatus(ConvertItem::Stopped);
        g_currentProcess->requestStop();
        return;
    }
    if (!item->compareAndSetConvertStatus(ConvertItem::Waiting, ConvertItem::Cancelled))
        item->compareAndSetConvertStatus(ConvertItem::Converting, ConvertItem::Stopped);
}

void VideoConverter::startConvertWithItem(const std::shared_ptr<ConvertItem>& item, const profilePreset& preset,
                                          const QString& outputFolder)
{
    const VideoMetaInfo& meta = item->getMetaInfo();
    CommLog::I(preset.description() + outputFolder);
    CommLog::I(QStringLiteral("Iput: ") + meta.fileName);

    if (!Tamsel::fileExist(outputFolder))
        ToolFile::createFolderAtPath(outputFolder); // a failure shows as ffmpeg's own
    const QString output = ToolString::renameFromFilePath(
        QDir(outputFolder).filePath(item->OutputTitle() + QLatin1Char('.') + preset.extensionName), 0);
    CommLog::I(QStringLiteral("Output: ") + output);
    item->setOutputFileName(output);

    const qint64 duration = meta.seconds;
    const QStringList arguments = getConvertArgumentsWithOutputPreset(preset, *item);
    const QString argumentText = arguments.join(QLatin1Char(' '));
    item->debug(argumentText);
    CommLog::I(QStringLiteral("Args: ") + argumentText);

    platform::ChildProcess child;
    {
        std::lock_guard lock(g_currentMutex);
        g_currentItem = item;
    }
    if (!ToolFile::isFileExistsAtPath(meta.fileName) || !ffmpegExists()) {
        if (!item->compareAndSetConvertStatus(ConvertItem::Converting, ConvertItem::Failed))
            item->compareAndSetConvertStatus(ConvertItem::Waiting, ConvertItem::Failed);
        return;
    }
    {
        std::lock_guard lock(g_currentMutex);
        // A stop that came before the launch has marked the item already:
        // nothing is started for it.
        if (isFinal(item->getConvertStatus())) {
            CommLog::W(QStringLiteral("Task stopped before it started"));
            return;
        }
        g_currentProcess = &child;
        item->setConvertStatus(ConvertItem::Converting);
    }

    ProgressReader progress(*item, duration);
    const platform::ChildProcess::Result result =
        child.run(ffmpegPath(), arguments, ToolString::getTempDir(), [&](const QByteArray& chunk) { progress.read(chunk); });
    {
        std::lock_guard lock(g_currentMutex);
        g_currentProcess = nullptr;
    }

    const int exitCode = result.started ? result.exitCode : -1;
    item->debug(QStringLiteral("exit code: %1").arg(exitCode));
    CommLog::I(QStringLiteral("Task exit code: %1").arg(exitCode));
    // A stop that came as ffmpeg ended still counts: the row shows stopped.
    if (exitCode != 0 || result.stopped || isFinal(item->getConvertStatus())) {
        // Failed and stopped outputs are incomplete: none stays behind.
        ToolFile::removeFileAtPath(output);
        const int status = item->getConvertStatus();
        if (!isFinal(status))
            item->setConvertStatus(result.stopped ? ConvertItem::Stopped : ConvertItem::Failed);
        CommLog::W(QStringLiteral("Task failed"));
        return;
    }
    CommLog::I(QStringLiteral("Task succeeded."));
    item->compareAndSetConvertStatus(ConvertItem::Converting, ConvertItem::Done);
}

QString VideoConverter::concatListText(const QStringList& paths)
{
    QString text(QStringLiteral(""));
    for (const QString& path : paths) {
        if (!Tamsel::fileExist(path))
            continue;
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            CommLog::W(QStringLiteral("A file name with a line break cannot be joined: ") + path);
            return QString();
        }
        // Inside single quotes nothing is special but the quote itself, which
        // closes the quotes, is escaped and opens them again.
        QString quoted = path;
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        text += QStringLiteral("file '") + quoted + QStringLiteral("'\n");
    }
    return text;
}

namespace {

// What must be the same in every joined file for its streams to be copied
// one after the other: the picture's codec and size, the sound's codec,
// rate and layout, track by track.
QString streamShape(const VideoMetaInfo& meta)
{
    QStringList shape{meta.videoCodec, QString::number(meta.videoWidth), QString::number(meta.videoHeight)};
    auto all = [](const std::optional<QStringList>& list) { return list ? list->join(QLatin1Char('/')) : QString(); };
    shape << all(meta.audioCodec) << all(meta.audioSampleRate) << all(meta.audioChannels);
    return shape.join(QLatin1Char(','));
}

// True when the files that exist all have the same streams.
bool streamsLineUp(const QStringList& paths)
{
    QString first;
    for (const QString& path : paths) {
        if (!Tamsel::fileExist(path))
            continue;
        const auto meta = VideoConverter::getVideoMetaInfo(path);
        const QString shape = meta ? streamShape(*meta) : QString();
        if (first.isNull())
            first = shape;
        if (shape != first) {
            CommLog::W(QStringLiteral("Merge failed, the streams of %1 (%2) differ from the first file's (%3)")
                           .arg(path, shape, first));
            return false;
        }
    }
    return true;
}

} // namespace

bool VideoConverter::startMerge(const QStringList& paths, const QString& outputFile, const QString& presetProfileName,
                                platform::ChildProcess* child)
{
    const QString list = concatListText(paths);
    if (list.isNull()) {
        CommLog::W(QStringLiteral("Merge failed"));
        return false;
    }
    const QString listFile = ToolString::getUniqeNameInTempDirWithExtenionName(QStringLiteral("txt"));
    Tamsel::writeToFile(list, listFile, false);

    // Our own absolute paths are in the list; the demuxer refuses them
    // unless it is told they are safe.
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                          QStringLiteral("-i"), listFile};
    if (presetProfileName.compare(QLatin1String("flac"), Qt::CaseInsensitive) != 0)
        arguments << QStringLiteral("-c") << QStringLiteral("copy");
    arguments << QStringLiteral("-y") << outputFile;
    CommLog::I(QStringLiteral("Args: ") + arguments.join(QLatin1Char(' ')));

    if (!ffmpegExists()) {
        CommLog::W(QStringLiteral("Merge failed, ffmpeg file doesn't exist!"));
        return false;
    }
    // Copied streams that differ would join without a word and drift apart.
    if (!streamsLineUp(paths))
        return false;
    if (child && child->stopRequested()) {
        CommLog::W(QStringLiteral("Merge stopped"));
        return false;
    }
    // Only the end of the output is kept for the log.
    constexpr qsizetype kKeptBytes = 4096;
    QByteArray tail;
    platform::ChildProcess ownChild;
    platform::ChildProcess& joining = child ? *child : ownChild;
    const auto result = joining.run(ffmpegPath(), arguments, {}, [&](const QByteArray& chunk) {
        tail += chunk;
        if (tail.size() > kKeptBytes)
            tail = tail.right(kKeptBytes);
    });
    const int exitCode = result.started ? result.exitCode : -1;
    CommLog::I(QStringLiteral("Task output string : ") + QString::fromUtf8(tail));
    CommLog::I(QStringLiteral("Task exit code: %1").arg(exitCode));
    // A stopped join may still exit 0 (ffmpeg ends its file on SIGTERM):
    // what it wrote is only the first part, so it goes too.
    if (exitCode != 0 || result.stopped || joining.stopRequested()) {
        CommLog::W(result.stopped || joining.stopRequested() ? QStringLiteral("Merge stopped") : QStringLiteral("Merge failed"));
        ToolFile::removeFileAtPath(outputFile);
        return false;
    }
    CommLog::I(QStringLiteral("Merge succeeded"));
    return true;
}
