#pragma once
// The small window that asks for a recording's new name: the name without
// folder and extension, all selected; OK and Cancel. Made once by the main
// window and reused.
//
// Main thread only.

#include <QDialog>
#include <QString>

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

    void OnOK() { done(1); }
    void OnCancel() { done(0); }

    QLineEdit* nameField() const { return m_tfFileName; }

private:
    QLineEdit* m_tfFileName = nullptr;
    QString m_orgFileName;
    QPushButton* mBtnOk = nullptr;
    QPushButton* mBtnCancel = nullptr;
    QLabel* mLabelTitle = nullptr;
};
