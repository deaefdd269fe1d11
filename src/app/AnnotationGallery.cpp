/*
 * Builds two demonstration widgets, one around the editor box and one around a drawing manager.
 * The first passes style-change notifications on to the box, so that its style bar follows the
 * chosen tool. The second plays scripted mouse events through ZTGraffitManager while it is
 * constructed, and adds its text only after it has been shown. Deferred steps use timers bound to
 * the widget, so they lapse if it is destroyed first.
 */
#include "app/AnnotationGallery.h"

#include "annotation/AnnotationFonts.h"
#include "annotation/RealtimeEditorBackView.h"
#include "annotation/ScreenShotToolbarItem.h"
#include "annotation/ZTBasicCustomView.h"
#include "annotation/ZTGraffitManager.h"
#include "annotation/ZTScreenShotGraffitToolbar.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace app::AnnotationGallery {
namespace {

// A strip of the recording toolbar with its editor button, and the editor
// box below it, wired as the recording panel wires them.
class EditorPreview : public QWidget {
public:
    explicit EditorPreview(bool textTool)
    {
        setWindowTitle(QStringLiteral("Annotation editor"));
        resize(420, 150);
        m_button = new QWidget(this);
        m_button->setGeometry(150, 6, 24, 22);
        m_backView = new RealtimeEditorBackView(this);
        m_backView->setFrame(QRectF(18, 20, width() - 36, 100));
        // Registered before showWithControl(), so a notification posted while the box opens
        // already finds its receiver. An object without the frame key yields an empty rectangle.
        m_observer = platform::ScopedObserver(kGraffitStyleChangedNotification, [this](const platform::Notification& n) {
            m_backView->setSubControlRect(n.object.toMap().value(kGraffitToolFrameKey).toRectF());
            m_backView->update();
        });
        m_backView->showWithControl(m_button);
        if (textTool) {
            // After the palette has been built (one main-queue step).
            QTimer::singleShot(0, this, [this] {
                // Without a palette the tool is left as it is.
                if (ZTScreenShotGraffitToolbar* palette = m_backView->palette())
                    palette->actionForChangeTool(palette->fontItem());
            });
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(rect(), QColor(0x4a, 0x52, 0x60));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf2, 0xf3, 0xf5));
        painter.drawRoundedRect(QRectF(m_button->geometry()), 4, 4);
    }

private:
    QWidget* m_button = nullptr;
    RealtimeEditorBackView* m_backView = nullptr;
    platform::ScopedObserver m_observer;
};

// A page with every kind of annotation drawn over it by the manager, from
// mouse events in the window's points as the panel would forward them.
class DrawingPreview : public QWidget {
public:
    DrawingPreview()
    {
        setWindowTitle(QStringLiteral("Annotations"));
        // The size must be set first, because the drawing view takes its frame from width() and
        // height().
        resize(640, 400);
        m_manager.addGraffitViewTo(this, QRectF(0, 0, width(), height()), ZTGraffitManager::Ordering::Above, nullptr);
        m_manager.setEditEnable(true);
        draw(GraffitToolID::Square, QColor(255, 0, 0), 3, {{40, 236}, {120, 300}, {220, 372}});
        draw(GraffitToolID::Ellipse, QColor(0, 128, 255), 6, {{262, 250}, {420, 370}});
        draw(GraffitToolID::Arrow, QColor(255, 128, 0), 6, {{600, 250}, {540, 300}, {470, 350}});
        QList<QPointF> wave;
        // One sine period in 61 points from x 40 to 250, its swing fading from 28 to 14. At i = 15
        // the point is (92.5, 174.5), at i = 45 it is (197.5, 132.5).
        for (int i = 0; i <= 60; ++i)
            wave.append(QPointF(40 + i * 3.5, 150 + 28 * std::sin(i / 60.0 * 2 * M_PI) * (1 - i / 120.0)));
        draw(GraffitToolID::CustomLine, QColor(255, 0, 255), 3, wave);
        // The y values count from the bottom edge: 161 is 400 - 239, the middle of the bar that
        // paintEvent() draws for row 5 at y 234 to 244.
        draw(GraffitToolID::Light, QColor(255, 255, 0), 9, {{300, 161}, {450, 161}, {600, 161}});
        draw(GraffitToolID::Line, QColor(0, 128, 0), 3, {{300, 120}, {450, 100}, {600, 80}});
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // Text is typed into a window on the desktop, so it waits until this
        // window has its place there.
        QTimer::singleShot(100, this, [this] { typeText(); });
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xf5, 0xf6, 0xf8));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xdf, 0xe2, 0xe7));
        // Every third bar is 180 wide instead of 300, like the short last line of a paragraph.
        for (int row = 0; row < 9; ++row) {
            const int y = 28 + row * 40;
            painter.drawRoundedRect(QRectF(300, y + 6, row % 3 == 2 ? 180 : 300, 10), 3, 3);
        }
        painter.drawRoundedRect(QRectF(40, 28, 220, 88), 6, 6);
    }

