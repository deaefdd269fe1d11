#include "recording/ZTAVVideoWritter.h"

#include "platform/media/Mp4AssetWriter.h"

#include <cmath>

std::shared_ptr<ZTAVVideoWritter> ZTAVVideoWritter::initWithOutputFilePath(const QString& path, int width, int height,
                                                                          qint32 channels, double sampleRate)
{
    std::shared_ptr<ZTAVVideoWritter> writer(new ZTAVVideoWritter(path));
    writer->setStartTime(platform::MediaTime::zero());
    // Nothing that stands at the path is removed: the writer makes a new
    // file or fails to start.

    std::shared_ptr<platform::Mp4AssetWriter> asset = platform::Mp4AssetWriter::create(path);
    if (!asset)
        return writer;
    writer->mAVWritter = asset;

    platform::Mp4AssetWriter::VideoSettings video;
    video.width = width;
    video.height = height;
    video.bitRate = 8000000;
    if (asset->canAddVideoInput(video))
        writer->mAVVideoWritterInput = asset->addVideoInput(video);

    // A rate that is not a number counts as given.
    if (channels != 0 && sampleRate != 0.0) {
        platform::Mp4AssetWriter::AudioSettings audio;
        audio.channels = channels;
        audio.sampleRate = sampleRate;
        audio.bitRate = 128000;
        if (asset->canAddAudioInput(audio))
            writer->mAVAudioWritterInput = asset->addAudioInput(audio);
    }
    return writer;
}
