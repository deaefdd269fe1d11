/*
 * Takes and gives back the X keyboard grab and asks whether a compositing manager runs, over the
 * xcb connection Qt itself uses. Each call fetches that connection afresh and keeps no state, so
 * the grab lives only in the X server. Without a QGuiApplication, or on a platform other than X11,
 * there is no connection: grabbing and the compositing query answer false, and releasing does
 * nothing.
 */
#include "platform/KeyboardGrab.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::KeyboardGrab {
namespace {

xcb_connection_t* qtConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool grab(quintptr windowId, int timeoutMs)
{
    xcb_connection_t* c = qtConnection();
    if (!c || windowId == 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            c,
            xcb_grab_keyboard(c, 1, static_cast<xcb_window_t>(windowId), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                              XCB_GRAB_MODE_ASYNC),
            nullptr);
        // The reply is null when the request itself failed; that counts as a refusal and is
        // retried like one.
        const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (ok)
            return true;
        // Checked after the attempt, so a timeout of 0 still tries once.
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(20);
    }
}

void release()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return;
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    // xcb only buffers the ungrab request; without the flush the keyboard could stay grabbed until
    // something else is sent.
    xcb_flush(c);
}

bool isCompositing()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return false;
    // ":0.1" names screen 1; ":0" screen 0.
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.indexOf(QLatin1Char('.'), colon + 1);
    const int screenNumber = colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false; // nobody ever owned it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace platform::KeyboardGrab
