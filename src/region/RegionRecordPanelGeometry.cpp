/*
 * Computes where the recording toolbar, its controls and the webcam overlay go, from plain
 * rectangles and sizes. A toolbar layout starts as the base one and is then shifted for the audio
 * source; its size goes on to the functions that place or grow the toolbar's frame. Controls are
 * measured downwards from the toolbar's top while frames are measured upwards from the bottom, so
 * a larger y means lower for a control and higher for a frame.
 */
#include "region/RegionRecordPanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace RegionRecordPanelGeometry {

ToolbarLayout baseToolbarLayout()
{
    ToolbarLayout layout;
    layout.size = QSizeF(400, 76);
    // One row below the 22-point header: four buttons, the meter, the sound
    // groups (an icon and a vertical slider each, in one spot) and the webcam
    // button; the size list waits beyond the right edge for the webcam.
    layout.pause = QRectF(14, 30, 32, 32);
    layout.stop = QRectF(52, 30, 32, 32);
    layout.hide = QRectF(90, 30, 32, 32);
    layout.editor = QRectF(128, 30, 32, 32);
    layout.meter = QRectF(174, 40, 120, 12);
    layout.systemImage = QRectF(306, 38, 16, 16);
    // The sliders as tall as the buttons: their knobs keep within that row.
    layout.systemSlider = QRectF(326, 30, 16, 32);
    layout.microphoneImage = layout.systemImage;
    layout.microphoneSlider = layout.systemSlider;
    layout.camera = QRectF(354, 30, 32, 32);
    layout.sizeList = QRectF(layout.camera.right() + 25, 34, 96, 24);
    return layout;
}

ToolbarLayout toolbarLayoutForAudio(const ToolbarLayout& base, bool showAudioLevel, qint64 audioSource)
{
    // The shifts below are relative, so base must be an unshifted layout: passing a result back in
    // would move the webcam button twice.
    ToolbarLayout layout = base;
    if (!showAudioLevel) {
        layout.systemVisible = false;
        layout.microphoneVisible = false;
        layout.meterEnabled = false;
        // From the meter's right edge, 294, to the slider's, 342: 48 points go, which leaves the
        // toolbar 352 wide and the webcam button at 306.
        const double d = layout.microphoneSlider.right() - layout.meter.right();
        layout.dx = d;
        layout.size.setWidth(layout.size.width() - d);
        layout.camera.moveLeft(layout.camera.x() - d);
        layout.sizeList.moveLeft(layout.camera.right() + 25);
        return layout;
    }
    switch (audioSource) {
    case 1:
        layout.microphoneVisible = false;
        break;
    case 2:
        layout.systemVisible = false;
        break;
    case 3: {
        const double extra = kBothSlidersExtraWidth;
        layout.dx = -extra;
        layout.size.setWidth(layout.size.width() + extra);
        layout.microphoneImage.moveLeft(layout.microphoneImage.x() + extra);
        // Measured from the image just moved, so the order matters: the image spans 351 to 367 and
        // the slider starts at 371, with the base layout's 4-point gap.
        layout.microphoneSlider.moveLeft(layout.microphoneImage.right() + 4);
        layout.camera.moveLeft(layout.camera.x() + extra);
        layout.sizeList.moveLeft(layout.camera.right() + 25);
        break;
    }
    default:
        break;
    }
    return layout;
}

QPointF toolbarOrigin(const QSizeF& toolbar, const QRectF& recordRect, bool isFullScreen, const QSizeF& displaySize)
{
    const double tw = toolbar.width(), th = toolbar.height();
    if (isFullScreen)
        return {displaySize.width() - tw - kToolbarGap, displaySize.height() - th - kMenuBarHeight - kToolbarGap};
    const double rx = recordRect.x(), ry = recordRect.y(), rw = recordRect.width(), rh = recordRect.height();
    double x = rx + rw - tw;
    double y = ry - th - kToolbarGap;
    if (x < 0)
        x = 0;
    if (y < kToolbarGap)
        y = kToolbarGap;
    // Lifting y to the gap can push the toolbar into a low region. For a region at y 50, 400 high,
    // and a 76-point toolbar, y goes from -31 to 5; 5 + 76 passes 50, so y becomes 455.
    if (y + th > ry)
        y = ry + rh + kToolbarGap;
    // Above a region near the top, the toolbar stays on the display.
    if (displaySize.height() > 0 && y + th > displaySize.height())
        y = std::max(0.0, displaySize.height() - th);
    return {x, y};
}

QRectF boundaryRect(const QRectF& recordRect, bool isFullScreen)
{
    return isFullScreen ? QRectF() : recordRect;
}

QRectF cameraViewFrame(const QRectF& r)
{
    return {r.x() + r.width() - kCameraWidth - kCameraInset, r.y() + kCameraInset, kCameraWidth, kCameraHeight};
}

double levelMeterValue(double level, double maximum)
{
    const double v = level * kLevelGain;
    // With a maximum of 1, level 0.2 gives 0.8, while 0.3 would give 1.2 and so reads 0.9.
    return v > maximum ? kLevelCeiling * maximum : v;
}

QRectF toolbarFrameFor(const QRectF& current, const QSizeF& layoutSize, const ToolbarExtras& extras,
                       const QRectF& recorded, const QRectF& display)
{
    // Built up from the layout's size, not from current, so that closing the list or the editor
    // shrinks the frame again.
    double width = layoutSize.width();
    double height = layoutSize.height();
    if (extras.cameraListWidth > 0)
        width += extras.cameraListWidth + kCameraListMargin;
    if (extras.editorOpen) {
        height += kEditorGrowth;
        width = std::max(width, toolbarWidthForEditorBox(extras.editorBoxMinWidth));
    }
    const double right = current.x() + current.width();
    const double top = current.y() + current.height();
    const bool aboveRecorded = !recorded.isEmpty() && current.y() >= recorded.y() + recorded.height();
    if (aboveRecorded && (display.isEmpty() || current.y() + height <= display.y() + display.height()))
        return {right - width, current.y(), width, height};
    // A 400 by 76 frame at (500, 200), with the editor open and a 500-point box, becomes 536 by
    // 176 at (364, 100).
    return {right - width, top - height, width, height};
}

bool toolbarClearOf(const QRectF& toolbar, const QRectF& recorded)
{
    // Rectangles that merely share an edge do not intersect, so a toolbar resting against the area
    // counts as clear.
    return recorded.isEmpty() || !toolbar.intersects(recorded);
}

QRectF editorBackViewFrame(double toolbarWidth)
{
    return {kEditorInset, 20, toolbarWidth - 2 * kEditorInset, kEditorGrowth};
}

double toolbarWidthForEditorBox(double boxWidth)
{
    return boxWidth + 2 * kEditorInset;
}

std::optional<QSizeF> cameraSizeAt(const QStringList& sizes, int index)
{
    if (index < 0 || index >= sizes.size())
        return std::nullopt;
    const QStringList parts = sizes.at(index).split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH)
        return std::nullopt;
    return QSizeF(w, h);
}

} // namespace RegionRecordPanelGeometry
