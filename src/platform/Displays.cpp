/*
 * Reads the active displays from the X server and converts points and rectangles between root
 * pixels, Qt's logical coordinates and points that count upwards from the bottom-left corner of
 * the primary display. A display query opens its own X connection, collects the RandR outputs and
 * hands them to arrangeDisplays(), which makes no X calls and settles ids, order and the one
 * primary display. coordinateSpaceOf() turns that list into a CoordinateSpace and relies on the
 * primary coming first. Conversions from or to pixels choose one display for its scale and go by
 * way of logical coordinates.
 */
#include "platform/Displays.h"

#include "platform/DisplayScale.h"
#include "platform/Edid.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- conversions

namespace {

// Guards the divisions below: a zero, negative or NaN scale counts as 1.
double positive(double scale)
{
    return scale > 0 ? scale : 1.0;
}

CoordinateSpace::Area primaryArea(const CoordinateSpace& space)
{
    return {space.primaryPixels, positive(space.scaleFactor)};
}

// An area in Qt's logical coordinates: its top-left corner stays, its size shrinks.
QRectF logicalRectOf(const CoordinateSpace::Area& area)
{
    // A 3840x2160 display at (1920, 0) with scale 2 covers 1920x1080 from (1920, 0). Since corners
    // stay while sizes shrink, gaps can open between displays that touch in pixels.
    return QRectF(QPointF(area.pixels.topLeft()), QSizeF(area.pixels.size()) / positive(area.scaleFactor));
}

// Half-open, so a point on the line between two displays belongs to one.
bool holds(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height();
}

double distanceTo(const QRectF& r, const QPointF& p)
{
    // At most one of the two differences is positive, and 0 wins inside the span. For a 100x100
    // rectangle at the origin, the point (103, 104) gives 3 and 4, so 25; the square root is left
    // out because distances are just compared.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - (r.left() + r.width())});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - (r.top() + r.height())});
    return dx * dx + dy * dy;
}

// The display a pixel (or a logical point) lies on, else the nearest one.
CoordinateSpace::Area areaHolding(const CoordinateSpace& space, const QPointF& p, bool logical)
{
    if (space.displays.isEmpty())
        return primaryArea(space);
    // The pointer refers into space.displays, which outlives the loop; the chosen area is returned
    // as a copy. Where displays overlap, the first in the list that holds the point wins, and
    // equal distances also go to the earlier one.
    const CoordinateSpace::Area* nearest = &space.displays.first();
    // Negative means nothing measured yet, so the first display is taken whatever its distance.
    double nearestDistance = -1;
    for (const CoordinateSpace::Area& area : space.displays) {
        const QRectF r = logical ? logicalRectOf(area) : QRectF(area.pixels);
        if (holds(r, p))
            return area;
        const double d = distanceTo(r, p);
        if (nearestDistance < 0 || d < nearestDistance) {
            nearest = &area;
            nearestDistance = d;
        }
    }
    return *nearest;
}

double primaryLogicalBottom(const CoordinateSpace& space)
{
    // The zero line of the upward axis, in logical coordinates: a primary display at y 0 with 2160
    // pixels and scale 2 gives 1080.
    return space.primaryPixels.y() + space.primaryPixels.height() / positive(space.scaleFactor);
}

} // namespace

QPointF CoordinateSpace::logicalPointFromPixelPoint(const QPointF& pixel) const
{
    const Area area = areaHolding(*this, pixel, false);
    const QPointF origin(area.pixels.topLeft());
    // Scaling is relative to the display's own corner, which is the same in both systems. With a
    // corner at (1920, 0) and scale 2, pixel (2120, 100) becomes (2020, 50).
    return origin + (pixel - origin) / positive(area.scaleFactor);
}

QPointF CoordinateSpace::pixelPointFromLogicalPoint(const QPointF& logical) const
{
    // The point is matched against the shrunken logical rectangles here, not the pixel ones; a
    // point in a gap between them is scaled by the nearest display.
    const Area area = areaHolding(*this, logical, true);
    const QPointF origin(area.pixels.topLeft());
    return origin + (logical - origin) * positive(area.scaleFactor);
}

