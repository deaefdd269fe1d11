/*
 * Turns one annotation entity into a map of plain values, and such a map back into typed fields.
 * Both directions share the header's keys, so a change to what snapshotOf writes under a key must
 * be matched in read. Bounds make the trip as text, written by boundsText and parsed by
 * boundsFromText.
 */
#include "annotation/EntitySnapshot.h"

#include "annotation/ZTTextView.h"

#include <QStringList>

namespace EntitySnapshot {

QString boundsText(const QRectF& rect)
{
    // asprintf ignores the locale: always a decimal point.
    return QString::asprintf("%f:%f:%f:%f", rect.x(), rect.y(), rect.width(), rect.height());
}

QRectF boundsFromText(const QString& text)
{
    // Short text still parses: "1:2:3" gives x 1, y 2, width 3 and height 0. A part that is no
    // number also reads as 0.
    const QStringList parts = text.split(QLatin1Char(':'));
    auto part = [&](int i) { return i < parts.size() ? static_cast<double>(parts.at(i).toFloat()) : 0.0; };
    return {part(0), part(1), part(2), part(3)};
}

QVariantMap snapshotOf(const ZTBasicCustomView& entity)
{
    const auto* text = dynamic_cast<const ZTTextView*>(&entity);
    QVariantMap snapshot;
    snapshot.insert(kBounds, boundsText(text ? text->frame() : entity.vctualRect()));
    snapshot.insert(kIDName, entity.viewId());
    snapshot.insert(kFocusOn, entity.isFocusOn());
    snapshot.insert(kDragPoints, entity.dragPoints());
    snapshot.insert(kLineWidth, entity.lineWidth());
    snapshot.insert(kColor, entity.color());
    snapshot.insert(kNeedBorder, false);
    if (text) {
        snapshot.insert(kFont, text->font());
        snapshot.insert(kText, text->text());
    }
    return snapshot;
}

Fields read(const QVariantMap& snapshot)
{
    Fields fields;
    fields.bounds = boundsFromText(snapshot.value(kBounds).toString());
    fields.kind = snapshot.value(kIDName).toString();
    fields.focusOn = snapshot.value(kFocusOn).toBool();
    fields.dragPoints = snapshot.value(kDragPoints).toList();
    fields.lineWidth = snapshot.value(kLineWidth).toInt();
    fields.color = snapshot.value(kColor).value<QColor>();
    fields.font = snapshot.value(kFont).value<QFont>();
    // The key's presence marks a text entity, so one whose text is empty still counts.
    fields.hasText = snapshot.contains(kText);
    fields.text = snapshot.value(kText).toString();
    return fields;
}

} // namespace EntitySnapshot
