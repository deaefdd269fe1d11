#pragma once
// The loopback video site (tests/fixtures/http/video_site_server.py) set up
// as the program's video site: its addresses in the settings, the fake
// browser as the sign-in's browser.

#include "support/FakeBrowser.h"
#include "support/FixtureServer.h"

#include <QJsonObject>
#include <QString>
#include <memory>

namespace testsupport {

class VideoSiteFixture {
public:
    VideoSiteFixture();
    ~VideoSiteFixture();

    bool isRunning() const { return m_server && m_server->isRunning(); }
    QString base() const;
    // Signs in now, through the fake browser; true on success.
    bool signIn();
    // POST /control with the JSON switches.
    bool control(const QByteArray& json);
    // GET /state.
    QJsonObject state() const;

    FakeBrowser browser;

private:
    std::unique_ptr<FixtureServer> m_server;
};

} // namespace testsupport
