/*
 * Builds each test picture from a step number and nothing else, so the same step gives the same
 * pixels in a live window and in a later comparison off screen. The constructor prepares the
 * costly parts once (wallpaper, film, typed text), and the const paint methods then derive
 * positions, text and noise from the step. The painter draws back to front and puts the step's
 * mark on last, where readStepMark finds it in a decoded luma plane. The changed method mirrors
 * the paint methods: whatever one of them makes depend on the step must also be covered by the
 * region it returns.
 */
#include "support/BenchScenes.h"

#include <QFont>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

// Steps are marked modulo 65536, which at 60 steps a second comes round after about 18 minutes.
constexpr int kMarkBits = 16;
constexpr int kCheckBits = 4;
constexpr int kMarkCells = kMarkBits + kCheckBits;

// The check of a step's mark: its nibbles summed, turned so that no step
// marks as all black or all white.
int markCheck(int step)
{
    // Step 0 sums to 0 and gets check 5, and step 0xffff sums to 60, keeps 12 and gets 9, so
    // neither mark is one flat colour. Misreading a single cell shifts a nibble's sum by 1, 2, 4
    // or 8, or alters the check itself, so it is noticed; two misread cells can cancel out.
    int sum = 0;
    for (int shift = 0; shift < kMarkBits; shift += 4)
        sum += (step >> shift) & 15;
    return (sum & 15) ^ 5;
}

// A well mixed number from a few others: the noise of the film and its grain.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    // Unsigned arithmetic wraps by definition, so the result is the same on every machine and a
    // picture's noise can be reproduced exactly.
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ z * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// qRgb keeps only the low 8 bits of a channel, so without this an overshoot such as 262 would turn
// into 6, a dark speck in a bright area.
int clampByte(int value)
{
    return std::clamp(value, 0, 255);
}

QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    // Sizes in pixels keep the text independent of the screen's DPI. The floor of 1 matters at
    // tiny scales, where a scaled size truncates to 0 and Qt would refuse it.
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Words for the text being typed: prose and code, as an editor shows them.
const char* const kWords[] = {
    "the",      "recording", "starts",  "when",    "screen", "frame",   "return",  "value",  "const",
    "int",      "width",     "height",  "buffer",  "time",   "sound",   "picture", "stream", "window",
    "for",      "each",      "block",   "changed", "still",  "encoder", "queue",   "thread", "file",
    "a",        "of",        "and",     "is",      "in",     "to",      "with",    "not",    "auto",
    "size",     "rate",      "second",  "moving",  "text",   "editor",  "line",    "scroll", "typed",
    "mark",     "while",     "if",      "else",    "std",    "vector",  "first",   "last",   "next",
};

// The text comes from hashes rather than a random generator, so each painter types the same 400
// lines. The counter n runs on across lines, which keeps lines of equal indent and length from
// repeating the same words.
QStringList makeLines()
{
    QStringList lines;
    std::uint32_t n = 1;
    for (int i = 0; i < 400; ++i) {
        QString line;
        const int indent = int(hash(std::uint32_t(i), 7, 3) % 4);
        line.fill(QLatin1Char(' '), indent * 4);
        // The target of 24 to 67 characters includes the indent. A line ends with the word that
        // reaches it, so it can run somewhat longer.
        const int length = 24 + int(hash(std::uint32_t(i), 1, 9) % 44);
        while (line.size() < length) {
            const char* word = kWords[hash(n++, 2, 5) % (sizeof kWords / sizeof kWords[0])];
            if (line.trimmed().size() > 0)
                line += QLatin1Char(' ');
            line += QString::fromLatin1(word);
            if (hash(n, 4, 4) % 9 == 0)
                line += hash(n, 5, 5) % 2 ? QStringLiteral("();") : QStringLiteral(",");
        }
        lines << line;
    }
    return lines;
}

} // namespace

std::optional<Scene> sceneNamed(const QString& name)
{
    // Names are compared with what sceneName returns, so the two directions cannot disagree. A new
    // scene has to be added to this list as well, or its name is not found.
    for (Scene scene : {Scene::Moving, Scene::Desktop, Scene::Still})
        if (sceneName(scene) == name)
            return scene;
    return std::nullopt;
}

QString sceneName(Scene scene)
{
    switch (scene) {
    case Scene::Moving:
        return QStringLiteral("moving");
    case Scene::Desktop:
        return QStringLiteral("desktop");
    case Scene::Still:
        break;
    }
    return QStringLiteral("still");
}

