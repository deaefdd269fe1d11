/*
 * Runs the schedule editor: it fills the form and the table when the window is shown, keeps
 * dependent controls in step and turns the form into tasks. Creation starts on the main thread
 * with a snapshot of the controls, moves to the creation queue for checking, listing and saving,
 * and returns through queued calls that add a table row or show the refusal. The table and
 * m_rowTasks match row for row, so they must change together. Choosing an area minimizes the
 * windows until the overlay reports a region or a cancellation.
 */
#include "schedule/ScheduleWindowController.h"

#include "schedule/ScheduleTaskDelegate.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ShowUI.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

namespace {

const QString kTimePattern = QStringLiteral("HH:mm:ss");

QString regionInfoText(const QRectF& area)
{
    // Fractions are cut off, not rounded: an area at 10.7, 20 of size 300 by 200 reads "( 10:20
    // 300x200 )".
    return QStringLiteral("( %1:%2 %3x%4 )")
        .arg(static_cast<int>(area.x()))
        .arg(static_cast<int>(area.y()))
        .arg(static_cast<int>(area.width()))
        .arg(static_cast<int>(area.height()));
}

} // namespace

// Widens the day, month and year fields of the language's short date and appends the time:
// "M/d/yy" becomes "MM/dd/yyyy HH:mm:ss". Quoted text and separators are copied as they stand.
QString ScheduleWindowController::dateTimePattern()
{
    // Each run of a field letter becomes one field of fixed width, so that a
    // date reads alike in every month and no year is taken for another century.
    const QString shortDate = Lang::locale().dateFormat(QLocale::ShortFormat);
    QString pattern;
    bool quoted = false;
    for (qsizetype i = 0; i < shortDate.size(); ++i) {
        const QChar c = shortDate.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote, which stands for a literal one, flips this twice and leaves the
            // state as it was.
            quoted = !quoted;
            pattern += c;
            continue;
        }
        if (quoted || (c != QLatin1Char('y') && c != QLatin1Char('M') && c != QLatin1Char('d'))) {
            pattern += c;
            continue;
        }
        qsizetype run = 1;
        while (i + run < shortDate.size() && shortDate.at(i + run) == c)
            ++run;
        // The loop's own increment takes the last step past the run.
        i += run - 1;
        // Runs of three or more M or d stand for names, such as "MMM", and keep their length; one
        // or two letters become two digits.
        if (c == QLatin1Char('y'))
            pattern += QStringLiteral("yyyy");
        else
            pattern += run >= 3 ? QString(run, c) : QString(2, c);
    }
    return pattern + QLatin1Char(' ') + kTimePattern;
}

void ScheduleWindowController::_windowWillShow()
{
    // Asked again at each showing, and before onActionTypeChanged below, which relies on the
    // answer. Without a delegate there is no camera.
    m_cameraFound = m_delegate && m_delegate->scheduleTaskCanUseCamera(this);
    ChangeLanguageText();

    m_tasks.LoadTask();
    m_taskListTable->setRowCount(0);
    m_rowTasks.clear();
    addTaskItems(m_tasks.Tasks());

    const QDateTime now = m_clock.now().toLocalTime();
    // The proposed recording starts in one minute and lasts an hour: at 12:00:00 the pickers show
    // 12:01:00 and 13:01:00.
    m_datePickerStartTime->setDateTime(now.addSecs(60));
    m_datePickerStopTime->setDateTime(now.addSecs(3660));

    m_checkboxDaily->setChecked(false);
    // Called directly because setChecked sends no signal when the box is already clear.
    showDateTimeWithDaily(false);

    m_customRegion = AppSettings::getScheduleTaskLastSelectedRegion();
    showRegionInfo();
    m_boxWeekOn->hide();
    m_txtTaskName->setText(ScheduleTask::getDefaultScheduleTask());
    // Without a camera the webcam choice says why (its tool tip, and a
    // message when it is chosen); a choice kept from before goes.
    if (!m_cameraFound && m_radioActionWebcam->isChecked())
        m_radioActionFullscreen->setChecked(true);

    // The dependent controls follow the kept choices.
    setStopType(m_radioMatrixStopType->checkedId());
    onActionTypeChanged();
    onWeeksCheckedStatusChanged();
}