QRectF CoordinateSpace::specRectFromLogicalRect(const QRectF& logical) const
{
    // The bottom edge of the rectangle becomes its y, as the axis is flipped. With the zero line
    // at 1080, a logical y of 200 and a height of 400 give 1080 - 600 = 480.
    return QRectF(logical.x() - primaryPixels.x(), primaryLogicalBottom(*this) - (logical.y() + logical.height()),
                  logical.width(), logical.height());
}

QRectF CoordinateSpace::logicalRectFromSpecRect(const QRectF& points) const
{
    // The flip is its own inverse, so the same subtraction leads back: 1080 - (480 + 400) = 200.
    return QRectF(points.x() + primaryPixels.x(), primaryLogicalBottom(*this) - (points.y() + points.height()),
                  points.width(), points.height());
}

QPointF CoordinateSpace::specPointFromLogicalPoint(const QPointF& logical) const
{
    return QPointF(logical.x() - primaryPixels.x(), primaryLogicalBottom(*this) - logical.y());
}

QPointF CoordinateSpace::logicalPointFromSpecPoint(const QPointF& point) const
{
    return QPointF(point.x() + primaryPixels.x(), primaryLogicalBottom(*this) - point.y());
}

QRectF CoordinateSpace::specRectFromPixelRect(const QRectF& pixels) const
{
    // One display, the one at the centre, sets the scale for the whole rectangle, so a rectangle
    // across two displays keeps its proportions instead of being cut up.
    const Area area = areaHolding(*this, pixels.center(), false);
    const double s = positive(area.scaleFactor);
    const QPointF origin(area.pixels.topLeft());
    const QRectF logical(origin + (pixels.topLeft() - origin) / s, pixels.size() / s);
    return specRectFromLogicalRect(logical);
}

QRectF CoordinateSpace::pixelRectFromSpecRect(const QRectF& points) const
{
    // The flip has to come first: the display is looked up in logical coordinates, by the centre,
    // as in the opposite direction.
    const QRectF logical = logicalRectFromSpecRect(points);
    const Area area = areaHolding(*this, logical.center(), true);
    const double s = positive(area.scaleFactor);
    const QPointF origin(area.pixels.topLeft());
    return QRectF(origin + (logical.topLeft() - origin) * s, logical.size() * s);
}

QPointF CoordinateSpace::specPointFromPixelPoint(const QPointF& pixel) const
{
    return specPointFromLogicalPoint(logicalPointFromPixelPoint(pixel));
}

QPointF CoordinateSpace::pixelPointFromSpecPoint(const QPointF& point) const
{
    return pixelPointFromLogicalPoint(logicalPointFromSpecPoint(point));
}

CoordinateSpace CoordinateSpace::ofSurface(const QSize& size)
{
    // With no displays listed, lookups fall back to the primary area at scale 1, and what remains
    // of the conversions is the vertical flip.
    return CoordinateSpace{QRect(QPoint(0, 0), size), 1.0, {}};
}

