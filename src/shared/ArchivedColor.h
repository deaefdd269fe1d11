#pragma once

// A colour kept in the settings store (click-ring colours and the like):
// calibrated red, green, blue and alpha components, each 0..1.
//
// Archived as an object of class "NSColor" with the coder keys "red",
// "green", "blue" and "alpha" (numbers). A colour without all four numbers
// does not decode.
//
// Thread-safe: a plain value.

#include <QVariantMap>
#include <optional>

struct ArchivedColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;

    static ArchivedColor fromRgba(double red, double green, double blue, double alpha = 1.0)
    {
        return ArchivedColor{red, green, blue, alpha};
    }

    QVariantMap encodeWithCoder() const;
    static std::optional<ArchivedColor> initWithCoder(const QVariantMap& coder);

    friend bool operator==(const ArchivedColor&, const ArchivedColor&) = default;
};
