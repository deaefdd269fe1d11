#pragma once
// Names of new recording files: "Screen Capture %d.mp4" and "Camera Capture
// %d.mp4" in the recordings folder, numbered by the shared automatic counter
// from 1. A number whose name is taken (RecordingOutputPath) is skipped, so a
// new recording never takes the name of an existing file.
//
// Thread-safe (the counter is the settings store's).

#include <QString>
#include <functional>

namespace RecordingFileNames {

inline const QString kScreenCaptureBaseName = QStringLiteral("Screen Capture");
inline const QString kCameraCaptureBaseName = QStringLiteral("Camera Capture");
inline const QString kRecordingExtension = QStringLiteral("mp4");

// "<folder>/<base> <n>.mp4" for the first number `takeNumber` hands out whose
// file does not exist. Every number taken is used up. Gives up (with the
// last name tried) after 100000 numbers.
QString nextFreePath(const QString& folder, const QString& baseName, const std::function<QString()>& takeNumber);

// The same with the settings store's counter ("AutoGenerateFileNameNumber"),
// whose number 0 names nothing: the first recording is number 1.
QString nextAutomaticPath(const QString& folder, const QString& baseName);

} // namespace RecordingFileNames