QRect stepMarkRect(const QSize& size)
{
    const double scale = size.height() / 1080.0;
    // At 1080 lines a cell is 12 wide and the mark 240x16; at 720 lines it is 8 wide and the mark
    // 160x11. The width is an exact multiple of the cell count, which lets painter and reader
    // recover the cell by division. The floor of 4 leaves pixels to sample in the middle of a
    // cell.
    const int cell = std::max(4, int(std::lround(12 * scale)));
    return QRect(0, 0, cell * kMarkCells, std::max(4, int(std::lround(16 * scale))));
}

int readStepMark(const std::uint8_t* luma, int stride, const QSize& size)
{
    // The size must have the height the picture was painted at, since the cells are located from
    // it alone, and the plane must hold the whole mark at stride bytes a row.
    const QRect marks = stepMarkRect(size);
    const int cell = marks.width() / kMarkCells;
    int bits = 0;
    for (int i = 0; i < kMarkCells; ++i) {
        // The middle of the cell: its edges blur in the encoding.
        int sum = 0, count = 0;
        // With 12x16 cells this averages columns 3 to 8 and rows 4 to 11, 48 samples. The smallest
        // cell, 4x4, still gives 4.
        for (int y = marks.height() / 4; y < marks.height() * 3 / 4; ++y)
            for (int x = i * cell + cell / 4; x < i * cell + cell * 3 / 4; ++x, ++count)
                sum += luma[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        const int mean = count ? sum / count : 0;
        if (mean > 80 && mean < 176)
            return -1; // neither black nor white
        // The leftmost cell ends up as the highest bit, the order in which paintMarks lays them
        // out.
        bits = (bits << 1) | (mean >= 128 ? 1 : 0);
    }
    // Step 1 is painted as 20 (1 shifted by four, plus check 4); reading 20 gives step 1 and check
    // 4 again, so it is accepted.
    const int step = bits >> kCheckBits;
    return (bits & 15) == markCheck(step) ? step : -1;
}

ScenePainter::ScenePainter(Scene scene, const QSize& size)
    : m_scene(scene)
    , m_size(size)
    , m_scale(size.height() / 1080.0)
{
    // The moving scene uses none of what follows. Its layout, images and text stay empty, so the
    // desktop's helpers must not be called for it.
    if (scene == Scene::Moving)
        return;
    // Layout figures are written for a screen 1080 lines high and scaled by height only.
    const auto s = [this](double v) { return int(std::lround(v * m_scale)); };
    Layout& l = m_layout;
    l.panel = QRect(0, 0, size.width(), s(32));
    l.marks = stepMarkRect(size);
    l.clock = QRect(size.width() - s(210), 0, s(200), s(32));
    l.editor = QRect(s(60), s(80), s(900), s(800));
    // Inset by the title bar and the one-pixel outline, so that repainting the body leaves the
    // frame intact. At 1080 lines it is 898x769 at (61, 110).
    l.editorBody = QRect(l.editor.x() + 1, l.editor.y() + s(30), l.editor.width() - 2, l.editor.height() - s(30) - 1);
    l.video = QRect(s(1000), s(120), s(860), s(30) + s(484));
    l.videoBody = QRect(l.video.x(), l.video.y() + s(30), l.video.width(), l.video.height() - s(30));
    l.mover = QSize(s(440), s(320));

    // The wallpaper: a gradient with soft round shapes.
    m_wallpaper = QImage(size, QImage::Format_RGB32);
    {
        // The inner scope ends this painter before the image is used elsewhere. The gradient fill
        // must come first, as a new QImage holds undefined pixels.
        QPainter p(&m_wallpaper);
        QLinearGradient sky(0, 0, size.width() * 0.3, size.height());
        sky.setColorAt(0, QColor(38, 62, 120));
        sky.setColorAt(1, QColor(120, 60, 130));
        p.fillRect(m_wallpaper.rect(), sky);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            // The centres advance evenly to the right, while (i * 5) % 7 visits the heights in the
            // order 0, 5, 3, 1, 6, 4, 2, which scatters them.
            const QPointF centre(size.width() * (0.1 + 0.13 * i), size.height() * (0.3 + 0.08 * ((i * 5) % 7)));
            const double radius = size.height() * (0.12 + 0.03 * (i % 3));
            QRadialGradient glow(centre, radius);
            glow.setColorAt(0, QColor(255, 200 - 20 * i, 120 + 15 * i, 90));
            glow.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(glow);
            p.drawEllipse(centre, radius, radius);
        }
    }

    // The film: a landscape three times the window's width.
    const QSize film(l.videoBody.width() * 3, l.videoBody.height());
    // Computed once because every pixel costs several sines and a hash; paintVideo only copies a
    // window out of it. At 1080 lines the film is 2580x484.
    m_film = QImage(film, QImage::Format_RGB32);
    const int h = film.height();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_film.scanLine(y));
        for (int x = 0; x < film.width(); ++x) {
            // Undoing the scale here gives the hills the same shape at every screen size.
            const double fx = x / m_scale;
            const double far = h * (0.42 + 0.07 * std::sin(fx / 97.0) + 0.04 * std::sin(fx / 41.0 + 1.0)
                                    + 0.015 * std::sin(fx / 13.0));
            const double near = h * (0.62 + 0.05 * std::sin(fx / 151.0 + 2.0) + 0.03 * std::sin(fx / 29.0));
            const int noise = int(hash(std::uint32_t(x), std::uint32_t(y), 1) % 21) - 10;
            int r, g, b;
            if (y < far) {
                const double t = double(y) / h;
                // Distance from the sun in units of its glow's radius, a quarter of the film's
                // height. Beyond 1 the glow is zero, and squaring it softens the rim.
                const double sun = std::hypot(x - film.width() * 0.3, y - h * 0.18) / (h * 0.25);
                const double glow = std::max(0.0, 1.0 - sun);
                r = int(80 + 110 * t + 160 * glow * glow);
                g = int(135 + 80 * t + 130 * glow * glow);
                b = int(205 + 35 * t + 40 * glow * glow);
                // Integer division leaves the sky a noise of -2 to 2, against -10 to 10 on the
                // hills and grass.
                r += noise / 5;
                g += noise / 5;
                b += noise / 5;
            } else if (y < near) {
                // Runs from 0 at the far ridge towards 1 at the near one. The floor keeps the
                // divisor from vanishing where the ridges almost meet.
                const double depth = (y - far) / std::max(1.0, near - far);
                r = int(95 - 30 * depth) + noise;
                g = int(105 - 20 * depth) + noise;
                b = int(130 - 40 * depth) + noise;
            } else {
                // Dividing the coordinates gives blocks of 2x3 pixels one shared value, so the
                // grass is coarser than the noise.
                const int blade = int(hash(std::uint32_t(x / 2), std::uint32_t(y / 3), 2) % 60);
                r = 40 + blade / 2 + noise;
                g = 110 + blade + noise;
                b = 35 + blade / 3 + noise;
            }
            row[x] = qRgb(clampByte(r), clampByte(g), clampByte(b));
        }
    }

    m_lines = makeLines();
    // Entry i is the number of characters before line i, and one extra entry holds the total. Line
    // breaks are not counted. paintEditor's binary search relies on the ascending order.
    m_lineStarts.reserve(std::size_t(m_lines.size()) + 1);
    int total = 0;
    for (const QString& line : m_lines) {
        m_lineStarts.push_back(total);
        total += int(line.size());
    }
    m_lineStarts.push_back(total);
}

