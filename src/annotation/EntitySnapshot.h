#pragma once
// The snapshot of one entity that the editor view draws from: a map with
// the keys below, built afresh for every redraw in the order of the
// manager's list. Bounds travel as the text "x:y:w:h" (six decimals each),
// drag points as the entity's own list of drag-point records.
//
// Main thread only.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class ZTBasicCustomView;

namespace EntitySnapshot {

inline const QString kBounds = QStringLiteral("EntityBounds");
inline const QString kIDName = QStringLiteral("EntityIDName");
inline const QString kFocusOn = QStringLiteral("EntityFocusOn");
inline const QString kDragPoints = QStringLiteral("EntityDragPoints");
inline const QString kLineWidth = QStringLiteral("EntityDrawLineWidth");
inline const QString kColor = QStringLiteral("EntityDrawColor");
inline const QString kNeedBorder = QStringLiteral("EntityNeedBorder");
inline const QString kFont = QStringLiteral("EntityFont"); // text only
inline const QString kText = QStringLiteral("EntityText"); // text only

// A committed text entity gives its frame (screen points) as bounds, every
// other entity its bounds in the editor view.
QVariantMap snapshotOf(const ZTBasicCustomView& entity);

// "%f:%f:%f:%f" of x, y, width and height, and back (the first four parts as
// single-precision numbers; missing parts read as 0).
QString boundsText(const QRectF& rect);
QRectF boundsFromText(const QString& text);

// One snapshot as the view reads it.
struct Fields {
    QRectF bounds;
    QString kind;
    bool focusOn = false;
    QVariantList dragPoints;
    int lineWidth = 0;
    QColor color;
    QFont font;
    bool hasText = false;
    QString text;
};
Fields read(const QVariantMap& snapshot);

} // namespace EntitySnapshot
