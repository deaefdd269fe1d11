/*
 * Shows a small slate that counts down and then closes itself. The constructor lays out the labels
 * and fills them through windowDidLoad(); startTicking() shows the first step and starts the
 * timer, and each timeout runs onTime(), which uses up one step of m_nSeconds until it closes the
 * window. paintEvent() draws the card and its striped band behind the labels. registerWithShowUI()
 * gives ShowUI a factory that places the window and starts its ticks before returning it.
 */
#include "app/CountDownWindowController.h"

#include "app/ImageResources.h"
#include "app/ShellText.h"
#include "shared/AppSettings.h"
#include "shared/ToolString.h"
#include "shared/controls/ShowUI.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 380;
constexpr int kImageSide = 200;
// Used by paintEvent() for the band and by the layout for its top margin (44 + 18 = 62), so the
// picture stays clear of the stripes.
constexpr int kClapperHeight = 44;

} // namespace

CountDownWindowController::CountDownWindowController(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("CountDownWindowController"));
    // paintEvent() fills only the rounded body, so the corners outside it have to be transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);

    _backImageView = new QLabel(this);
    _backImageView->setFixedSize(kImageSide, kImageSide);
    _backImageView->setAlignment(Qt::AlignCenter);

    // The step text sits on the picture.
    m_txtSeconds = new QLabel(_backImageView);
    m_txtSeconds->setGeometry(0, 0, kImageSide, kImageSide);
    m_txtSeconds->setAlignment(Qt::AlignCenter);
    QFont stepFont = font();
    stepFont.setPixelSize(84);
    stepFont.setWeight(QFont::DemiBold);
    m_txtSeconds->setFont(stepFont);
    m_txtSeconds->setStyleSheet(QStringLiteral("color: #f2f3f5;"));

    auto makeLabel = [this](bool caption) {
        auto* label = new QLabel(this);
        QFont labelFont = font();
        labelFont.setPixelSize(caption ? 11 : 14);
        if (caption)
            labelFont.setCapitalization(QFont::AllUppercase);
        label->setFont(labelFont);
        label->setStyleSheet(caption ? QStringLiteral("color: #9aa1ab;") : QStringLiteral("color: #f2f3f5;"));
        return label;
    };
    m_captionDate = makeLabel(true);
    m_captionDirector = makeLabel(true);
    m_txtDate = makeLabel(false);
    m_txtDirector = makeLabel(false);
    // By default a QLabel detects rich text, and a name containing tags would be formatted instead
    // of shown as it is.
    m_txtDirector->setTextFormat(Qt::PlainText);

    auto* slate = new QGridLayout;
    slate->setHorizontalSpacing(14);
    slate->setVerticalSpacing(4);
    slate->addWidget(m_captionDate, 0, 0);
    slate->addWidget(m_txtDate, 0, 1);
    slate->addWidget(m_captionDirector, 1, 0);
    slate->addWidget(m_txtDirector, 1, 1);
    slate->setColumnStretch(1, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, kClapperHeight + 18, 24, 22);
    column->addWidget(_backImageView, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addLayout(slate);

    m_timer.setInterval(1000);
    // Qt's default coarse timer may be 5% off, which is 50 ms on this interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { onTime(); });

    // Comes last because it writes to the labels made above.
    windowDidLoad();
}

void CountDownWindowController::windowDidLoad()
{
    m_captionDate->setText(langText("Comm:CountDownDate"));
    m_captionDirector->setText(langText("Comm:CountDownDirector"));
    m_txtDate->setText(formatDate(QDateTime::currentDateTime()));
    m_txtDirector->setText(AppSettings::getUserName());
    // One more than the highest number shown, because onTime() displays the count less one.
    m_nSeconds = 4;
}

void CountDownWindowController::startTicking()
{
    // The timer first fires after a full second, so the first step is shown by hand. The steps
    // then appear at about 0, 1, 2 and 3 seconds, and the window closes at 4.
    onTime();
    m_timer.start();
}

void CountDownWindowController::onTime()
{
    // With n the count before this tick, 4, 3 and 2 show "3", "2" and "1" with pictures countDown3
    // to countDown1; 1 shows the "Go" text with countDown0; 0 closes the window and leaves the
    // last step's text and picture name in place.
    const int n = m_nSeconds;
    m_nSeconds = n - 1;
    if (n <= 0) {
        m_timer.stop();
        close();
        return;
    }
    m_txtSeconds->setText(n == 1 ? langText("Comm:CountDownGo") : QString::number(n - 1));
    m_imageName = QStringLiteral("countDown%1").arg(n - 1);
    _backImageView->setPixmap(
        ImageResources::pixmap(m_imageName, QSize(kImageSide, kImageSide), devicePixelRatioF()));
}

QString CountDownWindowController::stepText() const { return m_txtSeconds->text(); }
QString CountDownWindowController::dateText() const { return m_txtDate->text(); }
QString CountDownWindowController::directorText() const { return m_txtDirector->text(); }

QString CountDownWindowController::formatDate(const QDateTime& date)
{
    // As the list of recordings writes the date; its clock has 24 hours (a
    // 12-hour clock without its AM/PM marker reads 15:27 as 03:27).
    return ToolString::stringFromDateWithLocalization(date);
}

void CountDownWindowController::placeOverParent()
{
    // A hidden or minimized parent gives no useful position, so the primary screen is used
    // instead. For a parent frame at (100, 100) sized 1000 x 800, the centre is (599, 499) and the
    // 320 x 380 window goes to (439, 309).
    QRect area;
    if (QWidget* owner = parentWidget(); owner && owner->isVisible() && !owner->isMinimized())
        area = owner->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void CountDownWindowController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath body;
    body.addRoundedRect(bounds, 18, 18);
    // Opaque: nothing behind the card shows through the dial.
    painter.fillPath(body, QColor(0x1f, 0x23, 0x29));

    // The clapper: white and ink stripes across the top of the slate.
    painter.save();
    // Clips the stripes to the rounded top corners; restore() below lifts the clip again.
    painter.setClipPath(body);
    const QRectF clapper(bounds.left(), bounds.top(), bounds.width(), kClapperHeight);
    painter.fillRect(clapper, QColor(0xf2, 0xf3, 0xf5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3b, 0x40, 0x48));
    const qreal stripe = 34;
    // Each band leans right by the band height, 44, from bottom to top. Starting that far left of
    // the edge, at 1 - 44 = -43, makes the first band's top end begin exactly at the left edge, so
    // the corner is not left bare. Dark and light stripes alternate every 34 pixels.
    for (qreal x = clapper.left() - clapper.height(); x < clapper.right(); x += 2 * stripe) {
        QPolygonF band;
        band << QPointF(x, clapper.bottom()) << QPointF(x + stripe, clapper.bottom())
             << QPointF(x + stripe + clapper.height(), clapper.top()) << QPointF(x + clapper.height(), clapper.top());
        painter.drawPolygon(band);
    }
    painter.restore();
}

void CountDownWindowController::closeEvent(QCloseEvent* event)
{
    // Stopped here too, since a close that does not come from onTime() would leave the timer
    // ticking.
    m_timer.stop();
    // Closing by any means ends the modal run, and the caller goes on at once.
    if (isVisible())
        done(QDialog::Accepted);
    event->accept();
}

void CountDownWindowController::registerWithShowUI()
{
    ShowUI::setCountDownWindowFactory([](QWidget* parent) -> QDialog* {
        auto* controller = new CountDownWindowController(parent);
        controller->placeOverParent();
        controller->startTicking();
        return controller;
    });
}
