#pragma once
// The rows of the output format sheet: a format (icon and "to <name>") and a
// preset (icon, name, codec line, size line). A row paints its own selection;
// when it becomes selected it tells its delegate.
//
// Main thread only.

#include "conversion/ConvertProfile.h"

#include <QWidget>

class QLabel;

class ConvertFormatRowDelegate {
public:
    virtual ~ConvertFormatRowDelegate() = default;
    virtual void selectedProfileCategoryChanged(const ConvertProfile& profile) = 0;
    virtual void selectedProfilePresetChanged(class profileItemPreset* row) = 0;
};

class ConvertFormatRow : public QWidget {
public:
    using QWidget::QWidget;
    bool isSelected() const { return m_selected; }
    // Selecting a row that was not selected tells the delegate.
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void becameSelected() = 0;

private:
    bool m_selected = false;
};

class ProfileItemCategray : public ConvertFormatRow {
public:
    ProfileItemCategray(const ConvertProfile& profile, int index, ConvertFormatRowDelegate* delegate,
                        QWidget* parent = nullptr);
    const ConvertProfile& getProfile() const { return m_profile; }

protected:
    void becameSelected() override;

private:
    ConvertProfile m_profile;
    ConvertFormatRowDelegate* m_delegate;
};

class profileItemPreset : public ConvertFormatRow {
public:
    profileItemPreset(const profilePreset& preset, int index, ConvertFormatRowDelegate* delegate,
                      QWidget* parent = nullptr);
    profilePreset& getPreset() { return m_preset; }
    int getRowIndex() const { return m_index; }
    // The codec and size lines from the preset.
    void updateDisplayInformation();
    QString codecText() const;
    QString sizeText() const;

protected:
    void becameSelected() override;

private:
    profilePreset m_preset;
    int m_index;
    ConvertFormatRowDelegate* m_delegate;
    QLabel* m_name = nullptr;
    QLabel* m_codec = nullptr;
    QLabel* m_size = nullptr;
};
