#pragma once
// What the recording benchmark puts on the screen, painted from a step
// number alone (60 steps a second), so that the picture of any step can be
// painted again off screen and set beside what a recording holds:
//  - moving: sliding colour bars, a bouncing square and a counter over the
//    whole screen, every step different (mostly noise to an encoder);
//  - desktop: what a user records: text typed into an editor that scrolls a
//    line at a time, a video playing in a window, a window dragged across
//    the others, a clock in a panel;
//  - still: the same desktop standing still but for its clock (a new
//    picture once a second).
// Every picture carries its step in its top left corner: a row of black and
// white cells (16 bits and a 4-bit check), read back with readStepMark.
//
// Threading: a ScenePainter is immutable once made; paint from any thread
// that may use QPainter on a QImage (a QGuiApplication must exist for the
// fonts).

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace bench {

enum class Scene { Moving, Desktop, Still };

std::optional<Scene> sceneNamed(const QString& name);
QString sceneName(Scene scene);

class ScenePainter {
public:
    ScenePainter(Scene scene, const QSize& size);

    Scene scene() const { return m_scene; }
    QSize size() const { return m_size; }

    // The step whose picture step `step` shows (the still desktop changes
    // once a second).
    int shownStep(int step) const;
    // The whole picture of `step` (within the painter's clip).
    void paint(QPainter& painter, int step) const;
    // Where the pictures of steps `from` and `to` may differ.
    QRegion changed(int from, int to) const;

private:
    struct Layout {
        QRect panel, clock, marks;
        QRect editor, editorBody;
        QRect video, videoBody;
        QSize mover;
    };

    void paintMoving(QPainter& painter, int step) const;
    void paintDesktop(QPainter& painter, int step) const;
    void paintMarks(QPainter& painter, int step) const;
    void paintWindowFrame(QPainter& painter, const QRect& window, const QString& title) const;
    void paintEditor(QPainter& painter, int step) const;
    void paintVideo(QPainter& painter, int step) const;
    void paintMover(QPainter& painter, const QRect& window) const;
    QRect moverRect(int step) const;
    int typedCharacters(int step) const;
    int videoFrame(int step) const;
    int seconds(int step) const;

    Scene m_scene;
    QSize m_size;
    double m_scale = 1.0; // against a 1920x1080 screen
    Layout m_layout;
    QImage m_wallpaper;
    QImage m_film; // the video's panorama, panned across
    QStringList m_lines; // the text typed, line by line
    std::vector<int> m_lineStarts; // characters typed before each line
};

// The mark's extent at a screen height, for readers.
QRect stepMarkRect(const QSize& size);
// The step marked in a YUV picture's luma plane; -1 where the mark does
// not read (torn, covered).
int readStepMark(const std::uint8_t* luma, int stride, const QSize& size);

} // namespace bench
