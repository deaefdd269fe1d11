#pragma once
// An X server of the test's own beside the test desktop (Xorg with the dummy
// driver, one small screen, no window manager and no tray), for what the
// shared desktop cannot show without disturbing the tests beside it: a
// desktop whose tray comes and goes. Its tray is a trayer panel the test
// starts and stops. Everything it starts ends with it.
//
// Not thread-safe: one test thread uses it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace shelltest {

class PrivateDisplay {
public:
    PrivateDisplay()
    {
        const QString config = m_folder.filePath(QStringLiteral("xorg.conf"));
        QFile file(config);
        if (!m_folder.isValid() || !file.open(QIODevice::WriteOnly))
            return;
        QTextStream(&file) << "Section \"Device\"\n  Identifier \"d\"\n  Driver \"dummy\"\n  VideoRam 16000\nEndSection\n"
                              "Section \"Monitor\"\n  Identifier \"m\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
                              "EndSection\n"
                              "Section \"Screen\"\n  Identifier \"s\"\n  Device \"d\"\n  Monitor \"m\"\n  DefaultDepth 24\n"
                              "  SubSection \"Display\"\n    Depth 24\n    Virtual 1280 720\n  EndSubSection\nEndSection\n";
        file.close();
        // The server picks a free number and says it on its standard output once it answers.
        m_server.setProgram(QStringLiteral("Xorg"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-config"), config,
                               QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                               QStringLiteral("-logfile"), m_folder.filePath(QStringLiteral("xorg.log"))});
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(20000))
            number += m_server.readAllStandardOutput();
        if (number.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~PrivateDisplay()
    {
        stopTray();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when the server did not start.
    QString display() const { return m_display; }

    // A trayer panel on this display, as on the test desktop; true once it runs.
    bool startTray()
    {
        stopTray();
        m_tray = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_tray->setProcessEnvironment(environment);
        m_tray->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tray->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                 QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                 QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200"),
                                                 QStringLiteral("--height"), QStringLiteral("24"),
                                                 QStringLiteral("--transparent"), QStringLiteral("false")});
        return m_tray->waitForStarted(10000);
    }
    void stopTray()
    {
        if (!m_tray || m_tray->state() == QProcess::NotRunning)
            return;
        m_tray->terminate();
        if (!m_tray->waitForFinished(10000))
            m_tray->kill();
        m_tray->waitForFinished(5000);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    std::unique_ptr<QProcess> m_tray;
    QString m_display;
};

} // namespace shelltest
