/*
 * Builds the conversion pages of the window gallery: a table of page names, each paired with a
 * function that makes one window in a fixed state. conversionPages() only fills the table;
 * windows, sample files and texts come into being when an entry's function is called. Windows that
 * show files take them from sampleMedia(), which makes them once and then hands out the same list.
 * The alerts go through conversionAlert(), and formatSheetOnTab() opens the format sheet on a
 * given tab. The caller of an entry's function becomes the sole owner of the window.
 */
#include "app/WindowGalleryPages.h"

#include "conversion/ConversionSheets.h"
#include "conversion/ConversionTexts.h"
#include "conversion/ConvertFormat.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/LogWindow.h"
#include "conversion/VideoConverter.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace app::WindowGallery {
namespace {

// Short media files for the windows that show files, made once with ffmpeg.
QStringList sampleMedia()
{
    // Static, so the files outlast the call that made them. QTemporaryDir removes the folder with
    // its contents when it is destroyed at program exit.
    static QTemporaryDir folder;
    static QStringList files;
    // A filled list is returned as it is, so the files are encoded only once. Without a usable
    // temporary folder the list stays empty, and callers must cope with that.
    if (!files.isEmpty() || !folder.isValid())
        return files;
    const QString ffmpeg = VideoConverter::ffmpegPath();
    // Each entry is a file name and the ffmpeg arguments that go before it. The inputs are lavfi
    // sources, which ffmpeg generates itself, so no media files are needed, and each lasts 4
    // seconds. The first two samples pair a picture with a tone; the third has only a tone and so
    // no video stream.
    const QList<std::pair<QString, QStringList>> samples = {
        {QStringLiteral("Screen Capture 1.mp4"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=1280x720:rate=30:duration=4"),
          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=4"),
          QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}},
        {QStringLiteral("Product demo.mov"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("smptebars=size=960x540:rate=25:duration=4"),
          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=660:duration=4"),
          QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}},
        {QStringLiteral("Voice note.m4a"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=330:duration=4")}},
    };
    for (const auto& [name, arguments] : samples) {
        const QString path = folder.filePath(name);
        // Order matters to ffmpeg: the inputs with their settings come before the output path,
        // which is last. -y overwrites without a prompt that would wait for an answer. execute()
        // blocks until ffmpeg ends, so the first caller waits for all three encodings.
        QProcess::execute(ffmpeg, QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")}
                                      + arguments + QStringList{path});
        files << path;
    }
    return files;
}

// The converter with three rows: one done, one converting, one waiting;
// with the merge switch on, the rows are joined.
std::unique_ptr<QWidget> converterInProgress(bool merge)
{
    auto window = std::make_unique<ConverterWindowController>();
    // Switched before the files are added, so they arrive in a window that is already merging. The
    // call takes no on or off value, so it is made once and only when merging is wanted.
    if (merge)
        window->onChangeMergeStatus();
    window->Add(sampleMedia());
    // Handles events here until the window reports that loading is over, since the caller expects
    // finished rows. After 20 seconds it goes on with whatever rows exist, and the 10 ms sleep
    // keeps the loop from spinning.
    QElapsedTimer timer;
    timer.start();
    while (window->isLoading() && timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    const QList<VideoItem*> rows = window->rows();
    // The states go to the rows by position. The limit of 3 in the loop matches this array, and
    // the check on rows.size() covers a shorter list, such as none when there are no sample files.
    const int states[] = {ConvertItem::Done, ConvertItem::Converting, ConvertItem::Waiting};
    for (int i = 0; i < rows.size() && i < 3; ++i)
        rows[i]->setConvertStatus(states[i]);
    // Row 1 is the one set to Converting above, so it alone gets a progress value.
    if (rows.size() > 1)
        rows[1]->item()->setConvertingProgress(45);
    return window;
}

// A conversion window's alert, as ConversionSheets shows it.
std::unique_ptr<QWidget> conversionAlert(ConversionSheets::Style style, const QString& message,
                                         const QString& informative, const QStringList& buttons)
{
    // The sheet is made without a parent, because a parent would delete it as well as the
    // unique_ptr.
    return std::unique_ptr<QWidget>(ConversionSheets::make(nullptr, style, message, informative, buttons));
}

// A key's text with one marker filled.
QString filled(const char* key, const char* marker, const QString& value)
{
    // Every occurrence of the marker is replaced; a text without the marker comes back unchanged.
    return Lang::LangWithKeys(QString::fromLatin1(key)).replace(QString::fromLatin1(marker), value);
}

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

QString ok()
{
    return text("Button:OK");
}

std::unique_ptr<QWidget> formatSheetOnTab(int tab)
{
    // The pages below pass 1 for the audio formats and 2 for the devices.
    auto sheet = std::make_unique<ConvertFormat>();
    sheet->didSelectedItemIndex(tab);
    return sheet;
}

} // namespace

Pages conversionPages()
{
    // The lambdas capture nothing, so they stay valid after this function returns, and each call
    // makes a new window. Texts are looked up during that call, not when the table is built.
    return {
        {QStringLiteral("converter-window"), [] { return std::make_unique<ConverterWindowController>(); }},
        {QStringLiteral("converter-window-converting"), [] { return converterInProgress(false); }},
        {QStringLiteral("converter-window-merge"), [] { return converterInProgress(true); }},
        {QStringLiteral("converter-finished-alert"), [] {
             // The 2 is a sample count; no conversion has run.
             return conversionAlert(ConversionSheets::Style::Informational, text("Convert:Finished"),
                                    ConversionTexts::countedText("Convert:FinishedTips", 2),
                                    {ok(), Lang::LangWithKeys(QStringLiteral("Button:OpenFolder"))});
         }},
        // The question before a run is stopped.
        {QStringLiteral("converter-stop-question"), [] {
             return conversionAlert(ConversionSheets::Style::Critical, text("Comm:StopConfirm"),
                                    text("Convert:StopConfirmNotice"), {text("Button:Yes"), text("Button:No")});
         }},
        // A join that failed, a Start refused, and the format sheet's refusals.
        {QStringLiteral("converter-join-failed-alert"), [] {
             return conversionAlert(ConversionSheets::Style::Critical, text("Convert:MergeFailed"),
                                    ConversionTexts::countedText("Convert:MergeFailedTips", 2),
                                    {ok(), Lang::LangWithKeys(QStringLiteral("Button:OpenFolder"))});
         }},
        {QStringLiteral("converter-join-part-missing-alert"), [] {
             return conversionAlert(ConversionSheets::Style::Critical, text("Convert:MergePartMissing"),
                                    text("Convert:MergePartMissingTips"),
                                    {ok(), Lang::LangWithKeys(QStringLiteral("Button:OpenFolder"))});
         }},
        {QStringLiteral("converter-stopped-alert"), [] {
             // Passes a count of 1 where the finished and join-failed alerts pass 2, so the pages
             // cover a single file as well as several.
             return conversionAlert(ConversionSheets::Style::Informational, text("Convert:Stopped"),
                                    ConversionTexts::countedText("Convert:StoppedTips", 1),
                                    {ok(), Lang::LangWithKeys(QStringLiteral("Button:OpenFolder"))});
         }},
        {QStringLiteral("converter-add-during-run-alert"), [] {
             return conversionAlert(ConversionSheets::Style::Critical, text("Convert:AddDuringRunHeading"),
                                    text("Convert:AddDuringRun"), {ok()});
         }},
        {QStringLiteral("converter-run-in-progress-alert"), [] {
             return conversionAlert(ConversionSheets::Style::Critical, text("Convert:NotStarted"),
                                    text("Convert:RunInProgress"), {ok()});
         }},
        {QStringLiteral("converter-output-folder-alert"), [] {
             // The path is only put into the message; no folder is opened or checked.
             return conversionAlert(ConversionSheets::Style::Critical, text("Convert:NotStarted"),
                                    filled("Convert:OutputFolderUnwritable", "[#FileName#]",
                                           QStringLiteral("/media/ada/USB STICK/Converted")),
                                    {ok()});
         }},
        {QStringLiteral("converter-format-custom-size-alert"), [] {
             return conversionAlert(ConversionSheets::Style::Critical, text("Convert:CustomSizeRefused"),
                                    text("Convert:CustomSizeInvalid"), {ok()});
         }},
        {QStringLiteral("converter-format-profiles-unreadable-alert"), [] {
             return conversionAlert(ConversionSheets::Style::Critical, text("Convert:FormatsUnavailable"),
                                    filled("Convert:ProfilesUnreadable", "[#FileName#]",
                                           QStringLiteral("/usr/share/reelwright/profile.xml")),
                                    {ok()});
         }},
        {QStringLiteral("converter-format-sheet"), [] { return std::make_unique<ConvertFormat>(); }},
        // Its audio formats (no video box) and its devices.
        {QStringLiteral("converter-format-sheet-audio"), [] { return formatSheetOnTab(1); }},
        {QStringLiteral("converter-format-sheet-device"), [] { return formatSheetOnTab(2); }},
        {QStringLiteral("converter-log-viewer"), [] {
             // value(0) gives an empty string when there are no samples, where indexing the list
             // would be out of range.
             const QString path = sampleMedia().value(0);
             QString log = ConvertItem::kLogBanner + QLatin1Char('\n') + VideoMetaInfo::getVideoInfoFromFile(path);
             // The command line and the exit code are written out by hand, so nothing is converted
             // for this page. Only the input path, and the media information read from it above,
             // belong to an actual file.
             log += QStringLiteral("\n-i ") + path
                    + QStringLiteral(" -vcodec libx264 -preset veryfast -profile:v baseline -level 3.0 -pix_fmt yuv420p "
                                     "-s 1280x720 -vb 5000k -r 30.000000 -acodec aac -strict -2 -ac 2 -ab 160k -ar 44100 -y "
                                     "/home/user/Videos/Screen Capture 1.mp4\nexit code: 0");
             return std::make_unique<LogWindow>(QStringLiteral("LogWindow"), log);
         }},
    };
}

} // namespace app::WindowGallery
