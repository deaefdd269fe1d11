/*
 * Finds the fragments in a recording and turns them into one regular index. scanRecording() checks
 * the file type, initial index and mark at the head, then walks the fragments, noting damage and
 * where reading can resume. buildRegularIndex() takes that layout, gathers each track's samples as
 * chunks with appendFragment(), lets tablesOf() and planEdit() derive the tables and the edit, and
 * writes a copy of the initial index with these put in. Boxes pass between the steps as Node
 * trees; readFragment() serves both the scan, as a test, and the build.
 */
#include "platform/media/Mp4Fragments.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::mp4 {

namespace {

// Our mark's UUID: 6f7c1a3e-2b8d-4e91-a5c4-3d0e9b7f2a61.
constexpr std::uint8_t kMarkUuid[16] = {0x6f, 0x7c, 0x1a, 0x3e, 0x2b, 0x8d, 0x4e, 0x91,
                                        0xa5, 0xc4, 0x3d, 0x0e, 0x9b, 0x7f, 0x2a, 0x61};
// parse() compares the whole first line with this text, so a changed title makes marks already on
// disk unreadable.
constexpr const char* kMarkTitle = "Reelwright recording 1";

// Enough of the initial index and of a fragment header to hold any recording
// of ours many times over; a larger one is not ours.
constexpr std::uint64_t kLargestHeaderBox = 64ull * 1024 * 1024;

// A box header: the least a box takes, and so the least that can become free space.
constexpr std::uint64_t kSmallestBox = 8;
// A fragment header with its numbering box, and a data box.
constexpr std::uint64_t kSmallestFragment = 8 + 16 + 8;

// Far more samples than a fragment of ours ever holds.
constexpr std::uint32_t kMostSamplesInARun = 10'000'000;

// Sample flags: "sample_is_non_sync_sample".
constexpr std::uint32_t kNonSyncSample = 0x00010000;

// tfhd flags.
constexpr std::uint32_t kBaseDataOffsetPresent = 0x000001;
constexpr std::uint32_t kSampleDescriptionIndexPresent = 0x000002;
constexpr std::uint32_t kDefaultDurationPresent = 0x000008;
constexpr std::uint32_t kDefaultSizePresent = 0x000010;
constexpr std::uint32_t kDefaultFlagsPresent = 0x000020;
// Unlike the flags above it announces no field; it only says where data offsets count from.
constexpr std::uint32_t kDefaultBaseIsMoof = 0x020000;
// trun flags.
constexpr std::uint32_t kDataOffsetPresent = 0x000001;
constexpr std::uint32_t kFirstSampleFlagsPresent = 0x000004;
constexpr std::uint32_t kSampleDurationPresent = 0x000100;
constexpr std::uint32_t kSampleSizePresent = 0x000200;
constexpr std::uint32_t kSampleFlagsPresent = 0x000400;
constexpr std::uint32_t kSampleCompositionPresent = 0x000800;

// Reading and writing both follow this list. A type that is missing here is carried as plain
// payload bytes, as happens with stsd, so its contents survive unchanged but cannot be searched
// with child().
bool isContainer(std::uint32_t type)
{
    switch (type) {
    case fourcc("moov"):
    case fourcc("trak"):
    case fourcc("mdia"):
    case fourcc("minf"):
    case fourcc("stbl"):
    case fourcc("edts"):
    case fourcc("dinf"):
    case fourcc("mvex"):
    case fourcc("moof"):
    case fourcc("traf"):
        return true;
    default:
        return false;
    }
}

// A box read into memory: a container holds its children, any other box its payload.
struct Node {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload;
    std::vector<Node> children;

