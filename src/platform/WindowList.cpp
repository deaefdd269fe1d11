/*
 * Lists the windows visible on the current desktop, topmost first, with their frame bounds in the
 * model's points. onScreenWindows() opens its own X connection, interns the atoms, collects raw
 * readings bottom first and passes them to arrangeWindows(). That last step filters, reverses and
 * converts the readings without talking to the X server through this connection, so it can run on
 * prepared readings. A window that vanishes during the reading is left out.
 */
#include "platform/WindowList.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::WindowList {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// xcb replies are allocated with malloc and belong to the caller. A failed request gives a null
// reply, so callers test the wrapper before using it.
template <typename T>
Reply<T> wrap(T* reply)
{
    return Reply<T>(reply, &std::free);
}

constexpr quint32 kAllDesktops = 0xFFFFFFFFu;

// Owns one connection for the length of a listing. ok() must hold before c or screen is used;
// copying is disabled because two owners would disconnect twice.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;

    Connection()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        // xcb_connect returns an object even on failure, and it still has to be released. Leaving
        // c set lets the destructor do so, while the null screen makes ok() false.
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // The display string selects the screen: ":0.1" gives 1, so one root is skipped. If the
        // server has fewer roots, screen stays null.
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

struct Atoms {
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t wmDesktop = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t wmStateHidden = XCB_ATOM_NONE;
    xcb_atom_t wmWindowType = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t wmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
};

