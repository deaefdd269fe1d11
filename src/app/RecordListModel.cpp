/*
 * Feeds a table view from a vector of shared recording entries, where the row number is the index
 * in the vector. Changes to the list are bracketed by the begin and end calls of Qt's model
 * protocol, so attached views follow them. Painting asks data() for cells; the title cell also
 * asks for a picture, which starts as a placeholder. A background job fetches the frame, and the
 * main queue then stores it and calls reload(), so the next paint finds it in the cache.
 */
#include "app/RecordListModel.h"

#include "app/ImageResources.h"
#include "app/ShellText.h"
#include "platform/DispatchQueue.h"
#include "platform/media/VideoThumbnail.h"
#include "shared/ToolString.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

namespace {

// Builds the cache key from the file's present state: a 1000-byte file gives "path|1000|" and its
// modification time in milliseconds.
QString pictureKey(const QString& path)
{
    const QFileInfo file(path);
    return QStringLiteral("%1|%2|%3").arg(path).arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch());
}

// The picture framed on a dark tile of the thumbnail size.
QImage framed(const QImage& picture)
{
    // Drawn at twice the logical size, 128 x 72 pixels for 64 x 36, for sharpness on dense
    // screens.
    QImage tile(RecordListModel::kThumbnailSize * 2, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(tile.rect()), 6, 6);
    // The clip is set before the fill, so tile and picture both get the rounded corners.
    painter.setClipPath(clip);
    painter.fillRect(tile.rect(), QColor(0x1f, 0x23, 0x29));
    // A null picture leaves the bare dark tile, which serves as the placeholder.
    if (!picture.isNull()) {
        // Fits the whole picture and centres it: 640 x 480 becomes 96 x 72, placed at x = 16, y =
        // 0.
        const QSize fitted = picture.size().scaled(tile.size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((tile.width() - fitted.width()) / 2, (tile.height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, picture);
    }
    painter.end();
    // Set only after painting, so that the coordinates above stay in real pixels; views then show
    // the tile at 64 x 36.
    tile.setDevicePixelRatio(2.0);
    return tile;
}

} // namespace

RecordListModel::RecordListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

std::shared_ptr<RecordedVideoInfo> RecordListModel::entryAt(int row) const
{
    // A row outside the list gives null, which data() turns into an empty value.
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? m_entries[static_cast<size_t>(row)] : nullptr;
}

int RecordListModel::rowOf(const std::shared_ptr<RecordedVideoInfo>& entry) const
{
    // Compares pointers, not contents: two entries for the same file are different rows. Returns
    // -1 when absent.
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
}

void RecordListModel::insertAtTop(const std::shared_ptr<RecordedVideoInfo>& entry)
{
    beginInsertRows({}, 0, 0);
    m_entries.insert(m_entries.begin(), entry);
    endInsertRows();
}

void RecordListModel::append(const std::shared_ptr<RecordedVideoInfo>& entry)
{
    // Taken before the push, since the new row's number is the old count.
    const int row = static_cast<int>(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(entry);
    endInsertRows();
}

void RecordListModel::removeEntries(const std::vector<std::shared_ptr<RecordedVideoInfo>>& entries)
{
    for (const auto& entry : entries) {
        // Looked up afresh for each entry because earlier removals shift the rows below them.
        // Entries not in the list, or given twice, are skipped.
        const int row = rowOf(entry);
        if (row < 0)
            continue;
        beginRemoveRows({}, row, row);
        m_entries.erase(m_entries.begin() + row);
        endRemoveRows();
    }
}

void RecordListModel::reload()
{
    // An empty list has no valid last index, so only the header is announced then. Rows must not
    // have been added or removed unannounced; this signal covers changed contents only.
    if (!m_entries.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children, so a valid parent has no rows; the same holds for columns.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    const auto entry = entryAt(index.row());
    if (!entry)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case TitleColumn:
            // The tool tip gives the file's path, the cell its title.
            return role == Qt::ToolTipRole ? entry->getFileName() : entry->getTitle();
        case SizeColumn:
            // Stored as the size text was made; shown in the language's number form.
            return ToolString::displaySizeText(entry->size());
        case DurationColumn:
            return entry->duration();
        case CreateDateColumn:
            return entry->dateAdded();
        case StatusColumn: {
            // After a video-site upload the video's address shows under its result.
            const QString status = entry->getStatus();
            // During an upload the address is held back, so the status stands alone.
            const QString address = entry->isUploading() ? QString() : entry->videoAddress();
            if (address.isEmpty())
                return status;
            // The cell shows two lines, status then address; the tool tip shows the address only.
            return role == Qt::ToolTipRole ? address : status + QLatin1Char('\n') + address;
        }
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == TitleColumn)
        return thumbnailFor(*entry);
    if (role == Qt::TextAlignmentRole && (index.column() == SizeColumn || index.column() == DurationColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Answered before the base class gets the role, so headings line up with their cells: size and
    // duration to the right, the rest to the left.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == SizeColumn || section == DurationColumn ? Qt::AlignRight : Qt::AlignLeft)
                                   | Qt::AlignVCenter);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TitleColumn:
        return langText("Comm:FileName");
    case SizeColumn:
        return langText("Comm:Size");
    case DurationColumn:
        return langText("Comm:Duration");
    case CreateDateColumn:
        return langText("Comm:CreateDate");
    case StatusColumn:
        return langText("Comm:Status");
    default:
        return {};
    }
}

QImage RecordListModel::thumbnailFor(const RecordedVideoInfo& entry) const
{
    // Made once, on the first call, and shared by all rows without a picture.
    static const QImage placeholder = framed({});
    // A file still being written is pictured once it is finished (one on
    // its way to a server is finished).
    if (!m_thumbnails || entry.isRecording() || (entry.isProcessing() && !entry.isUploading()))
        return placeholder;
    const QString path = entry.getFileName();
    // Computed at each request, so a file whose size or time changed misses the cache and gets a
    // new job.
    const QString key = pictureKey(path);
    if (const auto found = m_pictures.constFind(key); found != m_pictures.constEnd())
        return *found;
    // Repaints ask again while the job runs; the pending set keeps it to one job per key.
    if (!m_pending.contains(key)) {
        m_pending.insert(key);
        // The model may be destroyed before the job ends. The pointer is only tested and used back
        // on the main thread, where the caches are touched too.
        QPointer<RecordListModel> self(const_cast<RecordListModel*>(this));
        // Path and key are copied, so the job doesn't depend on the entry staying alive.
        platform::GlobalQueue::async([self, path, key] {
            const QImage picture = platform::VideoThumbnail::frameImage(path, kThumbnailSize * 2);
            platform::MainQueue::async([self, key, picture] {
                if (!self)
                    return;
                self->m_pending.remove(key);
                // A null picture is cached as the bare tile, so such a file isn't tried again
                // until its key changes.
                self->m_pictures.insert(key, framed(picture));
                // Announces the whole table, as the entry's row may have moved or gone since the
                // job began.
                self->reload();
            });
        });
    }
    return placeholder;
}
