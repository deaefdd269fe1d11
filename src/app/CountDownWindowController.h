#pragma once
// The count-down before a recording: "3", "2", "1", "Go", one second apart,
// each with its picture, on an opaque slate that also shows the date and
// time (24-hour clock) and, as the director, the user's login name. Runs application-modally over its
// parent window (ShowUI::showCountDown) and ends itself after about four
// seconds.
//
// Main thread only.

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;

class CountDownWindowController : public QDialog {
public:
    explicit CountDownWindowController(QWidget* parent = nullptr);

    // Makes ShowUI::showCountDown run this window: placed over the parent
    // window, its first step shown at once.
    static void registerWithShowUI();

    // Fills the date and the director and arms the step counter.
    void windowDidLoad();
    // One tick: the next step, or the end.
    void onTime();
    // Starts the one-second ticks, the first at once.
    void startTicking();

    int remainingSteps() const { return m_nSeconds; }
    QString stepText() const;
    QString dateText() const;
    QString directorText() const;
    QString stepImageName() const { return m_imageName; }

    // The date in the chosen language, as the list writes it, and the time
    // on the 24-hour clock ("Dec 19, 2026 15:27:31", "19.12.2026 15:27:31").
    static QString formatDate(const QDateTime& date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placeOverParent();

    QLabel* m_txtSeconds = nullptr;
    QLabel* m_txtDate = nullptr;
    QLabel* m_txtDirector = nullptr;
    QLabel* m_captionDate = nullptr;
    QLabel* m_captionDirector = nullptr;
    QLabel* _backImageView = nullptr;
    QTimer m_timer;
    int m_nSeconds = 4;
    QString m_imageName;
};
