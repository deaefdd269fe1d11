// The converter window on the test desktop, used as a person uses it: two
// files dragged in from another program (an XDND drag started by
// reelwright_drag_source), the rows selected and Start clicked with xdotool,
// and the converted files checked with ffprobe.

#include "conversion/ConversionTexts.h"
#include "conversion/ConvertFormat.h"
#include "conversion/ConverterViews.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/support/ConversionFixtures.h"
#include "shared/AppSettings.h"
#include "shared/controls/AlertSheet.h"
#include "shared/Lang.h"
#include "support/TestFiles.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/WindowSearch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWindow>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <condition_variable>
#include <mutex>

#include <csignal>

namespace {

template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs an X tool while our own windows keep answering the X server.
QString runXTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString xdotool(const QStringList& arguments) { return runXTool(QStringLiteral("xdotool"), arguments); }

QPoint centreOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

QStringList at(const QPoint& point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

void click(QWidget* widget) { xdotool(at(centreOf(widget)) << QStringLiteral("click") << QStringLiteral("1")); }

// The sheet the window shows now.
AlertSheet* shownSheet(QWidget& window)
{
    AlertSheet* found = nullptr;
    spinUntil([&] {
        for (AlertSheet* box : window.findChildren<AlertSheet*>())
            if (box->isVisible())
                found = box;
        return found != nullptr;
    }, 20000);
    return found;
}

QPushButton* buttonTitled(AlertSheet* sheet, const char* key)
{
    for (QPushButton* button : sheet->buttons())
        if (button->text() == Lang::LangWithKeys(QLatin1String(key)))
            return button;
    return nullptr;
}

TEST(ConverterWindowDesktop, ConvertsTwoDroppedFiles)
{
    const QString in = fixtures::folder(QStringLiteral("desktop in"));
    const QString out = fixtures::folder(QStringLiteral("desktop out"));
    const QString first = QDir(in).filePath(QStringLiteral("first clip.mp4"));
    const QString second = QDir(in).filePath(QStringLiteral("second clip.mp4"));
    QFile::copy(fixtures::shared(fixtures::Kind::Video), first);
    QFile::copy(fixtures::shared(fixtures::Kind::SmallVideo), second);
    AppSettings::setConvertOutputPath(out);
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());

    // Its window takes the keyboard as it opens.
    testenv::DesktopLock lock(QStringLiteral("input"));
    ConverterWindowController window;
    window.move(80, 80);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }, 10000));

    QProcess source;
    source.start(QStringLiteral(REELWRIGHT_BINARY_DIR "/tests/reelwright_drag_source"),
                 {QStringLiteral("1300"), QStringLiteral("200"), first, second});
    ASSERT_TRUE(spinUntil([&] { return source.canReadLine() && source.readLine().startsWith("ready"); }, 15000));
    QStringList sources;
    ASSERT_TRUE(spinUntil(
        [&] { return !(sources = testenv::searchWindows({QStringLiteral("--name"), QStringLiteral("reelwright-drag-source")})).isEmpty(); },
        10000));
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), sources.first()});
    auto value = [&](const char* key) {
        return QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QLatin1String(key))).match(geometry).captured(1).toInt();
    };
    const QPoint start(value("X") + value("WIDTH") / 2, value("Y") + value("HEIGHT") / 2);
    const QPoint target = centreOf(window.dropArea());

    // Press in the source, move in steps over the drop area, release there.
    QStringList drag = at(start);
    drag << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.3");
    drag << at(start + QPoint(30, 10)) << QStringLiteral("sleep") << QStringLiteral("0.3");
    drag << at(target) << QStringLiteral("sleep") << QStringLiteral("0.4");
    drag << at(target + QPoint(6, 4)) << QStringLiteral("sleep") << QStringLiteral("0.4");
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(drag);
    ASSERT_TRUE(spinUntil([&] { return source.state() == QProcess::NotRunning; }, 10000));
    const QString ended = QString::fromUtf8(source.readAll()).trimmed();
    ASSERT_TRUE(spinUntil([&] { return !window.isLoading() && window.rows().size() == 2; }, 30000))
        << "rows: " << window.rows().size() << ", drag source: " << ended.toStdString() << ", from "
        << start.x() << "," << start.y() << " to " << target.x() << "," << target.y();
    EXPECT_TRUE(window.rows()[0]->OutputTitle() == QStringLiteral("first clip"));

    // Select both rows (click the first, shift-click the second), then Start.
    ASSERT_TRUE(spinUntil([&] { return window.table()->isVisible(); }, 5000));
    xdotool(QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                        QString::number(window.winId())});
    xdotool(at(centreOf(window.rows()[0]->informationLabel())) << QStringLiteral("click") << QStringLiteral("1"));
    xdotool(at(centreOf(window.rows()[1]->informationLabel())) << QStringLiteral("keydown") << QStringLiteral("shift")
            << QStringLiteral("click") << QStringLiteral("1") << QStringLiteral("keyup") << QStringLiteral("shift"));
    ASSERT_TRUE(spinUntil([&] { return window.startButton()->isEnabled(); }, 5000));
    xdotool(at(centreOf(window.startButton())) << QStringLiteral("click") << QStringLiteral("1"));
    ASSERT_TRUE(spinUntil([&] { return window.isConverting(); }, 5000));

    // The window answers while the run goes on; the finish alert ends it. It
    // is the program's own alert, like every other.
    AlertSheet* alert = shownSheet(window);
    ASSERT_TRUE(alert);
    for (VideoItem* row : window.rows())
        EXPECT_EQ(row->getConvertStatus(), ConvertItem::Done) << row->item()->log().join('\n').toStdString();
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Convert:Finished")));
    EXPECT_EQ(alert->informativeText(), ConversionTexts::countedText("Convert:FinishedTips", 2));
    EXPECT_EQ(alert->alertStyle(), AlertSheet::Informational);
    ASSERT_EQ(alert->buttons().size(), 2);
    ASSERT_TRUE(buttonTitled(alert, "Button:OpenFolder"));
    click(buttonTitled(alert, "Button:OK"));
    ASSERT_TRUE(spinUntil([&] { return window.findChildren<AlertSheet*>().isEmpty(); }, 5000));

    for (const char* name : {"first clip.mp4", "second clip.mp4"}) {
        const auto probe = mediaprobe::probe(QDir(out).filePath(QLatin1String(name)));
        ASSERT_TRUE(probe.ok) << name;
        EXPECT_EQ(probe.streamsOfType(QStringLiteral("video")).value(0).codecName, QStringLiteral("h264"));
        EXPECT_NEAR(probe.duration, 2.0, 0.3);
    }
}