    // The first child of this type, or null. The pointer leads into `children` and is good only
    // until that vector changes or the node goes away.
    const Node* child(std::uint32_t t) const
    {
        for (const Node& c : children)
            if (c.type == t)
                return &c;
        return nullptr;
    }
    std::vector<const Node*> all(std::uint32_t t) const
    {
        std::vector<const Node*> found;
        for (const Node& c : children)
            if (c.type == t)
                found.push_back(&c);
        return found;
    }
};

// Reads boxes one after another until the bytes are used up, calling itself for containers.
// Leftover bytes too few for a header fail the whole parse, as does nesting past the depth limit,
// which keeps damaged input from exhausting the stack. On false, `parent` may already hold some
// children.
bool parseChildren(const std::uint8_t* data, std::size_t size, Node& parent, int depth)
{
    ByteReader reader(data, size);
    while (reader.remaining() > 0) {
        const auto header = reader.nextBox();
        if (!header || depth > 8)
            return false;
        Node node;
        node.type = header->type;
        const std::uint8_t* payload = data + header->payloadOffset();
        const std::size_t payloadSize = std::size_t(header->payloadSize());
        if (isContainer(node.type)) {
            if (!parseChildren(payload, payloadSize, node, depth + 1))
                return false;
        } else {
            node.payload.assign(payload, payload + payloadSize);
        }
        parent.children.push_back(std::move(node));
        // nextBox() stops right behind the header, so the payload is skipped here to reach the
        // next sibling.
        reader.skip(payloadSize);
    }
    return true;
}

// Loads a box's payload and parses it as children whatever type the file gives it. `asType`
// becomes the node's type, which is how a fragment header now marked as free space can still be
// read as a moof. The size limit is checked before the payload is allocated.
std::optional<Node> readNode(const FileBytes& file, const BoxHeader& header, std::uint32_t asType)
{
    if (header.payloadSize() > kLargestHeaderBox)
        return std::nullopt;
    const auto bytes = file.range(header.payloadOffset(), std::size_t(header.payloadSize()));
    if (!bytes)
        return std::nullopt;
    Node node;
    node.type = asType;
    if (!parseChildren(bytes->data(), bytes->size(), node, 0))
        return std::nullopt;
    return node;
}

// Writes children before closing the box, so that end() can count them. Sizes are not kept in
// Node; they come out anew, and a changed child needs no correction in its parents.
void writeNode(const Node& node, BoxWriter& out)
{
    const std::size_t mark = out.begin(node.type);
    if (isContainer(node.type))
        for (const Node& c : node.children)
            writeNode(c, out);
    else
        out.bytes(node.payload);
    out.end(mark);
}

// The fields of mvhd, tkhd and mdhd that the finish changes: the times and
// the duration; the rest of the payload is kept as it is.
struct TimedHeader {
    std::uint64_t creation = 0;
    std::uint64_t modification = 0;
    std::uint32_t idOrTimescale = 0; // tkhd: track ID; mvhd, mdhd: timescale
    std::uint64_t duration = 0;
    std::vector<std::uint8_t> rest;
    std::uint32_t flags = 0;
};

// mvhd / mdhd: times, timescale, duration. tkhd: times, track ID, reserved, duration.
std::optional<TimedHeader> parseTimedHeader(const Node& node, bool isTrackHeader)
{
    ByteReader r(node.payload);
    TimedHeader h;
    const std::uint8_t version = r.u8();
    h.flags = r.u24();
    // Version 1 stores both times and the duration in 64 bits, version 0 in 32. The ID or
    // timescale between them has 32 bits in both.
    const bool wide = version == 1;
    h.creation = wide ? r.u64() : r.u32();
    h.modification = wide ? r.u64() : r.u32();
    h.idOrTimescale = r.u32();
    if (isTrackHeader)
        r.skip(4); // reserved
    h.duration = wide ? r.u64() : r.u32();
    // A short payload reads as zeros, so the values mean nothing before this check.
    if (r.failed())
        return std::nullopt;
    h.rest.assign(r.current(), r.current() + r.remaining());
    return h;
}

Node timedHeaderNode(std::uint32_t type, const TimedHeader& h, bool isTrackHeader)
{
    // The version is chosen anew from the values and not taken from the source. At a timescale of
    // 90000 a duration outgrows 32 bits after about 13 hours, and then the times are widened with
    // it.
    const bool wide = h.duration > 0xFFFFFFFFull || h.creation > 0xFFFFFFFFull || h.modification > 0xFFFFFFFFull;
    BoxWriter w;
    w.u32((std::uint32_t(wide ? 1 : 0) << 24) | h.flags);
    if (wide) {
        w.u64(h.creation);
        w.u64(h.modification);
    } else {
        w.u32(std::uint32_t(h.creation));
        w.u32(std::uint32_t(h.modification));
    }
    w.u32(h.idOrTimescale);
    if (isTrackHeader)
        w.u32(0);
    if (wide)
        w.u64(h.duration);
    else
        w.u32(std::uint32_t(h.duration));
    w.bytes(h.rest);
    Node node;
    node.type = type;
    node.payload = std::move(w.data());
    return node;
}

// The track's handler type, such as "vide" or "soun". It is 0 when the box is missing or too
// short, which matches neither.
std::uint32_t handlerOf(const Node& trak)
{
    const Node* mdia = trak.child(fourcc("mdia"));
    const Node* hdlr = mdia ? mdia->child(fourcc("hdlr")) : nullptr;
    if (!hdlr)
        return 0;
    ByteReader r(hdlr->payload);
    r.skip(8); // version, flags, pre_defined
    return r.u32();
}

std::uint64_t rescale(std::uint64_t value, std::uint32_t from, std::uint32_t to)
{
    if (from == 0)
        return 0;
    // Half the divisor is added to round to nearest: 1000 units at 48000 become (1000000 + 24000)
    // / 48000 = 21 at 1000, for an exact 20.83. The product of a 64-bit and a 32-bit number needs
    // the wider type.
    const unsigned __int128 scaled = (unsigned __int128)value * to + from / 2;
    return std::uint64_t(scaled / from);
}

// A track's defaults from the initial index, used where a fragment header does not give its own.
struct Trex {
    std::uint32_t descriptionIndex = 1;
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
};

struct Sample {
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
    std::int32_t compositionOffset = 0;
    bool sync = true;
};

// One run of samples that lie one after another in the file: a chunk.
struct Chunk {
    std::uint64_t offset = 0;
    std::uint64_t decodeTime = 0; // of its first sample
    std::vector<Sample> samples;
};

struct TrackRuns {
    std::uint32_t id = 0;
    Trex trex;
    std::vector<Chunk> chunks;
    std::uint64_t nextDecodeTime = 0; // for a fragment without tfdt
    // After a fragment that was lost, the samples up to the next sync sample
    // cannot be decoded: they are left out.
    bool waitForSync = false;
};

// Leaves out the samples before the first sync sample of the new chunks,
// from `firstNew` on, while the track waits for one.
void leaveOutUntilSync(TrackRuns& track, std::size_t firstNew)
{
    for (std::size_t c = firstNew; track.waitForSync && c < track.chunks.size(); ++c) {
        Chunk& chunk = track.chunks[c];
        std::size_t skipped = 0;
        while (skipped < chunk.samples.size() && !chunk.samples[skipped].sync) {
            // Moves the chunk's start along with the samples dropped, so the rest still match
            // their bytes and times. Dropping two samples of 100 and 200 bytes moves the offset by
            // 300.
            chunk.offset += chunk.samples[skipped].size;
            chunk.decodeTime += chunk.samples[skipped].duration;
            ++skipped;
        }
        chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + std::ptrdiff_t(skipped));
        // A chunk without any sync sample ends up empty and leaves the wait on for the next; the
        // first one that has some ends the loop.
        track.waitForSync = chunk.samples.empty();
    }
    // Empty chunks must go: tablesOf() takes the last sample of a chunk without asking whether
    // there is one.
    track.chunks.erase(std::remove_if(track.chunks.begin() + std::ptrdiff_t(firstNew), track.chunks.end(),
                                      [](const Chunk& chunk) { return chunk.samples.empty(); }),
                       track.chunks.end());
}

