#pragma once
// What every test process gets before its first test runs (support/TestMain.cpp):
// a private, empty HOME with XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME
// inside it, REELWRIGHT_RESOURCES pointing at the source tree's resources, and
// a QApplication (offscreen for unit tests, the test desktop's X server for
// desktop tests).

#include <QString>

#include <functional>

namespace testenv {

// The private home folder of this test process.
QString home();
// The source tree (for fixtures and resources).
QString sourceDir();
QString fixturePath(const QString& relative); // tests/fixtures/<relative>
// True in a desktop test process (the test desktop is running).
bool isDesktop();
// True when the test desktop's sound server is PipeWire's
// (REELWRIGHT_SOUND_SERVER=pipewire), false for PulseAudio.
bool onPipeWire();

// Keeps the main thread's events going (windows repaint, queued work runs)
// until `done` holds (true) or the time is up (false).
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000);
void spinFor(int ms);

} // namespace testenv
