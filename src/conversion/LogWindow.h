#pragma once
// The log viewer: a sheet that shows a log read-only, with Close and a
// Save-as button that writes the text to a plain-text file. The converter
// window opens it with one row's log, the main window with the program's log
// file (as a window-modal sheet on itself, kept until it has ended).
//
// Main thread only.

#include <QDate>
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

class LogWindow : public QDialog {
public:
    // Both callers pass the layout name "LogWindow".
    LogWindow(const QString& layoutName, const QString& logContent, QWidget* parent = nullptr);

    // Fills the window: the text, the button titles, Save enabled only for a
    // text that is not all white space.
    void windowDidLoad();
    void onClose();
    void onSave() { writeUsingSavePanel(); }
    // Asks for a ".txt" file (application-modal) and writes the text there.
    void writeUsingSavePanel();
    // Writes the text atomically as UTF-8 and reveals the file; false on failure.
    bool writeLogToFile(const QString& path);

    // "reelwright-yyyyMMdd.txt" for the day.
    static QString proposedFileName(const QDate& day);

    QPlainTextEdit* logView() const { return m_txtLog; }
    QPushButton* closeButton() const { return m_btnClose; }
    QPushButton* saveButton() const { return m_btnSave; }

private:
    QPlainTextEdit* m_txtLog = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnSave = nullptr;
    QString m_log;
};
