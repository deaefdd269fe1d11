#pragma once
// The picture quality of a recording of one of the benchmark's scenes: each
// decoded picture against the picture that was on the screen, painted again
// from the step its mark shows and turned into YUV 4:2:0 exactly (BT.601,
// limited range, each chroma sample the mean of its four pixels, rounded to
// the nearest value). PSNR and SSIM are those of ffmpeg's psnr and ssim
// filters: PSNR from the mean squared error over the whole file (per plane,
// and of the three planes weighted by their sizes), SSIM over 8x8 windows 4
// pixels apart, averaged per plane and weighted likewise, then over the
// pictures.
//
// Threading: one call at a time per painter; runs a few threads of its own.

#include "support/BenchScenes.h"

#include <QString>

namespace bench {

struct PictureQuality {
    bool ok = false;
    QString error;
    int pictures = 0;   // compared
    int unreadable = 0; // decoded, but their mark did not read (not compared)
    double psnr[3] = {0, 0, 0};
    double psnrAll = 0;
    double ssim[3] = {0, 0, 0};
    double ssimAll = 0;
};

// Every picture is decoded; every `every`-th is compared (a long 2160p
// recording takes a while to paint again).
PictureQuality measurePictureQuality(const QString& path, const ScenePainter& painter, int every = 1);

} // namespace bench
