#pragma once
// The window gallery's pages, one function per subsystem, each listing the
// windows of that subsystem with sample content. Main thread only.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace app::WindowGallery {

using Factory = std::function<std::unique_ptr<QWidget>()>;
using Pages = std::vector<std::pair<QString, Factory>>;

// Short clips with moving pictures (made once, in a temporary folder), so
// that lists show real pictures, sizes and durations.
const QStringList& sampleRecordings();

Pages shellPages();
Pages schedulePages();
Pages conversionPages();
Pages regionPages();
Pages sharingPages();
Pages preferencesPages();
Pages menusPages();

} // namespace app::WindowGallery
