/*
 * Lays out the palette and turns its clicks into a selection, a style view for the host and a
 * notification. A tool click goes through changeSelectedItem; a newly selected tool gets a fresh
 * style view, handed to the delegate, and the style is posted in either case. Changes on the style
 * bar come back through graffitSizeControlToolbarDidChange and post the same kind of map. The two
 * commands go to the delegate alone and leave the selection as it is. Set the delegate before
 * initialize(), which already builds the first style view.
 */
#include "annotation/ZTScreenShotGraffitToolbar.h"

#include "annotation/ScreenShotToolbarItem.h"
#include "annotation/FrameGeometry.h"
#include "annotation/ZTBasicCustomView.h"
#include "platform/NotificationCenter.h"

namespace {

// The palette's layout: one row of 26-point items, the commands set apart.
constexpr double kPaletteWidth = 300;
constexpr double kPaletteHeight = 32;
constexpr double kItemSize = 26;
// 6 + 26 = 32, so the items reach the palette's top edge.
constexpr double kItemY = 6;
constexpr double kFirstX = 4;
constexpr double kToolStep = 32;
// The seven visible tools end at 196 + 26 = 222. The blur item's place, 228 to 254, runs into the
// cancel item's, so this position relies on blur staying hidden. The eraser ends at 272 + 26 =
// 298, within the 300.
constexpr double kCommandsX = 240;

struct ItemImages {
    const char* normal;
    const char* hover;
    const char* down;
};

} // namespace

double ZTScreenShotGraffitToolbar::paletteWidth()
{
    return kPaletteWidth;
}

std::unique_ptr<ZTScreenShotGraffitToolbar> ZTScreenShotGraffitToolbar::initWithNib()
{
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<ZTScreenShotGraffitToolbar>(new ZTScreenShotGraffitToolbar());
}

ZTScreenShotGraffitToolbar::ZTScreenShotGraffitToolbar()
{
    setObjectName(QStringLiteral("ZTScreenShotGraffitToolbar"));
    // Sized before the items are made, as their y counts up from the palette's bottom.
    FrameGeometry::setFrame(*this, QRectF(0, 0, kPaletteWidth, kPaletteHeight));

    auto make = [this](const char* outlet, double x) {
        // The palette is the parent and deletes the items; the members only point at them.
        auto* item = new ScreenShotToolbarItem(this);
        item->setObjectName(QString::fromLatin1(outlet));
        FrameGeometry::setFrame(*item, QRectF(x, kItemY, kItemSize, kItemSize));
        return item;
    };
    double x = kFirstX;
    m_customLineItem = make("customLineItem", x);
    // Each call moves x on by one step, so the order of these statements is the order on screen:
    // 4, 36, 68 and so on to 228.
    m_arrowItem = make("arrowItem", x += kToolStep);
    m_fontItem = make("fontItem", x += kToolStep);
    m_circleItem = make("circleItem", x += kToolStep);
    m_squareItem = make("squareItem", x += kToolStep);
    m_lightItem = make("lightItem", x += kToolStep);
    m_lineItem = make("lineItem", x += kToolStep);
    m_blurItem = make("blurItem", x += kToolStep);
    m_cancelItem = make("cancelItem", kCommandsX);
    m_eraserItem = make("eraserItem", kCommandsX + kToolStep);

    for (ScreenShotToolbarItem* tool : {m_customLineItem, m_arrowItem, m_fontItem, m_circleItem, m_squareItem,
                                        m_lightItem, m_lineItem, m_blurItem}) {
        // The item is captured by value, since the loop variable is gone when the click comes.
        QObject::connect(tool, &QAbstractButton::clicked, this, [this, tool] { actionForChangeTool(tool); });
    }
    QObject::connect(m_cancelItem, &QAbstractButton::clicked, this, [this] { actionForCancel(m_cancelItem); });
    QObject::connect(m_eraserItem, &QAbstractButton::clicked, this, [this] { actionForEraser(m_eraserItem); });
}

ZTScreenShotGraffitToolbar::~ZTScreenShotGraffitToolbar()
{
    // The style bar's view lives in the host; its controls call the bar.
    if (mSizeControlToolbar)
        mSizeControlToolbar->close();
}

