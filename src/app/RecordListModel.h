#pragma once
// The entries of the list of recordings, newest first, as the table shows
// them: title (with a small picture of the video), size, duration, date
// added and status. The pictures are made in the background and kept per
// file version.
//
// Main thread only.

#include "shared/RecordedVideoInfo.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <memory>
#include <vector>

class RecordListModel : public QAbstractTableModel {
public:
    enum Column { TitleColumn, SizeColumn, DurationColumn, CreateDateColumn, StatusColumn, ColumnCount };

    explicit RecordListModel(QObject* parent = nullptr);

    static constexpr QSize kThumbnailSize{64, 36};

    const std::vector<std::shared_ptr<RecordedVideoInfo>>& entries() const { return m_entries; }
    std::shared_ptr<RecordedVideoInfo> entryAt(int row) const;
    int rowOf(const std::shared_ptr<RecordedVideoInfo>& entry) const;
    void insertAtTop(const std::shared_ptr<RecordedVideoInfo>& entry);
    void append(const std::shared_ptr<RecordedVideoInfo>& entry);
    void removeEntries(const std::vector<std::shared_ptr<RecordedVideoInfo>>& entries);
    // Every row may have changed (texts, states, pictures).
    void reload();
    // Whether pictures are made (the window gallery turns them off for speed).
    void setThumbnailsEnabled(bool enabled) { m_thumbnails = enabled; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QImage thumbnailFor(const RecordedVideoInfo& entry) const;

    std::vector<std::shared_ptr<RecordedVideoInfo>> m_entries;
    bool m_thumbnails = true;
    // Keyed by path, size and modification time, so a rewritten file gets a new picture.
    mutable QHash<QString, QImage> m_pictures;
    mutable QSet<QString> m_pending;
};
