#pragma once
// A main window for the schedule runner that records what it is asked. Its
// dispatcher behaves like the real one: it comes back to the runner's
// schedule branch unless a recording is under way. A start writes an empty
// file where the recording would go, so that the next name must differ.

#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleRunnerDelegate.h"

#include <QFile>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <vector>

class FakeRecordFlow : public ScheduleRunnerDelegate {
public:
    struct Panel {
        QRectF rect;
        bool isFullScreen = false;
    };

    ScheduleRunner* runner = nullptr; // the dispatcher comes back to it

    // What the fake answers.
    std::atomic<bool> recording{false};
    bool startSucceeds = true;
    bool cameraWindowVisible = false;

    // What it was asked.
    QString title;
    bool titleShown = false;
    int minimiseRequests = 0;
    int directDispatches = 0;
    int startsStarted = 0; // dispatcher runs that started a recording
    QStringList files;     // file names of the starts, in order
    std::vector<QRectF> regions;
    std::vector<Panel> panels;
    int cameraStarts = 0;
    int stopRequests = 0;
    std::vector<bool> recordBar;
    int frontRequests = 0;
    int cameraWindowOpens = 0;
    int cameraWindowCloses = 0;
    QStringList errors;
    int shutdowns = 0;

    void setScheduleTaskTitle(const QString& text, bool isShow) override
    {
        title = text;
        titleShown = isShow;
    }
    bool isRecording() override { return recording; }
    void checkIsUserNeedMinimizeMainWindowBeforeRecording() override
    {
        ++minimiseRequests;
        dispatch();
    }
    void recordDispatch() override
    {
        ++directDispatches;
        dispatch();
    }
    bool startScheduleTaskRegionRecord(const QUrl& fileURL, const QRectF& region) override
    {
        regions.push_back(region);
        return start(fileURL);
    }
    bool startScheduleTaskCameraRecord(const QUrl& fileURL) override
    {
        ++cameraStarts;
        return start(fileURL);
    }
    void showRecordPanel(const QRectF& rect, bool isFullScreen) override { panels.push_back({rect, isFullScreen}); }
    void stopRecord() override
    {
        ++stopRequests;
        recording = false;
    }
    void setRecordbarButtonEnable(bool enable) override { recordBar.push_back(enable); }
    void bringMainWindowToFront() override { ++frontRequests; }
    void openCameraRecordWindow() override { ++cameraWindowOpens; }
    bool isCameraWindowVisible() override { return cameraWindowVisible; }
    void closeCameraWindow() override { ++cameraWindowCloses; }
    void showScheduleTaskError(const QString& message) override { errors.append(message); }
    void shutdown() override { ++shutdowns; }

private:
    // The real dispatcher does nothing while recording or paused.
    void dispatch()
    {
        if (!recording && runner && runner->startCurrentTaskRecording())
            ++startsStarted;
    }
    bool start(const QUrl& fileURL)
    {
        files.append(QUrl(fileURL).fileName());
        if (!startSucceeds)
            return false;
        QFile file(fileURL.toLocalFile());
        file.open(QIODevice::WriteOnly);
        recording = true;
        return true;
    }
};
