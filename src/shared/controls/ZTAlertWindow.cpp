/*
 * Builds an alert whose detail is a read-only text browser instead of a label. The plain message
 * and the list of link parts are the only sources; each change to either renders the whole HTML
 * anew, so they may be set in any order. A click on a link comes back through anchorClicked to
 * openLink(), which checks the scheme before the desktop gets the address.
 */
#include "shared/controls/ZTAlertWindow.h"

#include "platform/HugePages.h"
#include "shared/Lang.h"
#include "shared/Log.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString kLinkStyle = QStringLiteral("color:#2f6fed; text-decoration:underline;");

} // namespace

ZTAlertWindow::ZTAlertWindow(QWidget* parent)
    : AlertSheet(parent)
{
    setObjectName(QStringLiteral("ZTAlertWindow"));
    setAlertStyle(AlertSheet::Informational);

    mMessageView = new QTextBrowser(this);
    mMessageView->setReadOnly(true);
    // The browser must not follow links itself; a click then only emits anchorClicked, and
    // openLink() decides.
    mMessageView->setOpenLinks(false);
    mMessageView->setFrameShape(QFrame::NoFrame);
    mMessageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mMessageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mMessageView->document()->setDocumentMargin(0);
    mMessageView->viewport()->setAutoFillBackground(false);
    mMessageView->setAttribute(Qt::WA_TranslucentBackground);
    connect(mMessageView, &QTextBrowser::anchorClicked, this, &ZTAlertWindow::openLink);
    // The detail's font, so that it reads as every other alert's detail.
    replaceInformativeLabel(mMessageView);

    mBtnSure = addButtonWithTitle(Lang::LangWithKeys(QStringLiteral("Button:OK")));
    render();
}

ZTAlertWindow* ZTAlertWindow::LoadFromNib()
{
    return new ZTAlertWindow;
}

void ZTAlertWindow::setMessage(const QString& text)
{
    // The link pairs stay: a part missing from the new text gets no link, but gets one again once
    // a later text contains it.
    m_message = text;
    render();
}

void ZTAlertWindow::addURL(const QString& url, const QString& toString)
{
    mURLDic.append({toString, url});
    render();
}

// Cuts the message at the links and escapes each piece on its own, so that only the tags added
// here act as HTML. For "Read the guide now" with the part "guide", the span starts at 9 with
// length 5: "Read the " is copied, the link follows, and copying goes on from 14.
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

    QString html = QStringLiteral("<div>");
    qsizetype at = 0;
    for (const Span& span : spans) {
        // With "the guide" at 5 and "guide" at 9, the first link ends at 14, so the second is
        // dropped.
        if (span.start < at)
            continue; // overlaps a link already made
        html += m_message.mid(at, span.start - at).toHtmlEscaped();
        // One arg() call fills all three places in a single pass, so a "%20" in an address is not
        // taken for a place marker.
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
    // The order matters: the height depends on how the new text wraps at the set width. Rounded
    // up, since no scroll bar would reach a line cut off.
    mMessageView->setHtml(renderedHtml());
    // As tall as the message, like the label of any other alert.
    mMessageView->document()->setTextWidth(textWidth());
    mMessageView->setFixedHeight(int(std::ceil(mMessageView->document()->size().height())));
}

void ZTAlertWindow::openLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        Log(QStringLiteral("link not opened, scheme \"%1\" is not allowed").arg(url.scheme()));
        return;
    }
    // Named, so that it lives until after openUrl(); a temporary would be gone before the call.
    const platform::HugePages::ChildStart start; // the browser or mail program
    QDesktopServices::openUrl(url);
}

int ZTAlertWindow::runModal()
{
    // Without a window the alert stands centred on the main display.
    return AlertSheet::runModal();
}