private:
    GraffitMouseEvent at(GraffitMouseEvent::Type type, const QPointF& p) const
    {
        GraffitMouseEvent e;
        e.type = type;
        e.location = p;
        e.window = this;
        return e;
    }

    // Plays one complete stroke. Tool, colour and width are set before the press, so that they are
    // in force when the shape begins. The list must not be empty, since first() and last() need an
    // element. The end points are also sent as drags: two points make a press, two drags and a
    // release.
    void draw(const QString& tool, const QColor& color, int width, const QList<QPointF>& points)
    {
        m_manager.updateGraffitID(tool);
        m_manager.setCurColor(color);
        m_manager.setLineWidth(width);
        m_manager.mouseDown(at(GraffitMouseEvent::LeftMouseDown, points.first()));
        for (const QPointF& p : points)
            m_manager.mouseDragged(at(GraffitMouseEvent::LeftMouseDragged, p));
        m_manager.mouseUp(at(GraffitMouseEvent::LeftMouseUp, points.last()));
    }

    void typeText()
    {
        const QPointF origin = m_manager.editorView()->screenOriginOfView();
        // The region is given in screen points, as the text window's frame is, while the mouse
        // events stay in this window's points.
        m_manager.setRegionRect(QRectF(origin, QSizeF(width(), height())));
        m_manager.updateGraffitID(GraffitToolID::Text);
        m_manager.setCurColor(QColor(255, 0, 0));
        m_manager.setCurFont(AnnotationFonts::systemFontOfSize(22));
        m_pointer = origin + QPointF(52, 72);
        // The source reads m_pointer at each call, so moving the pointer below needs no second
        // registration.
        m_manager.setPointerLocationSource([this] { return m_pointer; });
        // The press and the pointer name the same spot, once in window points and once on the
        // screen. With the text tool this opens the text window, which focus() then returns.
        m_manager.mouseDown(at(GraffitMouseEvent::LeftMouseDown, {52, 72}));
        if (ZTTextWindow* window = m_manager.focus())
            window->setText(QStringLiteral("Look here"));
        m_pointer = origin + QPointF(600, 20);
        // A press far to the right of the 220-point text window lies outside it, which makes the
        // manager replace the window by the committed text.
        m_manager.mouseDown(at(GraffitMouseEvent::LeftMouseDown, {600, 20}));
    }

    ZTGraffitManager m_manager;
    QPointF m_pointer;
};

} // namespace

// The widget comes without a parent and hidden; the caller owns it and shows it.
std::unique_ptr<QWidget> makeEditorPreview(bool textTool)
{
    return std::make_unique<EditorPreview>(textTool);
}

std::unique_ptr<QWidget> makeDrawingPreview()
{
    return std::make_unique<DrawingPreview>();
}

} // namespace app::AnnotationGallery
