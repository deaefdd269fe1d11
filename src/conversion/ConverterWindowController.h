#pragma once
// The converter window: the user collects video and audio files (from the
// list of recordings, an open dialog or a drop), picks one output preset in
// the format sheet, chooses the output folder and converts the files one
// after the other, optionally joining all outputs into one file.
//
// A run goes on a thread of its own that owns what it needs (the rows' items
// and the preset), so the window stays usable. Closing the window during a
// run only hides it: the controller lives until the run has ended and then
// shows its finish alert. Only one run goes at a time in the whole program:
// the converter's running ffmpeg is class-wide (VideoConverter); the join's
// is the run's own. Files handed in during a run are refused with a word.
// stopEveryRun(), at quit, stops every run and its ffmpeg (the join's too)
// without waiting; the quitting program waits in its event loop until
// isAnyRunActive() is false.
//
// Main thread only, but for the run's own thread, which reaches the window
// through the main queue.

#include "conversion/LogWindow.h"
#include "conversion/ProfilePreset.h"
#include "conversion/VideoItem.h"
#include "platform/ChildProcess.h"
#include "platform/DispatchQueue.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class AlertSheet;
class DragDropImageView;
class DragDropTableView;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class ConverterWindowController : public QWidget, public VideoItemDelegate {
public:
    explicit ConverterWindowController(QWidget* parent = nullptr);
    ~ConverterWindowController() override;

    void windowDidLoad();
    void changeLanguageText(void* unused = nullptr);

    // The files of the list's Convert command (the entries' full paths, in
    // order); they come selected, so that Start takes them at once.
    void AddFileInfos(const QStringList& paths);
    // Dropped files: those with an accepted extension are added.
    void acceptFilenameDrag(const QStringList& paths);
    // Probes each file (on a worker, in order) and adds the readable ones as
    // rows; an unreadable one gets an error sheet naming it. Closing the
    // window drops the probes not yet started.
    void Add(const QStringList& paths) { Add(paths, false); }
    void Add(const QStringList& paths, bool selectAdded);
    void Remove();
    // Sized to fit and centred on the display of the window (the main
    // window), or of the primary display without one.
    void placeOnDisplayOf(const QWidget* window);

    void selRemoveSelectedItem(VideoItem* row) override;
    void selDisplaySelectedItemConvertLog(const QString& log) override;

    void onAdd();
    void onRemove() { Remove(); }
    void onBrowseOutputFolder();
    void onOpenOutputFolder();
    void onBurnToDVD();
    void onStart();
    void onChangeMergeStatus();
    void onChangeOutputFormat();
    void didEndChangeOutputFormat() { updateDisplayFormatInformation(); }

    void updateDisplayFormatInformation();
    void updateButtonsStatus();
    void updateItemsMergeStatus();
    void setLoadingWindowHidden(bool hidden);

    // The preset of a joining run: the stored preset's choices, sized from
    // the first row with a picture when it keeps the source's size.
    static profilePreset _getMergePreset(const profilePreset& stored, const VideoMetaInfo& first,
                                         const QList<const VideoMetaInfo*>& rows);
    // The format button's title for a preset of a format.
    static QString formatButtonTitle(const QString& formatName, const profilePreset& preset);

    bool isConverting() const { return m_run && m_run->isConverting.load(); }
    // True while this window's run thread has not ended (also after a stop).
    bool isRunActive() const { return m_run && m_run->threadRunning.load(); }
    // True while any converter run's thread has not ended.
    static bool isAnyRunActive();
    // At quit: stops every run (no further row, its ffmpeg ended, the join's
    // too, the partial output deleted) and returns at once; no finish alert
    // follows.
    static void stopEveryRun();
    // The last step of the program's end: stopEveryRun, then waits for the
    // run threads, which by then only end children that were told to stop.
    static void endEveryRun();

