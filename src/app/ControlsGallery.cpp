#include "app/ControlsGallery.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"

namespace app::ControlsGallery {
namespace {

std::unique_ptr<QWidget> alertSheet(int style, const QString& heading, const QString& detail,
                                    const QStringList& buttons)
{
    auto alert = std::make_unique<AlertSheet>();
    alert->setAlertStyle(style);
    alert->setMessageText(heading);
    alert->setInformativeText(detail);
    for (const QString& title : buttons)
        alert->addButtonWithTitle(title);
    return alert;
}

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

} // namespace

std::vector<std::pair<QString, Factory>> windows()
{
    return {
        {QStringLiteral("alert-critical"), [] {
             return alertSheet(AlertSheet::Critical, AppSettings::AppName(),
                               QStringLiteral("The recording could not be saved: the disk \"<b>Videos</b>\" is full."),
                               {text("Button:OK")});
         }},
        {QStringLiteral("alert-informational"), [] {
             return alertSheet(AlertSheet::Informational, QStringLiteral("Screen Capture 3.mp4"),
                               QStringLiteral("Duration: 00:02:41\nSize: 48.20 MB\nVideo: h264, 1920x1080, 30 fps\n"
                                              "Audio: aac, 44100 Hz, stereo"),
                               {text("Button:OK")});
         }},
        {QStringLiteral("alert-warning-question"), [] {
             return alertSheet(AlertSheet::Warning, AppSettings::AppName(),
                               QStringLiteral("Delete the selected recordings from the disk? This cannot be undone."),
                               {text("Button:Delete"), text("Button:Cancel")});
         }},
    };
}

} // namespace app::ControlsGallery
