#include "shared/controls/ZTAlertWindow.h"

#include "platform/WindowGeometry.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/Log.h"
#include "shared/ToolScreen.h"
#include "shared/controls/ControlImage.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kLinkStyle = QStringLiteral("color:#2f6fed; text-decoration:underline;");

} // namespace

ZTAlertWindow::ZTAlertWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ZTAlertWindow"));
    setWindowTitle(AppSettings::AppName());

    mMessageView = new QTextBrowser(this);
    mMessageView->setReadOnly(true);
    mMessageView->setOpenLinks(false);
    mMessageView->setFrameShape(QFrame::NoFrame);
    mMessageView->setMinimumSize(340, 72);
    mMessageView->viewport()->setAutoFillBackground(false);
    mMessageView->setAttribute(Qt::WA_TranslucentBackground);
    connect(mMessageView, &QTextBrowser::anchorClicked, this, &ZTAlertWindow::openLink);

    mBtnSure = new QPushButton(Lang::LangWithKeys(QStringLiteral("Button:OK")), this);
    mBtnSure->setDefault(true);
    mBtnSure->setMinimumWidth(88);
    connect(mBtnSure, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* icon = new QLabel(this);
    icon->setFixedSize(48, 48);
    icon->setPixmap(ControlImage::named(QStringLiteral("alert-informational"))
                        .withSize(QSizeF(48, 48))
                        .icon()
                        .pixmap(QSize(48, 48), devicePixelRatioF()));
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addWidget(mMessageView, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mBtnSure);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(460, 160);
}

ZTAlertWindow* ZTAlertWindow::LoadFromNib()
{
    return new ZTAlertWindow;
}

void ZTAlertWindow::setMessage(const QString& text)
{
    m_message = text;
    render();
}

void ZTAlertWindow::addURL(const QString& url, const QString& toString)
{
    mURLDic.append({toString, url});
    render();
}

QString ZTAlertWindow::renderedHtml() const
{
    // Each remembered part's first occurrence, in the order they stand in the message.
    struct Span {
        qsizetype start;
        qsizetype length;
        QString url;
    };
    QList<Span> spans;
    for (const auto& [part, url] : mURLDic) {
        if (part.isEmpty())
            continue;
        const qsizetype at = m_message.indexOf(part);
        if (at >= 0)
            spans.append({at, part.size(), url});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

    QString html = QStringLiteral("<div style=\"font-size:13px; font-weight:bold; color:#000000;\">");
    qsizetype at = 0;
    for (const Span& span : spans) {
        if (span.start < at)
            continue; // overlaps a link already made
        html += m_message.mid(at, span.start - at).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                    .arg(span.url.toHtmlEscaped(), kLinkStyle, m_message.mid(span.start, span.length).toHtmlEscaped());
        at = span.start + span.length;
    }
    html += m_message.mid(at).toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html + QStringLiteral("</div>");
}

void ZTAlertWindow::render()
{
    mMessageView->setHtml(renderedHtml());
}

void ZTAlertWindow::openLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        Log(QStringLiteral("link not opened, scheme \"%1\" is not allowed").arg(url.scheme()));
        return;
    }
    QDesktopServices::openUrl(url);
}

int ZTAlertWindow::runModal()
{
    if (const auto screen = ToolScreen::getMainScreenInfo()) {
        const QRect frame = platform::WindowGeometry::qtRectFromSpecRect(screen->GetScreenFrame());
        const QSize size = this->size();
        move(frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2);
    }
    setWindowModality(Qt::ApplicationModal);
    return exec();
}
