#pragma once
// The program's own controls in their states, one small window per control
// family, for the window gallery (WindowGallery.cpp). Main thread only.

#include "app/WindowGalleryPages.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PopoverWindowContentView;
class ZTViewMenu;

namespace app::ControlsGallery {

using Factory = WindowGallery::Factory;

WindowGallery::Pages windows();

// A popover as its window draws it (shadow, body, arrow, menu), at rest
// below the widget it points at, so the gallery can picture it. Takes both.
class PopoverSample : public QWidget {
public:
    PopoverSample(ZTViewMenu* menu, QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_anchor = nullptr;
    PopoverWindowContentView* m_content = nullptr;
};

} // namespace app::ControlsGallery
