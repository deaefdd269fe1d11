/*
 * Builds the rename dialog and runs its exchange with the caller: setFileName() stores the path
 * and fills the field, OnOK() lets the acceptor judge the text, and fileName() puts the stored
 * path's extension back. Nothing is renamed on disk here.
 */
#include "app/RenameWindow.h"

#include "app/ShellText.h"
#include "shared/ToolFile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RenameWindow::RenameWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RenameWindow"));
    setWindowModality(Qt::WindowModal);
    mLabelTitle = new QLabel(this);
    m_tfFileName = new QLineEdit(this);
    // The field is named by its label, as a screen reader reads it.
    mLabelTitle->setBuddy(m_tfFileName);
    m_tfFileName->setMinimumWidth(340);
    mBtnCancel = new QPushButton(this);
    mBtnOk = new QPushButton(this);
    mBtnOk->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mBtnCancel);
    buttons->addWidget(mBtnOk);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(mLabelTitle);
    column->addWidget(m_tfFileName);
    column->addSpacing(6);
    column->addLayout(buttons);
    // Ties the window to its layout's size hint, so it follows texts that grow or shrink when the
    // language changes, and the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(mBtnOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(mBtnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    changeLanguageText();
}

void RenameWindow::changeLanguageText()
{
    setWindowTitle(langText("Button:Rename"));
    mLabelTitle->setText(langText("Comm:PlaseInputNewFileName"));
    mBtnOk->setText(langText("Button:OK"));
    mBtnCancel->setText(langText("Button:Cancel"));
}

void RenameWindow::setFileName(const QString& path)
{
    m_orgFileName = path;
    m_tfFileName->setText(ToolFile::fileNameAtPath(path));
    m_tfFileName->selectAll();
    m_tfFileName->setFocus();
}

// With "/v/Take 3.mp4" remembered, "Demo" gives "Demo.mp4", while "Demo.mp4" gives "Demo.mp4.mp4":
// a typed extension is not recognised.
QString RenameWindow::fileName() const
{
    const QString typed = m_tfFileName->text();
    if (typed.isEmpty())
        return QString(QLatin1String(""));
    const QString extension = ToolFile::fileExtensionAtPath(m_orgFileName);
    return extension.isEmpty() ? typed : QStringLiteral("%1.%2").arg(typed, extension);
}

void RenameWindow::OnOK()
{
    // The acceptor sees the text as typed, even when it is empty; without an acceptor, OK closes
    // at once.
    if (m_acceptor && !m_acceptor(m_tfFileName->text())) {
        m_tfFileName->setFocus();
        return;
    }
    done(1);
}