// Reads one fragment header into the tracks' chunks. False when the header
// does not parse, a run lies outside the fragment's data, or (our writers
// put exactly a fragment's samples into its data) the samples do not end
// where the data does.
bool readFragment(const Node& moof, const BoxHeader& moofHeader, const BoxHeader& mdat,
                  std::map<std::uint32_t, TrackRuns>& tracks)
{
    // The highest end of a run over all tracks, compared with the data's end at the close; a
    // header without samples leaves it 0 and is refused. Chunks are added as they are read, so
    // after a false `tracks` may hold part of the fragment. Callers therefore pass a scratch copy.
    std::uint64_t samplesEnd = 0;
    std::uint64_t previousTrafEnd = moofHeader.offset;
    bool firstTraf = true;
    for (const Node* traf : moof.all(fourcc("traf"))) {
        const Node* tfhd = traf->child(fourcc("tfhd"));
        if (!tfhd)
            return false;
        ByteReader h(tfhd->payload);
        h.u8();
        const std::uint32_t tfhdFlags = h.u24();
        const std::uint32_t trackId = h.u32();
        auto it = tracks.find(trackId);
        if (it == tracks.end())
            return false;
        TrackRuns& track = it->second;
        // Offsets count from an explicit base if there is one, else from the header's start if the
        // flag says so. Failing both, the first traf counts from the header's start and each later
        // one from where the data of the traf before it ended.
        std::uint64_t base = firstTraf ? moofHeader.offset : previousTrafEnd;
        if (tfhdFlags & kBaseDataOffsetPresent)
            base = h.u64();
        else if (tfhdFlags & kDefaultBaseIsMoof)
            base = moofHeader.offset;
        // The value is not needed, but the optional fields stand in a fixed order, so it must be
        // read to reach those behind it.
        if (tfhdFlags & kSampleDescriptionIndexPresent)
            h.u32();
        const std::uint32_t defaultDuration = (tfhdFlags & kDefaultDurationPresent) ? h.u32() : track.trex.duration;
        const std::uint32_t defaultSize = (tfhdFlags & kDefaultSizePresent) ? h.u32() : track.trex.size;
        const std::uint32_t defaultFlags = (tfhdFlags & kDefaultFlagsPresent) ? h.u32() : track.trex.flags;
        if (h.failed())
            return false;
        firstTraf = false;

        // Without a tfdt the fragment goes on where the track's last one stopped.
        std::uint64_t decodeTime = track.nextDecodeTime;
        if (const Node* tfdt = traf->child(fourcc("tfdt"))) {
            ByteReader t(tfdt->payload);
            const std::uint8_t version = t.u8();
            t.u24();
            decodeTime = version == 1 ? t.u64() : t.u32();
            if (t.failed())
                return false;
        }

        std::uint64_t position = base;
        for (const Node* trun : traf->all(fourcc("trun"))) {
            ByteReader r(trun->payload);
            const std::uint8_t version = r.u8();
            const std::uint32_t flags = r.u24();
            const std::uint32_t count = r.u32();
            // The offset is signed and may point back before the base, hence the casts. With base
            // 5000 and offset 208 the run begins at 5208; a run without an offset follows directly
            // on the one before.
            if (flags & kDataOffsetPresent)
                position = base + std::uint64_t(std::int64_t(std::int32_t(r.u32())));
            const std::uint32_t firstFlags = (flags & kFirstSampleFlagsPresent) ? r.u32() : defaultFlags;
            // Tested before reserve(), so that a damaged count cannot ask for a huge allocation.
            if (r.failed() || count > kMostSamplesInARun)
                return false;
            Chunk chunk;
            chunk.offset = position;
            chunk.decodeTime = decodeTime;
            chunk.samples.reserve(count);
            std::uint64_t bytes = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                Sample s;
                s.duration = (flags & kSampleDurationPresent) ? r.u32() : defaultDuration;
                s.size = (flags & kSampleSizePresent) ? r.u32() : defaultSize;
                std::uint32_t sampleFlags = (flags & kSampleFlagsPresent) ? r.u32() : defaultFlags;
                // The header's flags for the first sample win over both the defaults and that
                // sample's own entry. Typically they mark it as sync while the defaults say the
                // rest are not.
                if (i == 0 && (flags & kFirstSampleFlagsPresent))
                    sampleFlags = firstFlags;
                if (flags & kSampleCompositionPresent) {
                    const std::uint32_t raw = r.u32();
                    // Version 0 holds unsigned offsets, capped here at what the signed field can
                    // take; version 1 holds signed ones.
                    s.compositionOffset = version == 0 ? std::int32_t(std::min<std::uint32_t>(raw, 0x7FFFFFFF))
                                                       : std::int32_t(raw);
                }
                s.sync = (sampleFlags & kNonSyncSample) == 0;
                bytes += s.size;
                decodeTime += s.duration;
                chunk.samples.push_back(s);
            }
            // Reads past the end gave zeros in the loop, so one check here covers all the samples.
            if (r.failed())
                return false;
            // Every sample must lie inside this fragment's data.
            if (chunk.offset < mdat.payloadOffset() || bytes > mdat.end() - std::min(mdat.end(), chunk.offset))
                return false;
            position = chunk.offset + bytes;
            samplesEnd = std::max(samplesEnd, position);
            if (!chunk.samples.empty())
                track.chunks.push_back(std::move(chunk));
        }
        previousTrafEnd = position;
        track.nextDecodeTime = decodeTime;
    }
    return samplesEnd == mdat.end();
}

// A track's samples in the form the sample table boxes need, mostly as runs of equal values. Times
// count from the track's first sample as 0, and firstDecodeTime keeps where that lay on the
// recording's own timeline. Without samples earliestComposition stays at its maximum, so
// planEdit() must not be given such tables.
struct Tables {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stts;   // count, delta
    std::vector<std::pair<std::uint32_t, std::int32_t>> ctts;    // count, offset
    bool anyCompositionOffset = false;
    bool negativeCompositionOffset = false;
    std::vector<std::uint32_t> syncSamples;                      // 1-based
    bool allSync = true;
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint64_t> chunkOffsets;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stsc;   // first chunk, samples per chunk
    std::uint64_t mediaDuration = 0;
    std::int64_t earliestComposition = std::numeric_limits<std::int64_t>::max();
    std::int64_t compositionEnd = 0;
    std::uint64_t firstDecodeTime = 0;
};

// Derives the tables in one pass over the samples. It also changes the track: the last durations
// of chunks are stretched or cut first, because the regular tables store durations and no chunk
// start times.
Tables tablesOf(TrackRuns& track)
{
    Tables t;
    if (track.chunks.empty())
        return t;
    // The last sample of a fragment lasts until the next fragment begins, so
    // the regular timeline keeps every fragment where it was.
    for (std::size_t c = 0; c + 1 < track.chunks.size(); ++c) {
        Chunk& chunk = track.chunks[c];
        std::uint64_t end = chunk.decodeTime;
        for (const Sample& s : chunk.samples)
            end += s.duration;
        Sample& last = chunk.samples.back();
        const std::uint64_t lastStart = end - last.duration;
        const std::uint64_t next = track.chunks[c + 1].decodeTime;
        // A chunk at 9000 with two samples of 3000 has its last one start at 12000; if the next
        // chunk begins at 18000, that sample now lasts 6000. When the next start is not later, or
        // the gap does not fit 32 bits, the duration stays as it was.
        if (next > lastStart && next - lastStart <= 0xFFFFFFFFull)
            last.duration = std::uint32_t(next - lastStart);
    }
    t.firstDecodeTime = track.chunks.front().decodeTime;
    std::uint32_t number = 0;
    std::uint64_t decode = 0;
    // Starts at 1, so that even a first sample without a duration gets one that is not zero.
    std::uint32_t previousDuration = 1;
    for (std::size_t c = 0; c < track.chunks.size(); ++c) {
        const Chunk& chunk = track.chunks[c];
        t.chunkOffsets.push_back(chunk.offset);
        const auto perChunk = std::uint32_t(chunk.samples.size());
        // A new entry only where the number changes: chunks of 30, 30 and 25 samples give (1, 30)
        // and (3, 25). Chunk numbers begin at 1.
        if (t.stsc.empty() || t.stsc.back().second != perChunk)
            t.stsc.emplace_back(std::uint32_t(c + 1), perChunk);
        for (const Sample& sample : chunk.samples) {
            ++number;
            // A zero duration (the very last sample, when the writer knew
            // none) takes the one before it.
            const std::uint32_t duration = sample.duration > 0 ? sample.duration : previousDuration;
            previousDuration = duration;
            // Equal durations in a row share an entry: 3000, 3000, 3003 give (2, 3000) and (1,
            // 3003).
            if (!t.stts.empty() && t.stts.back().second == duration)
                ++t.stts.back().first;
            else
                t.stts.emplace_back(1, duration);
            if (!t.ctts.empty() && t.ctts.back().second == sample.compositionOffset)
                ++t.ctts.back().first;
            else
                t.ctts.emplace_back(1, sample.compositionOffset);
            t.anyCompositionOffset = t.anyCompositionOffset || sample.compositionOffset != 0;
            t.negativeCompositionOffset = t.negativeCompositionOffset || sample.compositionOffset < 0;
            if (sample.sync)
                t.syncSamples.push_back(number);
            else
                t.allSync = false;
            t.sizes.push_back(sample.size);
            // When the picture is shown, as against decoded. With reordered pictures the first
            // decoded need not be the first shown, nor the last decoded the last, so both ends are
            // tracked over all samples.
            const std::int64_t composition = std::int64_t(decode) + sample.compositionOffset;
            t.earliestComposition = std::min(t.earliestComposition, composition);
            t.compositionEnd = std::max(t.compositionEnd, composition + std::int64_t(duration));
            decode += duration;
        }
    }
    t.mediaDuration = decode;
    return t;
}