// A window as the main window makes it (gone when closed), with the files in
// it, shown and exposed.
QPointer<ConverterWindowController> openWithFiles(const QStringList& paths)
{
    QPointer<ConverterWindowController> window = new ConverterWindowController;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->move(80, 80);
    window->show();
    EXPECT_TRUE(spinUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 10000));
    window->AddFileInfos(paths);
    EXPECT_TRUE(spinUntil([&] { return !window->isLoading() && window->rows().size() == paths.size(); }, 30000));
    return window;
}

// Selects every row (a click on the first, a shift-click on the last), then clicks Start.
void clickStart(ConverterWindowController& window)
{
    xdotool(QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())});
    click(window.rows().first()->informationLabel());
    if (window.rows().size() > 1)
        xdotool(at(centreOf(window.rows().last()->informationLabel())) << QStringLiteral("keydown")
                << QStringLiteral("shift") << QStringLiteral("click") << QStringLiteral("1") << QStringLiteral("keyup")
                << QStringLiteral("shift"));
    ASSERT_TRUE(spinUntil([&] { return window.startButton()->isEnabled(); }, 5000));
    click(window.startButton());
    ASSERT_TRUE(spinUntil([&] { return window.isConverting(); }, 5000));
}

// Whether the X server has the window where Qt thinks it is: a window shown
// again (its run's end brings back a closed converter, and its finish alert
// centres on it) is placed by the window manager, and Qt hears of that place
// a moment later; a click computed from the old one misses.
bool placedAsQtKnowsIt(QWidget& window)
{
    if (!window.windowHandle() || !window.windowHandle()->isExposed())
        return false;
    const QString text = runXTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    auto value = [&](const char* key) {
        return QRegularExpression(QStringLiteral("Absolute upper-left %1: *(-?\\d+)").arg(QLatin1String(key))).match(text).captured(1).toInt();
    };
    const QPoint qtPlace = window.geometry().topLeft() * window.devicePixelRatioF();
    return (QPoint(value("X"), value("Y")) - qtPlace).manhattanLength() <= 1;
}

