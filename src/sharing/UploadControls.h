#pragma once
// Small controls of the upload sheets: a link-style button with a title
// colour per state (ZTUnderlinedButton), a link that opens a web address
// (ZTURLField), the round help button with a tool tip, and a picture cut to
// a circle.
//
// Main thread only, except circleImage (any thread).

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// Control states of the title colours: 0 normal, 1 pressed, 2 hovered.
class ZTUnderlinedButton : public QPushButton {
public:
    explicit ZTUnderlinedButton(QWidget* parent = nullptr);
    void setTitleColor(const QColor& color, int controlState);
    QColor titleColor(int controlState) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_colors[3] = {QColor(0, 0, 255), QColor(0, 0, 255, 170), QColor(0, 0, 255)};
    bool m_hovered = false;
};

// Shows the title as a link; a click opens the address (http and https only).
class ZTURLField : public QLabel {
public:
    ZTURLField(const QString& title, const QString& linkUrl, QWidget* parent = nullptr);
    QString linkUrl() const { return m_url; }

private:
    QString m_url;
};

// A flat round "?" button whose tool tip explains the field beside it.
QToolButton* makeUploadHelpButton(QWidget* parent);

// The picture cut to a circle on a transparent ground, `size` points wide.
QImage circleImage(const QImage& image, int size);
