#include "app/WindowGallery.h"

#include "app/ControlsGallery.h"
#include "app/MainWindow.h"
#include "platform/SystemLog.h"
#include "recording/ZTVolumeWIndowController.h"
#include "recording/audio/AudioKextManager.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace app::WindowGallery {
namespace {

using Factory = std::function<std::unique_ptr<QWidget>()>;

// One entry per window the program can show; new windows add themselves here.
std::vector<std::pair<QString, Factory>> windows()
{
    std::vector<std::pair<QString, Factory>> all = {
        {QStringLiteral("main-window"), [] { return std::make_unique<MainWindow>(); }},
        {QStringLiteral("volume-sheet"), [] {
             return std::make_unique<ZTVolumeWIndowController>(3, AudioKextManager::getDefaultAudioOutputName(),
                                                               AudioKextManager::getDefaultAudioInputName());
         }},
    };
    for (auto& control : ControlsGallery::windows())
        all.push_back(std::move(control));
    return all;
}

bool render(QWidget& window, const QString& path)
{
    window.show();
    window.raise();
    // Let the window manager map and the widgets paint.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    return window.grab().save(path, "PNG");
}

} // namespace

int renderAll(const QString& folder)
{
    QDir().mkpath(folder);
    int failures = 0;
    for (const auto& [name, make] : windows()) {
        auto window = make();
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!render(*window, path)) {
            platform::systemLog(QStringLiteral("cannot write %1").arg(path), platform::LogLevel::Error);
            ++failures;
        }
    }
    return failures;
}

} // namespace app::WindowGallery
