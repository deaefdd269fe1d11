#pragma once
// A stand-in file manager on the session bus: it owns
// org.freedesktop.FileManager1 and records the items ShowItems is asked to
// show. It answers from a connection and a thread of its own, so a caller
// blocking on the reply (in this process or in the program under test) gets
// one while the test thread waits. It answers at once, or holds its answers
// until the test releases them (a file manager slow to start), or never
// answers at all (one that hangs).
//
// Tests using it hold the "file-manager" lock (the name is shared by every
// test process on the bus). One test thread.

#include <QDBusMessage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace testsupport {

class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    enum class Answer { AtOnce, WhenReleased, Never };

    explicit FileManagerService(Answer answer) : m_answer(answer) {}
    QStringList receivedUris() const;
    int calls() const;
    // Sends the answers held so far and the later ones at once (on the
    // service's thread).
    void release();

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId, const QDBusMessage& message);

private:
    mutable QMutex m_mutex; // guards m_answer, m_uris, m_calls and m_held
    Answer m_answer;
    QStringList m_uris;
    int m_calls = 0;
    QList<QDBusMessage> m_held; // answers not sent yet
};

class FakeFileManager {
public:
    using Answer = FileManagerService::Answer;

    // Serves the name at once; isServing() tells whether that worked.
    explicit FakeFileManager(Answer answer = Answer::AtOnce);
    // Gives the name back (with a reply, before the caller's lock goes).
    ~FakeFileManager();
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool isServing() const { return m_serving; }
    // The URIs of the last ShowItems call, and how many calls came.
    QStringList receivedUris() const { return m_service.receivedUris(); }
    int calls() const { return m_service.calls(); }
    // With Answer::WhenReleased: answers every call held so far, and the
    // later ones at once.
    void release();

private:
    QThread m_thread;
    FileManagerService m_service;
    bool m_serving = false;
};

} // namespace testsupport
