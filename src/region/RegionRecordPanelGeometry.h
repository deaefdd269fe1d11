#pragma once
// Where the recording panel puts its floating toolbar and the things it shows
// over the recorded display: pure functions and constants, so that every
// rule is a table test.
//
// Rectangles named "frame" or "region" are in points with the origin at the
// bottom-left corner (y upwards): display-local for the region and the
// toolbar's place on its display, the panel window's for the webcam overlay.
// The toolbar's controls are laid out in the toolbar's own top-left
// coordinates (Qt's), x to the right and y downwards from its top edge, so
// that they keep their place at the top when the toolbar grows downwards.
//
// Thread-safe: no state.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace RegionRecordPanelGeometry {

constexpr int kPanelWindowLevel = 102;
constexpr int kToolbarWindowLevel = 103;
constexpr double kHeaderHeight = 22;
constexpr double kToolbarGap = 5;
constexpr double kMenuBarHeight = 22;
constexpr double kBothSlidersExtraWidth = 45;
constexpr double kEditorGrowth = 100;
constexpr double kEditorInset = 18; // the annotation box from the toolbar's sides
constexpr double kCameraListMargin = 18;
constexpr double kCameraWidth = 160;
constexpr double kCameraHeight = 120;
constexpr double kCameraInset = 5;
constexpr double kLevelGain = 4;
constexpr double kLevelCeiling = 0.9;
constexpr double kSliderScale = 100;
constexpr int kEditorAnimationMs = 150;
constexpr int kCameraAnimationMs = 250;
constexpr int kAnimationStepDelayMs = 300;
constexpr int kPausedBlinkMs = 500;

// The toolbar's controls, in the toolbar's top-left coordinates.
struct ToolbarLayout {
    QSizeF size;
    QRectF pause, stop, hide, editor;
    QRectF meter;
    QRectF systemImage, systemSlider;
    QRectF microphoneImage, microphoneSlider;
    QRectF camera, sizeList;
    bool systemVisible = true;
    bool microphoneVisible = true;
    bool meterEnabled = true;
    // How the toolbar's frame changed against the layout's: its left edge
    // moved by dx (its right edge stays), so its width changed by -dx.
    double dx = 0;
};

// The layout as designed: both sound groups in one spot after the meter.
ToolbarLayout baseToolbarLayout();
// The layout for the audio source (0 none, 1 system sound, 2 microphone,
// 3 both) with the show-level flag: no level, no sliders and a greyed meter,
// the toolbar narrower by the slider group; both: 45 points wider to the left
// with the microphone group beside the system one.
ToolbarLayout toolbarLayoutForAudio(const ToolbarLayout& base, bool showAudioLevel, qint64 audioSource);

// The toolbar's origin (bottom-left, display-local points) for a toolbar of
// that size: a whole display's top-right corner below the menu bar; for a
// region, right edges aligned, 5 points below the region, else 5 points above
// it. The toolbar is kept below the display's top edge, so that it can
// always be reached. Add the display's origin for screen points.
QPointF toolbarOrigin(const QSizeF& toolbar, const QRectF& recordRect, bool isFullScreen, const QSizeF& displaySize);

// What the boundary outlines: the region, or nothing for a whole display.
QRectF boundaryRect(const QRectF& recordRect, bool isFullScreen);

// The webcam overlay when it is switched on: 160 x 120 with its bottom-right
// corner 5 points inside the region's.
QRectF cameraViewFrame(const QRectF& recordRect);

// The level meter's value for a level: four times it, 0.9 of the maximum
// when that would exceed the maximum.
double levelMeterValue(double level, double maximum);

// What the toolbar holds besides its layout's controls: the webcam's size
// list (the list's width + 18 at the left) and the annotation editor (100
// points at the bottom, and a box that must show its palette and style bars
// whole: at least that wide).
struct ToolbarExtras {
    double cameraListWidth = 0; // 0: the webcam is off
    bool editorOpen = false;
    double editorBoxMinWidth = 0;
};
// The frame the toolbar animates to when what it holds changes (screen
// points, bottom left): its top and right edges stay where `current` has
// them, so the webcam's room grows to the left and the editor's downwards
// (and to the left where the box needs more width than the toolbar has).
// A toolbar wholly above the recorded area (`recorded`, screen points; empty
// for none) keeps its bottom edge instead, so that the editor's room opens
// upwards and never over the area, as long as `display` (empty: any) has
// room for it there.
QRectF toolbarFrameFor(const QRectF& current, const QSizeF& layoutSize, const ToolbarExtras& extras,
                       const QRectF& recorded = QRectF(), const QRectF& display = QRectF());
// Whether a toolbar at that frame stays off the recorded area.
bool toolbarClearOf(const QRectF& toolbar, const QRectF& recorded);
// The annotation box in the toolbar (bottom left, toolbar points), and the
// toolbar width a box needs.
QRectF editorBackViewFrame(double toolbarWidth);
double toolbarWidthForEditorBox(double boxWidth);

// Entry `index` of the size list ("160x120" ...) as a size; none outside it
// or for an entry that is no "WxH".
std::optional<QSizeF> cameraSizeAt(const QStringList& sizes, int index);

} // namespace RegionRecordPanelGeometry
