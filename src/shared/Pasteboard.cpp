/*
 * Replaces the clipboard's content with a text and reads it back to confirm.
 */
#include "shared/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Tamsel {

bool copyToPasteboard(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Null without an application or with a non-GUI one, where clipboard() must not be used.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

} // namespace Tamsel
