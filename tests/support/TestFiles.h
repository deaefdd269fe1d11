#pragma once
// Small file helpers for tests.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>

#include <sys/resource.h>

namespace testfiles {

// Writes the bytes, creating missing parent folders; fails the test when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The file's bytes; "<unreadable>" when it cannot be read, so a missing file
// never passes for an empty one.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The file's text; empty while it does not exist (for waiting until a program
// under test has written it).
inline QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Writes a script the owner may run.
inline void writeExecutable(const QString& path, const QByteArray& text)
{
    writeFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file size limit for this process, standing in for a full disk: writes
// past it fail with EFBIG (the signal it would raise is ignored meanwhile).
// Lifted by lift() or at the end of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit holds now.
    bool applied() const { return m_applied; }
    void lift()
    {
        if (m_applied)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        m_applied = false;
        if (m_previousHandler != SIG_ERR) {
            std::signal(SIGXFSZ, m_previousHandler);
            m_previousHandler = SIG_ERR;
        }
    }

private:
    rlimit m_saved{};
    bool m_applied = false;
    void (*m_previousHandler)(int) = SIG_ERR;
};

} // namespace testfiles
