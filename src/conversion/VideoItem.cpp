/*
 * Builds one row of widgets around a ConvertItem and keeps the two in step. InitTableRowView
 * creates the item and fills the labels; until it has succeeded there is no item, and the handlers
 * that need one do nothing. User input goes straight to the item or to the delegate. Changes in
 * the item come back through its observer, which queues showStatus or showProgress on the main
 * queue, so widgets are not touched from the thread that made the change. Those two read the
 * item's current values when they run.
 */
#include "conversion/VideoItem.h"

#include "conversion/ConversionImages.h"
#include "conversion/ConversionSheets.h"
#include "conversion/ConversionTexts.h"
#include "conversion/ConverterViews.h"
#include "conversion/VideoConverter.h"
#include "platform/DispatchQueue.h"
#include "shared/Lang.h"
#include "shared/ToolFile.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/ToolString.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTransform>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {

constexpr QSize kStatusIconSize{22, 22};
// The bracket's column: from the row's left margin to the thumbnail (a
// spacer, which the layout puts no spacing beside); the tick ends just
// before the picture.
constexpr int kMarkLeft = 4;
constexpr int kMarkColumn = 26;
// The border is there even when transparent, so the text does not shift when focus colours it.
const QString kTitleEditing = QStringLiteral("QLineEdit { color: black; border: 1px solid transparent; background: transparent; }"
                                             "QLineEdit:focus { border-color: #2f6fed; background: white; }");
const QString kTitleIdle = QStringLiteral("QLineEdit { color: #3b4048; border: 1px solid transparent; background: transparent; }"
                                          "QLineEdit:focus { border-color: #2f6fed; background: white; }");

// Scaled by one factor so that the picture covers the size, then cropped to
// its centre.
QImage scaleAndTrimToSize(const QImage& image, const QSize& size)
{
    // An empty size or null picture is handed back unchanged, which also keeps the divisions below
    // away from zero.
    if (image.isNull() || size.isEmpty())
        return image;
    const double sx = double(size.width()) / image.width();
    const double sy = double(size.height()) / image.height();
    // For a picture larger than the target the larger factor wins, so neither side falls short.
    // Example: 1920x1080 to 120x68 gives 0.0625 and about 0.063; the second yields 121x68, and the
    // crop then drops one column.
    const double factor = (sx > 1 && sy > 1) ? std::min(sx, sy) : std::max(sx, sy);
    const QImage scaled = image.scaled(QSize(std::lround(image.width() * factor), std::lround(image.height() * factor)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                     size.height());
    return scaled.copy(crop);
}

} // namespace

