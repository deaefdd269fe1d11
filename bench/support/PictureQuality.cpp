/*
 * Scores a recording by decoding it and comparing its pictures with freshly painted originals. For
 * each picture chosen, measurePictureQuality reads the step from the mark in the luma plane, has
 * the painter draw that step, converts the drawing with toYuv, and gives the planes of both to
 * squaredError and planeSsim. Sums over the pictures become the file's figures at the end. The
 * decoder is driven from the calling thread; the pixel work is split over short-lived threads that
 * are joined before each helper returns, so the buffers can be reused for the next picture.
 */
#include "support/PictureQuality.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace bench {

namespace {

constexpr int kThreads = 4;

// Rows are packed without padding, so the stride is the plane's width, unlike the decoder's
// linesize. Chroma is halved both ways: 1920x1080 has planes of 960x540.
struct Planes {
    int width = 0, height = 0;
    std::vector<std::uint8_t> plane[3];
    int stride(int i) const { return i == 0 ? width : width / 2; }
    int planeHeight(int i) const { return i == 0 ? height : height / 2; }
};

// Runs `work(first, end)` over [0, count) split among the threads.
void parallel(int count, const std::function<void(int, int)>& work)
{
    std::vector<std::thread> threads;
    // Rounded up, so at most kThreads ranges result: a count of 10 gives 3 per thread and the
    // ranges 0-3, 3-6, 6-9 and 9-10. With a count of 0 no thread starts.
    const int per = (count + kThreads - 1) / kThreads;
    for (int first = 0; first < count; first += per)
        threads.emplace_back(work, first, std::min(count, first + per));
    // Joining here is what lets callers capture their locals by reference. The work itself must
    // write only to its own range, as nothing is locked.
    for (auto& thread : threads)
        thread.join();
}

int roundToByte(double value)
{
    return std::clamp(int(std::lround(value)), 0, 255);
}

// BT.601, limited range, exactly.
void toYuv(const QImage& picture, Planes& out)
{
    out.width = picture.width();
    out.height = picture.height();
    out.plane[0].resize(std::size_t(out.width) * out.height);
    out.plane[1].resize(std::size_t(out.width / 2) * (out.height / 2));
    out.plane[2].resize(out.plane[1].size());
    // The unit of work is one chroma row with its two luma rows, so no two threads write to the
    // same row of a plane.
    parallel(out.height / 2, [&](int first, int end) {
        for (int cy = first; cy < end; ++cy) {
            // Reading rows as QRgb needs a 32-bit picture, such as the Format_RGB32 one made
            // below. constScanLine does not detach, so threads can share the image.
            const QRgb* rows[2] = {reinterpret_cast<const QRgb*>(picture.constScanLine(2 * cy)),
                                   reinterpret_cast<const QRgb*>(picture.constScanLine(2 * cy + 1))};
            for (int r = 0; r < 2; ++r) {
                std::uint8_t* y = out.plane[0].data() + std::size_t(2 * cy + r) * out.width;
                for (int x = 0; x < out.width; ++x) {
                    const QRgb c = rows[r][x];
                    // Black gives 16 and white 16 + 219 = 235.
                    y[x] = std::uint8_t(
                        roundToByte(16.0 + 219.0 * (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0));
                }
            }
            std::uint8_t* u = out.plane[1].data() + std::size_t(cy) * (out.width / 2);
            std::uint8_t* v = out.plane[2].data() + std::size_t(cy) * (out.width / 2);
            for (int cx = 0; cx < out.width / 2; ++cx) {
                // The four pixels are averaged in RGB as doubles and rounded once, after
                // conversion. Four pure blue pixels give u = 128 + 112 = 240 and v = 109.8,
                // rounded to 110.
                double r = 0, g = 0, b = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const QRgb c = rows[dy][2 * cx + dx];
                        r += qRed(c);
                        g += qGreen(c);
                        b += qBlue(c);
                    }
                r /= 4;
                g /= 4;
                b /= 4;
                u[cx] = std::uint8_t(roundToByte(128.0 + 224.0 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255.0));
                v[cx] = std::uint8_t(roundToByte(128.0 + 224.0 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255.0));
            }
        }
    });
}

// The squared error of one plane.
double squaredError(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride, int width, int height)
{
    // Each thread writes its sum to a slot of its own, so no lock is needed. There are at most
    // kThreads ranges, which the size covers.
    std::vector<double> parts(kThreads * 4, 0.0);
    std::vector<std::thread> threads;
    const int per = (height + kThreads - 1) / kThreads;
    int index = 0;
    for (int first = 0; first < height; first += per, ++index) {
        // first and index are captured by value because the loop changes them while the threads
        // run.
        threads.emplace_back([&, first, index] {
            // An integer sum is exact, and it needs 64 bits: a quarter of a 3840x2160 plane at the
            // largest error, 65025 per pixel, comes to about 1.35e11.
            std::uint64_t sum = 0;
            for (int y = first; y < std::min(height, first + per); ++y) {
                const std::uint8_t* ra = a + std::size_t(y) * aStride;
                const std::uint8_t* rb = b + std::size_t(y) * bStride;
                for (int x = 0; x < width; ++x) {
                    const int d = int(ra[x]) - int(rb[x]);
                    sum += std::uint64_t(d * d);
                }
            }
            parts[std::size_t(index)] = double(sum);
        });
    }
    for (auto& thread : threads)
        thread.join();
    double total = 0;
    for (double part : parts)
        total += part;
    return total;
}

// As x264's and ffmpeg's SSIM: sums over 4x4 blocks, windows of 2x2 blocks.
double ssimEnd(std::int64_t s1, std::int64_t s2, std::int64_t ss, std::int64_t s12)
{
    // The constants keep the division defined when a window is black in both pictures and all the
    // sums are 0.
    constexpr double c1 = .01 * .01 * 255 * 255 * 64;
    constexpr double c2 = .03 * .03 * 255 * 255 * 64 * 63;
    // 64 times the sum of squares less the square of the sum is 64 * 63 times the sample variance,
    // so no division is needed here. For two equal windows vars equals 2 * covar and the result is
    // 1.
    const double vars = double(ss * 64 - s1 * s1 - s2 * s2);
    const double covar = double(s12 * 64 - s1 * s2);
    return (2.0 * double(s1) * double(s2) + c1) * (2.0 * covar + c2)
           / ((double(s1) * double(s1) + double(s2) * double(s2) + c1) * (vars + c2));
}

// Works in two passes: sums for each 4x4 block first, then windows of 2x2 neighbouring blocks.
// Windows overlap by one block, so storing the sums saves adding up the same pixels up to four
// times. Pixels at the right and bottom edges that do not fill a block are left out.
double planeSsim(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride, int width, int height)
{
    const int bw = width / 4, bh = height / 4;
    // A plane below 8 pixels either way holds no window; returning here also avoids dividing by
    // zero at the end.
    if (bw < 2 || bh < 2)
        return 1.0;
    struct Sums {
        std::int32_t s1, s2, ss, s12;
    };
    std::vector<Sums> blocks(std::size_t(bw) * bh);
    parallel(bh, [&](int first, int end) {
        for (int by = first; by < end; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                Sums s{0, 0, 0, 0};
                for (int y = 0; y < 4; ++y) {
                    const std::uint8_t* ra = a + std::size_t(by * 4 + y) * aStride + bx * 4;
                    const std::uint8_t* rb = b + std::size_t(by * 4 + y) * bStride + bx * 4;
                    for (int x = 0; x < 4; ++x) {
                        s.s1 += ra[x];
                        s.s2 += rb[x];
                        s.ss += ra[x] * ra[x] + rb[x] * rb[x];
                        s.s12 += ra[x] * rb[x];
                    }
                }
                blocks[std::size_t(by) * bw + bx] = s;
            }
    });
    // One sum per row of windows, added up in order after the threads finish, so the rounding of
    // the total does not depend on their timing. This pass needs the blocks of row by + 1 too, so
    // it can start only once the first pass is complete.
    std::vector<double> rows(std::size_t(bh - 1), 0.0);
    parallel(bh - 1, [&](int first, int end) {
        for (int by = first; by < end; ++by) {
            double sum = 0;
            for (int bx = 0; bx + 1 < bw; ++bx) {
                std::int64_t s1 = 0, s2 = 0, ss = 0, s12 = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const Sums& s = blocks[std::size_t(by + dy) * bw + bx + dx];
                        s1 += s.s1;
                        s2 += s.s2;
                        ss += s.ss;
                        s12 += s.s12;
                    }
                sum += ssimEnd(s1, s2, ss, s12);
            }
            rows[std::size_t(by)] = sum;
        }
    });
    double total = 0;
    for (double row : rows)
        total += row;
    // The number of windows: a 1920x1080 plane has 480x270 blocks and so 479x269 windows.
    return total / (double(bw - 1) * double(bh - 1));
}

} // namespace

