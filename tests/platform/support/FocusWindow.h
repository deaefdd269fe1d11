#pragma once
// A bare X window of the test's own at an exact root position (override
// redirect: the window manager neither moves nor decorates it) that can take
// the keyboard focus. Other tests may move the focus at any time, so a test
// checks hasFocus() after the call it measures and tries again when it lost it.
//
// Header-only (the desktop tests of several folders use it). One thread.

#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <unistd.h>

namespace testdesktop {

class FocusWindow {
public:
    explicit FocusWindow(const QRect& pixels)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, pixels.x(), pixels.y(),
                          pixels.width(), pixels.height(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
        // Mapping an override-redirect window is immediate; wait for the server to show it.
        for (int i = 0; i < 500 && !viewable(); ++i)
            usleep(10000);
    }
    ~FocusWindow()
    {
        if (m_window)
            xcb_destroy_window(m_c, m_window);
        xcb_disconnect(m_c);
    }
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    bool viewable() const
    {
        if (!m_window)
            return false;
        auto* reply = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    // Gives it the focus; true when the server then reports it focused.
    bool takeFocus()
    {
        if (!viewable())
            return false;
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        return hasFocus();
    }

    bool hasFocus() const
    {
        auto* reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const bool result = reply && reply->focus == m_window;
        std::free(reply);
        return result;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
};

} // namespace testdesktop
