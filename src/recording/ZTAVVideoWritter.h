#pragma once
// The writer the screen and camera recorders make: an MPEG-4 file with one
// H.264 video track of the given size (odd sizes rounded down to even) at
// 8000000 bit/s and, when channels and rate are not 0, one AAC track at
// 128000 bit/s with those channels and that rate.
//
// Threading: as ZTAVWritter.

#include "recording/ZTAVWritter.h"

class ZTAVVideoWritter : public ZTAVWritter {
public:
    // Always gives an object; when the asset writer cannot be made it has no
    // asset writer and no inputs. A file already at the path is deleted first.
    static std::shared_ptr<ZTAVVideoWritter> initWithOutputFilePath(const QString& path, int width, int height,
                                                                    qint32 channels, double sampleRate);

protected:
    explicit ZTAVVideoWritter(const QString& path) : ZTAVWritter(path) {}
};
