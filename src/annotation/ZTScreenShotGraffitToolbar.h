#pragma once
// The annotation tool palette: freehand line, arrow, text, ellipse,
// rectangle, highlighter and straight line, then undo and erase all (a blur
// item exists but stays hidden). Choosing a tool selects it and shows its
// style bar; choosing the selected tool again turns the tool off. The palette
// announces the tool and style with "graffitStyleChanged", whose object is a
// map:
//   "graffitID"         the tool identifier, or "null" for no tool (always)
//   "graffitDrawColor"  QColor    only with a tool: the style bar's
//   "graffitLineWidth"  float     current values and the tool item's
//   "graffitFont"       QFont     frame in the palette (bottom left,
//   "graffitToolFrame"  QRectF    y up)
// It is posted at set-up (with "square"), after every tool choice and after
// every change on the style bar.
//
// Main thread only; the notification is posted and delivered on it.

#include "annotation/ZTGraffitSizeControlToolbar.h"
#include "annotation/ZTScreenShotToolbar.h"

#include <QVariantMap>
#include <memory>

inline const QString kGraffitStyleChangedNotification = QStringLiteral("graffitStyleChanged");
inline const QString kGraffitIDKey = QStringLiteral("graffitID");
inline const QString kGraffitDrawColorKey = QStringLiteral("graffitDrawColor");
inline const QString kGraffitLineWidthKey = QStringLiteral("graffitLineWidth");
inline const QString kGraffitFontKey = QStringLiteral("graffitFont");
inline const QString kGraffitToolFrameKey = QStringLiteral("graffitToolFrame");

class ZTScreenShotGraffitToolbar : public ZTScreenShotToolbar, public ZTGraffitSizeControlToolbarDelegate {
    Q_OBJECT

public:
    // The palette with its ten items laid out, owned by the caller.
    static std::unique_ptr<ZTScreenShotGraffitToolbar> initWithNib();
    // The width its items need.
    static double paletteWidth();
    ~ZTScreenShotGraffitToolbar() override;

    void setDelegate(ZTScreenShotToolbarDelegate* delegate) { m_delegate = delegate; }
    ZTScreenShotToolbarDelegate* delegate() const { return m_delegate; }

    // Gives the items their images and identifiers, hides the blur item and
    // chooses the rectangle. Once, after setDelegate.
    void initialize();

    void actionForChangeTool(ScreenShotToolbarItem* item);
    void actionForCancel(ScreenShotToolbarItem* item);
    void actionForEraser(ScreenShotToolbarItem* item);
    void graffitSizeControlToolbarDidChange(ZTGraffitSizeControlToolbar* bar) override;

    // What "graffitStyleChanged" carries now.
    QVariantMap currentStyle() const;

    ScreenShotToolbarItem* customLineItem() const { return m_customLineItem; }
    ScreenShotToolbarItem* arrowItem() const { return m_arrowItem; }
    ScreenShotToolbarItem* fontItem() const { return m_fontItem; }
    ScreenShotToolbarItem* circleItem() const { return m_circleItem; }
    ScreenShotToolbarItem* squareItem() const { return m_squareItem; }
    ScreenShotToolbarItem* lightItem() const { return m_lightItem; }
    ScreenShotToolbarItem* lineItem() const { return m_lineItem; }
    ScreenShotToolbarItem* blurItem() const { return m_blurItem; }
    ScreenShotToolbarItem* cancelItem() const { return m_cancelItem; }
    ScreenShotToolbarItem* eraserItem() const { return m_eraserItem; }
    ZTGraffitSizeControlToolbar* sizeControlToolbar() const { return mSizeControlToolbar.get(); }

private:
    ZTScreenShotGraffitToolbar();
    void showItemSubToolbar(ScreenShotToolbarItem* item);
    void postStyle();

    ScreenShotToolbarItem* m_customLineItem = nullptr;
    ScreenShotToolbarItem* m_arrowItem = nullptr;
    ScreenShotToolbarItem* m_fontItem = nullptr;
    ScreenShotToolbarItem* m_circleItem = nullptr;
    ScreenShotToolbarItem* m_squareItem = nullptr;
    ScreenShotToolbarItem* m_lightItem = nullptr;
    ScreenShotToolbarItem* m_lineItem = nullptr;
    ScreenShotToolbarItem* m_blurItem = nullptr;
    ScreenShotToolbarItem* m_cancelItem = nullptr;
    ScreenShotToolbarItem* m_eraserItem = nullptr;
    std::unique_ptr<ZTGraffitSizeControlToolbar> mSizeControlToolbar;
    ZTScreenShotToolbarDelegate* m_delegate = nullptr;
    bool m_itemsListed = false;
};
