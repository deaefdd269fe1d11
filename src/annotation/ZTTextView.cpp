/*
 * Builds the committed text entity around a frame fixed at construction.
 */
#include "annotation/ZTTextView.h"

ZTTextView::ZTTextView(const QRectF& frame)
    : mFrame(frame)
{
    mViewID = QStringLiteral("");
}
