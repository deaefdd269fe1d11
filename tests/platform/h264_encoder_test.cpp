// The recordings' H.264 encoder on its own: pictures handed with the blocks
// that stayed as they were decode as the pictures given, as well as without
// that help, through several slice threads; copies of a picture decode as
// that picture, however many (the frame numbers wrapping around) and across
// keyframes; times and keyframes come back as asked.
#include "platform/media/H264Encoder.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/UnchangedBlocks.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

using platform::H264Encoder;
using platform::VideoFrame;
namespace blocks = platform::UnchangedBlocks;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 150;

// A still textured background with a square moving over it and a small
// counter changing in a corner, as a screen gives them.
std::vector<VideoFrame> screenPictures()
{
    VideoFrame background = VideoFrame::i420(kWidth, kHeight);
    std::mt19937 random(11);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            background.plane(0)[std::size_t(y) * background.stride + x] =
                std::uint8_t((x / 4 + y / 3) % 200 + 20 + random() % 8);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < kHeight / 2; ++y)
            for (int x = 0; x < kWidth / 2; ++x)
                background.plane(plane)[std::size_t(y) * background.chromaStride + x] =
                    std::uint8_t(128 + (plane == 1 ? x : y) % 40 - 20);
    std::vector<VideoFrame> pictures;
    for (int i = 0; i < kFrames; ++i) {
        VideoFrame picture = background;
        const int left = (i * 7) % (kWidth - 96);
        const int top = 40 + (i * 3) % (kHeight - 200);
        for (int y = top; y < top + 96; ++y)
            for (int x = left; x < left + 96; ++x)
                picture.plane(0)[std::size_t(y) * picture.stride + x] = std::uint8_t(235 - ((x - left) ^ (y - top)) % 64);
        for (int y = top / 2; y < (top + 96) / 2; ++y)
            for (int x = left / 2; x < (left + 96) / 2; ++x)
                picture.plane(1)[std::size_t(y) * picture.chromaStride + x] = 60;
        for (int y = kHeight - 40; y < kHeight - 8; ++y)
            for (int x = kWidth - 80; x < kWidth - 8; ++x)
                picture.plane(0)[std::size_t(y) * picture.stride + x] = std::uint8_t(((x * 5 + y * 3 + i * 17) % 13) * 18);
        if (!pictures.empty()) {
            picture.unchangedBlocks.assign(
                std::size_t(blocks::blocksAcross(kWidth)) * std::size_t(blocks::blocksDown(kHeight)), 0);
            blocks::compareRows(picture, pictures.back(), 0, blocks::blocksDown(kHeight));
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

struct Encoded {
    std::vector<std::uint8_t> headers;
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::int64_t> pts;
    std::vector<bool> keyframes;
};

// `copiesAfter[i]`: how many copies follow picture i.
Encoded encode(const std::vector<VideoFrame>& pictures, bool withHints, int keyframeEvery = 0,
               const std::vector<int>& copiesAfter = {})
{
    H264Encoder encoder;
    H264Encoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRateNum = 30;
    settings.bitRate = 8'000'000; // the recordings'
    settings.threads = 4;
    QString error;
    EXPECT_TRUE(encoder.open(settings, &error)) << error.toStdString();
    Encoded out;
    out.headers = encoder.headers();
    AVPacket* packet = av_packet_alloc();
    auto take = [&] {
        out.packets.emplace_back(packet->data, packet->data + packet->size);
        out.pts.push_back(packet->pts);
        out.keyframes.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
    };
    std::size_t given = 0; // pictures and copies
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const VideoFrame& p = pictures[i];
        H264Encoder::Picture in;
        for (int plane = 0; plane < 3; ++plane) {
            in.planes[plane] = p.plane(plane);
            in.strides[plane] = plane == 0 ? p.stride : p.chromaStride;
        }
        const bool keyframe = keyframeEvery > 0 && i % std::size_t(keyframeEvery) == 0;
        const std::uint8_t* hints = withHints && !p.unchangedBlocks.empty() ? p.unchangedBlocks.data() : nullptr;
        EXPECT_TRUE(encoder.encode(in, std::int64_t(given) * 3000, keyframe, hints));
        ++given;
        for (int copy = 0; i < copiesAfter.size() && copy < copiesAfter[i]; ++copy)
            EXPECT_TRUE(encoder.encodeCopy(std::int64_t(given++) * 3000));
        while (encoder.takePacket(packet))
            take();
    }
    EXPECT_TRUE(encoder.finish());
    while (encoder.takePacket(packet))
        take();
    av_packet_free(&packet);
    return out;
}

// The PSNR of each decoded luma picture against the one given (a copy
// against the picture it copies); the decoder stops at anything that does
// not read as a correct stream.
std::vector<double> decodedPsnr(const Encoded& encoded, const std::vector<VideoFrame>& pictures,
                                std::vector<std::vector<std::uint8_t>>* lumas = nullptr,
                                std::vector<double>* worstBlocks = nullptr)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    decoder->extradata = static_cast<std::uint8_t*>(av_mallocz(encoded.headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(encoded.headers.begin(), encoded.headers.end(), decoder->extradata);
    decoder->extradata_size = int(encoded.headers.size());
    decoder->thread_count = 1;
    decoder->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_COMPLIANT;
    EXPECT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<double> psnr;
    auto receive = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const VideoFrame& given = pictures.at(psnr.size());
            double squared = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const int d = int(frame->data[0][std::size_t(y) * frame->linesize[0] + x])
                                  - int(given.plane(0)[std::size_t(y) * given.stride + x]);
                    squared += d * d;
                }
            const double mse = std::max(squared / (kWidth * kHeight), 1e-3);
            psnr.push_back(10.0 * std::log10(255.0 * 255.0 / mse));
            if (worstBlocks) {
                // The PSNR of the picture's worst 16x16 luma block.
                double worst = 1e9;
                for (int by = 0; by < kHeight / 16; ++by)
                    for (int bx = 0; bx < kWidth / 16; ++bx) {
                        double block = 0;
                        for (int y = by * 16; y < by * 16 + 16; ++y)
                            for (int x = bx * 16; x < bx * 16 + 16; ++x) {
                                const int d = int(frame->data[0][std::size_t(y) * frame->linesize[0] + x])
                                              - int(given.plane(0)[std::size_t(y) * given.stride + x]);
                                block += d * d;
                            }
                        worst = std::min(worst, 10.0 * std::log10(255.0 * 255.0 / std::max(block / 256, 1e-3)));
                    }
                worstBlocks->push_back(worst);
            }
            if (lumas) {
                std::vector<std::uint8_t> luma(std::size_t(kWidth) * kHeight);
                for (int y = 0; y < kHeight; ++y)
                    std::copy(frame->data[0] + std::size_t(y) * frame->linesize[0],
                              frame->data[0] + std::size_t(y) * frame->linesize[0] + kWidth,
                              luma.begin() + std::ptrdiff_t(y) * kWidth);
                lumas->push_back(std::move(luma));
            }
        }
    };
    for (const auto& data : encoded.packets) {
        av_new_packet(packet, int(data.size()));
        std::copy(data.begin(), data.end(), packet->data);
        EXPECT_EQ(avcodec_send_packet(decoder, packet), 0);
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return psnr;
}

} // namespace

