#pragma once
// The live annotation as the window gallery shows it: the editor box with
// its palette and style bar (for a drawing tool and for text), and a drawing
// with every kind of annotation over a page, made through the real manager.
// Main thread only.

#include <QWidget>
#include <memory>

namespace app::AnnotationGallery {

// The editor box under a toolbar strip; "text" shows the font list.
std::unique_ptr<QWidget> makeEditorPreview(bool textTool);
// The seven kinds drawn over a page.
std::unique_ptr<QWidget> makeDrawingPreview();

} // namespace app::AnnotationGallery
