#pragma once
// The new-version window: says that a newer version is available, shows its
// change log and asks whether to download it. Yes opens the download address
// in the browser (only an http or https address; nothing is downloaded or
// run by the program); No closes, and with "don't show this again" checked
// the silent check at launch skips this version from then on.
//
// The update checks of the main window start here: the silent one at launch
// and the one of the help menu; either shows this window as a sheet on the
// main window when a newer version is found, and nothing otherwise.
//
// Main thread only.

#include "shared/CommUpdate.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;

class UpdatesWindowController : public QDialog {
    Q_OBJECT
public:
    explicit UpdatesWindowController(const CommUpdateResult& update, QWidget* parent = nullptr);

    // Shows the window for a newer version as a sheet on the window (on its
    // own without one); it releases itself when closed.
    static UpdatesWindowController* showNewVersion(const CommUpdateResult& update, QWidget* mainWindow);
    // The silent check at launch and the help menu's check.
    static void startSilentCheck(QWidget* mainWindow);
    static void startCheck(QWidget* mainWindow);

    void actionForYes();
    void actionForNo();

    QLabel* messageLabel() const { return m_message; }
    QTextEdit* changeLogView() const { return m_changeLog; }
    QCheckBox* dontShowAgainBox() const { return m_dontShowAgain; }
    QPushButton* yesButton() const { return m_btnYes; }
    QPushButton* noButton() const { return m_btnNo; }

private:
    CommUpdateResult m_update;
    QLabel* m_message = nullptr;
    QLabel* m_version = nullptr;
    QTextEdit* m_changeLog = nullptr;
    QCheckBox* m_dontShowAgain = nullptr;
    QPushButton* m_btnNo = nullptr;
    QPushButton* m_btnYes = nullptr;
};
