#pragma once
// One row of the converter window: the thumbnail with a play overlay that
// opens the file, the title that names the output file, the format, duration
// and size line, the video line, the audio-track choice, the status icon
// (spinning while the file converts), the progress bar, the marks that link
// rows whose outputs are joined, and buttons to show the file in the file
// manager, show its media information and remove the row.
//
// The row shows a ConvertItem, which the run thread converts; the item's
// changes reach the row through the main queue.
//
// Main thread only.

#include "conversion/ConvertItem.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

class ClickableImage;
class JoinMark;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QVariantAnimation;
class RowHoverButton;

class VideoItemDelegate {
public:
    virtual ~VideoItemDelegate() = default;
    virtual void selRemoveSelectedItem(class VideoItem* row) = 0;
    virtual void selDisplaySelectedItemConvertLog(const QString& log) = 0;
};

class VideoItem : public QWidget {
public:
    static constexpr int kRowHeight = 92;
    static constexpr QSize kThumbnailSize{120, 68};

    explicit VideoItem(QWidget* parent = nullptr);
    ~VideoItem() override;

    // Probes the file and sets the row up; afterwards getMetaInfo() is nothing
    // when the file cannot be read (the window then drops the row).
    void InitTableRowView(const QString& path, int index, VideoItemDelegate* delegate);
    // The same with the probe already made (on a worker thread); the thumbnail
    // is PNG data, empty when there is none.
    void InitTableRowView(const std::optional<VideoMetaInfo>& meta, const QByteArray& thumbnail, int index,
                          VideoItemDelegate* delegate);

    const VideoMetaInfo* getMetaInfo() const { return m_item ? &m_item->getMetaInfo() : nullptr; }
    std::shared_ptr<ConvertItem> item() const { return m_item; }
    int getConvertStatus() const { return m_item ? m_item->getConvertStatus() : 0; }
    void setConvertStatus(int status);
    QString OutputTitle() const { return m_item ? m_item->OutputTitle() : QString(); }
    QString OutputFileName() const { return m_item ? m_item->OutputFileName() : QString(); }

    int getRowIndex() const { return m_rowIndex; }
    void setRowIndex(int index) { Q_UNUSED(index); }
    void setMergeOn(bool on, int rowIndex, int totalRows);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void ChangeLanguageText();

    void ShowConvertLog();
    void onRemove();
    void onBrowseFile();
    void onShowFileInformation();
    void onSelectedAudioTrackChanged(int index);

    // For tests and the window gallery.
    QLineEdit* titleField() const { return m_lblTitle; }
    QLabel* informationLabel() const { return m_infomation; }
    QLabel* videoLabel() const { return m_videoInfo; }
    QComboBox* audioTracks() const { return m_popupAudios; }
    QProgressBar* progressBar() const { return m_convertProgressbar; }
    QLabel* statusIcon() const { return m_imageConvertStatus; }
    bool isSpinning() const;
    QWidget* mergeUpMark() const;
    QWidget* mergeDownMark() const;
    ClickableImage* playOverlay() const { return m_playImageView; }
    QImage thumbnailImage() const { return m_thumbnail; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showStatus();
    void showProgress();
    void commitTitle();
    void startAnimation();

    std::shared_ptr<ConvertItem> m_item;
    VideoItemDelegate* m_delegate = nullptr;
    int m_rowIndex = 0;
    bool m_selected = false;
    QImage m_thumbnail;

    ClickableImage* m_videoImage = nullptr;
    ClickableImage* m_playImageView = nullptr;
    QLineEdit* m_lblTitle = nullptr;
    QLabel* m_infomation = nullptr;
    QLabel* m_videoInfo = nullptr;
    QComboBox* m_popupAudios = nullptr;
    QProgressBar* m_convertProgressbar = nullptr;
    QLabel* m_imageConvertStatus = nullptr;
    JoinMark* m_imageMergeUp = nullptr;
    JoinMark* m_imageMergeDown = nullptr;
    RowHoverButton* m_btnDelete = nullptr;
    RowHoverButton* m_btnBrowse = nullptr;
    RowHoverButton* m_btnFileInformation = nullptr;
    QVariantAnimation* m_spin = nullptr;
    QString m_statusImage;
};
