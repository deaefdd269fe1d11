#pragma once
// A button that shows one of three images of ours (normal, hover, down) and
// nothing else: the common part of the palette's tool items and the style
// bar's width items, which each decide when to show which look.
//
// Main thread only.

#include <QAbstractButton>
#include <QString>

class AnnotationImageButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit AnnotationImageButton(QWidget* parent = nullptr);

    void setImageNames(const QString& normalImage, const QString& hoverImage, const QString& downImage);
    QString normalImageName() const { return mNormalImageName; }
    QString hoverImageName() const { return mHoverImageName; }
    QString downImageName() const { return mDownImageName; }

    // Show a look; the down look sets the pressed flag, the others clear it.
    void normal();
    void hover();
    void pressed();
    bool isPressed() const { return m_pressed; }
    // The name of the image shown now.
    QString shownImageName() const { return m_shown; }

    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Whether the pointer position (widget pixels) lies inside the button.
    bool isInside(const QPointF& position) const { return rect().contains(position.toPoint()); }

    QString mNormalImageName;
    QString mHoverImageName;
    QString mDownImageName;

private:
    void showImage(const QString& name);

    QString m_shown;
    bool m_pressed = false;
};