// Creates the widgets, lays them out and wires the signals, but shows no file yet. Everything is
// parented to the row or to a child of it, so Qt deletes it with the row.
VideoItem::VideoItem(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kRowHeight);
    setMouseTracking(true);

    // The bracket's halves reach the row's edges, outside the layout's margins.
    m_imageMergeUp = new JoinMark(JoinMark::Half::Upper, this);
    m_imageMergeDown = new JoinMark(JoinMark::Half::Lower, this);
    m_imageMergeUp->hide();
    m_imageMergeDown->hide();

    m_videoImage = new ClickableImage(this);
    m_videoImage->setFixedSize(kThumbnailSize);
    m_videoImage->setCursor(Qt::PointingHandCursor);
    // A child of the thumbnail rather than of the row, so its position is in the thumbnail's
    // coordinates: (120 - 32) / 2 = 44 across and (68 - 32) / 2 = 18 down.
    m_playImageView = new ClickableImage(m_videoImage);
    m_playImageView->setFixedSize(32, 32);
    m_playImageView->move((kThumbnailSize.width() - 32) / 2, (kThumbnailSize.height() - 32) / 2);
    m_playImageView->setCursor(Qt::PointingHandCursor);
    m_playImageView->hide();

    m_lblTitle = new QLineEdit(this);
    m_lblTitle->setStyleSheet(kTitleIdle);
    QFont titleFont = m_lblTitle->font();
    titleFont.setBold(true);
    m_lblTitle->setFont(titleFont);
    m_infomation = new QLabel(this);
    m_videoInfo = new QLabel(this);
    for (QLabel* label : {m_infomation, m_videoInfo}) {
        // Codec and format names come from the media file, so they must not be interpreted as rich
        // text.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: #5b6068;"));
        // Its text starts where the title's does: inside the title field's
        // border (1) and text margin (2).
        label->setContentsMargins(3, 0, 0, 0);
    }
    m_convertProgressbar = new QProgressBar(this);
    m_convertProgressbar->setRange(0, 100);
    m_convertProgressbar->setTextVisible(false);
    m_convertProgressbar->setFixedHeight(8);
    m_convertProgressbar->hide();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_lblTitle);
    texts->addWidget(m_infomation);
    texts->addWidget(m_videoInfo);
    texts->addWidget(m_convertProgressbar);

    m_popupAudios = new QComboBox(this);
    m_popupAudios->setFixedWidth(210);
    m_imageConvertStatus = new QLabel(this);
    m_imageConvertStatus->setFixedSize(kStatusIconSize);
    m_imageConvertStatus->hide();
    m_btnBrowse = new RowHoverButton(QStringLiteral("OpenBtn"), this);
    m_btnFileInformation = new RowHoverButton(QStringLiteral("Info"), this);
    m_btnDelete = new RowHoverButton(QStringLiteral("Trash"), this);

    auto* layout = new QHBoxLayout(this);
    // Left margin 4 plus the 26 of the mark column puts the thumbnail at x = 30. The vertical
    // margins leave 92 - 16 = 76 pixels, enough for its height of 68.
    layout->setContentsMargins(4, 8, 12, 8);
    layout->setSpacing(10);
    layout->addSpacing(kMarkColumn);
    layout->addWidget(m_videoImage);
    layout->addLayout(texts, 1);
    layout->addWidget(m_popupAudios);
    layout->addWidget(m_imageConvertStatus);
    layout->addWidget(m_btnBrowse);
    layout->addWidget(m_btnFileInformation);
    layout->addWidget(m_btnDelete);

    // activated fires only when the user picks an entry, not on setCurrentIndex, so
    // InitTableRowView has to set the item's audio flag itself.
    connect(m_popupAudios, &QComboBox::activated, this, [this](int index) { onSelectedAudioTrackChanged(index); });
    connect(m_btnDelete, &QToolButton::clicked, this, [this] { onRemove(); });
    connect(m_btnBrowse, &QToolButton::clicked, this, [this] { onBrowseFile(); });
    connect(m_btnFileInformation, &QToolButton::clicked, this, [this] { onShowFileInformation(); });
    // textEdited is not emitted by setText, so filling in or restoring the title leaves the idle
    // style in place.
    connect(m_lblTitle, &QLineEdit::textEdited, this, [this] { m_lblTitle->setStyleSheet(kTitleEditing); });
    connect(m_lblTitle, &QLineEdit::editingFinished, this, [this] { commitTitle(); });

    // Half a turn every 500 ms, repeated until stopped. The angle jumps from 180 back to 0, so the
    // motion looks continuous only with a picture that is unchanged by a half turn.
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(180.0);
    m_spin->setDuration(500);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        // Each frame starts again from the unturned picture, so smoothing losses do not add up
        // from frame to frame.
        const QPixmap base = ConversionImages::pixmap(m_statusImage, kStatusIconSize);
        QPixmap turned(base.size());
        // The pixmap is sized in device pixels; with the ratio set, the painter below works in
        // logical units, where the icon is 22x22.
        turned.setDevicePixelRatio(base.devicePixelRatio());
        turned.fill(Qt::transparent);
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Rotation is about the origin, so the origin is moved to the icon's centre (11, 11) and
        // back again around it.
        painter.translate(kStatusIconSize.width() / 2.0, kStatusIconSize.height() / 2.0);
        painter.rotate(angle.toDouble());
        painter.translate(-kStatusIconSize.width() / 2.0, -kStatusIconSize.height() / 2.0);
        painter.drawPixmap(0, 0, base);
        painter.end();
        m_imageConvertStatus->setPixmap(turned);
    });

    // Thumbnail and play overlay.
    m_videoImage->onEntered = [this] {
        m_playImageView->setPixmap(ConversionImages::pixmap(QStringLiteral("player_thumbnail_play"), QSize(32, 32)));
        m_playImageView->show();
    };
    m_videoImage->onExited = [this] {
        // The overlay lies on top of the thumbnail; hiding it while the pointer is over it would
        // take the button away from under the pointer.
        if (!m_playImageView->underMouse())
            m_playImageView->hide();
    };
    m_videoImage->onClicked = [this] { ShowConvertLog(); };
    m_playImageView->onEntered = m_videoImage->onEntered;
    // The file opens on the press, not on the release; the release only restores the normal
    // picture.
    m_playImageView->onPressed = [this] {
        m_playImageView->setPixmap(ConversionImages::pixmap(QStringLiteral("player_thumbnail_playDown"), QSize(32, 32)));
        if (const VideoMetaInfo* meta = getMetaInfo())
            DesktopOpen::openFile(meta->fileName, window());
    };
    m_playImageView->onReleased = [this] {
        m_playImageView->setPixmap(ConversionImages::pixmap(QStringLiteral("player_thumbnail_play"), QSize(32, 32)));
    };
}

