#pragma once
// A stand-in file manager on the session bus: it owns
// org.freedesktop.FileManager1 and records the items ShowItems is asked to
// show. It answers from a connection and a thread of its own, so a caller
// blocking on the reply (in this process or in the program under test) gets
// one while the test thread waits.
//
// Tests using it hold the "file-manager" lock (the name is shared by every
// test process on the bus). One test thread.

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace testsupport {

class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList receivedUris() const;
    int calls() const;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    mutable QMutex m_mutex; // guards m_uris and m_calls
    QStringList m_uris;
    int m_calls = 0;
};

class FakeFileManager {
public:
    // Serves the name at once; isServing() tells whether that worked.
    FakeFileManager();
    // Gives the name back (with a reply, before the caller's lock goes).
    ~FakeFileManager();
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool isServing() const { return m_serving; }
    // The URIs of the last ShowItems call, and how many calls came.
    QStringList receivedUris() const { return m_service.receivedUris(); }
    int calls() const { return m_service.calls(); }

private:
    QThread m_thread;
    FileManagerService m_service;
    bool m_serving = false;
};

} // namespace testsupport
