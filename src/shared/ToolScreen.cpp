#include "shared/ToolScreen.h"

#include "platform/SystemLog.h"

#include <algorithm>

namespace {

using platform::DisplayDescription;

// Bounds include their left and bottom edges only, so a point on the line
// between two displays belongs to exactly one of them.
bool containsPoint(const QRectF& frame, const QPointF& p)
{
    return p.x() >= frame.left() && p.x() < frame.left() + frame.width() && p.y() >= frame.top()
        && p.y() < frame.top() + frame.height();
}

// The first display the test finds, else the first active display (the
// primary); nothing when there is no display.
template <typename Test>
const DisplayDescription* findDisplay(const QList<DisplayDescription>& displays, Test test)
{
    if (displays.isEmpty())
        return nullptr;
    const auto found = std::find_if(displays.begin(), displays.end(), test);
    return found != displays.end() ? &*found : &displays.first();
}

// The display a rectangle lies on, and the one under a point (a negative y
// counts as 0); the primary when none matches.
const DisplayDescription* displayForRect(const QList<DisplayDescription>& displays, const QRectF& rect)
{
    return findDisplay(displays, [&](const DisplayDescription& d) { return d.frame.intersects(rect); });
}

const DisplayDescription* displayForPoint(const QList<DisplayDescription>& displays, const QPointF& point)
{
    const QPointF p(point.x(), std::max(0.0, point.y()));
    return findDisplay(displays, [&](const DisplayDescription& d) { return containsPoint(d.frame, p); });
}

void fill(qint64* displayId, QString* screenName, const DisplayDescription* display)
{
    if (displayId)
        *displayId = display ? display->displayId : 0;
    if (screenName)
        *screenName = display ? display->productName : QString();
}

} // namespace

std::optional<ScreenInfo> ToolScreen::getScreenInfoWithScreen(const Screen* screen)
{
    if (!screen)
        return std::nullopt;
    qint64 displayId = 0;
    QString name;
    getScreenDisplayId(&displayId, &name, screen);
    return ScreenInfo(name, screen->frame, displayId, screen->scaleFactor);
}

std::optional<ScreenInfo> ToolScreen::getScreenInfoWithScreen(const std::optional<Screen>& screen)
{
    return getScreenInfoWithScreen(screen ? &*screen : nullptr);
}

std::optional<ScreenInfo> ToolScreen::getMainScreenInfo()
{
    const std::optional<Screen> main = platform::Displays::mainDisplay();
    const QRectF frame = main ? main->frame : QRectF();
    platform::systemLog(QString::asprintf("frame x :%f y :%f w:%f h:%f", frame.x(), frame.y(),
                                          frame.width(), frame.height()));
    return getScreenInfoWithScreen(main);
}

std::optional<ToolScreen::Screen> ToolScreen::getFirstScreen()
{
    const QList<Screen> screens = platform::Displays::activeDisplays();
    for (const Screen& screen : screens)
        if (screen.frame.x() == 0)
            return screen;
    return platform::Displays::mainDisplay();
}

// Display ids are unique, so the screen whose id is the found display's is
// that display itself: one enumeration serves both steps.
std::optional<ScreenInfo> ToolScreen::getScreenInfoWithRect(const QRectF& rect)
{
    const QList<DisplayDescription> displays = platform::Displays::activeDisplays();
    return getScreenInfoWithScreen(displayForRect(displays, rect));
}

std::optional<ScreenInfo> ToolScreen::getScreenInfoWithPoint(const QPointF& point)
{
    const QList<DisplayDescription> displays = platform::Displays::activeDisplays();
    return getScreenInfoWithScreen(displayForPoint(displays, point));
}

std::optional<ToolScreen::Screen> ToolScreen::getScreenWithWindowDisplayId(qint64 displayId)
{
    for (const Screen& screen : platform::Displays::activeDisplays())
        if (screen.displayId == displayId)
            return screen;
    return std::nullopt;
}

int ToolScreen::numberOfScreens()
{
    return int(platform::Displays::activeDisplays().size());
}

void ToolScreen::getScreenDisplayId(qint64* displayId, QString* screenName, const Screen* screen)
{
    // The screen knows its own display; comparing its frame against display
    // bounds could pick a neighbour for displays stacked above or below.
    if (screen) {
        fill(displayId, screenName, screen);
        return;
    }
    getScreenDisplayId(displayId, screenName, QRectF());
}

void ToolScreen::getScreenDisplayId(qint64* displayId, QString* screenName, const QRectF& rect)
{
    const QList<DisplayDescription> displays = platform::Displays::activeDisplays();
    fill(displayId, screenName, displayForRect(displays, rect));
}

void ToolScreen::getScreenDisplayId(qint64* displayId, QString* screenName, const QPointF& point)
{
    const QList<DisplayDescription> displays = platform::Displays::activeDisplays();
    fill(displayId, screenName, displayForPoint(displays, point));
}

void ToolScreen::getAllDisplays(QList<quint32>* displays, quint32* displayCounts)
{
    QList<quint32> ids;
    for (const DisplayDescription& d : platform::Displays::activeDisplays())
        ids.append(d.displayId);
    if (displayCounts)
        *displayCounts = quint32(ids.size());
    if (displays)
        *displays = ids;
}

QString ToolScreen::getDisplayNameFromDisplayID(qint64 displayId)
{
    for (const DisplayDescription& d : platform::Displays::activeDisplays())
        if (d.displayId == displayId)
            return d.productName.isEmpty() ? QString() : d.productName;
    return QString();
}