// Makes a plain box from what was written; the writer's buffer is moved out, so `w` is not to be
// used afterwards.
Node leaf(std::uint32_t type, BoxWriter&& w)
{
    Node node;
    node.type = type;
    node.payload = std::move(w.data());
    return node;
}

// Builds the table box from scratch. Only the sample descriptions, which the decoder needs, come
// from the old one; its other children are not carried over.
Node sampleTable(const Node& oldStbl, const Tables& t, bool isVideo)
{
    Node stbl;
    stbl.type = fourcc("stbl");
    if (const Node* stsd = oldStbl.child(fourcc("stsd")))
        stbl.children.push_back(*stsd);

    BoxWriter stts;
    stts.u32(0);
    stts.u32(std::uint32_t(t.stts.size()));
    for (const auto& [count, delta] : t.stts) {
        stts.u32(count);
        stts.u32(delta);
    }
    stbl.children.push_back(leaf(fourcc("stts"), std::move(stts)));

    // Without this box every sample is shown at its decode time, so it is left out when all
    // offsets are zero.
    if (t.anyCompositionOffset) {
        BoxWriter ctts;
        // Version 1 makes readers take the offsets as signed; in version 0 an offset of -1 would
        // read as 4294967295.
        ctts.u32(t.negativeCompositionOffset ? 0x01000000 : 0);
        ctts.u32(std::uint32_t(t.ctts.size()));
        for (const auto& [count, offset] : t.ctts) {
            ctts.u32(count);
            ctts.u32(std::uint32_t(offset));
        }
        stbl.children.push_back(leaf(fourcc("ctts"), std::move(ctts)));
    }

    // A missing stss means that every sample is a sync sample, so it has to be written as soon as
    // one picture is not.
    if (isVideo && !t.allSync) {
        BoxWriter stss;
        stss.u32(0);
        stss.u32(std::uint32_t(t.syncSamples.size()));
        for (std::uint32_t n : t.syncSamples)
            stss.u32(n);
        stbl.children.push_back(leaf(fourcc("stss"), std::move(stss)));
    }

    BoxWriter stsc;
    stsc.u32(0);
    stsc.u32(std::uint32_t(t.stsc.size()));
    for (const auto& [first, perChunk] : t.stsc) {
        stsc.u32(first);
        stsc.u32(perChunk);
        stsc.u32(1);
    }
    stbl.children.push_back(leaf(fourcc("stsc"), std::move(stsc)));

    BoxWriter stsz;
    stsz.u32(0);
    // Samples of one common size, say 400 bytes, need just that number and no table; 0 in its
    // place says that a size for each sample follows.
    const bool constant = !t.sizes.empty()
                          && std::all_of(t.sizes.begin(), t.sizes.end(), [&](std::uint32_t s) { return s == t.sizes[0]; });
    stsz.u32(constant ? t.sizes[0] : 0);
    stsz.u32(std::uint32_t(t.sizes.size()));
    if (!constant)
        for (std::uint32_t s : t.sizes)
            stsz.u32(s);
    stbl.children.push_back(leaf(fourcc("stsz"), std::move(stsz)));

    // One width serves the whole table, and the last offset decides it: with the last chunk at 5
    // GiB, all entries take 64 bits in a co64. This rests on offsets growing along the list.
    const bool wide = !t.chunkOffsets.empty() && t.chunkOffsets.back() > 0xFFFFFFFFull;
    BoxWriter stco;
    stco.u32(0);
    stco.u32(std::uint32_t(t.chunkOffsets.size()));
    for (std::uint64_t offset : t.chunkOffsets) {
        if (wide)
            stco.u64(offset);
        else
            stco.u32(std::uint32_t(offset));
    }
    stbl.children.push_back(leaf(wide ? fourcc("co64") : fourcc("stco"), std::move(stco)));
    return stbl;
}

struct EditPlan {
    std::uint64_t emptyMovie = 0;   // an empty edit first, in the movie's timescale
    std::int64_t mediaTime = 0;     // where the media edit begins, media timescale
    std::uint64_t segmentMovie = 0; // its length, movie timescale
    // The same length before conversion, so that the track's seconds can be worked out without the
    // rounding to the movie timescale.
    std::uint64_t segmentMedia = 0;
};

// Presentation starts at the recording's time 0: media before it (the audio
// encoder's priming) is skipped, a track that begins later waits with an
// empty edit.
EditPlan planEdit(const Tables& t, std::optional<std::int64_t> zero, std::uint32_t mediaScale,
                  std::uint32_t movieScale)
{
    EditPlan plan;
    const std::int64_t earliest = t.earliestComposition;
    // The mark's zero is on the recording's timeline, the tables count from the first sample,
    // hence the subtraction. Audio that starts at 0 with a zero of 1024 begins playing at media
    // time 1024, past the priming. Without a zero, play begins at the earliest sample shown.
    const std::int64_t start = zero ? *zero - std::int64_t(t.firstDecodeTime) : earliest;
    std::int64_t from = start;
    if (start < earliest) {
        // With the first sample at 48000, a zero of 0 and both scales known as 48000 and 1000,
        // `start` is -48000 and `earliest` 0: the track waits 1000 movie units, then plays from 0.
        plan.emptyMovie = rescale(std::uint64_t(earliest - start), mediaScale, movieScale);
        from = earliest;
    }
    // A zero at or behind the track's end would leave nothing to play and make the length below
    // zero, which the unsigned cast turns into a huge one. The track is then played whole.
    if (t.compositionEnd <= from)
        from = earliest;
    plan.mediaTime = from;
    plan.segmentMedia = std::uint64_t(t.compositionEnd - from);
    plan.segmentMovie = rescale(plan.segmentMedia, mediaScale, movieScale);
    return plan;
}