int ScenePainter::shownStep(int step) const
{
    // In the still scene step 125 shows the picture of step 120; the other scenes show each step
    // as itself.
    return m_scene == Scene::Still ? step - step % 60 : step;
}

int ScenePainter::seconds(int step) const
{
    return step / 60;
}

int ScenePainter::typedCharacters(int step) const
{
    // The first 30 lines are there already; then 15 characters a second.
    return m_lineStarts[30] + step / 4;
}

int ScenePainter::videoFrame(int step) const
{
    return step / 2; // a film at 30 pictures a second
}

QRect ScenePainter::moverRect(int step) const
{
    // Dragged for 4 s of every 10, then left standing.
    const int cycle = step / 600;
    // Counts only the steps spent dragging, so the window resumes where it stopped: steps 599 and
    // 600 both give 240. Step 900 gives 480, half a turn, which at 1920x1080 puts the window at
    // (1280, 490).
    const int moving = cycle * 240 + std::min(step % 600, 240);
    const double angle = moving * 2.0 * M_PI / 960.0;
    // The room left for travel after the margins, which keeps the window on the screen throughout
    // its path.
    const int spanX = m_size.width() - m_layout.mover.width() - int(400 * m_scale);
    const int spanY = m_size.height() - m_layout.mover.height() - int(380 * m_scale);
    const int x = int(200 * m_scale) + int(std::lround(spanX * (0.5 - 0.5 * std::cos(angle))));
    const int y = int(300 * m_scale) + int(std::lround(spanY * (0.5 - 0.5 * std::cos(angle * 1.5))));
    return QRect(QPoint(x, y), m_layout.mover);
}

