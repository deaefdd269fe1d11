/*
 * Lays out, fills and runs a sheet whose result decides whether a recording goes ahead. The
 * constructor makes the controls and sets the fixed places, then windowDidLoad reads the stored
 * setting and changeLanguageText fills in the texts and everything that depends on their width.
 * runBeforeRecording is the way in for a recording: it skips the sheet when the setting says so,
 * and otherwise waits until BtnSure or BtnCancel ends it.
 */
#include "region/ZTShowRecordSettingsAlert.h"

#include "recording/audio/AudioKextManager.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/ToolHotKey.h"
#include "shared/controls/WindowFront.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// The sheet's layout: its size and the places the texts do not decide.
constexpr int kWidth = 440;
constexpr int kHeight = 262;
constexpr int kMargin = 28;
constexpr int kTitleY = 22;
constexpr int kMicY = 70;
constexpr int kFirstHotKeyY = 100;
// The three lines start at 100, 124 and 148; the last ends at 168, 16 above the check box.
constexpr int kHotKeyStep = 24;
constexpr int kCheckBoxY = 184;
constexpr int kButtonY = 218;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 8;
constexpr int kLineHeight = 20;

QString lang(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

int rightEdge(const QWidget* w)
{
    return w->x() + w->width();
}

void moveX(QWidget* w, int x)
{
    w->move(x, w->y());
}

} // namespace

ZTShowRecordSettingsAlert::ZTShowRecordSettingsAlert(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ZTShowRecordSettingsAlert"));
    // Must be set before exec, which would otherwise block every window of the program.
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    mLabelTitle = new QLabel(this);
    QFont titleFont = mLabelTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setBold(true);
    mLabelTitle->setFont(titleFont);
    // The x is only a start; changeLanguageText centres the title once its text is known.
    mLabelTitle->move(0, kTitleY);

    QFont strong = font();
    strong.setBold(true);
    mLabelMic = new QLabel(this);
    mLabelMic->setFont(strong);
    mLabelMic->move(kMargin, kMicY);
    mTextMicStatus = new QLabel(this);
    mTextMicStatus->setGeometry(kMargin + 120, kMicY, 240, kLineHeight);

    mLabelHotkey = new QLabel(this);
    mLabelHotkey->setFont(strong);
    mLabelHotkey->move(kMargin, kFirstHotKeyY);
    mTextPauseOrResumeHotKey = new QLabel(this);
    mTextStopHotKey = new QLabel(this);
    mTextRecordPanelHotKey = new QLabel(this);
    int y = kFirstHotKeyY;
    for (QLabel* line : {mTextPauseOrResumeHotKey, mTextStopHotKey, mTextRecordPanelHotKey}) {
        line->setGeometry(kMargin + 120, y, 260, kLineHeight);
        y += kHotKeyStep;
    }
    for (QLabel* label : {mLabelMic, mTextMicStatus, mLabelHotkey, mTextPauseOrResumeHotKey, mTextStopHotKey,
                          mTextRecordPanelHotKey})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    mCheckBtnDoNotShow = new QCheckBox(this);
    mCheckBtnDoNotShow->move(kMargin, kCheckBoxY);
    mBtnBack = new QPushButton(this);
    mBtnSure = new QPushButton(this);
    // Return presses OK.
    mBtnSure->setDefault(true);
    connect(mBtnSure, &QPushButton::clicked, this, [this] { BtnSure(); });
    connect(mBtnBack, &QPushButton::clicked, this, [this] { BtnCancel(); });

    // Has to come last, as it uses all the controls made above.
    windowDidLoad();
}

void ZTShowRecordSettingsAlert::windowDidLoad()
{
    // Through runBeforeRecording the box starts unticked, since a stored true keeps the sheet from
    // opening.
    mCheckBtnDoNotShow->setChecked(AppSettings::getBoolDoNotShowRecordSettings());
    QPalette palette = mLabelTitle->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(33 / 255.0f, 33 / 255.0f, 33 / 255.0f, 1));
    mLabelTitle->setPalette(palette);
    changeLanguageText();
}

QString ZTShowRecordSettingsAlert::hotKeyLine(const QString& label, const QString& hotKey)
{
    // Both values go in with one arg call, so a percent sign and digit inside the label are not
    // taken for a placeholder.
    return QStringLiteral("%1  [ %2 ]").arg(label, ToolHotKey::displayTextOfShortcut(hotKey));
}

