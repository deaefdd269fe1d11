// The converter window on the test desktop, used as a person uses it: two
// files dragged in from another program (an XDND drag started by
// reelwright_drag_source), the rows selected and Start clicked with xdotool,
// and the converted files checked with ffprobe.

#include "conversion/ConverterViews.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/support/ConversionFixtures.h"
#include "shared/AppSettings.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/WindowSearch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QPointer>
#include <QThread>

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

// Runs xdotool while our own windows keep answering the X server.
QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QPoint centreOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

QStringList at(const QPoint& point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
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

    // The window answers while the run goes on; the finish alert ends it.
    ASSERT_TRUE(spinUntil([&] { return !window.findChildren<QMessageBox*>().isEmpty(); }, 60000));
    for (VideoItem* row : window.rows())
        EXPECT_EQ(row->getConvertStatus(), ConvertItem::Done) << row->item()->log().join('\n').toStdString();
    QMessageBox* alert = window.findChildren<QMessageBox*>().first();
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("2")));
    alert->accept();

    for (const char* name : {"first clip.mp4", "second clip.mp4"}) {
        const auto probe = mediaprobe::probe(QDir(out).filePath(QLatin1String(name)));
        ASSERT_TRUE(probe.ok) << name;
        EXPECT_EQ(probe.streamsOfType(QStringLiteral("video")).value(0).codecName, QStringLiteral("h264"));
        EXPECT_NEAR(probe.duration, 2.0, 0.3);
    }
}

// A window as the main window makes it (gone when closed), with one file in
// it, shown and exposed.
QPointer<ConverterWindowController> openWithOneFile(const QString& path)
{
    QPointer<ConverterWindowController> window = new ConverterWindowController;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->move(80, 80);
    window->show();
    EXPECT_TRUE(spinUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 10000));
    window->AddFileInfos({path});
    EXPECT_TRUE(spinUntil([&] { return !window->isLoading() && window->rows().size() == 1; }, 30000));
    return window;
}

void clickStart(ConverterWindowController& window)
{
    xdotool(QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())});
    xdotool(at(centreOf(window.rows()[0]->informationLabel())) << QStringLiteral("click") << QStringLiteral("1"));
    ASSERT_TRUE(spinUntil([&] { return window.startButton()->isEnabled(); }, 5000));
    xdotool(at(centreOf(window.startButton())) << QStringLiteral("click") << QStringLiteral("1"));
    ASSERT_TRUE(spinUntil([&] { return window.isConverting(); }, 5000));
}

TEST(ConverterWindowDesktop, ClosingTheWindowDuringARunKeepsTheRunAndBringsBackItsFinishAlert)
{
    const QString out = fixtures::folder(QStringLiteral("desktop closed out"));
    AppSettings::setConvertOutputPath(out);
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    fixtures::SlowConverter slow;
    testenv::DesktopLock lock(QStringLiteral("input"));
    QPointer<ConverterWindowController> window = openWithOneFile(fixtures::shared(fixtures::Kind::Video));
    ASSERT_TRUE(window);
    QFile::remove(slow.pidFile());
    clickStart(*window);
    ASSERT_GT(slow.waitForPid(), 0);

    // The user closes the window with the window manager's close key.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(spinUntil([&] { return !window || !window->isVisible(); }, 5000));
    ASSERT_TRUE(window) << "the run keeps its window";

    // The run's end brings the window back with its finish alert.
    ASSERT_TRUE(spinUntil([&] { return window && !window->findChildren<QMessageBox*>().isEmpty(); }, 60000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rows()[0]->getConvertStatus(), ConvertItem::Done);
    const auto probe = mediaprobe::probe(QDir(out).filePath(QStringLiteral("fixture-0.mp4")));
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.duration, 2.0, 0.3);
    window->findChildren<QMessageBox*>().first()->accept();
    delete window.data();
}

} // namespace