void ScenePainter::paint(QPainter& painter, int step) const
{
    if (m_scene == Scene::Moving)
        paintMoving(painter, step);
    else
        paintDesktop(painter, step);
    // Goes last so that no panel, bar or window covers it. It carries the shown step, so a still
    // picture reads the same for the whole second.
    paintMarks(painter, shownStep(step));
}

void ScenePainter::paintMarks(QPainter& painter, int step) const
{
    const QRect marks = stepMarkRect(m_size);
    const int cell = marks.width() / kMarkCells;
    // Step 0x1234 has nibble sum 10 and check 15, giving 0x1234f. The mask keeps larger steps from
    // spilling beyond the 20 cells.
    const int bits = ((step & 0xffff) << kCheckBits) | markCheck(step & 0xffff);
    for (int i = 0; i < kMarkCells; ++i) {
        const bool white = (bits >> (kMarkCells - 1 - i)) & 1;
        painter.fillRect(QRect(i * cell, 0, cell, marks.height()), white ? Qt::white : Qt::black);
    }
}

void ScenePainter::paintMoving(QPainter& p, int step) const
{
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue,
                                  Qt::black};
    const int width = m_size.width();
    const int height = m_size.height();
    const int barWidth = width / 8;
    const int shift = (step * 7) % width;
    // Ten bars are drawn for eight widths: the one at -1 fills the gap the shift opens at the
    // left, and the one at 8 covers the right edge when the width does not divide by 8. Adding 8
    // keeps the colour index from going negative.
    for (int i = -1; i < 9; ++i)
        p.fillRect(QRect(i * barWidth + shift % barWidth, 0, barWidth, height), bars[(i + 8 + shift / barWidth) % 8]);
    // A triangle wave: at width 1920 it falls from 1720 to 0 and climbs back, with step 100 at
    // 420. Width and height must both exceed 200, or the modulus is not positive.
    const int x = std::abs((step * 13) % (2 * (width - 200)) - (width - 200));
    const int y = std::abs((step * 9) % (2 * (height - 200)) - (height - 200));
    p.fillRect(QRect(x, y, 200, 200), QColor((step * 5) % 256, 128, 255 - (step * 3) % 256));
    p.setPen(Qt::black);
    p.setFont(pixelFont(QStringLiteral("DejaVu Sans"), int(64 * m_scale)));
    p.drawText(QRect(0, height - 120, width, 120), Qt::AlignCenter, QString::number(step));
}

// Draws only the title bar, outline and buttons; the caller fills the body afterwards. It changes
// the pen and font, so callers set their own before drawing text.
void ScenePainter::paintWindowFrame(QPainter& p, const QRect& window, const QString& title) const
{
    const int bar = int(std::lround(30 * m_scale));
    QLinearGradient shade(window.topLeft(), QPointF(window.left(), window.top() + bar));
    shade.setColorAt(0, QColor(236, 236, 236));
    shade.setColorAt(1, QColor(205, 205, 205));
    p.fillRect(QRect(window.x(), window.y(), window.width(), bar), shade);
    p.setPen(QColor(90, 90, 90));
    // A one-pixel pen draws a rectangle one pixel wider and higher than given. The adjustment
    // keeps the outline inside the window, and so inside the region that changed reports.
    p.drawRect(window.adjusted(0, 0, -1, -1));
    p.setPen(QColor(40, 40, 40));
    p.setFont(pixelFont(QStringLiteral("DejaVu Sans"), int(15 * m_scale), true));
    p.drawText(QRect(window.x(), window.y(), window.width(), bar), Qt::AlignCenter, title);
    // The buttons at the right of the title bar.
    const int r = int(7 * m_scale);
    const QColor buttons[] = {QColor(230, 90, 80), QColor(240, 190, 60), QColor(100, 190, 90)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(buttons[i]);
        p.drawEllipse(QPoint(window.right() - int((20 + 22 * i) * m_scale), window.y() + bar / 2), r, r);
    }
    // Without this the last button's colour would fill the outline rectangle of the next window
    // drawn.
    p.setBrush(Qt::NoBrush);
}