Atoms internAtoms(xcb_connection_t* c)
{
    // The order must match the fields of Atoms, which are filled by position at the end.
    const char* names[] = {"_NET_CLIENT_LIST_STACKING", "_NET_CURRENT_DESKTOP", "_NET_WM_DESKTOP",
                           "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                           "_NET_FRAME_EXTENTS", "_NET_WM_NAME", "UTF8_STRING"};
    // All requests are sent before any reply is awaited, so nine atoms cost about one round trip
    // instead of nine.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : names)
        cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    for (auto cookie : cookies) {
        auto reply = wrap(xcb_intern_atom_reply(c, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8]};
}

// The length counts 4-byte units whatever the property's format, so the default of 1024 fetches at
// most 4096 bytes.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, uint32_t longs = 1024)
{
    return xcb_get_property(c, 0, window, property, type, 0, longs);
}

// 32-bit items of a property reply (CARDINAL, WINDOW, ATOM).
std::vector<uint32_t> longsOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto reply = wrap(xcb_get_property_reply(c, cookie, nullptr));
    std::vector<uint32_t> result;
    // A property that is not set comes back with format 0, and one of another type with no data;
    // both end as an empty list.
    if (!reply || reply->format != 32)
        return result;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: four frame extents arrive as 16 bytes and give 4 items.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    result.assign(data, data + count);
    return result;
}

QByteArray bytesOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto reply = wrap(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QString atomName(xcb_connection_t* c, xcb_atom_t atom)
{
    auto reply = wrap(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// No value means that the property could not be read; arrangeWindows() then skips its desktop
// filter.
std::optional<quint32> currentDesktopOf(const Connection& x, const Atoms& atoms)
{
    const auto values = longsOf(x.c, askProperty(x.c, x.screen->root, atoms.currentDesktop, XCB_ATOM_CARDINAL, 1));
    if (values.empty())
        return std::nullopt;
    return values.front();
}

// The windows to look at, bottom first: the window manager's stacking list,
// else the root window's children.
std::vector<xcb_window_t> stackBottomFirst(const Connection& x, const Atoms& atoms)
{
    const auto clients = longsOf(x.c, askProperty(x.c, x.screen->root, atoms.clientListStacking, XCB_ATOM_WINDOW));
    if (!clients.empty())
        return std::vector<xcb_window_t>(clients.begin(), clients.end());
    // X also reports children from bottom to top, so both sources give the same order.
    auto tree = wrap(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.screen->root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

QList<WindowReading> readWindows(const Connection& x, const Atoms& atoms)
{
    const std::vector<xcb_window_t> windows = stackBottomFirst(x, atoms);
    // The cookies of one window's requests. Each must be redeemed by its matching reply call on
    // the same connection.
    struct Pending {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents, state, types, desktop, wmClass, netName, name;
    };
    // All requests go out before the first reply is read.
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t w : windows) {
        pending.push_back({w, xcb_get_window_attributes(x.c, w), xcb_get_geometry(x.c, w),
                           xcb_translate_coordinates(x.c, w, x.screen->root, 0, 0),
                           askProperty(x.c, w, atoms.frameExtents, XCB_ATOM_CARDINAL, 4),
                           askProperty(x.c, w, atoms.wmState, XCB_ATOM_ATOM),
                           askProperty(x.c, w, atoms.wmWindowType, XCB_ATOM_ATOM),
                           askProperty(x.c, w, atoms.wmDesktop, XCB_ATOM_CARDINAL, 1),
                           askProperty(x.c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                           askProperty(x.c, w, atoms.wmName, atoms.utf8String),
                           askProperty(x.c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY)});
    }
    QList<WindowReading> result;
    for (Pending& p : pending) {
        // Every reply is fetched before any check can skip the window; otherwise unread replies
        // would pile up in the connection.
        auto attributes = wrap(xcb_get_window_attributes_reply(x.c, p.attributes, nullptr));
        auto geometry = wrap(xcb_get_geometry_reply(x.c, p.geometry, nullptr));
        auto origin = wrap(xcb_translate_coordinates_reply(x.c, p.origin, nullptr));
        const auto extents = longsOf(x.c, p.extents);
        const auto states = longsOf(x.c, p.state);
        const auto types = longsOf(x.c, p.types);
        const auto desktop = longsOf(x.c, p.desktop);
        const QByteArray wmClass = bytesOf(x.c, p.wmClass);
        const QByteArray netName = bytesOf(x.c, p.netName);
        const QByteArray name = bytesOf(x.c, p.name);
        if (!attributes || !geometry || !origin)
            continue; // gone meanwhile
        // Input-only windows can never show anything.
        if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;

        WindowReading r;
        r.windowId = p.window;
        r.clientPixels = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        // The property's order is left, right, top, bottom. Without four values the margins of the
        // reading stay as they were.
        if (extents.size() == 4) {
            r.frameLeft = static_cast<int>(extents[0]);
            r.frameRight = static_cast<int>(extents[1]);
            r.frameTop = static_cast<int>(extents[2]);
            r.frameBottom = static_cast<int>(extents[3]);
        }
        r.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        for (uint32_t state : states)
            if (state == atoms.wmStateHidden)
                r.hidden = true;
        for (uint32_t type : types) {
            // Waits for a reply of its own for each type. That does not disturb the outstanding
            // requests, since xcb matches replies by sequence number. "_NET_WM_WINDOW_TYPE_DOCK"
            // is shortened to "DOCK", the form arrangeWindows() looks for.
            QString typeName = atomName(x.c, type);
            typeName.remove(QStringLiteral("_NET_WM_WINDOW_TYPE_"));
            r.windowTypes.append(typeName);
        }
        if (!desktop.empty())
            r.desktop = desktop.front();
        // WM_CLASS holds the instance name and the class name, each ending in NUL.
        const QList<QByteArray> classParts = wmClass.split('\0');
        // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part; the class name is the
        // second.
        if (classParts.size() >= 2)
            r.wmClass = QString::fromLocal8Bit(classParts.at(1));
        // The UTF-8 title is preferred; the older property serves windows that do not set it.
        r.title = !netName.isEmpty() ? QString::fromUtf8(netName) : QString::fromLocal8Bit(name);
        result.append(r);
    }
    return result;
}

} // namespace

QList<WindowDescription> arrangeWindows(const QList<WindowReading>& bottomFirst,
                                        std::optional<quint32> currentDesktop, const CoordinateSpace& space)
{
    QList<WindowDescription> result;
    // Walking backwards turns the bottom-first readings into a topmost-first result.
    for (auto it = bottomFirst.crbegin(); it != bottomFirst.crend(); ++it) {
        const WindowReading& r = *it;
        if (!r.viewable || r.hidden || r.clientPixels.isEmpty())
            continue;
        if (r.windowTypes.contains(QStringLiteral("DOCK")) || r.windowTypes.contains(QStringLiteral("DESKTOP")))
            continue;
        // A window is dropped only when both desktops are known and differ: with desktop 1
        // current, one on 2 goes, while one on all desktops or without a desktop stays.
        if (currentDesktop && r.desktop && *r.desktop != kAllDesktops && *r.desktop != *currentDesktop)
            continue;
        // Grows the client area by the window manager's borders. A client of 800 by 600 at (100,
        // 130) with margins of 1 and a top of 30 becomes 802 by 631 at (99, 100).
        const QRect frame = r.clientPixels.adjusted(-r.frameLeft, -r.frameTop, r.frameRight, r.frameBottom);
        WindowDescription d;
        d.windowId = r.windowId;
        d.bounds = space.specRectFromPixelRect(QRectF(frame));
        d.ownerName = r.wmClass;
        d.title = r.title;
        result.append(d);
    }
    return result;
}

QList<WindowDescription> onScreenWindows()
{
    const Connection x;
    // Without a usable display the answer is an empty list, the same as when no window qualifies.
    if (!x.ok())
        return {};
    const Atoms atoms = internAtoms(x.c);
    const QList<WindowReading> readings = readWindows(x, atoms);
    return arrangeWindows(readings, currentDesktopOf(x, atoms), Displays::currentCoordinateSpace());
}

} // namespace platform::WindowList
