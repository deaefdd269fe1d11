#pragma once
// The small window that asks for a recording's new name: the name without
// folder and extension, all selected; OK and Cancel. Made once by the main
// window and reused. OK asks the acceptor, when one is set, whether the name
// is taken: a name refused leaves the window open with it as typed.
//
// Main thread only.

#include <QDialog>
#include <QString>

#include <functional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

class RenameWindow : public QDialog {
public:
    explicit RenameWindow(QWidget* parent = nullptr);

    // Remembers the path and fills the field with the name, all selected.
    void setFileName(const QString& path);
    // The new file name: "" when the field is empty, else the field's text,
    // a dot and the remembered path's extension.
    QString fileName() const;
    QString originalFileName() const { return m_orgFileName; }
    void changeLanguageText();

    // Whether the typed text (the field's, without extension) is taken.
    void setAcceptor(std::function<bool(const QString& typed)> acceptor) { m_acceptor = std::move(acceptor); }
    void OnOK();
    void OnCancel() { done(0); }

    QLineEdit* nameField() const { return m_tfFileName; }

private:
    QLineEdit* m_tfFileName = nullptr;
    QString m_orgFileName;
    QPushButton* mBtnOk = nullptr;
    QPushButton* mBtnCancel = nullptr;
    QLabel* mLabelTitle = nullptr;
    std::function<bool(const QString&)> m_acceptor;
};