namespace Displays {
namespace {

// ---------------------------------------------------------------- identifiers

quint32 fnv1a(const QByteArray& bytes)
{
    // 32-bit FNV-1a, relying on unsigned wrap-around. Unlike qHash() with its per-process seed, it
    // gives the same id for the same bytes in every run.
    quint32 hash = 2166136261u;
    for (char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended, which would change the upper
        // bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

quint32 nonZero(quint32 id)
{
    // Keeps 0 from ever being a display's id, at the cost of sharing 1 with an input that hashes
    // to 1.
    return id == 0 ? 1 : id;
}

// What identifies the monitor itself, independent of where it is plugged in.
QByteArray edidKey(const EdidIdentity& edid)
{
    // The ids are hashes of this text, so a change to its fields, order or separators gives the
    // same monitor a new id.
    return "edid:" + edid.vendor.toLatin1() + ':' + QByteArray::number(edid.productCode) + ':'
        + QByteArray::number(edid.serialNumber) + ':' + edid.serialText.toLatin1();
}

// ---------------------------------------------------------------- X access

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> wrap(T* reply)
{
    // XCB allocates replies with malloc and leaves them to the caller. A null reply, which stands
    // for a failed request, may be wrapped as well.
    return Reply<T>(reply, &std::free);
}

// Owns one X connection for the length of a query. ok() must be true before c or screen is used,
// since the constructor can stop early and leave screen null.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;

    Connection()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        // xcb_connect() returns an object even on failure, so the destructor has to disconnect
        // that one too.
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Walks to the screen named in DISPLAY: ":0.1" gives number 1 and one step.
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            screen = it.data;
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return c && screen; }
};

QByteArray edidOf(xcb_connection_t* c, xcb_randr_output_t output, xcb_atom_t edidAtom)
{
    if (edidAtom == XCB_ATOM_NONE)
        return {};
    // 1024 longs: the base block and any extension blocks.
    auto reply = wrap(xcb_randr_get_output_property_reply(
        c, xcb_randr_get_output_property(c, output, edidAtom, XCB_ATOM_ANY, 0, 1024, 0, 0), nullptr));
    // A missing property is answered with format 0, so this also covers outputs without an EDID.
    if (!reply || reply->format != 8)
        return {};
    const int length = xcb_randr_get_output_property_data_length(reply.get());
    // The bytes are copied, because the reply they lie in is freed on return.
    return QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_property_data(reply.get())),
                      length);
}

QList<OutputReading> randrOutputs(const Connection& x)
{
    QList<OutputReading> result;
    // This reply belongs to XCB's cache and must not be freed, hence no wrap().
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x.c, &xcb_randr_id);
    if (!ext || !ext->present)
        return result;
    auto version = wrap(xcb_randr_query_version_reply(x.c, xcb_randr_query_version(x.c, 1, 5), nullptr));
    // GetScreenResourcesCurrent and GetOutputPrimary need RandR 1.3.
    if (!version || (version->major_version == 1 && version->minor_version < 3))
        return result;

    const xcb_window_t root = x.screen->root;
    auto resources = wrap(xcb_randr_get_screen_resources_current_reply(
        x.c, xcb_randr_get_screen_resources_current(x.c, root), nullptr));
    if (!resources)
        return result;
    auto primary = wrap(xcb_randr_get_output_primary_reply(x.c, xcb_randr_get_output_primary(x.c, root), nullptr));
    // Without a primary output no reading is marked, and arrangeDisplays() picks one.
    const xcb_randr_output_t primaryOutput = primary ? primary->output : xcb_randr_output_t(XCB_NONE);

    static const char kEdid[] = "EDID";
    // Asks for the atom only if it already exists; if no client or driver has created it, no
    // output can carry the property and edidOf() returns early.
    auto atom = wrap(xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 1, sizeof kEdid - 1, kEdid), nullptr));
    const xcb_atom_t edidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);

    const xcb_timestamp_t timestamp = resources->config_timestamp;
    // Points into the resources reply, which therefore has to stay alive through both loops.
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());

    // All requests of a step go out before the first reply is read.
    std::vector<xcb_randr_get_output_info_cookie_t> infoCookies;
    for (int i = 0; i < outputCount; ++i)
        infoCookies.push_back(xcb_randr_get_output_info(x.c, outputs[i], timestamp));
    // Keeps the info reply together with its CRTC request, because the output name is read from
    // that reply in the second loop.
    struct Pending {
        xcb_randr_output_t output;
        Reply<xcb_randr_get_output_info_reply_t> info;
        xcb_randr_get_crtc_info_cookie_t crtc;
    };
    std::vector<Pending> pending;
    for (int i = 0; i < outputCount; ++i) {
        auto info = wrap(xcb_randr_get_output_info_reply(x.c, infoCookies[i], nullptr));
        // An output that drives a CRTC shows a picture, whatever its reported
        // connection state (the dummy driver reports its extra outputs as
        // disconnected without a fresh probe, which we must not trigger here).
        if (!info || info->crtc == XCB_NONE)
            continue;
        // Copied out first: the braced list below is evaluated left to right, so info is already
        // moved from when the CRTC request is made.
        const xcb_randr_crtc_t crtc = info->crtc;
        pending.push_back({outputs[i], std::move(info), xcb_randr_get_crtc_info(x.c, crtc, timestamp)});
    }
    for (Pending& p : pending) {
        auto crtc = wrap(xcb_randr_get_crtc_info_reply(x.c, p.crtc, nullptr));
        if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0)
            continue;
        OutputReading reading;
        // The name in the reply has no terminating zero, so its length must be passed.
        reading.connector = QString::fromUtf8(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(p.info.get())),
            xcb_randr_get_output_info_name_length(p.info.get()));
        reading.edid = edidOf(x.c, p.output, edidAtom);
        reading.primary = p.output == primaryOutput;
        reading.pixelRect = QRect(crtc->x, crtc->y, crtc->width, crtc->height);
        reading.scaleFactor = DisplayScale::ratioOf(reading.connector);
        result.append(reading);
    }
    return result;
}

