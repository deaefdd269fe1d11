#include "OtherXClient.h"

#include <cstdlib>

namespace testsupport {

OtherXClient::OtherXClient()
{
    m_c = xcb_connect(nullptr, nullptr);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    m_symbols = xcb_key_symbols_alloc(m_c);
}

OtherXClient::~OtherXClient()
{
    // The server drops a closed connection's grabs only when it gets to it,
    // which may be after we or the next test have asked for the same keys.
    ungrabAll();
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_c);
}

bool OtherXClient::grab(xcb_keysym_t keysym, quint16 modifiers)
{
    bool all = true;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    for (xcb_keycode_t* k = codes; k && *k; ++k) {
        auto cookie = xcb_grab_key_checked(m_c, 1, m_root, modifiers, *k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(m_c, cookie)) {
            std::free(error);
            all = false;
        }
    }
    std::free(codes);
    return all;
}

bool OtherXClient::grabButton(quint8 button, quint16 modifiers)
{
    auto cookie = xcb_grab_button_checked(m_c, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE,
                                          button, modifiers);
    xcb_generic_error_t* error = xcb_request_check(m_c, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

void OtherXClient::ungrabAll()
{
    // Waits for the server: a grab asked for next, on another connection,
    // must find the keys and buttons free.
    xcb_ungrab_key(m_c, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
    const auto cookie = xcb_ungrab_button_checked(m_c, XCB_BUTTON_INDEX_ANY, m_root, XCB_MOD_MASK_ANY);
    std::free(xcb_request_check(m_c, cookie));
}

} // namespace testsupport