void dismissFinishAlert(ConverterWindowController& window, const char* heading = "Convert:Finished")
{
    AlertSheet* alert = shownSheet(window);
    ASSERT_TRUE(alert);
    ASSERT_TRUE(spinUntil([&] { return alert->isVisible() && placedAsQtKnowsIt(window) && placedAsQtKnowsIt(*alert); }, 10000));
    ASSERT_EQ(alert->messageText(), Lang::LangWithKeys(QLatin1String(heading)));
    click(buttonTitled(alert, "Button:OK"));
    ASSERT_TRUE(spinUntil([&] { return window.findChildren<AlertSheet*>().isEmpty(); }, 5000));
}

// A fresh output folder for the converter, and no stored preset (the window
// then takes "Same as source" of MP4).
QString useFreshOutput(const QString& name)
{
    const QString out = fixtures::folder(name);
    AppSettings::setConvertOutputPath(out);
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    return out;
}

// Clicks Start with the slow converter in place; its ffmpeg runs once this returns.
void clickStartUntilFfmpegRuns(ConverterWindowController& window, const fixtures::SlowConverter& slow)
{
    QFile::remove(slow.pidFile());
    clickStart(window);
    ASSERT_GT(slow.waitForPid(), 0);
}

// Holds the run's thread at the moment the run marks the item converting,
// before the item's conversion begins, until released.
class HoldAtConverting {
public:
    explicit HoldAtConverting(const std::shared_ptr<ConvertItem>& item)
        : m_item(item)
    {
        item->setObserver([this](ConvertItem::Change change) {
            if (change != ConvertItem::Change::Status || m_item->getConvertStatus() != ConvertItem::Converting)
                return;
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    ~HoldAtConverting()
    {
        release();
        m_item->setObserver({});
    }
    bool isHeld()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::shared_ptr<ConvertItem> m_item;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

TEST(ConverterWindowDesktop, ClosingTheWindowDuringARunKeepsTheRunAndBringsBackItsFinishAlert)
{
    const QString out = useFreshOutput(QStringLiteral("desktop closed out"));
    fixtures::SlowConverter slow;
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window = openWithFiles({fixtures::shared(fixtures::Kind::Video)});
    ASSERT_TRUE(window);
    clickStartUntilFfmpegRuns(*window, slow);

    // The user closes the window with the window manager's close key.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(spinUntil([&] { return !window || !window->isVisible(); }, 5000));
    ASSERT_TRUE(window) << "the run keeps its window";

    // The run's end brings the window back with its finish alert.
    ASSERT_TRUE(spinUntil([&] { return window && !window->findChildren<AlertSheet*>().isEmpty(); }, 60000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rows()[0]->getConvertStatus(), ConvertItem::Done);
    const auto probe = mediaprobe::probe(QDir(out).filePath(QStringLiteral("fixture-0.mp4")));
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.duration, 2.0, 0.3);
    dismissFinishAlert(*window);
    delete window.data();
}

TEST(ConverterWindowDesktop, AStopConfirmedAsTheNextRowBeginsLeavesTheLastRunsOutputs)
{
    const QString out = useFreshOutput(QStringLiteral("desktop stop out"));
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window =
        openWithFiles({fixtures::shared(fixtures::Kind::Video), fixtures::shared(fixtures::Kind::SmallVideo)});
    ASSERT_TRUE(window);
    clickStart(*window);
    dismissFinishAlert(*window);
    const QStringList firstRun = QDir(out).entryList(QDir::Files);
    ASSERT_EQ(firstRun, (QStringList{QStringLiteral("fixture-0.mp4"), QStringLiteral("fixture-3.mp4")}));
    QByteArray before;
    for (const QString& name : firstRun)
        before += testfiles::readFile(QDir(out).filePath(name));

    // Again, held at the moment the second row is marked converting, before
    // its new conversion is set up; Stop is confirmed just then.
    {
        HoldAtConverting hold(window->rows()[1]->item());
        clickStart(*window);
        ASSERT_TRUE(spinUntil([&] { return hold.isHeld(); }, 30000));
        click(window->startButton());
        AlertSheet* confirm = shownSheet(*window);
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->messageText(), Lang::LangWithKeys(QStringLiteral("Comm:StopConfirm")));
        EXPECT_EQ(confirm->informativeText(), Lang::LangWithKeys(QStringLiteral("Convert:StopConfirmNotice")));
        click(buttonTitled(confirm, "Button:Yes"));
        ASSERT_TRUE(spinUntil([&] { return !window->isConverting(); }, 5000));
        hold.release();
        ASSERT_TRUE(spinUntil([&] { return !window->isRunActive(); }, 30000));
    }
    dismissFinishAlert(*window, "Convert:Stopped");
    EXPECT_EQ(window->rows()[0]->getConvertStatus(), ConvertItem::Done);
    EXPECT_EQ(window->rows()[1]->getConvertStatus(), ConvertItem::Cancelled);
    // The first row's new file beside the first run's two; the stopped row made nothing and took nothing.
    const QStringList files = QDir(out).entryList(QDir::Files);
    EXPECT_EQ(files.join(QLatin1Char('|')), QStringLiteral("fixture-0(1).mp4|fixture-0.mp4|fixture-3.mp4"));
    QByteArray after;
    for (const QString& name : firstRun)
        after += testfiles::readFile(QDir(out).filePath(name));
    EXPECT_TRUE(after == before) << "the first run's outputs are untouched";
    delete window.data();
}

TEST(ConverterWindowDesktop, AStopConfirmationClosedWithoutAnAnswerLetsTheRunGoOn)
{
    const QString out = useFreshOutput(QStringLiteral("desktop unanswered out"));
    fixtures::SlowConverter slow;
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window = openWithFiles({fixtures::shared(fixtures::Kind::Video)});
    ASSERT_TRUE(window);
    clickStartUntilFfmpegRuns(*window, slow);
    click(window->startButton());
    AlertSheet* confirm = shownSheet(*window);
    ASSERT_TRUE(confirm);
    confirm->done(0); // closed by the program, not by one of its buttons
    ASSERT_TRUE(spinUntil([&] { return !window->isRunActive(); }, 60000));
    EXPECT_EQ(window->rows()[0]->getConvertStatus(), ConvertItem::Done);
    EXPECT_TRUE(mediaprobe::probe(QDir(out).filePath(QStringLiteral("fixture-0.mp4"))).ok);
    dismissFinishAlert(*window);
    delete window.data();
}

TEST(ConverterWindowDesktop, ClosingTheWindowWhileFilesAreProbedDropsTheProbesNotYetStarted)
{
    // Every run of the converter is counted; each probe takes a little while.
    fixtures::ConverterScript converter(
        QStringLiteral("echo \"$*\" >> \"$PIDFILE.calls\"\n[ \"$#\" -eq 2 ] && sleep 0.3\nexec \"$FFMPEG\" \"$@\""));
    const QString calls = converter.pidFile() + QStringLiteral(".calls");
    QFile::remove(calls);
    auto count = [&] { return testfiles::readText(calls).count(QLatin1Char('\n')); };
    const QString in = fixtures::folder(QStringLiteral("desktop probes in"));
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        paths << QDir(in).filePath(QStringLiteral("clip %1.mp4").arg(i));
        QFile::copy(fixtures::shared(fixtures::Kind::SmallVideo), paths.last());
    }
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window = new ConverterWindowController;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->move(80, 80);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 10000));
    window->AddFileInfos(paths);
    ASSERT_TRUE(spinUntil([&] { return count() >= 1; }, 10000));

    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(spinUntil([&] { return !window; }, 30000));
    // Gone: its probe thread has ended, so no more can start.
    EXPECT_LE(count(), 4) << "probes run after the close: " << count();
}