Node editList(const EditPlan& plan)
{
    // The media time is signed in the box, so its limit is half that of the durations. One value
    // that is too large widens all fields of all entries.
    const bool wide = plan.segmentMovie > 0xFFFFFFFFull || plan.emptyMovie > 0xFFFFFFFFull
                      || plan.mediaTime > 0x7FFFFFFF;
    BoxWriter elst;
    elst.u32(wide ? 0x01000000 : 0);
    elst.u32(plan.emptyMovie > 0 ? 2 : 1);
    auto entry = [&](std::uint64_t duration, std::int64_t mediaTime) {
        if (wide) {
            elst.u64(duration);
            elst.u64(std::uint64_t(mediaTime));
        } else {
            elst.u32(std::uint32_t(duration));
            elst.u32(std::uint32_t(std::int32_t(mediaTime)));
        }
        elst.u32(0x00010000); // rate 1.0
    };
    // A media time of -1 marks an edit that shows nothing for its duration. It must come first to
    // delay the media.
    if (plan.emptyMovie > 0)
        entry(plan.emptyMovie, -1);
    entry(plan.segmentMovie, plan.mediaTime);
    Node edts;
    edts.type = fourcc("edts");
    edts.children.push_back(leaf(fourcc("elst"), std::move(elst)));
    return edts;
}

// Looks up the defaults of one track in the initial index. Nothing comes back when there is no
// mvex box or no complete entry for the ID; tracksOf() then falls back to a plain Trex.
std::optional<Trex> trexFor(const Node& moov, std::uint32_t trackId)
{
    const Node* mvex = moov.child(fourcc("mvex"));
    if (!mvex)
        return std::nullopt;
    for (const Node* trex : mvex->all(fourcc("trex"))) {
        ByteReader r(trex->payload);
        // Version and flags.
        r.skip(4);
        if (r.u32() != trackId)
            continue;
        Trex t;
        t.descriptionIndex = r.u32();
        t.duration = r.u32();
        t.size = r.u32();
        t.flags = r.u32();
        if (!r.failed())
            return t;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> trackIdOf(const Node& trak)
{
    const Node* tkhd = trak.child(fourcc("tkhd"));
    if (!tkhd)
        return std::nullopt;
    const auto h = parseTimedHeader(*tkhd, true);
    return h ? std::optional(h->idOrTimescale) : std::nullopt;
}

// The tracks an initial index announces, without samples yet.
std::optional<std::map<std::uint32_t, TrackRuns>> tracksOf(const Node& moov)
{
    // One track header that does not read refuses the whole index. buildRegularIndex() counts on
    // this when it later takes the track IDs without checking them. Of two tracks with the same
    // ID, the later one replaces the earlier.
    std::map<std::uint32_t, TrackRuns> runs;
    for (const Node* trak : moov.all(fourcc("trak"))) {
        const auto id = trackIdOf(*trak);
        if (!id)
            return std::nullopt;
        TrackRuns track;
        track.id = *id;
        track.trex = trexFor(moov, *id).value_or(Trex{});
        runs[*id] = std::move(track);
    }
    return runs;
}

// Reads one fragment into the tracks' chunks, or leaves them as they were
// when it cannot be read.
bool appendFragment(const FileBytes& file, const FragmentRef& fragment, std::map<std::uint32_t, TrackRuns>& tracks)
{
    const auto node = readNode(file, fragment.moof, fourcc("moof"));
    if (!node)
        return false;
    // The scratch tracks take over the defaults and the decode time but no chunks, so a failure
    // halfway leaves `tracks` untouched and a success has just the new chunks to move across.
    std::map<std::uint32_t, TrackRuns> read;
    for (const auto& [id, track] : tracks) {
        TrackRuns empty;
        empty.id = id;
        empty.trex = track.trex;
        empty.nextDecodeTime = track.nextDecodeTime;
        read[id] = std::move(empty);
    }
    if (!readFragment(*node, fragment.moof, fragment.mdat, read))
        return false;
    for (auto& [id, track] : read) {
        TrackRuns& into = tracks[id];
        const std::size_t firstNew = into.chunks.size();
        std::move(track.chunks.begin(), track.chunks.end(), std::back_inserter(into.chunks));
        into.nextDecodeTime = track.nextDecodeTime;
        // Runs after the chunks have been added, and only from the first new one on: earlier
        // chunks have been through this already.
        leaveOutUntilSync(into, firstNew);
    }
    return true;
}

} // namespace

// --- The mark ---------------------------------------------------------------------

std::vector<std::uint8_t> RecordingMark::box() const
{
    // The mark's payload is the UUID and then lines of text, for example "track 2 zero 1024",
    // which parse() takes apart again.
    QByteArray text = QByteArray(kMarkTitle) + '\n';
    for (const auto& [track, zero] : zeroByTrack)
        text += "track " + QByteArray::number(track) + " zero " + QByteArray::number(qint64(zero)) + '\n';
    const QByteArray captureZero = captureZeroNs ? QByteArray::number(qint64(*captureZeroNs)) : QByteArray("unknown");
    // Padded to 20 characters, the longest a signed 64-bit number can be with its sign. The box
    // thus has the same size whether the time is known or not, and one can take the place of the
    // other.
    text += "capture zero " + captureZero.rightJustified(20, ' ') + '\n';
    BoxWriter w;
    const std::size_t mark = w.begin(fourcc("uuid"));
    w.bytes(kMarkUuid, sizeof kMarkUuid);
    w.bytes(reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size()));
    w.end(mark);
    return w.data();
}

std::optional<RecordingMark> RecordingMark::parse(const std::uint8_t* payload, std::size_t size)
{
    // The size is tested first, since memcmp reads all 16 bytes and the text below begins behind
    // them.
    if (size < sizeof kMarkUuid || std::memcmp(payload, kMarkUuid, sizeof kMarkUuid) != 0)
        return std::nullopt;
    const QByteArray text(reinterpret_cast<const char*>(payload + sizeof kMarkUuid), qsizetype(size - sizeof kMarkUuid));
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != kMarkTitle)
        return std::nullopt;
    RecordingMark mark;
    // Lines that match neither form are passed over, so additional ones do no harm.
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 4 && words[0] == "track" && words[2] == "zero")
            mark.zeroByTrack[words[1].toUInt()] = words[3].toLongLong();
        // simplified() folds the padding into single spaces, which leaves three words.
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool known = false;
        const qint64 captureZero = fields.size() == 3 ? fields[2].toLongLong(&known) : 0;
        // The title line also has three words and ends in a number, so the first two must be
        // compared as well. For "unknown" the conversion fails and captureZeroNs stays unset.
        if (known && fields[0] == "capture" && fields[1] == "zero")
            mark.captureZeroNs = captureZero;
    }
    return mark;
}

// Compares the UUID only, so the first 16 bytes of a payload are enough; the title and the text
// behind it are parse()'s concern.
bool payloadIsMark(const std::vector<std::uint8_t>& firstPayloadBytes)
{
    return firstPayloadBytes.size() >= sizeof kMarkUuid
           && std::memcmp(firstPayloadBytes.data(), kMarkUuid, sizeof kMarkUuid) == 0;
}

