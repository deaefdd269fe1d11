#pragma once
// The video information sheet before a video-site upload: title (the file's
// name to begin with), description, tags, category (the site's list, the
// "People" category preselected) and public or private (private to begin
// with), and a box to stop showing the sheet. The upload reads the values
// back (`title`, `description`, `categoryID`, `permissionState`), also after
// the sheet has closed, and also from a sheet that was never shown.
// The sheet ends with -1002 for OK and -1000 for Cancel; only OK stores
// anything (the show-before-upload setting).
//
// Made per command: create, setLocalFilePath, setSuperModalWindow, then the
// window loads on first use (loadWindow, or any value read).
//
// Main thread only.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariantList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class ZTUploadVideoInfoWindowController : public QDialog {
public:
    static constexpr int kReturnOK = -1002;
    static constexpr int kReturnCancel = -1000;

    explicit ZTUploadVideoInfoWindowController(QWidget* parent = nullptr);

    QString localFilePath() const { return m_localFilePath; }
    void setLocalFilePath(const QString& path) { m_localFilePath = path; }
    QWidget* superModalWindow() const { return m_superModalWindow; }
    void setSuperModalWindow(QWidget* window) { m_superModalWindow = window; }

    // Builds and fills the window the first time; later calls do nothing.
    void loadWindow();
    bool isWindowLoaded() const { return m_loaded; }

    QString title();
    QString description();
    qint32 categoryID();
    // 0 public, 1 private.
    qint32 permissionState();
    QString keywords();

    void actionForSure() { closeWithCode(1); }
    void actionForCancel() { closeWithCode(0); }
    void actionForCategoryChanaged() {}
    void actionPermissionChanged() {}
    // Escape and the window's close button count as Cancel.
    void reject() override;

    // The controls, for tests and the window gallery; they load the window.
    QLineEdit* titleField() { return loaded(m_titleField); }
    QPlainTextEdit* descriptionField() { return loaded(m_descriptionField); }
    QLineEdit* tagsField() { return loaded(m_tagsField); }
    QComboBox* categoryPopUp() { return loaded(m_categoryPopUp); }
    QRadioButton* publicButton() { return loaded(m_publicButton); }
    QRadioButton* privateButton() { return loaded(m_privateButton); }
    QCheckBox* dontShowAgainBox() { return loaded(m_dontShowAgain); }
    QLabel* filePathLabel() { return loaded(m_filePathLabel); }

private:
    template <typename T>
    T* loaded(T*& control)
    {
        loadWindow();
        return control;
    }
    void buildLayout();
    void windowDidLoad();
    void initUI();
    void uplaodCategoryMenu();
    void changeLanguageText();
    void closeWithCode(int code);

    QString m_localFilePath;
    QPointer<QWidget> m_superModalWindow;
    QVariantList mCatArray;
    qint32 mDefaultCategoryID = 0;
    bool m_loaded = false;
    bool m_closing = false;

    QLabel* m_fileLabel = nullptr;
    QLabel* m_filePathLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_titleField = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QPlainTextEdit* m_descriptionField = nullptr;
    QLabel* m_tagsLabel = nullptr;
    QLineEdit* m_tagsField = nullptr;
    QToolButton* m_tagsHelp = nullptr;
    QLabel* m_categoryLabel = nullptr;
    QComboBox* m_categoryPopUp = nullptr;
    QRadioButton* m_publicButton = nullptr;
    QRadioButton* m_privateButton = nullptr;
    QCheckBox* m_dontShowAgain = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
};
