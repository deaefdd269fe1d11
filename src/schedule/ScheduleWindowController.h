#pragma once
// The schedule editor: a form for a new task (name; start, or a time of day
// on chosen weekdays; stop at a time or after a length; repeat until stopped
// by hand or a number of times; the whole display, an area or the webcam;
// sleep afterwards) above the list of tasks with a Remove button.
//
// Create reads the form on the main thread and runs the checks on the
// editor's own serial queue (one creation at a time); a refusal shows one
// alert on the editor and logs an error line, a new task is appended to the
// task list and saved, and the runner picks it up on its next pass. Remove
// takes the selected tasks out of the list and saves it. Each showing
// (_windowWillShow) rebuilds the rows and resets the name and both times.
//
// The area is chosen on the region overlay over the first display, which the
// program hands in as an opener (setRegionOverlayOpener); the overlay reports
// back through selectRegionWindow() or didCancelSelectRegion().
//
// Controls carry their outlet names as object names ("m_txtTaskName", ...).
// Main thread only.

#include "platform/DispatchQueue.h"
#include "schedule/ScheduleClock.h"
#include "schedule/ScheduleTaskCreation.h"
#include "schedule/ScheduleTaskList.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class ScheduleTaskDelegate;
class ZTButton;

class ScheduleWindowController : public QWidget {
    Q_OBJECT
public:
    // Opens the region overlay over the first display with `start` as its
    // first rectangle and returns it (the editor orders it out when it reports).
    // Name, status, start, length, action, sleep, daily.
    static constexpr int kTaskListColumnCount = 7;

    using RegionOverlayOpener = std::function<QWidget*(ScheduleWindowController* editor, const QRectF& start)>;

    explicit ScheduleWindowController(QWidget* parent = nullptr, ScheduleTaskList& tasks = ScheduleTaskList::shared(),
                                      const ScheduleClock& clock = ScheduleClock::system());
    ~ScheduleWindowController() override;

    void setDelegate(ScheduleTaskDelegate* delegate) { m_delegate = delegate; }
    ScheduleTaskDelegate* delegate() const { return m_delegate; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    QWidget* mainWindow() const { return m_mainWindow; }
    void setRegionOverlayOpener(RegionOverlayOpener opener) { m_openRegionOverlay = std::move(opener); }

    // Sets every text; also called by the main window when the language changes.
    void ChangeLanguageText();
    // The pickers' form of a date and time: the chosen language's short date
    // with two-digit days and months and four-digit years ("MM/dd/yyyy" in
    // American English, "dd.MM.yyyy" in German), then "HH:mm:ss".
    static QString dateTimePattern();
    // Resets the form and reloads the list; the main window calls it before
    // showing the kept window again.
    void _windowWillShow();

    // The overlay's reports (its delegate callbacks), in points of the first display.
    void selectRegionWindow(const QRectF& rect);
    void didCancelSelectRegion();

    // The area that an area task gets.
    QRectF customRegion() const { return m_customRegion; }
    // The form as it stands.
    ScheduleTaskForm formSnapshot() const;

    // Actions of the controls.
    void onCreateTask();
    void onRemoveTask();
    void onCancel();
    void onOK();
    void onDailyStatusChanged();
    void onShowWeeksPanel();
    void onHideWeeksPanel();
    void onWeeksCheckedStatusChanged();
    void onSelectedStopTypeAtTime();
    void onSelectedStopTypeAtDuration();
    void onRepeatStatusChanged();
    void onRepeatStopTypeChanged();
    void onActionTypeChanged();
    void onSelectCustomRegion();
    void tableViewSelectionDidChange();

signals:
    // After a creation has been stored, or refused with its alert shown.
    void taskCreated(const QString& taskName);
    void taskRefused(const QString& reason);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void windowDidLoad();
    void buildForm();
    void buildTaskList();
    // Lays the weekday boxes out from the chosen language's first day of the week.
    void placeWeekdays();
    void showDateTimeWithDaily(bool daily);
    void setStopType(int type);
    void addTaskItems(const std::vector<ScheduleTaskRef>& tasks);
    void removeTaskItems(const std::vector<int>& rows);
    void showRegionInfo();
    void bringBackWindows();
    void showRefusal(const ScheduleTaskRefusal& refusal);
    void createTaskItem(const ScheduleTaskForm& form);
    void taskDidCreate(const ScheduleTaskRef& task);

    ScheduleTaskList& m_tasks;
    const ScheduleClock& m_clock;
    ScheduleTaskDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_mainWindow;
    RegionOverlayOpener m_openRegionOverlay;
    QPointer<QWidget> mRegionSelectWindow;
    QRectF m_customRegion;

    // The form.
    QGroupBox* m_boxCreateTask = nullptr;
    QLabel* m_lblTaskName = nullptr;
    QLineEdit* m_txtTaskName = nullptr;
    QGroupBox* m_boxTrigger = nullptr;
    QCheckBox* m_checkboxDaily = nullptr;
    QPushButton* m_btnWeekOn = nullptr;
    QFrame* m_boxWeekOn = nullptr;
    std::vector<QCheckBox*> weekCheckboxs; // Sunday to Saturday
    QPushButton* m_btnWeekOnSave = nullptr;
    QLabel* m_lblStarTime = nullptr;
    QDateTimeEdit* m_datePickerStartTime = nullptr;
    QButtonGroup* m_radioMatrixStopType = nullptr;
    QRadioButton* m_radioStopAtTime = nullptr;
    QRadioButton* m_radioStopAtDuration = nullptr;
    QDateTimeEdit* m_datePickerStopTime = nullptr;
    QSpinBox* m_durationH = nullptr;
    QSpinBox* m_durationM = nullptr;
    QSpinBox* m_durationS = nullptr;
    QCheckBox* m_checkboxRepeat = nullptr;
    QButtonGroup* m_radioMatrixRepertStopType = nullptr;
    QRadioButton* m_radioRepeatByManually = nullptr;
    QRadioButton* m_radioRepeatByCount = nullptr;
    QSpinBox* m_txtRepeatCount = nullptr;
    QGroupBox* m_boxAction = nullptr;
    QButtonGroup* m_radioMatrixActionType = nullptr;
    QRadioButton* m_radioActionFullscreen = nullptr;
    QRadioButton* m_radioActionRegion = nullptr;
    QRadioButton* m_radioActionWebcam = nullptr;
    bool m_cameraFound = false; // the delegate's answer at the last showing
    int m_lastActionType = ScheduleActionType::FullScreen; // the action chosen before the last click
    QPushButton* m_btnSelectRegion = nullptr;
    QLabel* m_lblRegionInfo = nullptr;
    QCheckBox* m_checkboxShutdown = nullptr;
    ZTButton* m_btnCreateTask = nullptr;

    // The list.
    QGroupBox* m_boxTaskList = nullptr;
    QTableWidget* m_taskListTable = nullptr;
    std::vector<ScheduleTaskRef> m_rowTasks; // the task of each table row
    QLabel* m_lblTableSelection = nullptr;
    ZTButton* m_btnRemoveTask = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;

    // Last: destroyed first, so a creation still queued finishes while the
    // members above exist.
    platform::SerialQueue m_createQueue{QStringLiteral("ScheduleTask.create")};
};