bool processGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

TEST(ConverterWindowDesktop, AStopDuringTheJoinEndsItWithoutItsFileAndSaysStopped)
{
    const QString out = useFreshOutput(QStringLiteral("desktop join stop out"));
    fixtures::EndlessJoinConverter converter;
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window =
        openWithFiles({fixtures::shared(fixtures::Kind::Video), fixtures::shared(fixtures::Kind::Video)});
    ASSERT_TRUE(window);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    click(window->mergeSegment(0));
    ASSERT_TRUE(spinUntil([&] { return window->isMergeOn(); }, 5000));
    clickStart(*window);

    // The join writes its file; Stop is confirmed meanwhile.
    const qint64 join = converter.waitForJoinPid();
    ASSERT_GT(join, 0);
    const QString joined = QDir(out).filePath(QStringLiteral("fixture-0-merge.mp4"));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(joined).size() > 0; }, 20000));
    click(window->startButton());
    AlertSheet* confirm = shownSheet(*window);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->messageText(), Lang::LangWithKeys(QStringLiteral("Comm:StopConfirm")));
    EXPECT_EQ(confirm->informativeText(), Lang::LangWithKeys(QStringLiteral("Convert:StopConfirmNotice")));
    click(buttonTitled(confirm, "Button:Yes"));

    ASSERT_TRUE(spinUntil([&] { return !window->isRunActive(); }, 30000)) << "the join goes on after its stop";
    EXPECT_TRUE(processGone(join));
    AlertSheet* alert = shownSheet(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Convert:Stopped")));
    EXPECT_EQ(alert->informativeText().toStdString(), ConversionTexts::countedText("Convert:StoppedTips", 2).toStdString());
    // The part of the join written before the stop is gone; the converted files stay.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).join(QLatin1Char('|')), QStringLiteral("fixture-0(1).mp4|fixture-0.mp4"));
    click(buttonTitled(alert, "Button:OK"));
    ASSERT_TRUE(spinUntil([&] { return window->findChildren<AlertSheet*>().isEmpty(); }, 5000));
    delete window.data();
}

