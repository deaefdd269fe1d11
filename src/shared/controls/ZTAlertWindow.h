#pragma once
// A small modal message window whose message can carry links, closed with
// its OK button ("Button:OK"). It is the program's alert (AlertSheet) in its
// informational style: a heading (setMessageText) over the message, shown in
// a text view in the detail's place; addURL() makes the first occurrence of
// a part of the message a link. Only http, https and mailto links open (in
// the desktop's browser or mail program).
//
// Main thread only.

#include "shared/controls/AlertSheet.h"

#include <QList>
#include <QPair>
#include <QString>

class QPushButton;
class QTextBrowser;

class ZTAlertWindow : public AlertSheet {
    Q_OBJECT
public:
    explicit ZTAlertWindow(QWidget* parent = nullptr);
    // A new window (the caller owns it).
    static ZTAlertWindow* LoadFromNib();

    void setMessage(const QString& text);
    QString message() const { return m_message; }
    // Remembers the pair and renders the message again.
    void addURL(const QString& url, const QString& toString);
    // Centres the window on the main display and runs it modally.
    int runModal();

    QTextBrowser* messageView() const { return mMessageView; }
    QPushButton* okButton() const { return mBtnSure; }
    // The message as rendered (for tests): escaped text with the links.
    QString renderedHtml() const;

private:
    void render();
    void openLink(const QUrl& url);

    QTextBrowser* mMessageView = nullptr;
    QPushButton* mBtnSure = nullptr;
    QString m_message;
    QList<QPair<QString, QString>> mURLDic; // substring, address; in the order added
};