void ZTScreenShotGraffitToolbar::initialize()
{
    // With the square still selected, choosing it at the end would count as a second click and
    // turn the tool off.
    clearSelection();
    struct Tool {
        ScreenShotToolbarItem* item;
        const QString& id;
        ItemImages images;
    };
    const Tool tools[] = {
        {m_customLineItem, GraffitToolID::CustomLine, {"customline-normal", "customline-hover", "customline-down"}},
        {m_arrowItem, GraffitToolID::Arrow, {"arrow-normal", "arrow-hover", "arrow-down"}},
        {m_fontItem, GraffitToolID::Text, {"font-normal", "font-hover", "font-down"}},
        {m_circleItem, GraffitToolID::Ellipse, {"eillpse-normal", "eillpse-hover", "eillpse-down"}},
        {m_squareItem, GraffitToolID::Square, {"rectangle-normal", "rectangle-hover", "rectangle-down"}},
        {m_lightItem, GraffitToolID::Light, {"hightline-normal", "hightline-hover", "hightline-down"}},
        {m_lineItem, GraffitToolID::Line, {"line-normal", "line-hover", "line-down"}},
        {m_blurItem, GraffitToolID::Blur, {"blur_normal", "blur_hover", "blur_down"}},
    };
    for (const Tool& tool : tools) {
        tool.item->updateNormalImage(QString::fromLatin1(tool.images.normal), QString::fromLatin1(tool.images.hover),
                                     QString::fromLatin1(tool.images.down));
        // Needed before a tool is chosen: with an empty identifier no style view is built and the
        // style reports no tool.
        tool.item->setControlID(tool.id);
    }
    m_cancelItem->updateNormalImage(QStringLiteral("cancel-normal"), QStringLiteral("cancel-hover"),
                                    QStringLiteral("cancel-down"));
    m_eraserItem->updateNormalImage(QStringLiteral("eraser-normal"), QStringLiteral("eraser-hover"),
                                    QStringLiteral("eraser-down"));
    // Until the list is set, the base class finds no item for a press on the bar itself.
    if (!m_itemsListed) {
        setItems({m_customLineItem, m_arrowItem, m_fontItem, m_circleItem, m_squareItem, m_lightItem, m_lineItem,
                  m_blurItem, m_cancelItem, m_eraserItem});
        m_itemsListed = true;
    }
    m_blurItem->hide();
    // Last, because it uses the images and identifiers set above, and it posts the first style.
    actionForChangeTool(m_squareItem);
}

void ZTScreenShotGraffitToolbar::actionForChangeTool(ScreenShotToolbarItem* item)
{
    // A second click on the selected tool answers false: no new style view is built, and the post
    // then carries only the "no tool" identifier.
    if (changeSelectedItem(item))
        showItemSubToolbar(item);
    postStyle();
}

void ZTScreenShotGraffitToolbar::showItemSubToolbar(ScreenShotToolbarItem* item)
{
    if (item->controlID().isEmpty())
        return;
    // Made once and kept, so width, colour and font carry over from one tool to the next.
    if (!mSizeControlToolbar) {
        mSizeControlToolbar = std::make_unique<ZTGraffitSizeControlToolbar>();
        mSizeControlToolbar->setDelegate(this);
    }
    // Closed first, because the build overwrites the bar's pointer to the old view and close()
    // could no longer remove it.
    mSizeControlToolbar->close();
    QWidget* view = mSizeControlToolbar->getSizeControlToolbarWithControlID(item->controlID(), item, this);
    // The view has no parent yet, so the delegate becomes responsible for it. When it is deleted
    // instead, the bar's QPointer to it turns null.
    if (m_delegate)
        m_delegate->screenShotToolbar(this, view);
    else
        delete view; // nobody takes it
}

void ZTScreenShotGraffitToolbar::actionForCancel(ScreenShotToolbarItem*)
{
    if (m_delegate)
        m_delegate->screenShotToolbarActionForCanel(this);
}

void ZTScreenShotGraffitToolbar::actionForEraser(ScreenShotToolbarItem*)
{
    if (m_delegate)
        m_delegate->screenShotToolbarActionForEraser(this);
}

void ZTScreenShotGraffitToolbar::graffitSizeControlToolbarDidChange(ZTGraffitSizeControlToolbar*)
{
    // The whole style is posted again, not just the value that changed.
    postStyle();
}

QVariantMap ZTScreenShotGraffitToolbar::currentStyle() const
{
    QVariantMap style;
    ScreenShotToolbarItem* selected = lastSelectedItem();
    if (!selected || selected->controlID().isEmpty()) {
        style.insert(kGraffitIDKey, GraffitToolID::None);
        return style;
    }
    style.insert(kGraffitIDKey, selected->controlID());
    // The bar appears with the first tool chosen through actionForChangeTool. A tool selected by
    // changeSelectedItem alone can come earlier, and the map then has the identifier and frame
    // without these three.
    if (mSizeControlToolbar) {
        style.insert(kGraffitDrawColorKey, mSizeControlToolbar->selectedDrawColor());
        // The cast makes the map hold a float rather than the bar's double.
        style.insert(kGraffitLineWidthKey, static_cast<float>(mSizeControlToolbar->selectedLineWidth()));
        style.insert(kGraffitFontKey, mSizeControlToolbar->selectedFont());
    }
    style.insert(kGraffitToolFrameKey, FrameGeometry::frame(*selected));
    return style;
}

void ZTScreenShotGraffitToolbar::postStyle()
{
    platform::NotificationCenter::defaultCenter().postNotification(kGraffitStyleChangedNotification,
                                                                   currentStyle());
}
