/*
 * Handles the --recover option: the arguments after it become absolute paths, each goes through
 * the recovery in turn, and a line on its outcome goes to standard output. The worst outcome
 * becomes the exit status. Without the option nothing is created or printed, and -1 tells the
 * caller that the command was not asked for.
 */
#include "app/RecoverCommand.h"

#include "recording/RecordingRecovery.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace app {

namespace {

using platform::RecoveryResult;

void print(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
}

QString describe(const RecoveryResult& result)
{
    QString line = QStringLiteral("%1: %2").arg(result.path, platform::Mp4Recovery::outcomeText(result.outcome));
    if (result.isPlayable())
        line += QStringLiteral(", %1 s").arg(result.seconds, 0, 'f', 2);
    if (!result.error.isEmpty() && !result.isPlayable())
        line += QStringLiteral(" (%1)").arg(result.error);
    return line;
}

} // namespace

int runRecoverCommandIfAsked(int argc, char** argv)
{
    int at = -1;
    // The last --recover counts: in "--recover a --recover b" only b is handled. Index 0 is the
    // program's name and is passed over.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--recover") == 0)
            at = i;
    if (at < 0)
        return -1;
    QCoreApplication application(argc, argv);
    QStringList files;
    for (int i = at + 1; i < argc; ++i)
        files.append(QFile::decodeName(argv[i]));
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: reelwright --recover FILE...\n");
        return 2;
    }
    // The status only rises: outcomes worth 1, 2 and 0 in that order end as 2. A microphone track
    // that could not be merged is printed but leaves the status alone.
    int status = 0;
    for (const QString& file : files) {
        const RecordingRecovery::Recovered recovered = RecordingRecovery::recoverRecording(QFileInfo(file).absoluteFilePath());
        print(describe(recovered.recording));
        if (!recovered.microphoneTrack.isEmpty()) {
            print(describe(recovered.track));
            print(recovered.microphoneMerged ? QStringLiteral("%1: microphone track merged").arg(recovered.recording.path)
                                             : QStringLiteral("%1: microphone track not merged (%2)")
                                                   .arg(recovered.recording.path, recovered.mergeError));
        }
        if (recovered.recording.outcome == RecoveryResult::Outcome::NotOurs)
            status = std::max(status, 2);
        else if (!recovered.recording.isPlayable())
            status = std::max(status, 1);
    }
    return status;
}

} // namespace app