// item() hands out shared ownership, so the item can outlive the row. Clearing the observer stops
// it from reporting to a row that is gone.
VideoItem::~VideoItem()
{
    if (m_item)
        m_item->setObserver({});
}

// Probes the file and makes the thumbnail in the calling thread, so it blocks until both are
// finished. A failed probe skips the thumbnail and passes the empty result on.
void VideoItem::InitTableRowView(const QString& path, int index, VideoItemDelegate* delegate)
{
    const auto meta = VideoConverter::getVideoMetaInfo(path);
    const QByteArray thumbnail = meta ? VideoConverter::getThumbnailImage(meta->fileName, meta->seconds) : QByteArray();
    InitTableRowView(meta, thumbnail, index, delegate);
}

// The delegate and row index are stored before the validity check, so a row whose file could not
// be read still has both. On a new row the early return leaves m_item null, which is how
// getMetaInfo() reports the failure.
void VideoItem::InitTableRowView(const std::optional<VideoMetaInfo>& meta, const QByteArray& thumbnail, int index,
                                 VideoItemDelegate* delegate)
{
    m_videoImage->setBackgroundColor(QColor::fromRgbF(244 / 255.0, 245 / 255.0, 242 / 255.0));
    m_selected = false;
    m_delegate = delegate;
    m_rowIndex = std::max(index, 0);
    if (!meta || !meta->isValid)
        return;
    m_item = std::make_shared<ConvertItem>(*meta);
    // A change may already be queued when the row is destroyed, and clearing the observer does not
    // withdraw it. The guarded pointer is therefore tested inside the queued call, on the main
    // thread, where rows are also destroyed.
    QPointer<VideoItem> self(this);
    m_item->setObserver([self](ConvertItem::Change change) {
        platform::MainQueue::async([self, change] {
            if (!self)
                return;
            if (change == ConvertItem::Change::Status)
                self->showStatus();
            else
                self->showProgress();
        });
    });

    m_lblTitle->setText(m_item->OutputTitle());

    m_thumbnail = QImage::fromData(thumbnail, "PNG");
    if (!m_thumbnail.isNull()) {
        // Scaled to device pixels and then tagged with the ratio, so it stays sharp on dense
        // screens: at ratio 2 the image is 240x136 and still occupies 120x68.
        const qreal scale = devicePixelRatioF();
        QImage fitted = scaleAndTrimToSize(m_thumbnail, kThumbnailSize * scale);
        fitted.setDevicePixelRatio(scale);
        m_videoImage->setPixmap(QPixmap::fromImage(fitted));
    } else {
        // Reached when the data is empty or does not decode as PNG. An empty codec name selects
        // the audio picture.
        const QString name = meta->videoCodec.isEmpty() ? QStringLiteral("convert_audio") : QStringLiteral("convert_video");
        m_videoImage->setPixmap(ConversionImages::pixmap(name, QSize(40, 40)));
    }

    m_infomation->setText(QStringLiteral("%1, %2, %3").arg(meta->fileFormat, meta->duration,
                                                           ToolString::displaySizeFromByte(meta->fileSize)));
    if (meta->hasVideo)
        m_videoInfo->setText(QStringLiteral("%1, %2x%3, %4 kb/s, %5 fps")
                                 .arg(meta->videoCodec)
                                 .arg(meta->videoWidth)
                                 .arg(meta->videoHeight)
                                 .arg(meta->videoBitrate)
                                 .arg(Lang::locale().toString(meta->videoFrameRate, 'f', 2)));
    else
        m_videoInfo->setText(ConversionTexts::noVideo());

    m_popupAudios->clear();
    // Entry 0 is always "no audio", so track i sits at index i + 1 and index 1 is the first track.
    // onSelectedAudioTrackChanged relies on this order.
    m_popupAudios->addItem(ConversionTexts::noAudio());
    if (meta->audioCount < 1) {
        m_item->setAudioEnabled(false);
        m_popupAudios->setCurrentIndex(0);
    } else {
        for (int i = 0; i < meta->audioCount; ++i)
            m_popupAudios->addItem(QStringLiteral("%1, %2 kb/s, %3, %4 Hz")
                                       .arg(meta->audioCodec->value(i), meta->audioBitrate->value(i),
                                            meta->audioChannels->value(i), meta->audioSampleRate->value(i)));
        m_popupAudios->setCurrentIndex(1);
        m_item->setAudioEnabled(true);
    }
    m_item->debug(VideoMetaInfo::getVideoInfoFromMeta(meta));
    m_btnDelete->setHoverImage(QStringLiteral("Trash-hover"));
    m_btnBrowse->setHoverImage(QStringLiteral("OpenBtn-hover"));
    m_btnFileInformation->setHoverImage(QStringLiteral("Info-hover"));
}

