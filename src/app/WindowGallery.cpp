/*
 * Joins named window factories into one list and renders them to PNG files. For each language,
 * renderAll builds the wanted windows one at a time, lets each paint, saves its picture and counts
 * the failures. A PrivateSession has to exist before that, because it works by changing
 * environment variables, which reach only code that reads them afterwards.
 */
#include "app/WindowGallery.h"

#include "app/AnnotationGallery.h"
#include "app/ControlsGallery.h"
#include "app/WindowGalleryPages.h"
#include "platform/SecretStore.h"
#include "platform/SystemLog.h"
#include "recording/ZTVolumeWIndowController.h"
#include "recording/audio/AudioKextManager.h"
#include "shared/Lang.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QThread>

namespace app::WindowGallery {
namespace {

// Every window the program can show. A subsystem lists its windows in a page
// function of its own (WindowGalleryPages.h); this list only joins them.
Pages windows()
{
    // Each entry holds a factory rather than a window, so the listed windows that the name filter
    // skips are not built by this list.
    Pages pages = {
        {QStringLiteral("volume-sheet"), [] {
             return std::make_unique<ZTVolumeWIndowController>(3, AudioKextManager::getDefaultAudioOutputName(),
                                                               AudioKextManager::getDefaultAudioInputName());
         }},
        {QStringLiteral("annotation-editor"), [] { return AnnotationGallery::makeEditorPreview(false); }},
        {QStringLiteral("annotation-editor-text"), [] { return AnnotationGallery::makeEditorPreview(true); }},
        {QStringLiteral("annotation-drawing"), [] { return AnnotationGallery::makeDrawingPreview(); }},
    };
    for (Pages (*more)() : {shellPages, schedulePages, conversionPages, regionPages, sharingPages, preferencesPages,
                            menusPages, ControlsGallery::windows})
        for (auto& page : more())
            pages.push_back(std::move(page));
    return pages;
}

bool render(QWidget& window, const QString& path)
{
    window.show();
    window.raise();
    // Let the window manager map and the widgets paint.
    for (int i = 0; i < 20; ++i) {
        // Twenty rounds of 25 ms give a window at least half a second. Events are handled between
        // the sleeps, since sleeping alone would deliver none.
        QApplication::processEvents();
        QThread::msleep(25);
    }
    // A translucent window is shown as the desktop shows it, over what lies
    // below: the display's picture is in device pixels, the frame in points.
    if (window.testAttribute(Qt::WA_TranslucentBackground) && window.screen()) {
        QScreen* screen = window.screen();
        // The frame is in desktop coordinates, the grabbed picture starts at the screen's own
        // corner. On a screen that begins at x = 1920, a frame at 2000 moves to 80, which is pixel
        // 160 at a ratio of 2.
        const QRectF frame = window.frameGeometry().translated(-screen->geometry().topLeft());
        const qreal ratio = screen->devicePixelRatio();
        const QRect pixels(QPointF(frame.topLeft() * ratio).toPoint(), (frame.size() * ratio).toSize());
        return screen->grabWindow(0).copy(pixels).save(path, "PNG");
    }
    // An opaque window draws itself into the picture, so windows lying over it do not show; its
    // title bar is not included.
    return window.grab().save(path, "PNG");
}

} // namespace

PrivateSession::PrivateSession()
{
    // Without a temporary folder a fixed one is used, which m_folder does not remove at the end.
    const QString root = m_folder.isValid() ? m_folder.path() : QDir::tempPath() + QStringLiteral("/reelwright-render");
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        // Each variable gets a subfolder named after it, such as xdg_cache_home, so the three
        // kinds of files stay apart.
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(variable).toLower();
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    platform::SecretStore::keepInMemoryOnly();
}

int renderAll(const QString& folder, const QStringList& names)
{
    QDir().mkpath(folder);
    int failures = 0;
    // Every window in English, then in German ("-de").
    const std::pair<QString, QString> languages[] = {{QStringLiteral("English"), QString()},
                                                     {QStringLiteral("German"), QStringLiteral("-de")}};
    for (const auto& [language, suffix] : languages) {
        // Switched before the factories run, because they look up their texts while building.
        // German stays in force after the return.
        Lang::changeLangWithLang(language);
        for (const auto& [name, make] : windows()) {
            // Names are compared without the language suffix: "main-window" yields both
            // main-window.png and main-window-de.png.
            if (!names.isEmpty() && !names.contains(name))
                continue;
            auto window = make();
            const QString path = QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
            if (!render(*window, path)) {
                platform::systemLog(QStringLiteral("cannot write %1").arg(path), platform::LogLevel::Error);
                ++failures;
            }
            window->hide();
        }
    }
    // Counts pictures, so a window that fails in both languages adds 2.
    return failures;
}

} // namespace app::WindowGallery