// --- Control behaviour -----------------------------------------------------------

void ScheduleWindowController::showDateTimeWithDaily(bool daily)
{
    for (QDateTimeEdit* picker : {m_datePickerStartTime, m_datePickerStopTime}) {
        picker->setDisplayFormat(daily ? kTimePattern : dateTimePattern());
        picker->setCalendarPopup(!daily);
    }
    m_btnWeekOn->setVisible(daily);
    // The panel goes with the button that opens it; the ticked weekdays are kept.
    if (!daily)
        m_boxWeekOn->hide();
}

void ScheduleWindowController::onDailyStatusChanged()
{
    showDateTimeWithDaily(m_checkboxDaily->isChecked());
}

void ScheduleWindowController::onShowWeeksPanel()
{
    m_boxWeekOn->show();
}

void ScheduleWindowController::onHideWeeksPanel()
{
    m_boxWeekOn->hide();
}

void ScheduleWindowController::onWeeksCheckedStatusChanged()
{
    // The weekday panel can be saved only with at least one tick, since makeScheduleTask refuses a
    // daily task without a weekday.
    const bool anyTicked =
        std::any_of(weekCheckboxs.begin(), weekCheckboxs.end(), [](QCheckBox* box) { return box->isChecked(); });
    m_btnWeekOnSave->setEnabled(anyTicked);
}

void ScheduleWindowController::onSelectedStopTypeAtTime()
{
    setStopType(0);
}

void ScheduleWindowController::onSelectedStopTypeAtDuration()
{
    setStopType(1);
}

void ScheduleWindowController::setStopType(int type)
{
    // Any id but 1, including the -1 of a group with no choice, counts as stopping at a time.
    // formSnapshot reads the group the same way, so the enabled fields are the ones that take
    // effect.
    const bool byLength = type == 1;
    if (!byLength)
        m_checkboxRepeat->setChecked(false); // a task that stops at a time never repeats
    for (QSpinBox* field : {m_durationH, m_durationM, m_durationS})
        field->setEnabled(byLength);
    m_datePickerStopTime->setEnabled(!byLength);
    m_checkboxRepeat->setEnabled(byLength);
    // Must come last, because it derives the repeat controls from the enabled and ticked state set
    // above.
    onRepeatStatusChanged();
}

void ScheduleWindowController::onRepeatStatusChanged()
{
    // A disabled box counts as off even if it is still ticked.
    const bool repeat = m_checkboxRepeat->isEnabled() && m_checkboxRepeat->isChecked();
    m_radioRepeatByManually->setEnabled(repeat);
    m_radioRepeatByCount->setEnabled(repeat);
    m_txtRepeatCount->setEnabled(repeat && m_radioRepeatByCount->isChecked());
}

void ScheduleWindowController::onRepeatStopTypeChanged()
{
    onRepeatStatusChanged();
}

void ScheduleWindowController::onActionTypeChanged()
{
    if (m_radioMatrixActionType->checkedId() == ScheduleActionType::WebCam && !m_cameraFound) {
        // The choice goes back to what it was.
        if (QAbstractButton* before = m_radioMatrixActionType->button(m_lastActionType))
            before->setChecked(true);
        ShowUI::showAlertMessage(Lang::LangWithKeys(QStringLiteral("Comm:NoCameraFoundHint")),
                                 Lang::LangWithKeys(QStringLiteral("Comm:NoCameraFound")), this, AlertSheet::Warning);
    }
    // Read again after a possible step back, so the restored choice is remembered and the area
    // controls follow it rather than the webcam.
    m_lastActionType = m_radioMatrixActionType->checkedId();
    const bool area = m_radioMatrixActionType->checkedId() == ScheduleActionType::CustomArea;
    m_btnSelectRegion->setEnabled(area);
    m_lblRegionInfo->setEnabled(area);
}

void ScheduleWindowController::tableViewSelectionDidChange()
{
    const QModelIndexList rows = m_taskListTable->selectionModel()->selectedRows();
    // Weekdays are shown for exactly one selected row; no selection or several clear the text.
    const int row = rows.size() == 1 ? rows.first().row() : -1;
    // The bound matters while rows are being added: addTaskItems inserts the table row before it
    // extends m_rowTasks, so the table is briefly one row longer.
    if (row >= 0 && row < static_cast<int>(m_rowTasks.size()))
        m_lblTableSelection->setText(m_rowTasks[static_cast<std::size_t>(row)]->getWeekOnDesc());
    else
        m_lblTableSelection->setText(QString());
}

