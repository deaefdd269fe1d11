/*
 * Builds the volume sheet, fills its sliders from the devices and writes slider moves straight to
 * them while it is open. The constructor makes both groups and wires the signals, then
 * windowDidLoad sets the texts and initUI picks the groups by type. The volumes read while filling
 * are kept unrounded; both buttons and reject() end in closeWithReturnCode, which writes them back
 * on code 0. The virtual device follows the system-sound slider, so its own volume is saved
 * separately, just before the first move overwrites it.
 */
#include "recording/ZTVolumeWIndowController.h"

#include "recording/audio/AudioKextManager.h"
#include "recording/audio/OwnAudioDevices.h"
#include "shared/Lang.h"
#include "shared/Log.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kVirtualDeviceName = OwnAudioDevices::virtualDeviceName();

// The system-sound device is an output, the microphone an input.
float systemVolume(const QString& name)
{
    return AudioKextManager::getOutputDeviceVolumeWithName(name);
}
void setSystemVolume(float value, const QString& name)
{
    AudioKextManager::setOutputDeviceVolume(value, name);
}
float micVolume(const QString& name)
{
    return AudioKextManager::getInputDeviceVolumeWithName(name);
}
void setMicVolume(float value, const QString& name)
{
    AudioKextManager::setInputDeviceVolume(value, name);
}

QSlider* makeSlider(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 100);
    slider->setMinimumWidth(220);
    return slider;
}

QLabel* makeNumber(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setMinimumWidth(32);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

ZTVolumeWIndowController::ZTVolumeWIndowController(qint64 type, const QString& systemAudioDeviceName,
                                                   const QString& micAudioDeviceName, QWidget* parent)
    : QDialog(parent)
    , mSystemDeviceName(systemAudioDeviceName)
    , mMicDeviceName(micAudioDeviceName)
    , mType(type)
{
    setObjectName(QStringLiteral("ZTVolumeWIndowController"));
    setWindowModality(Qt::WindowModal);
    Log(QStringLiteral("system audio device name :%1").arg(systemAudioDeviceName));

    mSystemBox = new QGroupBox(this);
    mSystemSlider = makeSlider(mSystemBox);
    mLabelSysVolume = makeNumber(mSystemBox);
    auto* systemRow = new QHBoxLayout(mSystemBox);
    systemRow->addWidget(mSystemSlider, 1);
    systemRow->addWidget(mLabelSysVolume);

    mMicBox = new QGroupBox(this);
    mMicSlider = makeSlider(mMicBox);
    mLabelMicVolume = makeNumber(mMicBox);
    auto* micRow = new QHBoxLayout(mMicBox);
    micRow->addWidget(mMicSlider, 1);
    micRow->addWidget(mLabelMicVolume);

    mBtnCancel = new QPushButton(this);
    mBtnSure = new QPushButton(this);
    mBtnSure->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mBtnCancel);
    buttons->addWidget(mBtnSure);

    auto* column = new QVBoxLayout(this);
    column->addWidget(mSystemBox);
    column->addWidget(mMicBox);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize); // hiding a group makes the sheet shorter

    // Connected before windowDidLoad sets the sliders; the fill methods block the sliders'
    // signals, so opening the sheet writes no volume to a device.
    connect(mSystemSlider, &QSlider::valueChanged, this, [this] { actionFoVolumeChange(mSystemSlider); });
    connect(mMicSlider, &QSlider::valueChanged, this, [this] { actionFoVolumeChange(mMicSlider); });
    connect(mBtnCancel, &QPushButton::clicked, this, [this] { actionForCancel(); });
    connect(mBtnSure, &QPushButton::clicked, this, [this] { actionForSure(); });

    windowDidLoad();
}

void ZTVolumeWIndowController::windowDidLoad()
{
    mBtnCancel->setText(Lang::LangWithKeys(QStringLiteral("Button:Cancel")));
    mBtnSure->setText(Lang::LangWithKeys(QStringLiteral("Button:OK")));
    mSystemBox->setTitle(Lang::LangWithKeys(QStringLiteral("Options:RecordingSystemSound")));
    mMicBox->setTitle(Lang::LangWithKeys(QStringLiteral("Options:RecordingMicrophone")));
    initUI();
}

