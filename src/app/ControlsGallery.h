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

namespace app::ControlsGallery {

using Factory = WindowGallery::Factory;

WindowGallery::Pages windows();

} // namespace app::ControlsGallery
