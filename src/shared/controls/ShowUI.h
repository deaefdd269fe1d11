#pragma once
// ShowUI: the application's simple alerts, shown as sheets on a window; the
// count-down before a recording; the recording panel's window.
// Class-level operations only; never instantiated, no state but the
// count-down hook.
//
// Alerts may be asked for from any thread: the alert is built and shown on
// the main thread, and the call returns at once without waiting for it.
// Each alert is written to the log ("alert: " and its detail, else its
// heading), so that the log tells what the user was told. A
// window that is gone by then leaves the alert on its own, application-modal.
// The count-down and the panel are main thread only.

#include "shared/AppSettings.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QObject;
class QWidget;

class ShowUI {
public:
    ShowUI() = delete;

    // One alert in the program's one form: the title as its heading (what
    // happened, never the program's name, which the window's title bar
    // shows), the message as the detail under it (why, or what to do), and
    // one "Button:OK" button, in the style (AlertSheet::Style: 0 warning,
    // 1 informational, 2 critical), begun as a sheet on the window.
    static void showAlertMessage(const QString& message, const QString& title, QWidget* window, int alertType);
    static void showErrorMessage(const QString& message, const QString& title, QWidget* window);
    static void showInformationMessage(const QString& message, const QString& title, QWidget* window);

    // The count-down window ("CountDownWindowController") belongs to the
    // application shell, which registers how to make one. The dialog it
    // makes ends its own modal run (done() or close()) when the count-down is over.
    using CountDownWindowFactory = std::function<QDialog*(QWidget* parentWindow)>;
    static void setCountDownWindowFactory(CountDownWindowFactory factory);
    // Runs the count-down as an application-modal sheet on the parent window
    // and returns when it is over (about 4 seconds). The modal delegate is
    // carried for the caller's sake; nothing depends on it. Without a
    // registered count-down window it returns at once.
    static void showCountDown(QObject* modalDelegate, QWidget* parentWindow);

    // The recording panel, made by the caller's panel class (the region
    // subsystem's RegionRecordPanel): constructed with (rectangle, full-screen
    // flag, audio-level flag), given its delegate, its window() placed over
    // the current display and shown. The audio level shows unless the audio
    // source is 0 (none). The caller keeps the panel.
    template <class Panel, class Delegate>
    static std::unique_ptr<Panel> showRegionRecordPanel(Delegate* delegate, const QRectF& recordRect,
                                                        bool isFullScreen)
    {
        auto panel = std::make_unique<Panel>(recordRect, isFullScreen, needShowAudioLevel());
        panel->setDelegate(delegate);
        placeRegionRecordPanelWindow(panel->window());
        return panel;
    }

    // True unless the chosen audio source is 0 (none).
    static bool needShowAudioLevel();
    // The frame (model points) of the current display, else of the first
    // display, else the zero rectangle.
    static QRectF regionRecordPanelFrame();
    // Gives the window that frame, a clear background, no border, a level
    // above other windows and panels, and brings it to the front without
    // taking the keyboard (the program being recorded keeps it).
    static void placeRegionRecordPanelWindow(QWidget* window);
};