void ZTVolumeWIndowController::initUI()
{
    switch (mType) {
    case 1:
        layoutWithSystemSound();
        break;
    case 2:
        layoutWithMicrophone();
        break;
    case 3:
        layoutWithBoth();
        break;
    default:
        break;
    }
}

QString ZTVolumeWIndowController::percentText(int sliderValue)
{
    return QString::number(sliderValue);
}

void ZTVolumeWIndowController::fillSystemGroup()
{
    mSysVolumeValue = systemVolume(mSystemDeviceName);
    const QSignalBlocker quiet(mSystemSlider); // showing a volume is not a change
    // lround takes the nearest step: a volume of 0.456 gives 45.6 and shows as 46, while
    // mSysVolumeValue keeps 0.456 for Cancel.
    mSystemSlider->setValue(static_cast<int>(std::lround(mSysVolumeValue * 100.0)));
    // With the slider's signals blocked actionFoVolumeChange does not run, so the number has to be
    // set here. It is read back from the slider, which holds any value within 0 to 100.
    mLabelSysVolume->setText(percentText(mSystemSlider->value()));
}

void ZTVolumeWIndowController::fillMicGroup()
{
    mMicVolumeValue = micVolume(mMicDeviceName);
    const QSignalBlocker quiet(mMicSlider);
    mMicSlider->setValue(static_cast<int>(std::lround(mMicVolumeValue * 100.0)));
    mLabelMicVolume->setText(percentText(mMicSlider->value()));
}

// The microphone's volume is not read for this type, so mMicVolumeValue stays 0; the type tests in
// closeWithReturnCode keep that 0 from being written to the microphone.
void ZTVolumeWIndowController::layoutWithSystemSound()
{
    fillSystemGroup();
    mMicBox->hide();
}

void ZTVolumeWIndowController::layoutWithMicrophone()
{
    fillMicGroup();
    mSystemBox->hide(); // the microphone group moves up into its place
}

void ZTVolumeWIndowController::layoutWithBoth()
{
    fillSystemGroup();
    fillMicGroup();
}

void ZTVolumeWIndowController::actionFoVolumeChange(QSlider* sender)
{
    const int x = sender->value();
    const float v = static_cast<float>(x / 100.0);
    if (sender == mSystemSlider) {
        // Only the first move saves the virtual device's volume: a later save would read back what
        // the sheet itself has set, and Cancel would restore that. When the system-sound device is
        // the virtual one, mSysVolumeValue already holds the volume to give back.
        if (!m_virtualChanged && mSystemDeviceName != kVirtualDeviceName) {
            m_virtualVolumeValue = systemVolume(kVirtualDeviceName);
            m_virtualChanged = true;
        }
        m_systemChanged = true;
        setSystemVolume(v, mSystemDeviceName);
        if (mSystemDeviceName != kVirtualDeviceName)
            setSystemVolume(v, kVirtualDeviceName);
        mLabelSysVolume->setText(percentText(x));
    } else {
        m_micChanged = true;
        setMicVolume(v, mMicDeviceName);
        mLabelMicVolume->setText(percentText(x));
    }
}

void ZTVolumeWIndowController::closeWithReturnCode(int code)
{
    // A reject() that arrives while done() is closing the dialog comes back in here; the flag
    // makes that second call return without writing the volumes again.
    if (m_closing)
        return;
    m_closing = true;
    if (code == 0) {
        // The float read at opening goes back, not the slider's step, so 0.456 returns as 0.456
        // and not as 0.46. A group that was never moved is left alone, which keeps a change made
        // elsewhere in the meantime.
        if (m_systemChanged && (mType == 1 || mType == 3))
            setSystemVolume(mSysVolumeValue, mSystemDeviceName);
        if (m_virtualChanged)
            setSystemVolume(m_virtualVolumeValue, kVirtualDeviceName);
        if (m_micChanged && (mType == 2 || mType == 3))
            setMicVolume(mMicVolumeValue, mMicDeviceName);
    }
    done(code == 0 ? QDialog::Rejected : QDialog::Accepted);
    // Cleared so that a sheet shown again can be closed again.
    m_closing = false;
}

// QDialog's own reject would close the sheet with the moved volumes still in force.
// closeWithReturnCode ends in done(), not in reject(), so this does not call itself.
void ZTVolumeWIndowController::reject()
{
    closeWithReturnCode(0);
}
