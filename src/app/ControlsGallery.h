#pragma once
// The program's own controls in their states, one small window per control
// family, for the window gallery (WindowGallery.cpp). Main thread only.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace app::ControlsGallery {

using Factory = std::function<std::unique_ptr<QWidget>()>;

std::vector<std::pair<QString, Factory>> windows();

} // namespace app::ControlsGallery
