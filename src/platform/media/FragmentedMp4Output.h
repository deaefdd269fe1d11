#pragma once
// Where our MPEG-4 writers put their bytes so that a crash keeps the
// recording: FFmpeg's MPEG-4 muxer writes fragments into memory, and each
// fragment that the writer cuts (commit) goes into the file in one write and
// reaches the disk soon after (fdatasync on a thread of this output's own).
// The file on disk always ends with complete fragments and plays up to the
// last of them. Room for the final index is kept beyond the end of the file
// as it grows (where the file system can), so a disk that fills up still
// takes the index of everything written before.
//
// finish() turns the file into a regular MPEG-4 in place (Mp4InPlaceFinish).
// The file is held with an exclusive lock (flock) while it is open, so a
// recovery never touches a file that is being written.
//
// Threading: open, commit, finish, discard and close from one thread at a
// time (the writer's). bytesCommitted() from any thread.

#include "platform/media/Mp4Fragments.h"
#include "platform/media/Mp4InPlaceFinish.h"

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct AVIOContext;
struct AVFormatContext;
struct AVDictionary;

namespace platform {

class FragmentedMp4Output {
public:
    FragmentedMp4Output() = default;
    // A file still open is closed as it stands (fragmented, recoverable).
    ~FragmentedMp4Output();
    FragmentedMp4Output(const FragmentedMp4Output&) = delete;
    FragmentedMp4Output& operator=(const FragmentedMp4Output&) = delete;

    // Creates the file, which must not exist yet (nothing that stands at the
    // path is ever replaced), and locks it. False with the reason (errno in
    // errorCode(): EEXIST when something stands there) otherwise.
    bool open(const QString& path);
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // What the muxer writes into, and how it must be set up: fragments that
    // the writer cuts with av_write_frame(format, nullptr), an initial index
    // without samples, data offsets relative to each fragment (our mark
    // follows the header), no trailer, no edit lists and no shifting of times
    // (the writer's times start at 0; our mark says where each track's
    // recording time 0 is).
    AVIOContext* io() const { return m_io; }
    static void prepareMuxer(AVFormatContext* format, AVDictionary** options);

    // After avformat_write_header: the header and our mark go into the file.
    bool commitHeader(const mp4::RecordingMark& mark);
    // The mark written by commitHeader, rewritten in place (a mark of the
    // same size: one whose capture zero became known). False when writing
    // failed; the file then keeps the mark it had.
    bool updateMark(const mp4::RecordingMark& mark);
    // After a fragment was cut (or the trailer written): it goes into the
    // file. `samplesSoFar` (all tracks) sizes the room kept for the index.
    // False once writing failed; the file keeps what was committed before.
    bool commit(std::uint64_t samplesSoFar);

    bool failed() const { return m_errorCode != 0; }
    int errorCode() const { return m_errorCode; }
    QString errorText() const { return m_errorText; }
    std::uint64_t bytesCommitted() const { return m_committed.load(); }

    // Waits for the disk, then finishes the file in place and closes it. A
    // file with nothing beyond its header is deleted (outcome NoMedia), or
    // with `keepEmpty` finished as an empty file.
    RecordingFinish finish(bool keepEmpty = false);
    // Closes and deletes the file.
    void discard();
    // Closes, leaving the file as it stands.
    void close();

private:
    static int writePacket(void* opaque, std::uint8_t* buffer, int size);
    void fail(int code, const QString& what);
    bool writePending();
    void startSyncer();
    void stopSyncer();
    void removeOwnFile();

    QString m_path;
    int m_fd = -1;
    bool m_regularFile = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    AVIOContext* m_io = nullptr;
    std::vector<std::uint8_t> m_pending; // what the muxer wrote since the last commit
    std::atomic<std::uint64_t> m_committed{0};
    std::uint64_t m_headerBytes = 0;
    std::uint64_t m_markBytes = 0;
    std::uint64_t m_fragments = 0;
    bool m_reserving = true;
    std::uint64_t m_reservedEnd = 0;
    int m_errorCode = 0;
    QString m_errorText;

    // The disk flushes: the writer asks, the syncer thread does them.
    std::mutex m_syncMutex; // guards m_syncWanted and m_syncStop
    std::condition_variable m_syncWake;
    bool m_syncWanted = false;
    bool m_syncStop = false;
    std::thread m_syncer;
};

} // namespace platform
