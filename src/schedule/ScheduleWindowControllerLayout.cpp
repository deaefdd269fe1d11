// The schedule editor's controls, their layout and their texts.
#include "schedule/ScheduleWindowController.h"

#include "shared/Lang.h"
#include "shared/controls/ZTButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

QString withColon(const char* key)
{
    return text(key) + QLatin1Char(':');
}

template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSpinBox* lengthField(QWidget* parent, const char* name, int maximum)
{
    auto* field = named(new QSpinBox(parent), name);
    field->setRange(0, maximum);
    field->setAlignment(Qt::AlignRight);
    field->setMinimumWidth(56);
    return field;
}

} // namespace

ScheduleWindowController::ScheduleWindowController(QWidget* parent, ScheduleTaskList& tasks,
                                                   const ScheduleClock& clock)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_tasks(tasks)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("ScheduleWindowController"));
    buildForm();
    buildTaskList();

    m_btnCancel = named(new QPushButton(this), "m_btnCancel");
    m_btnOK = named(new QPushButton(this), "m_btnOK");
    m_btnOK->setDefault(true);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { onOK(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnOK);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(12);
    column->addWidget(m_boxCreateTask);
    column->addWidget(m_boxTaskList, 1);
    column->addLayout(buttons);
    resize(820, 700);

    windowDidLoad();
}

ScheduleWindowController::~ScheduleWindowController() = default;

