#pragma once
// The backdrop of the region overlay: dims the whole display except the
// selection, frames the selection, draws its eight resize handles and the
// how-to tips, and says which handle or area a point falls on. Its child, the
// size bubble, shows the selection's position and size. It decides nothing:
// the overlay hands it every new selection.
//
// Rectangles and points are in the view's local points (origin at the
// bottom-left corner, y upwards), which are the overlay's.
// Main thread only.

#include <QPixmap>
#include <QRectF>
#include <QWidget>

class RegionSizeView;

class RegionSelectBackView : public QWidget {
public:
    explicit RegionSelectBackView(QWidget* parent = nullptr);

    // Stores the selection (the zero rectangle for none), updates the bubble
    // and redraws.
    void setSelectedRegionRect(const QRectF& rect);
    QRectF regionRect() const { return mRect; }

    void setDrawRegionBorder(bool draw);
    // Takes effect at the next redraw.
    void setDrawResizeButton(bool draw);
    bool drawsRegionBorder() const { return mIsNeedDrawRegionBorder; }
    bool drawsResizeButton() const { return mIsNeedDrawResizeButton; }

    // 1 to 8 for a handle, 10 inside the selection, 9 elsewhere.
    int pointInResizeRect(const QPointF& point) const;
    QRectF leftTopRect() const;
    QRectF midTopRect() const;
    QRectF rightTopRect() const;
    QRectF midLeftRect() const;
    QRectF midRightRect() const;
    QRectF leftBottomRect() const;
    QRectF midBottomRect() const;
    QRectF rightBottomRect() const;

    // Without a compositor the overlay cannot show the desktop through
    // itself; it then shows this picture of the display, taken before it
    // appeared, under the dimming.
    void setDesktopPicture(const QPixmap& picture);

    RegionSizeView* sizeView() const { return mRegionSizeView; }

    // A message in the tips' box, in their place, until the selection changes
    // (the overlay holds the keyboard and lies above every window, so it says
    // itself what it cannot do).
    void setNotice(const QString& text);
    QString notice() const { return m_notice; }

    // The font of the tips ("Helvetica Neue" 16, or the nearest the system has).
    static QFont tipsFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawTips(class QPainter& painter) const;
    void drawTipsBoxBorder(class QPainter& painter, const QRectF& box) const;

    QRectF mRect;
    bool mIsNeedDrawResizeButton = false;
    bool mIsNeedDrawRegionBorder = false;
    RegionSizeView* mRegionSizeView = nullptr;
    QPixmap m_desktopPicture;
    QString m_notice;
};
