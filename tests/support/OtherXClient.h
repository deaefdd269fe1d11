#pragma once
// Another X client on the test desktop's server, holding key and button
// grabs on the root window as another program would (a hot-key daemon, a
// window manager's mouse bindings).
//
// Not thread-safe: one test thread uses it.

#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace testsupport {

class OtherXClient {
public:
    OtherXClient();
    ~OtherXClient();
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    // True when every keycode of the symbol could be grabbed with the modifiers.
    bool grab(xcb_keysym_t keysym, quint16 modifiers);
    // True when the button could be grabbed with the modifiers (asynchronous:
    // a press that matches is this client's and reaches no window).
    bool grabButton(quint8 button, quint16 modifiers);
    // Lets go of every grab; returns once the server has done so.
    void ungrabAll();

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

} // namespace testsupport
