/*
 * Builds and paints the list rows for formats and presets. Each row works on its own copy of the
 * data it was given. setSelected stores the flag, asks for a repaint and, on a change from
 * unselected to selected, calls becameSelected; a format row then hands its delegate the profile,
 * while a preset row hands over itself. The receiver can thus edit the row's preset through
 * getPreset, but the labels show the edit only after updateDisplayInformation.
 */
#include "conversion/ConvertFormatRows.h"

#include "conversion/ConversionImages.h"
#include "conversion/ConversionTexts.h"
#include "shared/Lang.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QLabel* imageLabel(const QString& name, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(ConversionImages::pixmap(name, QSize(size, size)));
    return label;
}

bool isGif(const profilePreset& preset) { return preset.videoCodec.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0; }

} // namespace

// m_selected is set before the call, so the delegate already sees isSelected() as true. Selecting
// a selected row or clearing a row tells nobody, and other rows are left as they are.
void ConvertFormatRow::setSelected(bool selected)
{
    const bool was = m_selected;
    m_selected = selected;
    update();
    if (selected && !was)
        becameSelected();
}

void ConvertFormatRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_selected ? QColor(202, 229, 255) : QColor(217, 217, 217));
    // Drawn after the background, which would cover it otherwise: a one-pixel line, at y = 43 in a
    // 44-pixel format row.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Qt::white);
}

// The index is not used here. The delegate is not owned; it may be null, else it must still exist
// whenever the row gets selected.
ProfileItemCategray::ProfileItemCategray(const ConvertProfile& profile, int, ConvertFormatRowDelegate* delegate,
                                         QWidget* parent)
    : ConvertFormatRow(parent)
    , m_profile(profile)
    , m_delegate(delegate)
{
    setFixedHeight(44);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(10);
    layout->addWidget(imageLabel(profile.formatIcon, 32, this));
    auto* title = new QLabel(ConversionTexts::formatTitle(profile.formatName), this);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title, 1);
}

void ProfileItemCategray::becameSelected()
{
    if (m_delegate)
        m_delegate->selectedProfileCategoryChanged(m_profile);
}

profileItemPreset::profileItemPreset(const profilePreset& preset, int index, ConvertFormatRowDelegate* delegate,
                                     QWidget* parent)
    : ConvertFormatRow(parent)
    , m_preset(preset)
    , m_index(index)
    , m_delegate(delegate)
{
    setFixedHeight(48);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(10);
    layout->addWidget(imageLabel(preset.imageName, 28, this));
    m_name = new QLabel(ConversionTexts::presetTitle(preset.name), this);
    m_name->setTextFormat(Qt::PlainText);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    layout->addWidget(m_name, 1);
    auto* details = new QVBoxLayout;
    details->setSpacing(0);
    m_codec = new QLabel(this);
    m_size = new QLabel(this);
    for (QLabel* label : {m_codec, m_size}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: #5b6068;"));
        details->addWidget(label);
    }
    layout->addLayout(details);
    // Needs m_codec and m_size, which were created without text above.
    updateDisplayInformation();
}

QString profileItemPreset::codecText() const
{
    if (m_preset.isAudio)
        return m_preset.audioCodec;
    // For a GIF the preset's audio codec is not shown: "gif" with "aac" gives "gif, " and the text
    // for Comm:None, while "h264" with "aac" gives "h264, aac".
    return QStringLiteral("%1, %2").arg(m_preset.videoCodec,
                                        isGif(m_preset) ? Lang::LangWithKeys(QStringLiteral("Comm:None")) : m_preset.audioCodec);
}

QString profileItemPreset::sizeText() const
{
    return ConversionTexts::presetSizeLine(m_preset);
}

void profileItemPreset::updateDisplayInformation()
{
    m_name->setText(ConversionTexts::presetTitle(m_preset.name));
    m_codec->setText(codecText());
    m_size->setText(sizeText());
}

void profileItemPreset::becameSelected()
{
    if (m_delegate)
        m_delegate->selectedProfilePresetChanged(this);
}
