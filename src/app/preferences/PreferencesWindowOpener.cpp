#include "app/preferences/PreferencesWindowOpener.h"

#include "shared/controls/WindowFront.h"

#include <QTimer>

PreferencesWindowOpener::PreferencesWindowOpener(
    QWidget* mainWindow, MainPrefrencesWindowController::QualityChangedHandler videoQualityIsChanged)
    : m_mainWindow(mainWindow)
    , m_videoQualityIsChanged(std::move(videoQualityIsChanged))
{
}

PreferencesWindowOpener::~PreferencesWindowOpener()
{
    QObject::disconnect(m_endHandler);
    // A sheet on the main window goes with it; without one it is ours.
    if (m_window && !m_window->parent())
        delete m_window;
}

void PreferencesWindowOpener::_openPreferencesWindowWithTabIndex(int tabIndex)
{
    if (!m_window) {
        m_window = new MainPrefrencesWindowController(m_mainWindow, m_videoQualityIsChanged);
        m_endHandler = QObject::connect(m_window, &QDialog::finished, m_window,
                                        [this](int returnCode) { didEndEditingPrefrene(returnCode); });
    }
    m_window->setOpenAndShowIndex(tabIndex);
    if (m_window->isVisible()) {
        // Already open: only the tab asked for is shown.
        QTimer::singleShot(500, m_window, &MainPrefrencesWindowController::delayChangeTabView);
        // An alert open on it (a refused hot key) keeps the keyboard.
        WindowFront::bringToFront(m_window);
        return;
    }
    m_window->beginSheet();
}

void PreferencesWindowOpener::didEndEditingPrefrene(int returnCode)
{
    if (!m_window)
        return;
    if (returnCode == MainPrefrencesWindowController::kReturnOK)
        m_window->switchChangeSettings(true);
    else if (returnCode == MainPrefrencesWindowController::kReturnCancel)
        m_window->switchChangeSettings(false);
}

void PreferencesWindowOpener::changeLanguageText()
{
    if (m_window)
        m_window->changeLanguageText();
}