// --- Scan ------------------------------------------------------------------------

namespace {

// The fragment whose header is `box`: a header that reads (against the
// tracks, when they are known) followed by its whole data box. Against the
// tracks, a data box whose type does not read (a flipped bit) still holds
// the fragment when the samples fill it exactly.
std::optional<FragmentRef> fragmentAt(const FileBytes& file, const BoxHeader& box,
                                      const std::map<std::uint32_t, TrackRuns>* tracks)
{
    // A header that has become free space still counts if its payload reads as one. Ordinary free
    // space drops out below, where its contents must parse as boxes with an mfhd among them.
    if ((box.type != fourcc("moof") && box.type != fourcc("free")) || box.size > kLargestHeaderBox)
        return std::nullopt;
    const auto data = file.headerAt(box.end(), file.size());
    // Without tracks the samples cannot be checked against the data, so the data box's type has to
    // be right.
    if (!data || (data->type != fourcc("mdat") && !tracks))
        return std::nullopt;
    const auto node = readNode(file, box, fourcc("moof"));
    if (!node || !node->child(fourcc("mfhd")))
        return std::nullopt;
    if (tracks) {
        // A copy, since readFragment() adds chunks to what it is given and this is only a trial.
        std::map<std::uint32_t, TrackRuns> read = *tracks;
        if (!readFragment(*node, box, *data, read))
            return std::nullopt;
    }
    return FragmentRef{box, *data};
}

// A regular index: a movie index with tracks and without fragments.
bool isRegularIndex(const FileBytes& file, const BoxHeader& box)
{
    if (box.type != fourcc("moov"))
        return false;
    const auto node = readNode(file, box, fourcc("moov"));
    // The mvex box tells the two kinds of index apart: the initial index announces fragments with
    // it, and buildRegularIndex() leaves it out.
    return node && !node->child(fourcc("mvex")) && node->child(fourcc("trak"));
}

// Where, at or after `from`, the next fragment header or the regular index
// begins: past damage, the file goes on there. Reads the bytes a piece at
// a time and looks at every place a box could begin.
std::optional<std::uint64_t> nextAfterDamage(const FileBytes& file, std::uint64_t from,
                                             const std::map<std::uint32_t, TrackRuns>* tracks)
{
    constexpr std::uint64_t kPiece = 1 << 20;
    // A piece is 1048576 bytes and seven more, so a header that begins on its last own byte is
    // still seen whole. The next piece starts at the following byte, and no place is tried twice.
    for (std::uint64_t at = from; at + kSmallestBox <= file.size(); at += kPiece) {
        // Each piece overlaps the next by a box header less a byte.
        const auto bytes = file.range(at, std::size_t(std::min(kPiece + kSmallestBox - 1, file.size() - at)));
        if (!bytes)
            return std::nullopt;
        for (std::size_t i = 0; i + kSmallestBox <= bytes->size(); ++i) {
            // The type stands four bytes into a header. Comparing it in memory first saves file
            // reads at nearly all places; a match may still be chance, so the box is then read in
            // full.
            ByteReader typeReader(bytes->data() + i + 4, 4);
            const std::uint32_t type = typeReader.u32();
            if (type != fourcc("moof") && type != fourcc("free") && type != fourcc("moov"))
                continue;
            const auto box = file.headerAt(at + i, file.size());
            if (box && (fragmentAt(file, *box, tracks) || isRegularIndex(file, *box)))
                return at + i;
        }
    }
    return std::nullopt;
}

} // namespace

RecordingLayout scanRecording(const FileBytes& file)
{
    // The head is checked box by box, each found at the end of the one before: file type, initial
    // index, mark. Any of them missing or implausibly large ends the scan as not ours, and only
    // the mark's contents settle that the file is.
    RecordingLayout layout;
    layout.fileSize = file.size();
    auto notOurs = [&](const char* why) {
        layout.state = RecordingLayout::State::NotOurs;
        layout.whyNotOurs = QString::fromLatin1(why);
        return layout;
    };

    const auto ftyp = file.headerAt(0, file.size());
    if (!ftyp || ftyp->type != fourcc("ftyp") || ftyp->size > 4096)
        return notOurs("it is not an MPEG-4 file");
    layout.ftyp = *ftyp;
    layout.ftypPayload = file.range(ftyp->payloadOffset(), std::size_t(ftyp->payloadSize())).value_or(std::vector<std::uint8_t>{});

    const auto index = file.headerAt(ftyp->end(), file.size());
    if (!index || (index->type != fourcc("moov") && index->type != fourcc("free")) || index->size > kLargestHeaderBox)
        return notOurs("it was not written by this program");
    layout.initialIndex = *index;
    // A freed index is remembered, because its tracks are then not read below and
    // buildRegularIndex() refuses to work from it.
    layout.initialIndexFree = index->type == fourcc("free");

    const auto mark = file.headerAt(index->end(), file.size());
    if (!mark || (mark->type != fourcc("uuid") && mark->type != fourcc("free")) || mark->size > 65536)
        return notOurs("it was not written by this program");
    const auto markPayload = file.range(mark->payloadOffset(), std::size_t(mark->payloadSize()));
    const auto markData = markPayload ? RecordingMark::parse(markPayload->data(), markPayload->size()) : std::nullopt;
    if (!markData)
        return notOurs("it was not written by this program");
    layout.mark = *mark;
    layout.markData = *markData;
    // The type of the mark's box carries the state: as free space it says that the finish went
    // through, while its text remains readable.
    if (mark->type == fourcc("free")) {
        // Finished: the regular index is the last index in the file.
        layout.state = RecordingLayout::State::Finished;
        std::uint64_t at = mark->end();
        while (at < file.size()) {
            const auto box = file.headerAt(at, file.size());
            if (!box)
                break;
            // No break here, so that a later index replaces an earlier one.
            if (box->type == fourcc("moov"))
                layout.regularIndex = *box;
            at = box->end();
        }
        // Damage that hides the index from a player (a finish of an earlier
        // version put it behind a run of zeros): not finished until that
        // damage is free space. The fragments were indexed already.
        if (!layout.regularIndex && at < file.size()) {
            // Fragments that turn up on the way are passed over; only a regular index ends the
            // search. Starting one byte further each time keeps it from finding the same place
            // again.
            for (auto next = nextAfterDamage(file, at + 1, nullptr); next;
                 next = nextAfterDamage(file, *next + 1, nullptr)) {
                const auto box = file.headerAt(*next, file.size());
                if (box && isRegularIndex(file, *box)) {
                    layout.damaged.push_back({at, *next - at});
                    layout.regularIndex = *box;
                    layout.state = RecordingLayout::State::Finishing;
                    break;
                }
            }
        }
        return layout;
    }

    // Fragments are read against the tracks of the initial index, as long as
    // it is there (a finish that got as far as the head has freed it).
    std::optional<std::map<std::uint32_t, TrackRuns>> tracks;
    // If the index does not parse, `tracks` stays empty and the scan goes on with the weaker
    // checks that fragmentAt() makes without them.
    if (!layout.initialIndexFree)
        if (const auto moov = readNode(file, *index, fourcc("moov")))
            tracks = tracksOf(*moov);
    const auto* knownTracks = tracks ? &*tracks : nullptr;

    std::uint64_t offset = mark->end();
    layout.dataEnd = offset;
    std::optional<std::uint64_t> damagedFrom;
    auto damageEndsAt = [&](std::uint64_t end) {
        // Nothing to record when no damage is open or the span is empty; otherwise the span is
        // closed, so the next damage starts a new one.
        if (!damagedFrom || end <= *damagedFrom)
            return;
        // Even one too short for a box header of its own is only what it
        // is: the finish makes it free space with the fragment header after it.
        layout.damaged.push_back({*damagedFrom, end - *damagedFrom});
        damagedFrom.reset();
    };
    while (offset < file.size()) {
        const auto box = file.headerAt(offset, file.size());
        if (box) {
            if (const auto fragment = fragmentAt(file, *box, knownTracks)) {
                damageEndsAt(offset);
                layout.fragments.push_back(*fragment);
                // Header and data are taken together, so the data box is never looked at as a box
                // of its own.
                offset = fragment->mdat.end();
                layout.dataEnd = offset;
                continue;
            }
            if (isRegularIndex(file, *box)) {
                // The index closes the recording: the scan stops and whatever follows it is not
                // looked at.
                damageEndsAt(offset);
                layout.regularIndex = *box;
                break;
            }
            if (box->type == fourcc("free") || box->type == fourcc("skip")) {
                offset = box->end(); // free space (a finish made it so)
                continue;
            }
        }
        // Damaged, or torn by a crash: only fragments, free space and the
        // regular index stand here, so any other box header (zeros, a box of
        // another kind) is damage and no size it declares is trusted. The
        // file goes on at the next fragment header (or index) that reads; the
        // bytes before it are kept as they are.
        if (!damagedFrom)
            damagedFrom = offset;
        // Starts one byte on, because a search from `offset` itself could return the place that
        // has just failed. What it finds is a fragment or an index, so the next round gets past
        // it.
        const auto next = nextAfterDamage(file, offset + 1, knownTracks);
        if (!next)
            break;
        offset = *next;
    }
    // Closes damage that runs to the end of the file. After a break at the index none is open and
    // this does nothing.
    damageEndsAt(file.size());
    // Ends with the last whole fragment, so torn bytes behind it are not counted as data, though
    // they are listed as damage.
    layout.dataEnd = layout.fragments.empty() ? mark->end() : layout.fragments.back().mdat.end();
    // An index behind the fragments with the mark still in place means that a finish began and did
    // not complete.
    layout.state = layout.regularIndex ? RecordingLayout::State::Finishing : RecordingLayout::State::Unfinished;
    return layout;
}