PictureQuality measurePictureQuality(const QString& path, const ScenePainter& painter, int every)
{
    PictureQuality result;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        result.error = QStringLiteral("cannot open %1").arg(path);
        return result;
    }
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (index >= 0) {
        const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, input->streams[index]->codecpar);
        decoder->thread_count = kThreads;
        // Freeing also sets the pointer to null, so the check below covers both a file without
        // video and a decoder that does not open.
        if (avcodec_open2(decoder, codec, nullptr) < 0)
            avcodec_free_context(&decoder);
    }
    if (!decoder) {
        result.error = QStringLiteral("no video to decode in %1").arg(path);
        avformat_close_input(&input);
        return result;
    }

    const QSize size = painter.size();
    QImage screen(size, QImage::Format_RGB32);
    // Each picture's figures, for a closer look.
    QFile perPicture(path + QStringLiteral(".quality.csv"));
    // The table lies beside the recording and replaces an earlier one. If it cannot be opened, the
    // measurement goes on without it.
    const bool writePerPicture = perPicture.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (writePerPicture)
        perPicture.write("picture,step,psnr_y,psnr_u,psnr_v,ssim_y\n");
    // Counts decoded pictures of the right format, compared or not, so that the choice of every
    // n-th follows their place in the file.
    int decoded = 0;
    Planes reference;
    // -1 means nothing has been painted yet. It cannot match a step that was read, as negative
    // ones are turned away before the comparison.
    int referenceStep = -1;
    double squared[3] = {0, 0, 0};
    double ssimSum[3] = {0, 0, 0};
    bool wrongFormat = false;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto compare = [&] {
        // One packet may yield no picture or several, so this takes what the decoder has ready and
        // stops when it wants more input or is at its end.
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (frame->format != AV_PIX_FMT_YUV420P || frame->width != size.width()
                || frame->height != size.height()) {
                // One such picture makes the whole result an error, though decoding goes on to the
                // end of the file.
                wrongFormat = true;
                continue;
            }
            const int picture = decoded++;
            // With every = 3, pictures 0, 3 and 6 are compared. The lower bound of 1 keeps a 0
            // from being a divisor.
            if (picture % std::max(1, every) != 0)
                continue;
            const int step = readStepMark(frame->data[0], frame->linesize[0], size);
            if (step < 0) {
                ++result.unreadable;
                if (writePerPicture)
                    perPicture.write(QByteArray::number(picture) + ",-1,,,,\n");
                continue;
            }
            // Painting and converting are repeated only when the step changes; successive pictures
            // of the same step share the reference.
            if (step != referenceStep) {
                QPainter p(&screen);
                painter.paint(p, step);
                // Painting must be finished before toYuv reads the image.
                p.end();
                toYuv(screen, reference);
                referenceStep = step;
            }
            double mse[3], ssim[3];
            for (int i = 0; i < 3; ++i) {
                const int w = i == 0 ? size.width() : size.width() / 2;
                const int h = i == 0 ? size.height() : size.height() / 2;
                mse[i] = squaredError(frame->data[i], frame->linesize[i], reference.plane[i].data(), reference.stride(i),
                                      w, h)
                         / (double(w) * h);
                ssim[i] = planeSsim(frame->data[i], frame->linesize[i], reference.plane[i].data(), reference.stride(i),
                                    w, h);
                squared[i] += mse[i];
                ssimSum[i] += ssim[i];
            }
            if (writePerPicture) {
                QByteArray line = QByteArray::number(picture) + ',' + QByteArray::number(step);
                for (int i = 0; i < 3; ++i)
                    line += ',' + QByteArray::number(10.0 * std::log10(65025.0 / std::max(mse[i], 1e-10)), 'f', 3);
                perPicture.write(line + ',' + QByteArray::number(ssim[0], 'f', 6) + '\n');
            }
            ++result.pictures;
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
            compare();
        // Releases the packet's data before the next read, also for packets of other streams.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, so that it hands out the pictures
    // it still holds back. Without this the last ones would go uncompared.
    avcodec_send_packet(decoder, nullptr);
    compare();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);

    // Also guards the divisions by result.pictures below.
    if (wrongFormat || result.pictures == 0) {
        result.error = wrongFormat ? QStringLiteral("pictures not YUV 4:2:0 of the screen's size")
                                   : QStringLiteral("no picture could be compared");
        return result;
    }
    // Weighted as the planes' sizes: 4:1:1.
    const double weights[3] = {4.0 / 6.0, 1.0 / 6.0, 1.0 / 6.0};
    double meanAll = 0;
    for (int i = 0; i < 3; ++i) {
        // The errors are averaged before the logarithm, so this is not the mean of the table's
        // PSNR column. Mean squared errors of 1 and 9 average to 5, or 41.14 dB, while their own
        // values of 48.13 and 38.59 dB would average to 43.36.
        const double mse = squared[i] / result.pictures;
        result.psnr[i] = 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-10));
        meanAll += weights[i] * mse;
        result.ssim[i] = ssimSum[i] / result.pictures;
        result.ssimAll += weights[i] * result.ssim[i];
    }
    // Taken from the weighted error, not from the three PSNRs: plane errors of 6, 3 and 3 give 4 +
    // 0.5 + 0.5 = 5.
    result.psnrAll = 10.0 * std::log10(255.0 * 255.0 / std::max(meanAll, 1e-10));
    result.ok = true;
    return result;
}

} // namespace bench