// The sheets the window shows now.
QList<AlertSheet*> visibleSheets(QWidget& window)
{
    QList<AlertSheet*> shown;
    for (AlertSheet* box : window.findChildren<AlertSheet*>())
        if (box->isVisible())
            shown << box;
    return shown;
}

// Stop asked while the last row converts, Yes given once the run has moved
// on to the join: the join ends too, and the finish alert says it stopped.
TEST(ConverterWindowDesktop, AStopAskedDuringAConversionAndConfirmedDuringTheJoinEndsTheJoin)
{
    const QString out = useFreshOutput(QStringLiteral("desktop late yes out"));
    fixtures::EndlessJoinConverter converter(true);
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window =
        openWithFiles({fixtures::shared(fixtures::Kind::SmallVideo), fixtures::shared(fixtures::Kind::Video)});
    ASSERT_TRUE(window);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    click(window->mergeSegment(0));
    ASSERT_TRUE(spinUntil([&] { return window->isMergeOn(); }, 5000));
    clickStart(*window);
    ASSERT_TRUE(spinUntil([&] { return window->rows()[1]->getConvertStatus() == ConvertItem::Converting; }, 30000));

    click(window->startButton());
    AlertSheet* confirm = shownSheet(*window);
    ASSERT_TRUE(confirm);
    ASSERT_EQ(confirm->messageText(), Lang::LangWithKeys(QStringLiteral("Comm:StopConfirm")));
    // The question stays open while the last row ends and the join begins.
    const qint64 join = converter.waitForJoinPid();
    ASSERT_GT(join, 0);
    ASSERT_TRUE(confirm->isVisible());
    click(buttonTitled(confirm, "Button:Yes"));

    ASSERT_TRUE(spinUntil([&] { return !window->isRunActive(); }, 30000)) << "the join goes on after its stop";
    EXPECT_TRUE(processGone(join));
    ASSERT_TRUE(spinUntil([&] { return visibleSheets(*window).size() == 1; }, 20000));
    AlertSheet* alert = visibleSheets(*window).first();
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Convert:Stopped")));
    EXPECT_EQ(alert->informativeText().toStdString(), ConversionTexts::countedText("Convert:StoppedTips", 2).toStdString());
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("fixture-3-merge.mp4"))));
    dismissFinishAlert(*window, "Convert:Stopped");
    delete window.data();
}

// The run ends by itself while its Stop question is open: the question goes,
// and the finish alert says how the run ended and takes the answer.
TEST(ConverterWindowDesktop, ARunThatEndsWhileTheStopQuestionIsOpenClosesItAndSaysHowItEnded)
{
    const QString out = useFreshOutput(QStringLiteral("desktop ended under question out"));
    fixtures::SlowConverter slow;
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window = openWithFiles({fixtures::shared(fixtures::Kind::Video)});
    ASSERT_TRUE(window);
    clickStartUntilFfmpegRuns(*window, slow);
    click(window->startButton());
    QPointer<AlertSheet> confirm = shownSheet(*window);
    ASSERT_TRUE(confirm);
    ASSERT_EQ(confirm->messageText(), Lang::LangWithKeys(QStringLiteral("Comm:StopConfirm")));

    // Nobody answers; the conversion ends.
    ASSERT_TRUE(spinUntil([&] { return !window->isRunActive(); }, 60000));
    ASSERT_TRUE(spinUntil([&] { return !confirm || !confirm->isVisible(); }, 10000)) << "the question stays open";
    ASSERT_TRUE(spinUntil([&] { return visibleSheets(*window).size() == 1; }, 10000));
    EXPECT_EQ(visibleSheets(*window).first()->messageText(), Lang::LangWithKeys(QStringLiteral("Convert:Finished")));
    EXPECT_EQ(window->rows()[0]->getConvertStatus(), ConvertItem::Done);
    EXPECT_TRUE(mediaprobe::probe(QDir(out).filePath(QStringLiteral("fixture-0.mp4"))).ok);
    // Its OK, clicked, answers it.
    dismissFinishAlert(*window);
    delete window.data();
}