void ScheduleWindowController::buildForm()
{
    m_boxCreateTask = named(new QGroupBox(this), "m_boxCreateTask");
    m_lblTaskName = named(new QLabel(m_boxCreateTask), "m_lblTaskName");
    m_txtTaskName = named(new QLineEdit(m_boxCreateTask), "m_txtTaskName");
    m_lblTaskName->setBuddy(m_txtTaskName);

    // Trigger: when the task starts and stops, and its repeats.
    m_boxTrigger = named(new QGroupBox(m_boxCreateTask), "m_boxTrigger");
    m_checkboxDaily = named(new QCheckBox(m_boxTrigger), "m_checkboxDaily");
    m_btnWeekOn = named(new QPushButton(m_boxTrigger), "m_btnWeekOn");
    m_boxWeekOn = named(new QFrame(m_boxTrigger), "m_boxWeekOn");
    m_boxWeekOn->setFrameShape(QFrame::StyledPanel);
    // Two rows of weekdays, with the box's OK at the end; the language's
    // first day of the week comes first (placeWeekdays).
    auto* weekGrid = new QGridLayout(m_boxWeekOn);
    weekGrid->setContentsMargins(10, 6, 10, 6);
    weekGrid->setHorizontalSpacing(14);
    static const char* const kWeekdayNames[] = {"m_weekSunday",   "m_weekMonday", "m_weekTuesday", "m_weekWednesday",
                                                "m_weekThursday", "m_weekFriday", "m_weekSaturday"};
    for (int day = 0; day < 7; ++day) {
        auto* box = named(new QCheckBox(m_boxWeekOn), kWeekdayNames[day]);
        weekCheckboxs.push_back(box);
        connect(box, &QCheckBox::toggled, this, [this] { onWeeksCheckedStatusChanged(); });
    }
    placeWeekdays();
    m_btnWeekOnSave = named(new QPushButton(m_boxWeekOn), "m_btnWeekOnSave");
    weekGrid->addWidget(m_btnWeekOnSave, 1, 3, Qt::AlignRight);

    m_lblStarTime = named(new QLabel(m_boxTrigger), "m_lblStarTime");
    m_datePickerStartTime = named(new QDateTimeEdit(m_boxTrigger), "m_datePickerStartTime");
    m_radioStopAtTime = named(new QRadioButton(m_boxTrigger), "m_radioStopAtTime");
    m_radioStopAtDuration = named(new QRadioButton(m_boxTrigger), "m_radioStopAtDuration");
    m_radioMatrixStopType = new QButtonGroup(m_boxTrigger);
    m_radioMatrixStopType->addButton(m_radioStopAtTime, 0);
    m_radioMatrixStopType->addButton(m_radioStopAtDuration, 1);
    m_datePickerStopTime = named(new QDateTimeEdit(m_boxTrigger), "m_datePickerStopTime");
    for (QDateTimeEdit* picker : {m_datePickerStartTime, m_datePickerStopTime}) {
        picker->setLocale(QLocale(QLocale::Dutch, QLocale::Netherlands));
        picker->setMinimumWidth(190);
    }
    m_durationH = lengthField(m_boxTrigger, "m_durationH", 999);
    m_durationM = lengthField(m_boxTrigger, "m_durationM", 59);
    m_durationS = lengthField(m_boxTrigger, "m_durationS", 59);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->setSpacing(4);
    lengthRow->addWidget(m_durationH);
    lengthRow->addWidget(new QLabel(QStringLiteral(":"), m_boxTrigger));
    lengthRow->addWidget(m_durationM);
    lengthRow->addWidget(new QLabel(QStringLiteral(":"), m_boxTrigger));
    lengthRow->addWidget(m_durationS);
    lengthRow->addStretch(1);

    m_checkboxRepeat = named(new QCheckBox(m_boxTrigger), "m_checkboxRepeat");
    m_radioRepeatByManually = named(new QRadioButton(m_boxTrigger), "m_radioRepeatByManually");
    m_radioRepeatByCount = named(new QRadioButton(m_boxTrigger), "m_radioRepeatByCount");
    m_radioMatrixRepertStopType = new QButtonGroup(m_boxTrigger);
    m_radioMatrixRepertStopType->addButton(m_radioRepeatByManually, 0);
    m_radioMatrixRepertStopType->addButton(m_radioRepeatByCount, 1);
    m_txtRepeatCount = named(new QSpinBox(m_boxTrigger), "m_txtRepeatCount");
    m_txtRepeatCount->setRange(1, 9999);
    m_txtRepeatCount->setValue(2);
    m_txtRepeatCount->setAlignment(Qt::AlignRight);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(m_radioRepeatByCount);
    countRow->addWidget(m_txtRepeatCount);
    countRow->addStretch(1);

    auto* dailyRow = new QHBoxLayout;
    dailyRow->addWidget(m_checkboxDaily);
    dailyRow->addSpacing(12);
    dailyRow->addWidget(m_btnWeekOn);
    dailyRow->addStretch(1);

    auto* trigger = new QGridLayout(m_boxTrigger);
    trigger->setHorizontalSpacing(10);
    trigger->setVerticalSpacing(8);
    trigger->addLayout(dailyRow, 0, 0, 1, 2);
    trigger->addWidget(m_boxWeekOn, 1, 0, 1, 2);
    trigger->addWidget(m_lblStarTime, 2, 0);
    trigger->addWidget(m_datePickerStartTime, 2, 1, Qt::AlignLeft);
    trigger->addWidget(m_radioStopAtTime, 3, 0);
    trigger->addWidget(m_datePickerStopTime, 3, 1, Qt::AlignLeft);
    trigger->addWidget(m_radioStopAtDuration, 4, 0);
    trigger->addLayout(lengthRow, 4, 1);
    trigger->addWidget(m_checkboxRepeat, 5, 0);
    trigger->addWidget(m_radioRepeatByManually, 5, 1);
    trigger->addLayout(countRow, 6, 1);
    trigger->setColumnStretch(1, 1);
    trigger->setRowStretch(7, 1);

    // Action: what is recorded.
    m_boxAction = named(new QGroupBox(m_boxCreateTask), "m_boxAction");
    m_radioActionFullscreen = named(new QRadioButton(m_boxAction), "m_radioActionFullscreen");
    m_radioActionRegion = named(new QRadioButton(m_boxAction), "m_radioActionRegion");
    m_radioActionWebcam = named(new QRadioButton(m_boxAction), "m_radioActionWebcam");
    m_radioMatrixActionType = new QButtonGroup(m_boxAction);
    m_radioMatrixActionType->addButton(m_radioActionFullscreen, ScheduleActionType::FullScreen);
    m_radioMatrixActionType->addButton(m_radioActionRegion, ScheduleActionType::CustomArea);
    m_radioMatrixActionType->addButton(m_radioActionWebcam, ScheduleActionType::WebCam);
    m_btnSelectRegion = named(new QPushButton(m_boxAction), "m_btnSelectRegion");
    m_lblRegionInfo = named(new QLabel(m_boxAction), "m_lblRegionInfo");
    m_lblRegionInfo->setTextFormat(Qt::PlainText);
    auto* regionRow = new QHBoxLayout;
    regionRow->setContentsMargins(24, 0, 0, 0);
    regionRow->addWidget(m_btnSelectRegion);
    regionRow->addWidget(m_lblRegionInfo);
    regionRow->addStretch(1);
    auto* action = new QVBoxLayout(m_boxAction);
    action->setSpacing(8);
    action->addWidget(m_radioActionFullscreen);
    action->addWidget(m_radioActionRegion);
    action->addLayout(regionRow);
    action->addWidget(m_radioActionWebcam);
    action->addStretch(1);

    m_checkboxShutdown = named(new QCheckBox(m_boxCreateTask), "m_checkboxShutdown");
    m_btnCreateTask = named(new ZTButton(m_boxCreateTask), "m_btnCreateTask");

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_lblTaskName);
    nameRow->addSpacing(8);
    nameRow->addWidget(m_txtTaskName, 1);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    boxes->addWidget(m_boxTrigger, 3);
    boxes->addWidget(m_boxAction, 2);
    auto* createRow = new QHBoxLayout;
    createRow->addWidget(m_checkboxShutdown);
    createRow->addStretch(1);
    createRow->addWidget(m_btnCreateTask);
    auto* form = new QVBoxLayout(m_boxCreateTask);
    form->setSpacing(10);
    form->addLayout(nameRow);
    form->addLayout(boxes);
    form->addLayout(createRow);

    // First states; the user's choices are kept from one showing to the next.
    m_radioStopAtTime->setChecked(true);
    m_radioRepeatByManually->setChecked(true);
    m_radioActionFullscreen->setChecked(true);

    connect(m_checkboxDaily, &QCheckBox::toggled, this, [this] { onDailyStatusChanged(); });
    connect(m_btnWeekOn, &QPushButton::clicked, this, [this] { onShowWeeksPanel(); });
    connect(m_btnWeekOnSave, &QPushButton::clicked, this, [this] { onHideWeeksPanel(); });
    connect(m_radioStopAtTime, &QRadioButton::clicked, this, [this] { onSelectedStopTypeAtTime(); });
    connect(m_radioStopAtDuration, &QRadioButton::clicked, this, [this] { onSelectedStopTypeAtDuration(); });
    connect(m_checkboxRepeat, &QCheckBox::toggled, this, [this] { onRepeatStatusChanged(); });
    connect(m_radioMatrixRepertStopType, &QButtonGroup::idClicked, this, [this] { onRepeatStopTypeChanged(); });
    connect(m_radioMatrixActionType, &QButtonGroup::idClicked, this, [this] { onActionTypeChanged(); });
    connect(m_btnSelectRegion, &QPushButton::clicked, this, [this] { onSelectCustomRegion(); });
    connect(m_btnCreateTask, &QPushButton::clicked, this, [this] { onCreateTask(); });
}