// --- The regular index ---------------------------------------------------------------

std::optional<RegularIndex> buildRegularIndex(const FileBytes& file, const RecordingLayout& layout,
                                              std::size_t fragmentCount, QString* why, bool* empty, bool allowEmpty)
{
    if (empty)
        *empty = false;
    auto fail = [&](const QString& text) -> std::optional<RegularIndex> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (layout.initialIndexFree)
        return fail(QStringLiteral("its initial index is gone"));
    const auto moov = readNode(file, layout.initialIndex, fourcc("moov"));
    if (!moov || !moov->child(fourcc("mvhd")))
        return fail(QStringLiteral("its initial index cannot be read"));
    const auto movieHeader = parseTimedHeader(*moov->child(fourcc("mvhd")), false);
    if (!movieHeader || movieHeader->idOrTimescale == 0)
        return fail(QStringLiteral("its movie header cannot be read"));
    const std::uint32_t movieScale = movieHeader->idOrTimescale;

    auto tracks = tracksOf(*moov);
    if (!tracks)
        return fail(QStringLiteral("a track header cannot be read"));
    std::map<std::uint32_t, TrackRuns>& runs = *tracks;

    RegularIndex result;
    // A caller may ask for the first fragments only; a larger number than there are means all.
    const std::size_t count = std::min(fragmentCount, layout.fragments.size());
    // Where the next header should stand if nothing was lost. With data ending at 5000, a header
    // at 5020 leaves a gap of 20, too small for a fragment's 32, and is fine; one at 6000 makes
    // all tracks wait for a sync sample.
    std::uint64_t expectedAt = layout.mark.end();
    for (std::size_t i = 0; i < count; ++i) {
        const FragmentRef& fragment = layout.fragments[i];
        // Something between this fragment and the one before (or the mark)
        // is a fragment lost to damage, unless it is too short to be one.
        if (fragment.moof.offset < expectedAt || fragment.moof.offset - expectedAt >= kSmallestFragment)
            for (auto& entry : runs)
                entry.second.waitForSync = true;
        expectedAt = fragment.mdat.end();
        if (!appendFragment(file, fragment, runs)) {
            ++result.fragmentsLeftOut;
            // Makes the next fragment look as if it came after a gap, since its samples may depend
            // on the one just left out.
            expectedAt = 0;
        }
    }

    Node out;
    out.type = fourcc("moov");
    std::uint64_t movieDuration = 0;
    const bool noSamples = std::all_of(runs.begin(), runs.end(), [](const auto& entry) { return entry.second.chunks.empty(); });
    // Without samples an index makes sense only for a caller that asks for it; others learn
    // through `empty` that this was the reason, as against an index that does not read.
    if (noSamples && !allowEmpty) {
        if (empty)
            *empty = true;
        return fail(layout.fragments.empty() && layout.damaged.empty()
                        ? QStringLiteral("it holds no complete fragment")
                        : QStringLiteral("none of its fragments can be read"));
    }
    // Goes through the initial index's children in order and copies what is not rebuilt. The mvex
    // box is dropped, as no fragments are announced any more, and the mvhd is added at the end,
    // when the longest track is known.
    for (const Node& child : moov->children) {
        if (child.type == fourcc("mvhd") || child.type == fourcc("mvex"))
            continue;
        if (child.type != fourcc("trak")) {
            out.children.push_back(child);
            continue;
        }
        // The ID is there: tracksOf() has read the header of each of these tracks and would have
        // failed otherwise.
        const std::uint32_t id = *trackIdOf(child);
        TrackRuns& track = runs[id];
        if (track.chunks.empty() && !noSamples)
            continue; // a track that never got a sample is left out
        const Node* mdia = child.child(fourcc("mdia"));
        const Node* mdhdNode = mdia ? mdia->child(fourcc("mdhd")) : nullptr;
        const Node* minf = mdia ? mdia->child(fourcc("minf")) : nullptr;
        const Node* stbl = minf ? minf->child(fourcc("stbl")) : nullptr;
        auto mediaHeader = mdhdNode ? parseTimedHeader(*mdhdNode, false) : std::nullopt;
        auto trackHeader = parseTimedHeader(*child.child(fourcc("tkhd")), true);
        if (!stbl || !mediaHeader || !trackHeader || mediaHeader->idOrTimescale == 0)
            return fail(QStringLiteral("track %1 cannot be read").arg(id));
        const std::uint32_t mediaScale = mediaHeader->idOrTimescale;
        const std::uint32_t handler = handlerOf(child);
        const bool isVideo = handler == fourcc("vide");

        const Tables tables = tablesOf(track);
        std::optional<std::int64_t> zero;
        if (auto it = layout.markData.zeroByTrack.find(id); it != layout.markData.zeroByTrack.end())
            zero = it->second;
        // planEdit() needs at least one sample, so an empty track gets a plan of zeros and,
        // further down, no edit list.
        const EditPlan edit = track.chunks.empty() ? EditPlan{} : planEdit(tables, zero, mediaScale, movieScale);

        mediaHeader->duration = tables.mediaDuration;
        // The track header counts in the movie timescale and includes the wait at the start, while
        // the media header above counts all samples in the media timescale, skipped ones too.
        // 480000 units at 48000 are 10000 at 1000.
        trackHeader->duration = edit.emptyMovie + edit.segmentMovie;
        movieDuration = std::max(movieDuration, trackHeader->duration);

        Node trak;
        trak.type = fourcc("trak");
        for (const Node& part : child.children) {
            // An old edit list would contradict the new one, which goes in right behind the track
            // header.
            if (part.type == fourcc("edts"))
                continue;
            if (part.type == fourcc("tkhd")) {
                trak.children.push_back(timedHeaderNode(fourcc("tkhd"), *trackHeader, true));
                if (!track.chunks.empty())
                    trak.children.push_back(editList(edit));
                continue;
            }
            if (part.type != fourcc("mdia")) {
                trak.children.push_back(part);
                continue;
            }
            // The media box is copied down to the sample table; just the mdhd and the stbl inside
            // minf are replaced, and the handler and the other boxes pass through as they were.
            Node newMdia;
            newMdia.type = fourcc("mdia");
            for (const Node& m : part.children) {
                if (m.type == fourcc("mdhd")) {
                    newMdia.children.push_back(timedHeaderNode(fourcc("mdhd"), *mediaHeader, false));
                } else if (m.type == fourcc("minf")) {
                    Node newMinf;
                    newMinf.type = fourcc("minf");
                    for (const Node& i : m.children)
                        newMinf.children.push_back(i.type == fourcc("stbl") ? sampleTable(i, tables, isVideo) : i);
                    newMdia.children.push_back(std::move(newMinf));
                } else {
                    newMdia.children.push_back(m);
                }
            }
            trak.children.push_back(std::move(newMdia));
        }
        out.children.push_back(std::move(trak));

        TrackSummary summary;
        summary.id = id;
        summary.isVideo = isVideo;
        summary.isAudio = handler == fourcc("soun");
        summary.samples = tables.sizes.size();
        // Each part is divided by its own timescale: 96000 media units at 48000 and 500 movie
        // units at 1000 make 2.5 s.
        summary.seconds = double(edit.segmentMedia) / mediaScale + double(edit.emptyMovie) / movieScale;
        if (isVideo)
            result.videoFrames += summary.samples;
        result.tracks.push_back(summary);
    }

    TimedHeader mvhd = *movieHeader;
    mvhd.duration = movieDuration;
    // Put at the front, ahead of the children copied above. It keeps the initial header's times
    // and timescale and takes the longest track's duration.
    out.children.insert(out.children.begin(), timedHeaderNode(fourcc("mvhd"), mvhd, false));
    result.seconds = double(movieDuration) / movieScale;

    BoxWriter writer;
    writeNode(out, writer);
    // The finished box, header included. Its chunk offsets are absolute places in the file, so the
    // sample data must stay where it is.
    result.moov = std::move(writer.data());
    return result;
}