// The add-files dialog the window shows, once it is up.
QFileDialog* shownAddDialog(QWidget& window)
{
    QFileDialog* found = nullptr;
    spinUntil([&] {
        for (QFileDialog* dialog : window.findChildren<QFileDialog*>())
            if (dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed())
                found = dialog;
        return found != nullptr;
    }, 10000);
    return found;
}

std::string canonical(const QString& path) { return QFileInfo(path).canonicalFilePath().toStdString(); }

// The add-files dialog opens in the user's videos folder, as the desktop
// names it, then in the folder files were last taken from (a stored
// setting); where that folder has gone, in the videos folder again.
TEST(ConverterWindowDesktop, TheAddDialogOpensInTheVideosFolderThenWhereFilesWereLastTaken)
{
    useFreshOutput(QStringLiteral("desktop add dialog out"));
    const QString videos = QDir(testenv::home()).filePath(QStringLiteral("Filme"));
    QDir().mkpath(videos);
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    testfiles::writeFile(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs")),
                         "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    const QString clips = fixtures::folder(QStringLiteral("addclips"));
    const QString clip = QDir(clips).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(fixtures::shared(fixtures::Kind::SmallVideo), clip));

    testenv::DesktopLock lock(QStringLiteral("input"));
    auto openWindow = [] {
        QPointer<ConverterWindowController> window = new ConverterWindowController;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->move(80, 80);
        window->show();
        EXPECT_TRUE(spinUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 10000));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
        return window;
    };
    auto closeDialog = [](QFileDialog* dialog) {
        QPointer<QFileDialog> open(dialog);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(spinUntil([&] { return !open || !open->isVisible(); }, 5000));
    };

    QPointer<ConverterWindowController> window = openWindow();
    ASSERT_TRUE(window);
    click(window->addButton());
    QFileDialog* dialog = shownAddDialog(*window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(videos));
    // The user types the clip's path into the name field and takes it.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), clip});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(spinUntil([&] { return !window->isLoading() && window->rows().size() == 1; }, 30000));
    delete window.data();

    // Another window, which reads the stored folder afresh: where the clip came from.
    window = openWindow();
    click(window->addButton());
    dialog = shownAddDialog(*window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(clips));
    closeDialog(dialog);

    // That folder is gone: the videos folder again.
    ASSERT_TRUE(QDir(clips).removeRecursively());
    click(window->addButton());
    dialog = shownAddDialog(*window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(videos));
    closeDialog(dialog);
    delete window.data();
}

bool isBlue(QRgb pixel)
{
    return std::abs(qRed(pixel) - 0x2f) < 40 && std::abs(qGreen(pixel) - 0x6f) < 40 && std::abs(qBlue(pixel) - 0xed) < 40;
}