void ScenePainter::paintEditor(QPainter& p, int step) const
{
    const Layout& l = m_layout;
    paintWindowFrame(p, l.editor, QStringLiteral("notes.txt - Editor"));
    p.fillRect(l.editorBody, Qt::white);
    const int lineHeight = int(std::lround(20 * m_scale));
    const int margin = int(std::lround(8 * m_scale));
    const int typed = typedCharacters(step);
    const auto at = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), typed) - 1;
    // Once all the text is typed the search lands on the extra entry. The clamp stays on the last
    // line, whose column then exceeds its length, so left() returns it whole.
    const int current = std::min(int(at - m_lineStarts.begin()), int(m_lines.size()) - 1);
    const int column = typed - m_lineStarts[std::size_t(current)];
    const int visible = (l.editorBody.height() - 2 * margin) / lineHeight;
    // Typing scrolls a line at a time; every 20 s the text is scrolled up
    // by 30 lines and down again, smoothly, as with a wheel.
    const int bottom = std::max(0, current - visible + 1) * lineHeight;
    // At 1080 lines the text moves 5 pixels a step: 300 back at phase 960, 600 at phase 1020, and
    // 0 again at 1140. Both branches meet at 600, so there is no jump at the turn.
    const int phase = step % 1200;
    int back = 0;
    if (phase >= 900 && phase < 1020)
        back = (phase - 900) * 30 * lineHeight / 120;
    else if (phase >= 1020 && phase < 1140)
        back = (1140 - phase) * 30 * lineHeight / 120;
    const int top = std::max(0, bottom - back);
    p.save();
    // Intersecting respects a clip the caller has set, for instance to repaint only a changed
    // region; replacing it would draw outside that.
    p.setClipRect(l.editorBody, Qt::IntersectClip);
    p.setFont(pixelFont(QStringLiteral("DejaVu Sans Mono"), int(15 * m_scale)));
    const int first = top / lineHeight;
    // The extra rows cover lines cut off at the top and bottom during smooth scrolling, and the
    // clip trims them. Lines after the current one are not typed yet.
    for (int i = first; i <= current && i <= first + visible + 1; ++i) {
        const int y = l.editorBody.y() + margin + i * lineHeight - top;
        const QString text = i < current ? m_lines[i] : m_lines[i].left(column);
        p.setPen(text.trimmed().startsWith(QLatin1String("return")) ? QColor(150, 40, 140) : QColor(30, 30, 30));
        p.drawText(QRect(l.editorBody.x() + margin, y, l.editorBody.width() - 2 * margin, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        // The cursor is on for 30 steps and off for 30, half a second each.
        if (i == current && (step / 30) % 2 == 0) {
            const int x = l.editorBody.x() + margin + p.fontMetrics().horizontalAdvance(text);
            p.fillRect(QRect(x, y + 2, std::max(1, int(2 * m_scale)), lineHeight - 4), QColor(20, 20, 20));
        }
    }
    p.restore();
}

void ScenePainter::paintVideo(QPainter& p, int step) const
{
    const Layout& l = m_layout;
    paintWindowFrame(p, l.video, QStringLiteral("holiday.mp4 - Player"));
    const int frame = videoFrame(step);
    const int width = l.videoBody.width();
    const int height = l.videoBody.height();
    const int span = m_film.width() - width;
    const int pan = (frame * int(std::lround(3 * m_scale))) % (2 * span);
    // The pan turns back at the end rather than jumping to the start. With a span of 1720 and 3
    // pixels a film frame, frame 600 gives 1800 and so offset 1640. The offset never exceeds the
    // span, which keeps the copied row inside the film.
    const int x0 = pan < span ? pan : 2 * span - pan;
    QImage picture(width, height, QImage::Format_RGB32);
    // A ball crossing the picture, and the film's grain.
    const double bx = (frame * 5 * m_scale);
    // The centre runs from 60 scaled pixels left of the picture to 60 right of it. The radius is
    // 26, so the ball is out of sight when it wraps.
    const double cx = std::fmod(bx, width + 120.0 * m_scale) - 60 * m_scale;
    const double cy = height * 0.35 + height * 0.15 * std::sin(frame / 11.0);
    const double radius = 26 * m_scale;
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(m_film.constScanLine(y)) + x0;
        auto* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c = from[x];
            const double d = std::hypot(x - cx, y - cy);
            if (d < radius) {
                const int shade = int(200 - 90 * d / radius);
                c = qRgb(shade + 40, shade / 2, shade / 3);
            }
            // The frame number seeds the grain, so every film frame differs all over, yet
            // repainting a frame gives identical pixels.
            const int grain = int(hash(std::uint32_t(x), std::uint32_t(y), std::uint32_t(frame) + 11) % 7) - 3;
            to[x] = qRgb(clampByte(qRed(c) + grain), clampByte(qGreen(c) + grain), clampByte(qBlue(c) + grain));
        }
    }
    p.drawImage(l.videoBody.topLeft(), picture);
}