QList<OutputReading> readOutputs(const Connection& x)
{
    QList<OutputReading> result = randrOutputs(x);
    // Without RandR (or with no active output) the whole root window is the one display.
    if (result.isEmpty()) {
        // It has no EDID and is not marked primary; its id comes from the name "default", and
        // arrangeDisplays() makes it primary.
        OutputReading whole;
        whole.connector = QStringLiteral("default");
        whole.pixelRect = QRect(0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels);
        whole.scaleFactor = DisplayScale::ratioOf(whole.connector);
        result.append(whole);
    }
    return result;
}

// The centre of the focused window in root pixels, when a window has focus.
std::optional<QPoint> focusedWindowCentre(const Connection& x)
{
    auto focus = wrap(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == x.screen->root)
        return std::nullopt;
    auto geometry = wrap(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, focus->focus), nullptr));
    // The geometry reply places a window relative to its parent, so the origin in root pixels
    // needs a separate request. A window that closes in between makes a reply null and counts as
    // no focus.
    auto origin = wrap(xcb_translate_coordinates_reply(
        x.c, xcb_translate_coordinates(x.c, focus->focus, x.screen->root, 0, 0), nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    // Integer halves: an origin of (100, 50) and a size of 801x600 give (500, 350).
    return QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
}

} // namespace