TEST(H264Encoder, PicturesWithTheirUnchangedBlocksDecodeAsWellAsWithout)
{
    const auto pictures = screenPictures();
    // Most of the picture stands still: the help is real.
    std::size_t unchanged = 0;
    for (const auto& p : pictures)
        unchanged += std::size_t(std::count(p.unchangedBlocks.begin(), p.unchangedBlocks.end(), 1));
    EXPECT_GT(unchanged, pictures.size() * std::size_t(blocks::blocksAcross(kWidth) * blocks::blocksDown(kHeight)) * 8 / 10);

    const Encoded hinted = encode(pictures, true);
    const Encoded plain = encode(pictures, false);
    ASSERT_EQ(hinted.packets.size(), pictures.size());
    std::vector<double> worstWith, worstWithout;
    const auto withHints = decodedPsnr(hinted, pictures, nullptr, &worstWith);
    const auto without = decodedPsnr(plain, pictures, nullptr, &worstWithout);
    ASSERT_EQ(withHints.size(), pictures.size());
    ASSERT_EQ(without.size(), pictures.size());
    // A block taken as unchanged that was not would keep the picture
    // before there (the square's trail): the worst block would be as far
    // off as the two pictures are from each other there, and the frame
    // would fall with it.
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        double trail = 1e9;
        for (int by = 0; by < kHeight / 16; ++by)
            for (int bx = 0; bx < kWidth / 16; ++bx) {
                double block = 0;
                for (int y = by * 16; y < by * 16 + 16; ++y)
                    for (int x = bx * 16; x < bx * 16 + 16; ++x) {
                        const int d = int(pictures[i].plane(0)[std::size_t(y) * pictures[i].stride + x])
                                      - int(pictures[i - 1].plane(0)[std::size_t(y) * pictures[i - 1].stride + x]);
                        block += d * d;
                    }
                if (block > 0)
                    trail = std::min(trail, 10.0 * std::log10(255.0 * 255.0 / (block / 256)));
            }
        EXPECT_GT(worstWith[i], trail + 6.0) << "frame " << i;
        EXPECT_GT(withHints[i], without[i] - 1.5) << "frame " << i;
    }
    // With the blocks known, what stood still is coded finer (bits the
    // moving parts give up): about as good overall.
    const double meanWith = std::accumulate(withHints.begin(), withHints.end(), 0.0) / double(withHints.size());
    const double meanWithout = std::accumulate(without.begin(), without.end(), 0.0) / double(without.size());
    EXPECT_GT(meanWith, meanWithout - 0.6);
    EXPECT_GT(*std::min_element(withHints.begin(), withHints.end()), 35.0);
}

