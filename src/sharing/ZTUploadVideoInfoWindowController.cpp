/*
 * Asks for a video's title, description, tags, category and visibility before its upload. The
 * widgets are made when first needed: each value getter calls loadWindow, which builds the layout
 * and then fills it from the file path and the settings, so a sheet that was never shown still
 * gives its defaults. Closing only hides the widgets, and the getters go on reading them. Both
 * buttons and reject end in closeWithCode, which takes effect once per sheet.
 */
#include "sharing/ZTUploadVideoInfoWindowController.h"

#include "sharing/CommUpload.h"
#include "sharing/UploadControls.h"

#include "shared/AppSettings.h"
#include "shared/CommLang.h"
#include "shared/Lang.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A category entry is a map with its number under this key and its display name under another, so
// code that looks for names skips this key.
const QString kIdKey = QStringLiteral("id");
const QString kPeopleKey = QStringLiteral("People");

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

QLabel* makeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

ZTUploadVideoInfoWindowController::ZTUploadVideoInfoWindowController(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ZTUploadVideoInfoWindowController"));
    setWindowModality(Qt::WindowModal);
}

// The file path must be set before this runs: initUI copies it into the label and the title once,
// and a later setLocalFilePath reaches neither.
void ZTUploadVideoInfoWindowController::loadWindow()
{
    if (m_loaded)
        return;
    // Set before the build, so a getter called while the window is being filled returns at once
    // instead of building a second set of widgets.
    m_loaded = true;
    buildLayout();
    windowDidLoad();
}

void ZTUploadVideoInfoWindowController::buildLayout()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);

    m_fileLabel = makeLabel(this);
    m_filePathLabel = new QLabel(this);
    m_filePathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_filePathLabel->setForegroundRole(QPalette::PlaceholderText);
    m_filePathLabel->setMinimumWidth(300);
    m_titleLabel = makeLabel(this);
    m_titleField = new QLineEdit(this);
    m_descriptionLabel = makeLabel(this);
    m_descriptionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_descriptionField = new QPlainTextEdit(this);
    m_descriptionField->setTabChangesFocus(true);
    m_descriptionField->setMinimumHeight(96);
    m_tagsLabel = makeLabel(this);
    m_tagsField = new QLineEdit(this);
    m_tagsHelp = makeUploadHelpButton(this);
    m_categoryLabel = makeLabel(this);
    m_categoryPopUp = new QComboBox(this);
    m_categoryPopUp->setMinimumWidth(220);
    connect(m_categoryPopUp, &QComboBox::activated, this, [this] { actionForCategoryChanaged(); });
    m_publicButton = new QRadioButton(this);
    m_privateButton = new QRadioButton(this);
    auto* permission = new QButtonGroup(this);
    permission->addButton(m_publicButton);
    permission->addButton(m_privateButton);
    connect(permission, &QButtonGroup::buttonClicked, this, [this] { actionPermissionChanged(); });
    m_dontShowAgain = new QCheckBox(this);

    // The last item of each line advances row. The tags field takes column 1 alone to leave column
    // 2 to its help button; the text fields above it span both.
    int row = 0;
    grid->addWidget(m_fileLabel, row, 0);
    grid->addWidget(m_filePathLabel, row++, 1, 1, 2);
    grid->addWidget(m_titleLabel, row, 0);
    grid->addWidget(m_titleField, row++, 1, 1, 2);
    grid->addWidget(m_descriptionLabel, row, 0);
    grid->addWidget(m_descriptionField, row++, 1, 1, 2);
    grid->addWidget(m_tagsLabel, row, 0);
    grid->addWidget(m_tagsField, row, 1);
    grid->addWidget(m_tagsHelp, row++, 2);
    grid->addWidget(m_categoryLabel, row, 0);
    grid->addWidget(m_categoryPopUp, row++, 1, Qt::AlignLeft);
    auto* visibility = new QHBoxLayout;
    visibility->setSpacing(18);
    visibility->addWidget(m_publicButton);
    visibility->addWidget(m_privateButton);
    visibility->addStretch(1);
    grid->addLayout(visibility, row++, 1, 1, 2);

    m_cancelButton = new QPushButton(this);
    m_okButton = new QPushButton(this);
    m_okButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, &ZTUploadVideoInfoWindowController::actionForCancel);
    connect(m_okButton, &QPushButton::clicked, this, &ZTUploadVideoInfoWindowController::actionForSure);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_dontShowAgain);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

void ZTUploadVideoInfoWindowController::windowDidLoad()
{
    initUI();
    changeLanguageText();
}

