/*
 * Draws the outline and steps its dashes from a timer: each step lowers the phase, which painting
 * turns into a dash offset. Setting a rectangle starts the timer, even for an empty one, whose
 * steps then repaint nothing. The repaint region and the painting convert the same rectangle
 * against the current view size, so they must be changed together.
 */
#include "region/RegionRecordSquare.h"

#include "platform/Displays.h"

#include <QPainter>
#include <QPainterPath>

#include <limits>

namespace {

const QColor kDashColor = QColor::fromRgbF(1.0f, 0.4f, 0.0392156862745098f, 1.0f);

} // namespace

RegionRecordSquare::RegionRecordSquare(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RegionRecordSquare"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_steps.setInterval(kStepMs);
    m_steps.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_steps, &QTimer::timeout, this, [this] { step(); });
}

void RegionRecordSquare::setRecordRect(const QRectF& rect)
{
    mRecordRect = rect;
    _phase = 0;
    m_steps.stop();
    _isPaused = false;
    m_steps.start();
    // The whole view is repainted, since the old outline may lie anywhere outside the new one.
    update();
}

void RegionRecordSquare::stopAnimation()
{
    m_steps.stop();
    _phase = 0;
}

QRegion RegionRecordSquare::strokeRegion() const
{
    if (mRecordRect.isEmpty())
        return {};
    const QRectF r = platform::CoordinateSpace::ofSurface(size()).pixelRectFromSpecRect(mRecordRect);
    // With a 2-wide line half is 2, so the region is a frame about 4 pixels across, centred on the
    // rectangle's edge.
    const double half = kLineWidth / 2 + 1; // the line and its antialiased edge
    return QRegion(r.adjusted(-half, -half, half, half).toAlignedRect())
        - QRegion(r.adjusted(half, half, -half, -half).toAlignedRect());
}

void RegionRecordSquare::step()
{
    if (!_isPaused)
        --_phase;
    // Only the outline: the view covers a whole display.
    update(strokeRegion());
    if (_phase == std::numeric_limits<qint64>::min())
        _phase = 0;
}

void RegionRecordSquare::paintEvent(QPaintEvent*)
{
    if (mRecordRect.isEmpty())
        return;
    const QRectF r = platform::CoordinateSpace::ofSurface(size()).pixelRectFromSpecRect(mRecordRect);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRect(r);
    painter.strokePath(path, QPen(Qt::white, kLineWidth));
    // Qt measures dashes and their offset in pen widths.
    QPen dashes(kDashColor, kLineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    // 12 / 2 gives 6 pen widths on and 6 off; phase -3 becomes offset -1.5 widths, which moves the
    // dashes 3 forward along the path.
    dashes.setDashPattern({kDashLength / kLineWidth, kDashLength / kLineWidth});
    dashes.setDashOffset(static_cast<double>(_phase) / kLineWidth);
    painter.strokePath(path, dashes);
}
