#pragma once

// A test with a slow keyring on a private session bus (a locked one waits
// for the user; the stand-in answers, refusing, after `answersAfterMs`), and
// a beat on the main thread to see that it never stops for it.

#include "shared/support/PrivateSystemBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace testsupport {

class SlowKeyringFixture : public ::testing::Test {
protected:
    explicit SlowKeyringFixture(int answersAfterMs) : m_keyring(answersAfterMs) {}

    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(m_bus.start(&why, "DBUS_SESSION_BUS_ADDRESS")) << why.toStdString();
        ASSERT_TRUE(m_keyring.publish(m_bus.address(), &why)) << why.toStdString();
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestPause = std::max(m_longestPause, now - m_lastBeat);
            m_lastBeat = now;
        });
        m_clock.start();
        m_beat.start(20);
    }
    void TearDown() override
    {
        // GLib ends a process whose session bus goes away (the keyring's
        // connection is made "exit on close"); this bus goes with the test.
        std::signal(SIGTERM, SIG_IGN);
    }
    // The longest the main thread went without a beat since the last call.
    qint64 longestPause()
    {
        QCoreApplication::processEvents();
        const qint64 pause = std::max(m_longestPause, m_clock.elapsed() - m_lastBeat);
        m_longestPause = 0;
        return pause;
    }

    PrivateSystemBus m_bus;
    SlowSecretService m_keyring;
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_lastBeat = 0;
    qint64 m_longestPause = 0;
};

} // namespace testsupport
