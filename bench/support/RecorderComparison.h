#pragma once
// The recording benchmark's comparison: each scene recorded by our recorder
// and by ffmpeg's x11grab with libx264 three ways at our recorder's rate
// control (the rate, its cap and buffer, as its file's notice gives them):
// its default "veryfast" with huge pages as the system gives them, the same
// without huge pages as our recorder runs, and with our recorder's x264
// settings; then once more as ffmpeg comes, without the cap, for what the
// cap costs (not a goal). Then every file's picture quality, a table and
// the goals, each PASS or FAIL.
//
// Threading: the driver's thread only; runs inside the test desktop.

#include "support/BenchScenes.h"

#include <QSize>
#include <QString>

#include <vector>

namespace bench {

struct ComparisonOptions {
    QString self;       // this program, for its child modes
    QString outFolder;  // the recordings stay there
    int seconds = 20;   // each recording's length
    QSize size;         // invalid: the primary display as it is
    int framesPerSecond = 30;
    // The scenes recorded, in order (all three unless said otherwise).
    std::vector<Scene> scenes{Scene::Moving, Scene::Desktop, Scene::Still};
};

// 0 when every recording was made (the goals may still fail), 2 otherwise.
int runComparison(const ComparisonOptions& options);

} // namespace bench
