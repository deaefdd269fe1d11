#pragma once

// Small calls of the common framework: finding the older edition's settings
// domain, opening web addresses and showing a warning box.
//
// GetCompatibleBundleIdentifier and isWebAddress are thread-safe; OpenURL and
// ShowWarningBoxWithTitle are main thread only.

#include <QString>

class QUrl;

class QWidget;

class CommUtils {
public:
    CommUtils() = delete;

    // The settings domain to fall back on for an older edition's identifier:
    // the identifier itself when its settings file exists, else a null text.
    static QString GetCompatibleBundleIdentifier(const QString& oldBundleId);

    // True for a valid http or https address with a host: the only web
    // addresses the program opens or hands on.
    static bool isWebAddress(const QUrl& url);

    // Opens a web or mail address in the desktop's handler. Only http, https
    // and mailto addresses are opened; false for anything else or on failure.
    static bool OpenURL(const QString& url);

    // A modal warning alert with one button ("Button:OK" when no title is given).
    static void ShowWarningBoxWithTitle(const QString& title, const QString& prompt,
                                        QWidget* parentWindow, const QString& buttonTitle);
};