    // A file a run made and kept: a converted row's output, or the joined file.
    struct ConvertedFile {
        QString path;
        qint64 seconds = 0;
    };
    // Told, on the main thread, of the files a run made once it has ended
    // (not when the program's end stopped it).
    void setConvertedFilesHandler(std::function<void(const QList<ConvertedFile>&)> handler)
    {
        m_convertedFilesHandler = std::move(handler);
    }
    bool isLoading() const { return m_loadingBatches > 0; }
    bool isMergeOn() const { return m_merge; }

    // For tests and the window gallery.
    QList<VideoItem*> rows() const { return m_videoItems; }
    DragDropTableView* table() const { return m_tableView; }
    DragDropImageView* dropArea() const { return m_dragdropImageView; }
    QPushButton* startButton() const { return m_btnStart; }
    QPushButton* formatButton() const { return m_btnOutputFormat; }
    QToolButton* addButton() const { return m_toolbarAdd; }
    QToolButton* removeButton() const { return m_toolbarRemove; }
    QPushButton* burnButton() const { return m_btnBurnToDVD; }
    QLineEdit* outputField() const { return m_txtOutput; }
    QFrame* loadingBox() const { return m_loadingBox; }
    // The merge switch's halves: 0 "On", 1 "Off".
    QToolButton* mergeSegment(int index) const { return m_btnMerge[index]; }
    LogWindow* logWindow() const { return mLogWindow; }

    // State shared by a run's thread and the window.
    struct RunState {
        std::atomic<bool> isConverting{false};
        std::atomic<bool> isStopped{false};
        std::atomic<bool> threadRunning{false};
        std::atomic<bool> quitting{false}; // ended by stopEveryRun: no alert
        QList<std::shared_ptr<ConvertItem>> items; // the run's rows; fixed before its thread starts
        platform::ChildProcess joinProcess;        // the join's ffmpeg; a stop reaches it from any thread
    };

    // How a run ended, for its finish alert.
    struct RunEnd {
        enum class Kind { Finished, Joined, Stopped, JoinFailed, PartMissing };
        Kind kind = Kind::Finished;
        int converted = 0; // rows converted
        QList<ConvertedFile> files;
    };

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void tableViewSelectionDidChange();
    void reloadTable();
    void appendRow(VideoItem* row);
    void removeRow(VideoItem* row);
    void _startConvert();
    void _stopConvert();
    void alertDidEndSheetForStopConverting(int answer, const std::shared_ptr<RunState>& run);
    void runDidEnd(const RunEnd& end);
    void showFinishAlert(const RunEnd& end);
    void alertDidEndSheetForConvertCompleted(int answer);

    QList<VideoItem*> m_videoItems;
    bool m_merge = false;
    std::shared_ptr<RunState> m_run;
    // The Stop question while it is open; the run's end closes it.
    QPointer<AlertSheet> m_stopQuestion;
    QPointer<LogWindow> mLogWindow;
    std::function<void(const QList<ConvertedFile>&)> m_convertedFilesHandler;
    int m_loadingBatches = 0;
    // Set when the window goes: probes still queued then do nothing.
    std::shared_ptr<std::atomic<bool>> m_probesCancelled = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<platform::SerialQueue> m_probeQueue;

    DragDropTableView* m_tableView = nullptr;
    QToolButton* m_toolbarAdd = nullptr;
    QToolButton* m_toolbarRemove = nullptr;
    DragDropImageView* m_dragdropImageView = nullptr;
    QLabel* m_lblOutput = nullptr;
    QLineEdit* m_txtOutput = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnOpenOutputFolder = nullptr;
    QPushButton* m_btnBurnToDVD = nullptr;
    QPushButton* m_btnOutputFormat = nullptr;
    QLabel* m_lblMerge = nullptr;
    QToolButton* m_btnMerge[2] = {};
    QPushButton* m_btnStart = nullptr;
    QFrame* m_loadingBox = nullptr;
    QLabel* m_lodingTitle = nullptr;
    QLabel* m_loadingCount = nullptr;
    QProgressBar* m_loadingProgressbar = nullptr;
};
