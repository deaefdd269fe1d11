/*
 * Asks the X server questions over the connection Qt already holds, keeping no state between
 * calls. The helper x11() finds Qt's X11 interface and the rest reach it through qtConnection(),
 * so without X they give null, 0 or false. The compositor and window checks block for one round
 * trip per request and free the replies, which xcb allocates with malloc.
 */
#include "platform/X11Connection.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>

namespace platform::X11Connection {
namespace {

// Null when there is no application object, when it is a plain QCoreApplication, or when Qt runs
// on a platform other than X11.
QNativeInterface::QX11Application* x11()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

xcb_connection_t* qtConnection()
{
    auto* native = x11();
    return native ? native->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : 0;
}

bool isCompositingManagerRunning()
{
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return false;
    // The selection is per X screen; Qt opens the display's default screen, 0
    // on every desktop we run on.
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    // The 1 is only_if_exists: a name nobody has interned gives XCB_ATOM_NONE instead of a new
    // atom, and then nothing can own the selection.
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()),
                                       nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool running = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
}

bool isWindowOnScreen(xcb_window_t window)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || window == XCB_WINDOW_NONE)
        return false;
    // Errors (a window that is gone) are taken here rather than left to
    // Qt's event reader.
    const auto viewable = [connection](xcb_window_t w) {
        xcb_generic_error_t* error = nullptr;
        auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, w), &error);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        std::free(error);
        return shown;
    };
    if (viewable(window))
        return true;
    // The window just below the root: the window manager's frame around it.
    xcb_window_t top = window;
    // Climbs towards the root. For a client in a frame, the first pass moves top to the frame and
    // the second finds the root as its parent and stops. The limit of 16 bounds the round trips.
    for (int depth = 0; depth < 16; ++depth) {
        xcb_generic_error_t* error = nullptr;
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, top), &error);
        std::free(error);
        if (!tree)
            return false;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == XCB_WINDOW_NONE || parent == root)
            break;
        top = parent;
    }
    // If top is still the window there is no frame, and the window itself was already found not
    // viewable.
    return top != window && viewable(top);
}

} // namespace platform::X11Connection