QList<DisplayDescription> arrangeDisplays(const QList<OutputReading>& outputs)
{
    QList<DisplayDescription> displays;
    // Runs parallel to displays by index, so it is valid only until the list is sorted; the search
    // for twins has to come before that.
    QList<std::optional<EdidIdentity>> identities;
    for (const OutputReading& output : outputs) {
        DisplayDescription d;
        d.connector = output.connector;
        const auto identity = parseEdid(output.edid);
        if (identity)
            d.productName = identity->monitorName;
        d.displayId = displayIdFor(output.edid, output.connector);
        d.primary = output.primary;
        d.pixelRect = output.pixelRect;
        d.scaleFactor = output.scaleFactor > 0 ? output.scaleFactor : 1.0;
        displays.append(d);
        identities.append(identity);
    }
    // Two monitors of the same model without serial numbers share their EDID
    // identity; the connector then tells them apart.
    for (qsizetype i = 0; i < displays.size(); ++i) {
        if (!identities[i])
            continue;
        // EDID keys are compared, not the ids being rewritten, so every one of the twins gets an
        // id from its connector. Such an id differs from what displayIdFor() returns for the same
        // output.
        for (qsizetype j = 0; j < displays.size(); ++j) {
            if (j != i && identities[j] && edidKey(*identities[j]) == edidKey(*identities[i])) {
                displays[i].displayId =
                    nonZero(fnv1a(edidKey(*identities[i]) + ":connector:" + displays[i].connector.toUtf8()));
                break;
            }
        }
    }
    if (displays.isEmpty())
        return displays;

    auto byPosition = [](const DisplayDescription& a, const DisplayDescription& b) {
        if (a.pixelRect.x() != b.pixelRect.x())
            return a.pixelRect.x() < b.pixelRect.x();
        return a.pixelRect.y() < b.pixelRect.y();
    };
    // Stable, so mirrored outputs at the same position keep the order in which they were read.
    std::stable_sort(displays.begin(), displays.end(), byPosition);
    // The choice falls to the first display marked primary, then to the one covering pixel (0, 0),
    // then to the leftmost.
    auto primary = std::find_if(displays.begin(), displays.end(), [](const auto& d) { return d.primary; });
    if (primary == displays.end())
        primary = std::find_if(displays.begin(), displays.end(),
                               [](const auto& d) { return d.pixelRect.contains(0, 0); });
    if (primary == displays.end())
        primary = displays.begin();
    // Leaves exactly one display marked, even if the readings marked several or none.
    for (auto it = displays.begin(); it != displays.end(); ++it)
        it->primary = it == primary;
    // Brings the primary to the front and keeps the others in order: displays A, B, C from left to
    // right with B primary become B, A, C.
    std::stable_partition(displays.begin(), displays.end(), [](const auto& d) { return d.primary; });

    const CoordinateSpace space = coordinateSpaceOf(displays);
    // Possible only now that the primary is first. Beside a 1920x1080 primary at the origin, a
    // 1280x1024 display at (1920, 0) gets y 1080 - 1024 = 56 when both scales are 1.
    for (DisplayDescription& d : displays)
        d.frame = space.specRectFromPixelRect(QRectF(d.pixelRect));
    return displays;
}

quint32 displayIdFor(const QByteArray& edid, const QString& connector)
{
    // The same monitor keeps its id on another connector; without a readable EDID the id belongs
    // to the connector instead.
    if (const auto identity = parseEdid(edid))
        return nonZero(fnv1a(edidKey(*identity)));
    return nonZero(fnv1a("connector:" + connector.toUtf8()));
}

QList<DisplayDescription> activeDisplays()
{
    const Connection x;
    if (!x.ok())
        return {};
    return arrangeDisplays(readOutputs(x));
}

std::optional<DisplayDescription> mainDisplay()
{
    const Connection x;
    if (!x.ok())
        return std::nullopt;
    const QList<DisplayDescription> displays = arrangeDisplays(readOutputs(x));
    if (displays.isEmpty())
        return std::nullopt;
    // The display with the focused window comes before the primary one, which is the answer when
    // nothing has focus or the window's centre lies off every display.
    if (const auto centre = focusedWindowCentre(x)) {
        for (const DisplayDescription& d : displays)
            if (d.pixelRect.contains(*centre))
                return d;
    }
    return displays.first();
}

CoordinateSpace coordinateSpaceOf(const QList<DisplayDescription>& displays)
{
    CoordinateSpace space;
    if (displays.isEmpty())
        return space;
    // Takes the first entry as the primary without looking at its flag, so the list must be in the
    // order arrangeDisplays() gives it. The primary is also part of space.displays.
    space.primaryPixels = displays.first().pixelRect;
    space.scaleFactor = displays.first().scaleFactor;
    for (const DisplayDescription& d : displays)
        space.displays.append({d.pixelRect, d.scaleFactor});
    return space;
}

CoordinateSpace currentCoordinateSpace()
{
    return coordinateSpaceOf(activeDisplays());
}

QRectF specRectFromPixelRect(const QRectF& pixels)
{
    // Reads the displays from the X server on every call; for several related conversions, one
    // CoordinateSpace saves the round trips and keeps the results consistent.
    return currentCoordinateSpace().specRectFromPixelRect(pixels);
}

QRectF pixelRectFromSpecRect(const QRectF& points)
{
    return currentCoordinateSpace().pixelRectFromSpecRect(points);
}

} // namespace Displays
} // namespace platform