std::optional<RegularIndex> summarizeRegularIndex(const FileBytes& file, const BoxHeader& moovHeader)
{
    const auto moov = readNode(file, moovHeader, fourcc("moov"));
    if (!moov || !moov->child(fourcc("mvhd")))
        return std::nullopt;
    const auto mvhd = parseTimedHeader(*moov->child(fourcc("mvhd")), false);
    if (!mvhd || mvhd->idOrTimescale == 0)
        return std::nullopt;
    RegularIndex result;
    // The zero check above keeps this division and the one for each track from dividing by zero.
    result.seconds = double(mvhd->duration) / mvhd->idOrTimescale;
    for (const Node* trak : moov->all(fourcc("trak"))) {
        TrackSummary summary;
        summary.id = trackIdOf(*trak).value_or(0);
        const std::uint32_t handler = handlerOf(*trak);
        summary.isVideo = handler == fourcc("vide");
        summary.isAudio = handler == fourcc("soun");
        if (const auto tkhd = parseTimedHeader(*trak->child(fourcc("tkhd")), true))
            summary.seconds = double(tkhd->duration) / mvhd->idOrTimescale;
        const Node* mdia = trak->child(fourcc("mdia"));
        const Node* minf = mdia ? mdia->child(fourcc("minf")) : nullptr;
        const Node* stbl = minf ? minf->child(fourcc("stbl")) : nullptr;
        if (const Node* stsz = stbl ? stbl->child(fourcc("stsz")) : nullptr) {
            ByteReader r(stsz->payload);
            // Past version, flags and the common sample size to the number of samples, which
            // stands there whether or not a table of sizes follows.
            r.skip(8);
            summary.samples = r.u32();
        }
        if (summary.isVideo)
            result.videoFrames += summary.samples;
        result.tracks.push_back(summary);
    }
    return result;
}

// Rebuilds the file type box from its old payload without the brands iso5 and iso6 in its
// compatibility list; the major brand is kept whatever it is. Each one removed makes the box four
// bytes shorter: a 24-byte payload with both among its four brands gives a box of 24 bytes in
// place of 32.
std::vector<std::uint8_t> regularFileTypeBox(const std::vector<std::uint8_t>& payload)
{
    ByteReader r(payload);
    const std::uint32_t major = r.u32();
    const std::uint32_t minor = r.u32();
    BoxWriter w;
    const std::size_t mark = w.begin(fourcc("ftyp"));
    w.u32(major);
    w.u32(minor);
    // A tail of fewer than four bytes is no brand and is dropped.
    while (r.remaining() >= 4) {
        const std::uint32_t brand = r.u32();
        if (brand != fourcc("iso5") && brand != fourcc("iso6"))
            w.u32(brand);
    }
    w.end(mark);
    return w.data();
}

} // namespace platform::mp4