// The constructor sets no tooltips, so this has to be called once for a new row as well as after a
// change of language. The texts that InitTableRowView filled in are not refreshed here.
void VideoItem::ChangeLanguageText()
{
    m_btnBrowse->setToolTip(Lang::LangWithKeys(QStringLiteral("Button:OpenFolder")));
    m_btnFileInformation->setToolTip(Lang::LangWithKeys(QStringLiteral("Comm:FileInformation")));
    m_btnDelete->setToolTip(Lang::LangWithKeys(QStringLiteral("Button:Remove")));
}

void VideoItem::setConvertStatus(int status)
{
    if (m_item)
        m_item->setConvertStatus(status); // the observer redraws
}

// Reads the status afresh instead of receiving it, so if several changes are queued, each call
// shows the newest one. While the file waits or converts, the progress bar takes the place of the
// video line, and the audio choice is hidden.
void VideoItem::showStatus()
{
    const int status = getConvertStatus();
    const bool working = status == ConvertItem::Waiting || status == ConvertItem::Converting;
    m_imageConvertStatus->setVisible(working || status == ConvertItem::Done || status == ConvertItem::Stopped);
    m_convertProgressbar->setVisible(working);
    m_popupAudios->setVisible(!working);
    m_videoInfo->setVisible(!working);
    if (working)
        m_convertProgressbar->setValue(0);
    // A waiting or converting row cannot be removed with its button.
    m_btnDelete->setEnabled(!working);
    // Stopped for every status and restarted only for Converting at the end, so no other status
    // can leave the icon turning.
    m_spin->stop();
    switch (status) {
    case ConvertItem::Waiting:
        m_statusImage = QStringLiteral("iconWaitingConvert");
        break;
    case ConvertItem::Converting:
        m_statusImage = QStringLiteral("iconConverting");
        break;
    case ConvertItem::Done:
        m_statusImage = QStringLiteral("Completed");
        break;
    case ConvertItem::Failed:
    case ConvertItem::Cancelled:
        m_imageConvertStatus->hide();
        return;
    default:
        return; // stopped: the image stays, still
    }
    // m_statusImage must be set by now, because the animation's frames are drawn from it.
    m_imageConvertStatus->setPixmap(ConversionImages::pixmap(m_statusImage, kStatusIconSize));
    if (status == ConvertItem::Converting)
        startAnimation();
}

void VideoItem::startAnimation() { m_spin->start(); }

