#include "app/ControlsGallery.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ZTButton.h"
#include "shared/controls/ZTToolTips.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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

// A gallery window: captioned rows of controls on a light background.
class GalleryPanel : public QWidget {
public:
    explicit GalleryPanel(const QString& title)
    {
        setWindowTitle(title);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0xf6, 0xf7, 0xf9));
        setPalette(palette);
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(24, 20, 24, 20);
        m_grid->setHorizontalSpacing(20);
        m_grid->setVerticalSpacing(14);
        m_grid->setColumnStretch(2, 1);
    }

    // A caption at the left, the widgets beside it.
    void addRow(const QString& caption, const QList<QWidget*>& widgets)
    {
        auto* label = new QLabel(caption, this);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0x6b, 0x72, 0x7d));
        label->setPalette(palette);
        const int row = m_grid->rowCount();
        m_grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        auto* strip = new QHBoxLayout;
        strip->setSpacing(16);
        for (QWidget* widget : widgets) {
            widget->setParent(this);
            strip->addWidget(widget, 0, Qt::AlignVCenter);
        }
        strip->addStretch(1);
        m_grid->addLayout(strip, row, 1, 1, 2);
    }

private:
    QGridLayout* m_grid;
};

ZTButton* button(const QString& title, const char* image = nullptr, const char* rightImage = nullptr)
{
    auto* b = new ZTButton;
    b->setTitle(title);
    if (image)
        b->setImage(ControlImage::named(QString::fromLatin1(image)));
    if (rightImage)
        b->setRightImage(ControlImage::named(QString::fromLatin1(rightImage)));
    b->setMinimumSize(b->sizeHint().expandedTo(QSize(96, 30)));
    return b;
}

// The tool-tip box as the shared window draws it, at rest in the gallery.
QWidget* toolTipSample(const QString& tip)
{
    auto* holder = new QWidget;
    auto* label = new QLabel(tip, holder);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->adjustSize();
    const QSize box = label->size() + QSize(16, 10);
    holder->setFixedSize(box + QSize(int(ZTToolTips::kExtraWidth), int(ZTToolTips::kExtraHeight)));
    auto* back = new ToolTipsBackView(holder);
    back->setGeometry(holder->rect());
    // The box is drawn relative to the window; here the holder stands for it.
    back->lower();
    label->move(8, int(ZTToolTips::kExtraHeight) + 5);
    return holder;
}

std::unique_ptr<QWidget> buttonsGallery()
{
    auto panel = std::make_unique<GalleryPanel>(QStringLiteral("Buttons"));
    panel->addRow(QStringLiteral("ZTButton"), {button(text("Button:Start")), button(text("Button:StartRecording"), "gallery-record"),
                                               button(text("Button:OpenFolder"), "gallery-folder", "chevron-down")});
    ZTButton* disabled = button(text("Button:Convert"), "gallery-record");
    disabled->setEnabled(false);
    ZTButton* iconOnly = button(QString(), "gallery-folder");
    iconOnly->setMinimumSize(36, 30);
    ZTButton* coloured = button(text("Button:Stop"));
    coloured->setTitleColor(QColor(0xe5, 0x48, 0x4d));
    panel->addRow(QStringLiteral("States"), {disabled, iconOnly, coloured});

    auto* normal = new HoverButton(QRect(0, 0, 28, 28), ControlImage::named(QStringLiteral("gallery-folder")),
                                   ControlImage::named(QStringLiteral("gallery-folder-hover")));
    auto* hovered = new HoverButton(QRect(0, 0, 28, 28), ControlImage::named(QStringLiteral("gallery-folder")),
                                    ControlImage::named(QStringLiteral("gallery-folder-hover")));
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(hovered, &enter);
    for (HoverButton* b : {normal, hovered})
        b->setFixedSize(28, 28);
    panel->addRow(QStringLiteral("HoverButton"), {normal, hovered});
    panel->addRow(QStringLiteral("Tool tip"), {toolTipSample(text("Button:Pause"))});
    panel->resize(560, panel->sizeHint().height());
    return panel;
}

} // namespace

std::vector<std::pair<QString, Factory>> windows()
{
    return {
        {QStringLiteral("controls-buttons"), buttonsGallery},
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
