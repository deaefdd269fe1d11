#pragma once
// Buttons of the program's windows.
//
// ZTButton draws a left image, a centred title and a right image itself over
// the platform's bezel (image, a gap of 9 points and title centred as one
// group; the right image 8 points from the right end), shows itself at half
// opacity while disabled, and shows its tool tip in the application's own
// tool-tip window (ZTToolTips) instead of the platform's.
//
// HoverButton shows its normal image, and its hover image while the pointer
// is over it.
//
// Main thread only.

#include "shared/controls/ControlImage.h"

#include <QColor>
#include <QPushButton>
#include <QRectF>
#include <QString>

class ZTButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZTButton(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setTitleColor(const QColor& color) { m_titleColor = color; }
    // Black until a colour is set.
    QColor titleColor() const { return m_titleColor.isValid() ? m_titleColor : QColor(Qt::black); }
    void setImage(const ControlImage& image);
    ControlImage image() const { return m_image; }
    void setRightImage(const ControlImage& image);
    ControlImage rightImage() const { return m_rightImage; }
    // Kept for the shared tool-tip window; the platform's tool tip stays unset.
    // A tip shown or due for this button under the pointer takes the new text
    // (the pause button's becomes "Resume" once it paused).
    void setToolTip(const QString& text);
    QString toolTip() const { return m_tooltip; }
    // Also sets the opacity: 1.0 enabled, 0.5 disabled.
    void setEnabled(bool enabled);

    // Where the title, the image and the right image go in a button of that
    // size (empty sizes for the parts it does not have).
    struct Layout {
        QRectF title;
        QRectF image;
        QRectF rightImage;
    };
    static Layout layoutFor(const QSizeF& buttonSize, const QSizeF& titleSize, const QSizeF& imageSize,
                            const QSizeF& rightImageSize);
    Layout currentLayout() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyOpacity();
    QSizeF titleSize() const;

    QString m_title;
    QColor m_titleColor;
    ControlImage m_image;
    ControlImage m_rightImage;
    QString m_tooltip;
};

class HoverButton : public QPushButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);
    HoverButton(const QRect& frame, const ControlImage& normalImage, const ControlImage& hoverImage,
                QWidget* parent = nullptr);

    void setNormalImage(const ControlImage& image);
    ControlImage normalImage() const { return m_normalImage; }
    void setHoverImage(const ControlImage& image) { m_hoverImage = image; }
    ControlImage hoverImage() const { return m_hoverImage; }
    // The image on show now.
    ControlImage currentImage() const { return m_current; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void showImage(const ControlImage& image);
    // After a new frame: the pointer may now be inside, or no longer.
    void followPointer();

    ControlImage m_normalImage;
    ControlImage m_hoverImage;
    ControlImage m_current;
};
