/*
 * Forwards the conversion queue's reads and writes to one shared RecordedVideoInfo and keeps no
 * copy, so a path or status set here reaches the other holders of that entry.
 */
#pragma once
// A list entry as the automatic conversion queue sees it.
// Thread-safe as RecordedVideoInfo is (its fields are locked).

#include "conversion/AutoConvertQueue.h"
#include "shared/RecordedVideoInfo.h"

#include <memory>

class ListEntryConversion : public AutoConvertEntry {
public:
    // The entry must not be null: the overrides dereference it unchecked.
    explicit ListEntryConversion(std::shared_ptr<RecordedVideoInfo> entry) : m_entry(std::move(entry)) {}

    const std::shared_ptr<RecordedVideoInfo>& entry() const { return m_entry; }

    QString FileName() const override { return m_entry->getFileName(); }
    void setFileName(const QString& path) override { m_entry->setFileName(path); }
    QString convertFormat() const override { return m_entry->convertFormat(); }
    int convertStatus() const override { return m_entry->convertStatus(); }
    void setConvertStatus(int status) override { m_entry->setConvertStatus(status); }
    bool isScheduleTask() const override { return m_entry->isScheduleTask(); }
    bool isShutDownAfterProgressing() const override { return m_entry->isShutDownAfterProgressing(); }

private:
    // Shared ownership keeps the entry alive while this object exists, even after other holders
    // drop it.
    std::shared_ptr<RecordedVideoInfo> m_entry;
};
