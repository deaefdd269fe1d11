#pragma once
// One running program per settings folder: the first launch listens on a
// local socket; a second launch finds it, asks it to bring its main window
// to the front, and ends.
//
// Main thread only.

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

class SingleInstance : public QObject {
public:
    SingleInstance();
    ~SingleInstance() override;

    // True when another instance answered (and was asked to show itself):
    // this one should end. False when this one is the first and now listens;
    // `onRaise` runs whenever a later launch asks.
    bool notifyRunningInstance();
    void listen(std::function<void()> onRaise);
    // Stops answering later launches (before quitting or relaunching).
    void close();

    // The socket name for this user and settings folder.
    static QString serverName();

private:
    QLocalServer* m_server = nullptr;
    std::function<void()> m_onRaise;
};
