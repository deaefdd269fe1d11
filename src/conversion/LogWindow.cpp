/*
 * Builds a log dialog in code, fills it and saves its text. The constructor creates the widgets,
 * connects the buttons and lays them out, then calls windowDidLoad, which copies the stored string
 * into the text view. From then on saving reads the view, not the stored string. A click on Save
 * asks for a path in writeUsingSavePanel and hands it to writeLogToFile, which also shows the
 * folder.
 */
#include "conversion/LogWindow.h"

#include "platform/SystemLog.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"
#include "shared/controls/DesktopOpen.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

LogWindow::LogWindow(const QString& layoutName, const QString& logContent, QWidget* parent)
    : QDialog(parent)
    , m_log(logContent)
{
    setObjectName(layoutName);
    setWindowModality(Qt::WindowModal);
    resize(640, 440);

    m_txtLog = new QPlainTextEdit(this);
    m_txtLog->setReadOnly(true);
    m_txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Past the longest label of the media information in any language, so
    // that its colons stand in one column.
    m_txtLog->setTabStopDistance(QFontMetricsF(m_txtLog->font()).horizontalAdvance(QLatin1Char(' ')) * 16);
    m_btnClose = new QPushButton(this);
    m_btnSave = new QPushButton(this);
    m_btnClose->setDefault(true);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { onClose(); });
    connect(m_btnSave, &QPushButton::clicked, this, [this] { onSave(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSave);
    buttons->addStretch(1);
    buttons->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(m_txtLog, 1);
    layout->addLayout(buttons);
    // Has to come last: it uses the view and both buttons created above.
    windowDidLoad();
}

void LogWindow::windowDidLoad()
{
    m_txtLog->setPlainText(m_log);
    m_btnClose->setText(Lang::LangWithKeys(QStringLiteral("Button:Close")));
    m_btnSave->setText(Lang::LangWithKeys(QStringLiteral("Comm:SaveAs")) + QStringLiteral("..."));
    m_btnSave->adjustSize();
    // Judged from the view's text at this moment; a later change through logView() does not update
    // the button.
    m_btnSave->setEnabled(!ToolString::trim(m_txtLog->toPlainText()).isEmpty());
    setWindowTitle(Lang::LangWithKeys(QStringLiteral("Button:ViewLogs")));
}

void LogWindow::onClose() { close(); }

QString LogWindow::proposedFileName(const QDate& day)
{
    // "MM" must stay upper case to mean the month. Year, month and day, zero-padded in this order,
    // make the names sort by day.
    return QStringLiteral("reelwright-%1.txt").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

void LogWindow::writeUsingSavePanel()
{
    QFileDialog panel(nullptr, Lang::LangWithKeys(QStringLiteral("Comm:SaveAs")) + QStringLiteral("..."));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setNameFilter(QStringLiteral("*.txt"));
    // Added to a typed name that has no suffix: "run" is saved as "run.txt".
    panel.setDefaultSuffix(QStringLiteral("txt"));
    panel.setDirectory(QDir::homePath());
    panel.selectFile(proposedFileName(QDate::currentDate()));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        platform::systemLog(QStringLiteral("writeUsingSavePanel cancelled"));
        return;
    }
    if (!writeLogToFile(panel.selectedFiles().first()))
        platform::systemLog(QStringLiteral("writeUsingSavePanel failed"), platform::LogLevel::Error);
}

bool LogWindow::writeLogToFile(const QString& path)
{
    // The text goes to a temporary file that replaces the target only on commit, so a failed save
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_txtLog->toPlainText().toUtf8());
    // Also fails when the write before it failed, so that result needs no check of its own.
    if (!file.commit())
        return false;
    DesktopOpen::showInFolder(path, this);
    return true;
}
