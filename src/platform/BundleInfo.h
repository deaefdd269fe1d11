#pragma once
// The program's identity and where its files live on this machine.
// Thread-safe after QCoreApplication exists (paths derive from the executable).

#include <QString>

namespace platform::BundleInfo {

// "com.brindleway.reelwright": names the program's own settings domain.
QString bundleIdentifier();
// The short version, e.g. "1.0.0".
QString shortVersionString();
// The running executable's full path (the "bundle" that relaunch and autostart start).
QString executablePath();
// Folder holding language files, sounds, scripts and the profile file:
// $REELWRIGHT_RESOURCES when set, else "resources" beside the executable,
// else ../share/reelwright/resources relative to it.
QString resourcesPath();
// A resource by name and type ("English", "xml"); empty when it does not exist.
QString pathForResource(const QString& name, const QString& type);

} // namespace platform::BundleInfo
