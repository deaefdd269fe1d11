/*
 * Finds, parses and draws SVG resources, with both public functions going through one lookup that
 * keeps a renderer per name for the life of the program.
 */
#include "annotation/AnnotationImages.h"

#include "platform/BundleInfo.h"
#include "shared/Log.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace AnnotationImages {
namespace {

// Null entries remember images that could not be loaded.
QSvgRenderer* renderer(const QString& name)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const auto found = cache.constFind(name);
    // Found is tested apart from null, since a stored null is a final answer.
    if (found != cache.constEnd())
        return found->get();
    std::shared_ptr<QSvgRenderer> loaded;
    const QString path = platform::BundleInfo::pathForResource(QStringLiteral("images/") + name, QStringLiteral("svg"));
    if (!path.isEmpty()) {
        loaded = std::make_shared<QSvgRenderer>(path);
        if (!loaded->isValid())
            loaded.reset();
    }
    if (!loaded)
        Log(QStringLiteral("annotation image missing: %1").arg(name));
    cache.insert(name, loaded);
    // The cache keeps ownership. Entries are never replaced or removed, so the pointer survives
    // later insertions.
    return loaded.get();
}

} // namespace

bool exists(const QString& name)
{
    return renderer(name) != nullptr;
}

void paint(QPainter& painter, const QString& name, const QRectF& target)
{
    if (QSvgRenderer* svg = renderer(name))
        svg->render(&painter, target);
}

} // namespace AnnotationImages