// --- The area ----------------------------------------------------------------------

void ScheduleWindowController::onSelectCustomRegion()
{
    // Checked before anything is minimized, since without an overlay no answer would bring the
    // windows back.
    if (!m_openRegionOverlay) {
        CommLog::W(QStringLiteral("No region overlay to choose a schedule area on."));
        return;
    }
    showMinimized();
    if (m_mainWindow)
        m_mainWindow->showMinimized();
    mRegionSelectWindow = m_openRegionOverlay(this, AppSettings::getScheduleTaskLastSelectedRegion());
    // With no overlay opened there is no choice or cancellation to wait for, so the windows return
    // at once.
    if (!mRegionSelectWindow)
        bringBackWindows();
}

void ScheduleWindowController::selectRegionWindow(const QRectF& rect)
{
    m_customRegion = rect;
    showRegionInfo();
    // Stored right away, so the next showing of the editor starts from this area even if no task
    // is created with it.
    AppSettings::setScheduleTaskLastSelectedRegion(rect);
    bringBackWindows();
}

void ScheduleWindowController::didCancelSelectRegion()
{
    bringBackWindows();
}

void ScheduleWindowController::bringBackWindows()
{
    if (mRegionSelectWindow) {
        mRegionSelectWindow->hide();
        // Deletion waits for the event loop because the overlay may be the caller, with its own
        // method still running. Clearing the pointer lets a later call skip this block.
        mRegionSelectWindow->deleteLater();
        mRegionSelectWindow = nullptr;
    }
    if (m_mainWindow) {
        m_mainWindow->showNormal();
        m_mainWindow->raise();
    }
    // The editor comes after the main window so that it ends up in front and active.
    showNormal();
    raise();
    activateWindow();
}

void ScheduleWindowController::showRegionInfo()
{
    m_lblRegionInfo->setText(regionInfoText(m_customRegion));
}

// --- The rows ----------------------------------------------------------------------

void ScheduleWindowController::addTaskItems(const std::vector<ScheduleTaskRef>& tasks)
{
    for (const ScheduleTaskRef& task : tasks) {
        const int row = m_taskListTable->rowCount();
        m_taskListTable->insertRow(row);
        // The order of these texts decides what each column shows, so it must agree with the
        // table's headers.
        const QString cells[kTaskListColumnCount] = {task->TaskName(),    task->getStatusString(), task->getmStartTime(),
                                             task->getmDuration(), task->getmAction(),      task->getmShutdown(),
                                             task->getmDaily()};
        for (int column = 0; column < kTaskListColumnCount; ++column)
            m_taskListTable->setItem(row, column, new QTableWidgetItem(cells[column]));
        m_rowTasks.push_back(task);
    }
}

void ScheduleWindowController::onRemoveTask()
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_taskListTable->selectionModel()->selectedRows())
        rows.push_back(index.row());
    removeTaskItems(rows);
}

// Takes tasks out of the table, the list and the settings. Each row number must be given once,
// because after a removal the same number means the row that followed.
void ScheduleWindowController::removeTaskItems(const std::vector<int>& rows)
{
    std::vector<int> sorted = rows;
    // Highest row first, so a removal does not shift those still to come. In ascending order,
    // removing rows 1 and 3 would take row 1 and then the former row 4.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::vector<ScheduleTaskRef> removed;
    for (int row : sorted) {
        if (row < 0 || row >= static_cast<int>(m_rowTasks.size()))
            continue;
        const ScheduleTaskRef task = m_rowTasks[static_cast<std::size_t>(row)];
        // A task may have left the list already, for instance a one-off task that has ended; its
        // table row is removed all the same.
        if (m_tasks.contains(task))
            removed.push_back(task);
        m_rowTasks.erase(m_rowTasks.begin() + row);
        m_taskListTable->removeRow(row);
    }
    m_tasks.removeTasks(removed);
    m_tasks.SaveTask();
    // The selection may have changed with the rows, so the weekday text is worked out again.
    tableViewSelectionDidChange();
}