void ZTShowRecordSettingsAlert::changeLanguageText()
{
    setWindowTitle(AppSettings::AppName());

    mLabelTitle->setText(lang("Comm:AreYouReady"));
    mLabelTitle->adjustSize();
    // A title 200 wide in the 440-wide sheet starts at 120.
    moveX(mLabelTitle, (width() - mLabelTitle->width()) / 2);

    mLabelMic->setText(lang("Options:RecordingMicrophone") + QLatin1Char(':'));
    mLabelHotkey->setText(lang("Comm:Hotkey") + QLatin1Char(':'));
    mLabelMic->adjustSize();
    mLabelHotkey->adjustSize();
    // One line height for labels and values, so that their text lines up.
    mLabelMic->resize(mLabelMic->width(), kLineHeight);
    mLabelHotkey->resize(mLabelHotkey->width(), kLineHeight);
    // Both labels take the width of the one with more characters.
    if (mLabelMic->text().size() < mLabelHotkey->text().size())
        mLabelMic->resize(mLabelHotkey->width(), mLabelMic->height());
    else
        mLabelHotkey->resize(mLabelMic->width(), mLabelHotkey->height());

    // Both labels have the same width by now, so one x serves every value. Labels 100 wide put it
    // at 28 + 100 + 10 = 138.
    const int valueX = rightEdge(mLabelMic) + 10;
    for (QLabel* field : {mTextMicStatus, mTextPauseOrResumeHotKey, mTextStopHotKey, mTextRecordPanelHotKey})
        moveX(field, valueX);

    // Values 2 and 3 record the microphone, 3 with the system sound as well; for any other value
    // the line reads as off.
    const qint64 source = AppSettings::getSelectedAudioDevice();
    if (source == 2 || source == 3) {
        QString status = QStringLiteral("%1 (%2)").arg(lang("Comm:ON"), AudioKextManager::getDefaultAudioInputName());
        // Both sources: the line must not read as if the microphone were all.
        if (source == 3)
            status += QStringLiteral(" + ") + lang("Options:RecordingSystemSound");
        mTextMicStatus->setText(status);
        mTextMicStatus->adjustSize();
        // adjustSize also changed the height, so the common line height is put back.
        mTextMicStatus->resize(mTextMicStatus->width(), kLineHeight);
    } else {
        mTextMicStatus->setText(lang("Comm:OFF"));
    }

    // Ties each field to the key of its text and the key of its stored hot key; a new line needs
    // all three.
    struct Line {
        QLabel* field;
        const char* langKey;
        const char* settingsKey;
    };
    const Line lines[] = {
        {mTextPauseOrResumeHotKey, "Options:GeneralHotkeyPause", "HotKeyPauseOrResumeRecord"},
        {mTextStopHotKey, "Options:GeneralHotkeyStop", "HotKeyStopRecord"},
        {mTextRecordPanelHotKey, "Options:HotkeyShowOrHiddenRecToolbar", "HotKeyShowRecordPanel"},
    };
    for (const Line& line : lines) {
        line.field->setText(hotKeyLine(
            lang(line.langKey), AppSettings::getHotKeyValueFromUserDefaultsKey(QString::fromLatin1(line.settingsKey))));
        // Widens the field up to the right margin but never narrows it: from x 138 there are 440 -
        // 138 - 28 = 274, more than the first 260.
        line.field->resize(std::max(line.field->width(), width() - valueX - kMargin), line.field->height());
    }

    mCheckBtnDoNotShow->setText(lang("Comm:DontShowAgain"));
    mCheckBtnDoNotShow->adjustSize();
    mBtnSure->setText(lang("Button:OK"));
    mBtnBack->setText(lang("Button:Back"));
    mBtnSure->adjustSize();
    mBtnBack->adjustSize();
    // Equal widths, at least 88 even for short texts.
    const int buttonWidth = std::max({mBtnSure->width(), mBtnBack->width(), 88});
    // Placed from the right: at width 88, OK starts at 324 and Back at 228.
    mBtnSure->setGeometry(width() - kMargin - buttonWidth, kButtonY, buttonWidth, kButtonHeight);
    mBtnBack->setGeometry(mBtnSure->x() - kButtonGap - buttonWidth, kButtonY, buttonWidth, kButtonHeight);
}

void ZTShowRecordSettingsAlert::BtnSure()
{
    // Stored before the sheet closes, and only here, so a tick followed by Back is forgotten.
    AppSettings::setBoolDoNotShowRecordSettings(mCheckBtnDoNotShow->isChecked());
    done(1);
}

void ZTShowRecordSettingsAlert::BtnCancel()
{
    // 0 is also QDialog's own rejected result, so closing the sheet without a button counts as
    // Back.
    done(0);
}

bool ZTShowRecordSettingsAlert::runBeforeRecording(QWidget* window)
{
    if (AppSettings::getBoolDoNotShowRecordSettings())
        return true;
    // A hot key may start while a sheet is open on the window.
    if (window)
        WindowFront::bringToFront(window);
    // Lives on the stack: exec runs its own event loop and returns when the sheet is done, before
    // it is destroyed. A null window gives a sheet without a parent.
    ZTShowRecordSettingsAlert sheet(window);
    sheet.raise();
    return sheet.exec() == 1;
}