void ScheduleWindowController::buildTaskList()
{
    m_boxTaskList = named(new QGroupBox(this), "m_boxTaskList");
    m_taskListTable = named(new QTableWidget(0, kTaskListColumnCount, m_boxTaskList), "m_taskListTable");
    m_taskListTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_taskListTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_taskListTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_taskListTable->setAlternatingRowColors(true);
    m_taskListTable->setShowGrid(false);
    m_taskListTable->setWordWrap(false);
    m_taskListTable->verticalHeader()->hide();
    m_taskListTable->horizontalHeader()->setHighlightSections(false);
    m_taskListTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_taskListTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_taskListTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A header's text starts where its cells' texts do (4 points in: the
    // cell's focus margin and one more), and room at the right of each
    // column keeps its texts off the next one.
    m_taskListTable->setStyleSheet(QStringLiteral(
        "QHeaderView::section { padding: 3px 6px 3px 4px; border: none; border-bottom: 1px solid #c9ccd1;"
        " border-right: 1px solid #e1e3e6; background: #f6f7f9; }"
        "QTableWidget::item { padding: 0px 6px 0px 0px; }"));
    m_lblTableSelection = named(new QLabel(m_boxTaskList), "m_lblTableSelection");
    m_lblTableSelection->setTextFormat(Qt::PlainText);
    m_btnRemoveTask = named(new ZTButton(m_boxTaskList), "m_btnRemoveTask");

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_lblTableSelection, 1);
    bottom->addWidget(m_btnRemoveTask);
    auto* list = new QVBoxLayout(m_boxTaskList);
    list->addWidget(m_taskListTable, 1);
    list->addLayout(bottom);

    connect(m_taskListTable, &QTableWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
    connect(m_btnRemoveTask, &QPushButton::clicked, this, [this] { onRemoveTask(); });
}

void ScheduleWindowController::placeWeekdays()
{
    auto* grid = qobject_cast<QGridLayout*>(m_boxWeekOn->layout());
    if (!grid || weekCheckboxs.size() != 7)
        return;
    // weekCheckboxs counts from Sunday (0), Qt's days from Monday (1) to Sunday (7).
    const int first = Lang::locale().firstDayOfWeek() % 7;
    QWidget* before = nullptr;
    for (int place = 0; place < 7; ++place) {
        QCheckBox* box = weekCheckboxs[static_cast<std::size_t>((first + place) % 7)];
        grid->removeWidget(box);
        grid->addWidget(box, place / 4, place % 4);
        if (before)
            QWidget::setTabOrder(before, box);
        before = box;
    }
}

void ScheduleWindowController::windowDidLoad()
{
    m_btnCreateTask->setImage(ControlImage::named(QStringLiteral("scheduleTask-add")).withSize(QSizeF(16, 16)));
    m_btnRemoveTask->setImage(ControlImage::named(QStringLiteral("scheduleTask-remove")).withSize(QSizeF(16, 16)));
    _windowWillShow();
}

void ScheduleWindowController::ChangeLanguageText()
{
    setWindowTitle(text("Schedule:CreateScheduleTask"));
    m_btnCancel->setText(text("Button:Cancel"));
    m_btnOK->setText(text("Button:m_btnOK"));
    m_boxCreateTask->setTitle(text("Schedule:CreateTask"));
    m_lblTaskName->setText(withColon("Schedule:TaskName"));
    m_boxTrigger->setTitle(text("Schedule:Trigger"));
    m_checkboxDaily->setText(text("Schedule:DailyTask"));
    m_lblStarTime->setText(withColon("Schedule:StartTime"));
    m_radioStopAtTime->setText(withColon("Schedule:StopTime"));
    m_radioStopAtDuration->setText(withColon("Comm:Duration"));
    m_btnWeekOn->setText(text("Schedule:WeeksOn"));
    m_btnWeekOnSave->setText(text("Button:OK"));
    m_checkboxRepeat->setText(text("Schedule:Repeat"));
    m_radioRepeatByManually->setText(text("Schedule:RepeatStopManually"));
    m_radioRepeatByCount->setText(withColon("Schedule:RepeatStopAtCount"));
    const QStringList weekdays = ScheduleTask::getAllWeeks();
    for (std::size_t i = 0; i < weekCheckboxs.size(); ++i)
        weekCheckboxs[i]->setText(weekdays.at(static_cast<int>(i)));
    placeWeekdays();
    m_boxAction->setTitle(text("Schedule:Action"));
    m_radioActionFullscreen->setText(text("Schedule:RecordFullScreen"));
    m_radioActionRegion->setText(text("Schedule:RecordCustomArea"));
    m_radioActionWebcam->setText(text("Schedule:RecordWebCam"));
    m_radioActionWebcam->setToolTip(m_cameraFound ? QString() : text("Comm:NoCameraFound"));
    m_btnSelectRegion->setText(text("Schedule:SelectRegion"));
    m_checkboxShutdown->setText(text("Schedule:Sleep"));
    m_btnCreateTask->setTitle(text("Button:Create"));
    m_boxTaskList->setTitle(text("Schedule:TaskList"));
    m_btnRemoveTask->setTitle(text("Button:Remove"));
    m_taskListTable->setHorizontalHeaderLabels({text("Schedule:TaskName"), text("Comm:Status"),
                                                text("Schedule:StartTime"), text("Comm:Duration"),
                                                text("Schedule:Action"), text("Button:Sleep"),
                                                text("Schedule:DailyTask")});
    // The pickers write dates as the language does.
    showDateTimeWithDaily(m_checkboxDaily->isChecked());
}