// --- Creating a task -------------------------------------------------------------

ScheduleTaskForm ScheduleWindowController::formSnapshot() const
{
    ScheduleTaskForm form;
    form.name = m_txtTaskName->text();
    form.start = m_datePickerStartTime->dateTime();
    form.stop = m_datePickerStopTime->dateTime();
    form.stopAtTime = m_radioMatrixStopType->checkedId() != 1;
    form.hours = m_durationH->value();
    form.minutes = m_durationM->value();
    form.seconds = m_durationS->value();
    form.daily = m_checkboxDaily->isChecked();
    // The position of a box is its weekday number, 0 for Sunday. Ticks are collected even when the
    // task is not daily.
    for (std::size_t i = 0; i < weekCheckboxs.size(); ++i)
        if (weekCheckboxs[i]->isChecked())
            form.weekdays.append(static_cast<int>(i));
    form.repeat = m_checkboxRepeat->isEnabled() && m_checkboxRepeat->isChecked();
    // Id 0 means until stopped by hand; any other id means by count.
    form.repeatByCount = m_radioMatrixRepertStopType->checkedId() != 0;
    form.repeatCount = m_txtRepeatCount->value();
    form.action = m_radioMatrixActionType->checkedId();
    form.area = m_customRegion;
    form.shutdown = m_checkboxShutdown->isChecked();
    return form;
}

void ScheduleWindowController::onCreateTask()
{
    // Taken here because widgets may be read only on the main thread; the job carries its own
    // copy, so later edits to the form do not affect it. The editor must still exist when the job
    // runs.
    const ScheduleTaskForm form = formSnapshot();
    m_createQueue.async([this, form] { createTaskItem(form); });
}

// On the creation queue.
void ScheduleWindowController::createTaskItem(const ScheduleTaskForm& form)
{
    // The overlap check runs against a copy of the list as it stands at this moment, not as it was
    // when the button was pressed.
    const ScheduleTaskCreation created = makeScheduleTask(form, m_clock.now(), m_tasks.Tasks());
    if (!created.task) {
        CommLog::E(created.refusal.logLine);
        const ScheduleTaskRefusal refusal = created.refusal;
        // Alerts and widgets belong to the main thread, so the refusal is queued to the editor
        // with its own copy of the texts. Qt drops the call if the editor is destroyed first.
        QMetaObject::invokeMethod(this, [this, refusal] { showRefusal(refusal); }, Qt::QueuedConnection);
        return;
    }
    const ScheduleTaskRef task = created.task;
    // Listed before the row is queued, so the task is already in the list when its row appears.
    // The save may still be under way by then.
    m_tasks.addTask(task);
    QMetaObject::invokeMethod(this, [this, task] { taskDidCreate(task); }, Qt::QueuedConnection);
    m_tasks.SaveTask();
    CommLog::I(QStringLiteral("create task success.\ntask info :%1").arg(task->description()));
}

void ScheduleWindowController::taskDidCreate(const ScheduleTaskRef& task)
{
    addTaskItems({task});
    // Raised before the next default name is requested, because that name is built from the count:
    // when it goes from 2 to 3, the field proposes number 4. Removing tasks in this editor does
    // not lower it.
    AppSettings::setScheduleTaskCount(AppSettings::scheduleTaskCount() + 1);
    m_txtTaskName->setText(ScheduleTask::getDefaultScheduleTask());
    emit taskCreated(task->TaskName());
}

void ScheduleWindowController::showRefusal(const ScheduleTaskRefusal& refusal)
{
    // A sheet on the editor: what happened, why under it, one OK.
    ShowUI::showErrorMessage(refusal.reason, Lang::LangWithKeys(QStringLiteral("Schedule:TaskNotCreated")), this);
    emit taskRefused(refusal.reason);
}

// --- Closing -----------------------------------------------------------------------

void ScheduleWindowController::onCancel()
{
    close();
}

// Does the same as onCancel: tasks are stored as they are created or removed, so closing has
// nothing to confirm or undo.
void ScheduleWindowController::onOK()
{
    close();
}

void ScheduleWindowController::closeEvent(QCloseEvent* event)
{
    // The base class goes first, so the delegate hears only of a close that was accepted.
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_delegate)
        m_delegate->scheduleTaskDidClose(this);
}