// The window as the X server shows it.
QImage onScreen(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the widget's area in the window are blue.
int bluePixels(const QImage& picture, QWidget& window, QWidget* widget)
{
    const qreal ratio = window.devicePixelRatioF();
    const QRect area(widget->mapTo(&window, QPoint(0, 0)) * ratio, widget->size() * ratio);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += picture.valid(x, y) && isBlue(picture.pixel(x, y)) ? 1 : 0;
    return count;
}

// The rows of the window's pixels, between the first row's middle and the
// last row's, that hold no blue in the bracket's column.
int rowsWithoutBracket(const QImage& picture, ConverterWindowController& window)
{
    const qreal ratio = window.devicePixelRatioF();
    VideoItem* first = window.rows().first();
    VideoItem* last = window.rows().last();
    const int top = int(first->mapTo(&window, QPoint(0, first->height() / 2)).y() * ratio) + 3;
    const int bottom = int(last->mapTo(&window, QPoint(0, last->height() / 2)).y() * ratio) - 3;
    const int left = int(first->mapTo(&window, QPoint(0, 0)).x() * ratio);
    const int right = int(first->playOverlay()->parentWidget()->mapTo(&window, QPoint(0, 0)).x() * ratio);
    int missing = 0;
    for (int y = top; y <= bottom; ++y) {
        bool blue = false;
        for (int x = left; x < right && !blue; ++x)
            blue = isBlue(picture.pixel(x, y));
        missing += blue ? 0 : 1;
    }
    return missing;
}

// The merge switch shows its choice in the active blue only when it is on,
// and joined rows are linked by one unbroken bracket from the first row to
// the last.
TEST(ConverterWindowDesktop, TheMergeSwitchAndTheJoinBracketShowWhatIsJoined)
{
    useFreshOutput(QStringLiteral("desktop marks out"));
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window = openWithFiles({fixtures::shared(fixtures::Kind::Video),
                                                                fixtures::shared(fixtures::Kind::SmallVideo),
                                                                fixtures::shared(fixtures::Kind::AudioOnly)});
    ASSERT_TRUE(window);
    QToolButton* on = window->mergeSegment(0);
    QToolButton* off = window->mergeSegment(1);
    QImage picture;
    ASSERT_TRUE(spinUntil([&] {
        picture = onScreen(*window);
        return rowsWithoutBracket(picture, *window) > 0 && bluePixels(picture, *window, on) == 0;
    }, 10000));
    EXPECT_EQ(bluePixels(picture, *window, off), 0) << "\"Off\" reads as off";

    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    click(off);
    ASSERT_TRUE(spinUntil([&] { return window->isMergeOn(); }, 5000));
    // Drawn within a moment; then checked as it stays.
    spinUntil([&] { return rowsWithoutBracket(onScreen(*window), *window) == 0; }, 5000);
    picture = onScreen(*window);
    EXPECT_EQ(rowsWithoutBracket(picture, *window), 0);
    EXPECT_GT(bluePixels(picture, *window, on), on->width() * on->height() / 2) << "\"On\" in the active blue";
    EXPECT_EQ(bluePixels(picture, *window, off), 0);
    delete window.data();
}

// Replaces the text of a field as a user does: a click, select all, typing.
void typeInto(QLineEdit* field, const QString& text)
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(field->window()->winId())});
    click(field);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    EXPECT_TRUE(spinUntil([&] { return field->text() == text; }, 5000)) << field->text().toStdString();
}

TEST(ConverterWindowDesktop, ACustomFrameSizeMustBeEvenNumbersBeforeTheSheetTakesIt)
{
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    testenv::DesktopLock lock(QStringLiteral("input"));
    ConvertFormat sheet;
    sheet.move(120, 80);
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return sheet.isVisible() && sheet.windowHandle()->isExposed(); }, 10000));
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(sheet.winId())});

    // "Custom" from the frame-size list.
    click(sheet.videoResolution());
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Custom")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(spinUntil([&] { return sheet.videoWidthField()->isVisible(); }, 5000));

    typeInto(sheet.videoWidthField(), QStringLiteral("abc"));
    typeInto(sheet.videoHeightField(), QStringLiteral("720"));
    click(sheet.okButton());
    AlertSheet* message = shownSheet(sheet);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->informativeText(), Lang::LangWithKeys(QStringLiteral("Convert:CustomSizeInvalid")));
    EXPECT_TRUE(sheet.isVisible()) << "the sheet stays for a correction";
    EXPECT_NE(storedConvertLastPreset().value_or(profilePreset{}).videoWidth, QStringLiteral("abc"));
    click(buttonTitled(message, "Button:OK"));
    ASSERT_TRUE(spinUntil([&] { return sheet.findChildren<AlertSheet*>().isEmpty(); }, 5000));

    typeInto(sheet.videoWidthField(), QStringLiteral("1280"));
    click(sheet.okButton());
    ASSERT_TRUE(spinUntil([&] { return !sheet.isVisible(); }, 5000));
    const auto stored = storedConvertLastPreset();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->videoWidth, QStringLiteral("1280"));
    EXPECT_EQ(stored->videoHeight, QStringLiteral("720"));
}

} // namespace