void ScenePainter::paintMover(QPainter& p, const QRect& window) const
{
    paintWindowFrame(p, window, QStringLiteral("Files"));
    const int bar = int(std::lround(30 * m_scale));
    const QRect body(window.x() + 1, window.y() + bar, window.width() - 2, window.height() - bar - 1);
    p.fillRect(body, QColor(248, 248, 250));
    p.setFont(pixelFont(QStringLiteral("DejaVu Sans"), int(12 * m_scale)));
    const int icon = int(48 * m_scale);
    const int cellW = int(100 * m_scale), cellH = int(90 * m_scale);
    const char* const names[] = {"Documents", "Music", "Pictures", "Videos", "notes.txt", "report.pdf", "todo.md",
                                 "photo.jpg"};
    // Two rows of four: the remainder picks the column and the quotient the row, so item 5 sits
    // second in the lower row.
    for (int i = 0; i < 8; ++i) {
        const int cx = body.x() + int(10 * m_scale) + (i % 4) * cellW;
        const int cy = body.y() + int(14 * m_scale) + (i / 4) * cellH;
        const QColor colour = QColor::fromHsv((i * 47) % 360, 150, 220);
        p.fillRect(QRect(cx + (cellW - icon) / 2, cy, icon, icon), colour);
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRect(cx, cy + icon + 2, cellW, int(20 * m_scale)), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(names[i]));
    }
}

void ScenePainter::paintDesktop(QPainter& p, int step) const
{
    const Layout& l = m_layout;
    // The still desktop stands at one moment of the moving one, its clock
    // going on.
    const int state = m_scene == Scene::Still ? 1500 : step;
    const int clockStep = shownStep(step);
    // The wallpaper covers everything drawn before, and the windows follow from back to front,
    // with the dragged one on top.
    p.drawImage(0, 0, m_wallpaper);
    p.fillRect(l.panel, QColor(43, 43, 43));
    p.setPen(QColor(230, 230, 230));
    p.setFont(pixelFont(QStringLiteral("DejaVu Sans"), int(15 * m_scale), true));
    p.drawText(QRect(int(300 * m_scale), 0, int(200 * m_scale), l.panel.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Activities"));
    // Second 75 is shown as 10:11:15.
    const int s = seconds(clockStep);
    p.drawText(l.clock, Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("10:%1:%2").arg(10 + s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0')));
    paintEditor(p, state);
    paintVideo(p, state);
    paintMover(p, moverRect(state));
}

QRegion ScenePainter::changed(int from, int to) const
{
    // Compares shown steps, so two steps within one second of the still scene need no repaint.
    if (shownStep(from) == shownStep(to))
        return QRegion();
    if (m_scene == Scene::Moving)
        return QRegion(QRect(QPoint(0, 0), m_size));
    const Layout& l = m_layout;
    // The mark differs whenever the shown step does, so it belongs to every non-empty region.
    QRegion region(stepMarkRect(m_size));
    if (seconds(shownStep(from)) != seconds(shownStep(to)))
        region += l.clock;
    // Everything else in the still scene is painted from one fixed step and cannot differ.
    if (m_scene == Scene::Still)
        return region;
    // The editor changes with what is typed, its cursor and its scrolling:
    // every step may, so all of it.
    region += l.editorBody;
    // The film advances every second step: from 3 to 4 it changes, from 2 to 3 it does not.
    if (videoFrame(from) != videoFrame(to))
        region += l.videoBody;
    // Both places are needed: the old one to restore what the window uncovers, the new one to draw
    // it.
    const QRect a = moverRect(from), b = moverRect(to);
    if (a != b)
        region += QRegion(a) + QRegion(b);
    return region;
}

} // namespace bench
