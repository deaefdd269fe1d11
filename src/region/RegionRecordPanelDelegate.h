#pragma once
// What the recording panel asks of its owner, the main window: every command
// that concerns the recording. A method the delegate leaves out is a
// message it does not answer: the command is dropped and the default answer
// (NO) holds.
//
// Main thread only.

class RegionRecordCameraView;
class RegionRecordPanel;

class RegionRecordPanelDelegate {
public:
    virtual ~RegionRecordPanelDelegate() = default;

    // Once, while the panel loads: whether a camera can be used (the webcam
    // button is enabled only then).
    virtual bool RecordPanelCommandForHasUsableCameraDevices(RegionRecordPanel* panel) { return false; }
    // Whether the recording is paused now.
    virtual bool RecordPanelCurrentRecordStateIsPause() { return false; }
    // Pause or resume the recording; the new state comes back as
    // "UpdateRecordingState".
    virtual void RecordPanelCommandForPauseRecord(RegionRecordPanel* panel) {}
    virtual void RecordPanelCommandForResumeRecord(RegionRecordPanel* panel) {}
    // Stop the recording; the panel has cleared itself already, and the
    // main window drops it.
    virtual void RecordPanelCommandForStopRecord(RegionRecordPanel* panel) {}
    // The webcam was switched on: put a live camera preview filling the view
    // into it (a child widget following its size) and start camera capture.
    virtual void RecordPanel(RegionRecordPanel* panel, RegionRecordCameraView* commandForOpenCamera) {}
    // The webcam was switched off, or the panel was cleared with it on: stop
    // camera capture.
    virtual void RecordPanelCmmandForCloseCamera(RegionRecordPanel* panel) {}
};
