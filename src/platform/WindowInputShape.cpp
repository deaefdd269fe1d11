/*
 * Sets, resets and reads back a window's input region through the X shape extension, on the
 * connection Qt itself uses. Each call first makes sure that there is a connection, a native
 * window and the extension, and gives up otherwise. The two setters then wait for the server's
 * verdict, so their result tells whether the change was accepted.
 */
#include "platform/WindowInputShape.h"

#include "platform/X11Connection.h"

#include <QWindow>

#include <xcb/shape.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace platform::WindowInputShape {
namespace {

// The handle is tested first because winId() would create the native window as a side effect.
xcb_window_t nativeWindow(QWindow* window)
{
    if (!window || !window->handle())
        return XCB_WINDOW_NONE;
    return static_cast<xcb_window_t>(window->winId());
}

// Must come before any shape request: xcb puts a connection into an error state when a request
// needs an absent extension, and this connection is Qt's own.
bool hasShapeExtension(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present;
}

} // namespace

bool setInputRegion(QWindow* window, const QRegion& logicalRegion)
{
    xcb_connection_t* c = X11Connection::qtConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || id == XCB_WINDOW_NONE || !hasShapeExtension(c))
        return false;
    const qreal ratio = window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1.0;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : logicalRegion) {
        // Whole X pixels that cover the logical rectangle.
        const int left = static_cast<int>(std::floor(r.x() * ratio));
        // Edges are rounded outwards: at ratio 1.5, a rectangle with y 1 and height 2 covers
        // pixels 1 up to, not including, 5.
        const int top = static_cast<int>(std::floor(r.y() * ratio));
        const int right = static_cast<int>(std::ceil((r.x() + r.width()) * ratio));
        const int bottom = static_cast<int>(std::ceil((r.y() + r.height()) * ratio));
        if (right <= left || bottom <= top)
            continue;
        rectangles.push_back({static_cast<int16_t>(left), static_cast<int16_t>(top),
                              static_cast<uint16_t>(right - left), static_cast<uint16_t>(bottom - top)});
    }
    // Rounding outwards can make neighbouring rectangles overlap, so no ordering is promised to
    // the server. SO_SET replaces the former region, and zero rectangles leave an empty one.
    const xcb_void_cookie_t cookie = xcb_shape_rectangles_checked(
        c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
        static_cast<uint32_t>(rectangles.size()), rectangles.empty() ? nullptr : rectangles.data());
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

bool resetInputRegion(QWindow* window)
{
    xcb_connection_t* c = X11Connection::qtConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || id == XCB_WINDOW_NONE || !hasShapeExtension(c))
        return false;
    // A mask of NONE removes the region altogether, unlike an empty rectangle list, which would
    // shut out all input.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_shape_mask_checked(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE));
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

std::optional<QList<QRect>> inputRectangles(QWindow* window)
{
    xcb_connection_t* c = X11Connection::qtConnection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || id == XCB_WINDOW_NONE || !hasShapeExtension(c))
        return std::nullopt;
    xcb_shape_get_rectangles_reply_t* reply =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_INPUT), nullptr);
    if (!reply)
        return std::nullopt;
    QList<QRect> result;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    const int count = xcb_shape_get_rectangles_rectangles_length(reply);
    for (int i = 0; i < count; ++i)
        result.append(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
    // The rectangles point into the reply's memory, so it is freed only after they are copied.
    std::free(reply);
    return result;
}

} // namespace platform::WindowInputShape
