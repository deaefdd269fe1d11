#pragma once
// The about box: the application's name, its version, the copyright text
// and the product's web address (links clickable), or, in a custom edition,
// the edition's company text in place of the copyright. Made anew for every
// about command and run modally as a sheet on the main window.
//
// Main thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

class AboutWindowController : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 543;
    static constexpr int kHeight = 239;

    // The window, filled (windowDidLoad runs here).
    explicit AboutWindowController(QWidget* parent = nullptr);

    // The main window's about command: a new about box as a sheet on the
    // window, run modally until it is closed, then hidden and released.
    static void runAboutSheet(QWidget* mainWindow);

    void windowDidLoad();
    // The close button: ends the modal run.
    void onClose();

    // The controls, named as their outlets.
    QLabel* iconImage() const { return m_IconImage; }
    QLabel* labelAppName() const { return m_labelAppName; }
    QLabel* labelVersion() const { return m_labelVersion; }
    QLabel* labelCopyright() const { return m_labelCopyright; }
    QWidget* urlHomePageScrollView() const { return m_URLHomePageScrollView; }
    QTextBrowser* labelURLHomePage() const { return m_labelURLHomePage; }
    QPushButton* closeButton() const { return btnClose; }

private:
    void openLink(const QUrl& url);

    QLabel* m_IconImage = nullptr;
    QWidget* m_URLHomePageScrollView = nullptr;
    QTextBrowser* m_labelURLHomePage = nullptr;
    QLabel* m_labelAppName = nullptr;
    QLabel* m_labelVersion = nullptr;
    QLabel* m_labelCopyright = nullptr;
    QPushButton* btnClose = nullptr;
};