TEST(H264Encoder, CopiesDecodeAsThePictureTheyCopyAcrossKeyframesAndWrappingFrameNumbers)
{
    auto pictures = screenPictures();
    pictures.resize(40);
    // Short runs, one longer than the frame numbers go (256 here), a run
    // after a keyframe (every 15 pictures) and one before the next.
    std::vector<int> copiesAfter(pictures.size(), 0);
    copiesAfter[3] = 1;
    copiesAfter[5] = 4;
    copiesAfter[10] = 300;
    copiesAfter[14] = 2;
    copiesAfter[15] = 7;
    copiesAfter[39] = 3;
    const Encoded encoded = encode(pictures, true, 15, copiesAfter);
    std::vector<VideoFrame> expected;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (int n = 0; n <= copiesAfter[i]; ++n)
            expected.push_back(pictures[i]);
    ASSERT_EQ(encoded.packets.size(), expected.size());
    for (std::size_t i = 0; i < encoded.packets.size(); ++i) {
        EXPECT_EQ(encoded.pts[i], std::int64_t(i) * 3000) << i;
        if (encoded.packets[i].size() < 40)
            EXPECT_FALSE(encoded.keyframes[i]) << i;
    }

    std::vector<std::vector<std::uint8_t>> lumas;
    const auto psnr = decodedPsnr(encoded, expected, &lumas);
    ASSERT_EQ(psnr.size(), expected.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Well decoded (a wrong reference would leave 10-20 dB); the rate's
        // buffer holds a keyframe and the picture before a long run of
        // copies to a few hundred kilobits.
        EXPECT_GT(psnr[at], 30.0) << "picture " << i;
        // A copy is the decoded picture before it, to the last pixel.
        for (int n = 1; n <= copiesAfter[i]; ++n)
            ASSERT_TRUE(lumas[at + std::size_t(n)] == lumas[at]) << "copy " << n << " of picture " << i;
        at += std::size_t(copiesAfter[i]) + 1;
    }
}

TEST(H264Encoder, TimesAndKeyframesComeBackAsAsked)
{
    auto pictures = screenPictures();
    pictures.resize(40);
    const Encoded encoded = encode(pictures, true, 15);
    ASSERT_EQ(encoded.packets.size(), pictures.size());
    EXPECT_FALSE(encoded.headers.empty());
    for (std::size_t i = 0; i < encoded.packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(encoded.pts[i], std::int64_t(i) * 3000);
        EXPECT_EQ(encoded.keyframes[i], i % 15 == 0);
    }
}

// x264's first pictures must not wait for the kernel to gather huge pages:
// once an encoder is open, the process takes none.
TEST(H264Encoder, AnOpenEncoderLeavesTheProcessWithoutHugePages)
{
    H264Encoder encoder;
    H264Encoder::Settings settings;
    settings.width = 64;
    settings.height = 64;
    settings.bitRate = 1000000;
    QString error;
    ASSERT_TRUE(encoder.open(settings, &error)) << error.toStdString();
    EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
}
