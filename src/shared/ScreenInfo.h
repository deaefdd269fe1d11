#pragma once
// ScreenInfo: the small value that describes one display (product name,
// frame, display identifier, scale factor). The frame is in global points,
// origin at the bottom-left corner of the primary display, y upwards.
//
// Archived under the coder keys "tools.screen.name", "tool.screen.displayId",
// "tool.screen.frame" and "tool.screen.scaleFactor"; the settings store and the
// last-region records keep it in that form.
//
// Thread-safe: an immutable value; copies share nothing.

#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <optional>

class ScreenInfo {
public:
    // All fields absent/zero: an empty name, the zero frame, identifier 0, scale 0.
    ScreenInfo() = default;
    ScreenInfo(const QString& screenName, const QRectF& screenFrame, qint64 screenDisplayId,
               double screenScaleFactor);

    // The product name; an absent name reads as the empty text.
    QString GetScreenName() const;
    QRectF GetScreenFrame() const;
    qint64 GetDisplayID() const;
    double GetScaleFactor() const;

    // Multi-line log text with the name, the frame and the scale factor.
    QString description() const;

    // A "ScreenInfo" archive object with the four coder keys.
    QVariantMap encodeWithCoder() const;
    // Nothing when the map is not a "ScreenInfo" object; missing keys read as
    // absent name, zero frame, identifier 0 and scale factor 0.
    static std::optional<ScreenInfo> initWithCoder(const QVariantMap& coder);

    bool operator==(const ScreenInfo& other) const = default;

private:
    QString m_name;          // null when absent
    QRectF m_frame;
    qint64 m_displayId = 0;
    double m_scaleFactor = 0.0;
};