void ZTUploadVideoInfoWindowController::initUI()
{
    m_filePathLabel->setText(m_localFilePath);
    m_filePathLabel->setToolTip(m_localFilePath);
    // Only the last suffix goes: "trip.day1.mp4" gives "trip.day1".
    m_titleField->setText(QFileInfo(m_localFilePath).completeBaseName());
    m_publicButton->setChecked(false);
    m_privateButton->setChecked(true);
    uplaodCategoryMenu();
    // The box is the setting turned round: a stored false ticks it, and OK turns it back.
    m_dontShowAgain->setChecked(!AppSettings::getYoutubeShowVideoInfoBeforeUpload());

    // Position i in the list serves as the menu row, which holds while each entry has exactly one
    // key besides "id". For example, an entry with id 7 and a "People" key at position 2 selects
    // row 2 and makes 7 the default. With no such entry the first row stays selected and the
    // default is 0.
    mDefaultCategoryID = 0;
    for (qsizetype i = 0; i < mCatArray.size(); ++i) {
        const QVariantMap entry = mCatArray[i].toMap();
        if (entry.contains(kPeopleKey)) {
            m_categoryPopUp->setCurrentIndex(int(i));
            mDefaultCategoryID = entry.value(kIdKey).toInt();
        }
    }
}

void ZTUploadVideoInfoWindowController::uplaodCategoryMenu()
{
    const QString code = CommLang::GetLangCode(AppSettings::ClientLanguage());
    mCatArray = CommUpload::getYouTubeCategoryListWithLangCode(code);
    m_categoryPopUp->clear();
    for (const QVariant& item : std::as_const(mCatArray)) {
        const QVariantMap entry = item.toMap();
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
            if (it.key() != kIdKey)
                m_categoryPopUp->addItem(it.value().toString());
    }
}

void ZTUploadVideoInfoWindowController::changeLanguageText()
{
    setWindowTitle(text("Upload:VideoDetails"));
    m_fileLabel->setText(text("Upload:File"));
    m_titleLabel->setText(text("Upload:Title"));
    m_descriptionLabel->setText(text("Upload:Desc"));
    m_tagsLabel->setText(text("Upload:Tags"));
    m_categoryLabel->setText(text("Upload:Category"));
    m_publicButton->setText(text("Upload:Public"));
    m_privateButton->setText(text("Upload:Private"));
    m_dontShowAgain->setText(text("Comm:DontShowAgain"));
    m_okButton->setText(text("Button:OK"));
    m_cancelButton->setText(text("Button:Cancel"));
    m_tagsHelp->setToolTip(text("Upload:TagTip"));
}

QString ZTUploadVideoInfoWindowController::title()
{
    loadWindow();
    return m_titleField->text();
}

QString ZTUploadVideoInfoWindowController::description()
{
    loadWindow();
    return m_descriptionField->toPlainText();
}

// The menu holds names only, so the number is found by the displayed name; of two entries with the
// same name the first in the list wins.
qint32 ZTUploadVideoInfoWindowController::categoryID()
{
    loadWindow();
    const QString chosen = m_categoryPopUp->currentText();
    for (const QVariant& item : std::as_const(mCatArray)) {
        const QVariantMap entry = item.toMap();
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
            if (it.key() != kIdKey && it.value().toString() == chosen)
                return entry.value(kIdKey).toInt();
    }
    // Reached when no entry carries the chosen name, for example with an empty list, whose menu
    // has no current text.
    return mDefaultCategoryID;
}

qint32 ZTUploadVideoInfoWindowController::permissionState()
{
    loadWindow();
    return m_publicButton->isChecked() ? 0 : 1;
}

QString ZTUploadVideoInfoWindowController::keywords()
{
    loadWindow();
    return m_tagsField->text();
}

void ZTUploadVideoInfoWindowController::closeWithCode(int code)
{
    // Before loading there is no box for OK to read. m_closing is not cleared again, so a second
    // click or a reject during closing does nothing.
    if (m_closing || !m_loaded)
        return;
    m_closing = true;
    if (code == 1)
        AppSettings::setYoututbeShowVideoInfoBeforeUpload(!m_dontShowAgain->isChecked());
    const int result = code == 1 ? kReturnOK : kReturnCancel;
    setResult(result);
    // done() emits finished(result); neither code equals Accepted or Rejected, so accepted() and
    // rejected() stay silent. The other branch only hides the sheet, and result() holds the code.
    if (m_superModalWindow)
        done(result);
    else
        hide();
    close();
}

// Without this override QDialog would end the sheet with its own Rejected, 0, instead of
// kReturnCancel.
void ZTUploadVideoInfoWindowController::reject()
{
    actionForCancel();
}