bool VideoItem::isSpinning() const { return m_spin->state() == QAbstractAnimation::Running; }

// The cast drops any fraction, so 99.7 shows as 99. QProgressBar ignores values outside its range
// of 0 to 100.
void VideoItem::showProgress()
{
    if (m_item)
        m_convertProgressbar->setValue(static_cast<int>(m_item->convertingProgress()));
}

// Each row draws its own part of the bracket. With three joined rows, row 0 shows the lower half,
// row 1 both and row 2 the upper; a single row shows none. This is also how a row learns its new
// index after a move, since setRowIndex ignores its argument; the repaint updates the stripe
// colour.
void VideoItem::setMergeOn(bool on, int rowIndex, int totalRows)
{
    m_rowIndex = rowIndex;
    const bool joined = on && totalRows > 1;
    m_imageMergeUp->setVisible(joined && rowIndex > 0);
    m_imageMergeDown->setVisible(joined && rowIndex < totalRows - 1);
    update();
}

void VideoItem::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// Selection takes precedence over the striping, which alternates between even and odd row indexes.
void VideoItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour;
    if (m_selected)
        colour = QColor(215, 230, 240);
    else
        colour = m_rowIndex % 2 == 0 ? QColor(249, 249, 249) : QColor(242, 242, 242);
    painter.fillRect(rect(), colour);
}

void VideoItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The marks are not in the layout, so nothing else would resize them; they span the full
    // height so that the halves of neighbouring rows meet.
    for (QWidget* mark : {static_cast<QWidget*>(m_imageMergeUp), static_cast<QWidget*>(m_imageMergeDown)})
        mark->setGeometry(kMarkLeft, 0, JoinMark::kWidth, height());
}

QWidget* VideoItem::mergeUpMark() const { return m_imageMergeUp; }

QWidget* VideoItem::mergeDownMark() const { return m_imageMergeDown; }

// The overlay has no exit handler of its own, and the thumbnail's handler leaves it up while the
// pointer is on it. Leaving the row hides it in any case.
void VideoItem::leaveEvent(QEvent* event)
{
    m_playImageView->hide();
    QWidget::leaveEvent(event);
}

// Runs when editing ends, by Return or by loss of focus. A blank title, "a/b", "." or ".." is
// rejected and the item's current title put back; an accepted title is stored as typed, with any
// surrounding spaces.
void VideoItem::commitTitle()
{
    m_lblTitle->setStyleSheet(kTitleIdle);
    if (!m_item)
        return;
    const QString title = m_lblTitle->text();
    // The title names a file in the output folder, never another folder.
    const bool usable = !title.trimmed().isEmpty() && !title.contains(QLatin1Char('/')) && title != QLatin1String(".")
                        && title != QLatin1String("..");
    if (!usable)
        m_lblTitle->setText(m_item->OutputTitle());
    else
        m_item->setOutputTitle(title);
}

// The delegate is called only if there is something to show; the log lines reach it as one text.
void VideoItem::ShowConvertLog()
{
    if (!m_item)
        return;
    const QStringList log = m_item->log();
    if (!log.isEmpty() && m_delegate)
        m_delegate->selDisplaySelectedItemConvertLog(log.join(QLatin1Char('\n')));
}

// The row does not remove itself. It makes sure it is selected first, so the delegate finds it
// highlighted, and leaves the removal to the delegate.
void VideoItem::onRemove()
{
    if (!m_selected)
        setSelected(true);
    if (m_delegate)
        m_delegate->selRemoveSelectedItem(this);
}

void VideoItem::onBrowseFile()
{
    if (const VideoMetaInfo* meta = getMetaInfo())
        DesktopOpen::showInFolder(meta->fileName, window());
}

void VideoItem::onShowFileInformation()
{
    if (const VideoMetaInfo* meta = getMetaInfo())
        ConversionSheets::showInformationMessage(window(), meta->fileName, VideoMetaInfo::getVideoInfoFromMeta(*meta));
}

void VideoItem::onSelectedAudioTrackChanged(int index)
{
    // Index 0 is the "no audio" entry; any other index turns the sound on.
    if (m_item)
        m_item->setAudioEnabled(index != 0);
}
