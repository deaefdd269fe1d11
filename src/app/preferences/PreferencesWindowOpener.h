#pragma once
// The main window's side of the preferences sheet: it makes the sheet at the
// first opening and keeps it for the life of the process, opens it on a tab
// (0 general, 1 recording), and its end handler saves (OK) or restores
// (Cancel) through the sheet. The main window holds one of these, passes its
// own language switch on with changeLanguageText, and opens tab 0 from its
// preferences command and the menu-bar item, tab 1 after a change of the
// default audio device.
//
// Main thread only.

#include "app/preferences/MainPrefrencesWindowController.h"

#include <QPointer>
#include <QWidget>

class PreferencesWindowOpener {
public:
    PreferencesWindowOpener(QWidget* mainWindow, MainPrefrencesWindowController::QualityChangedHandler videoQualityIsChanged);
    ~PreferencesWindowOpener();
    PreferencesWindowOpener(const PreferencesWindowOpener&) = delete;
    PreferencesWindowOpener& operator=(const PreferencesWindowOpener&) = delete;

    void _openPreferencesWindowWithTabIndex(int tabIndex);
    // The sheet's end: 1 saves, 0 restores, any other code is ignored.
    void didEndEditingPrefrene(int returnCode);
    // Relabels the sheet when it exists.
    void changeLanguageText();

    // The sheet, once it was opened; null before.
    MainPrefrencesWindowController* mPreferencesWindow() const { return m_window; }

private:
    QWidget* m_mainWindow;
    MainPrefrencesWindowController::QualityChangedHandler m_videoQualityIsChanged;
    QPointer<MainPrefrencesWindowController> m_window;
    QMetaObject::Connection m_endHandler;
};
