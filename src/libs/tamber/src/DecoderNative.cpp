/*
 * Loads one music file into a DecoderNative and checks it before the model may be used. ParseFile
 * hands the stream to a reader that takes the header, pulls the whole chunk area into memory and
 * copies table after table into the model. Order matters: segments come before their cues,
 * playlists before groups before elements, and states before transitions. References that can only
 * be judged once every table is in are checked at the end, and then the cue lists are completed. A
 * failure at any step returns false up the chain, and ParseFile empties the model.
 */
#include "src/libs/tamber/src/DecoderNative.h"

#include <cmath>
#include <cstring>

#include "src/libs/tamber/src/DecoderNativeCursor.h"
#include "src/libs/tamber/src/LittleEndian.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"

namespace tamber
{

namespace
{

constexpr std::uint32_t kHeaderCapacity = 16;
constexpr std::uint32_t kFormatCapacity = 12;
// The record sizes are upper limits, not exact sizes: a table may hold shorter records, whose
// missing fields take defaults. The rule record must stay the largest of them, because ReadTable's
// one record buffer has its size.
constexpr std::int32_t kSegmentRecordSize = 24;
constexpr std::int32_t kCueRecordSize = 12;
constexpr std::int32_t kPlaylistRecordSize = 8;
constexpr std::int32_t kGroupRecordSize = 24;
constexpr std::int32_t kElementRecordSize = 32;
constexpr std::int32_t kRuleRecordSize = 36;
constexpr std::int32_t kStateRecordSize = 32;
constexpr std::int32_t kTransitionRecordSize = 16;
// The 32 bytes of a state record less its 4-byte playlist index. The terminating zero is included,
// so a name has at most 27 characters.
constexpr std::int32_t kStateNameSize = 28;
constexpr std::int32_t kMaxImaChannels = 8;
constexpr std::uint32_t kMaxSampleRate = 384000;

// Packs the first character into the lowest byte, as ReadU32LE does with file bytes, so an id read
// from the file compares directly with these constants. "Segm" (53 65 67 6D) becomes 0x6D676553.
// Being constexpr, the results can serve as case labels.
constexpr std::uint32_t FourCC(const char* id)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[0])) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[3])) << 24);
}

constexpr std::uint32_t kMagic = FourCC("TbrN");
constexpr std::uint32_t kAfmt = FourCC("Afmt");
constexpr std::uint32_t kSegm = FourCC("Segm");
constexpr std::uint32_t kCues = FourCC("Cues");
constexpr std::uint32_t kGrps = FourCC("Grps");
constexpr std::uint32_t kGrpe = FourCC("Grpe");
constexpr std::uint32_t kRule = FourCC("Rule");
constexpr std::uint32_t kPlst = FourCC("Plst");
constexpr std::uint32_t kStat = FourCC("Stat");
constexpr std::uint32_t kTrsn = FourCC("Trsn");

std::int32_t ReadI32(const std::uint8_t* bytes) { return static_cast<std::int32_t>(ReadU32LE(bytes)); }

float ReadF32(const std::uint8_t* bytes)
{
    // The bits are copied rather than the pointer cast, which avoids alignment and aliasing
    // trouble.
    const std::uint32_t bits = ReadU32LE(bytes);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Writes the little-endian form that ReadI32 takes back. It plants default values in a record
// buffer before file bytes are copied over them; -1 becomes four FF bytes.
void PutI32(std::uint8_t* bytes, std::int32_t value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The record size each table's reader holds.
std::int32_t RecordCapacity(std::uint32_t id)
{
    switch (id)
    {
    case kSegm:
        return kSegmentRecordSize;
    case kCues:
        return kCueRecordSize;
    case kGrps:
        return kGroupRecordSize;
    case kGrpe:
        return kElementRecordSize;
    case kRule:
        return kRuleRecordSize;
    case kPlst:
        return kPlaylistRecordSize;
    case kStat:
        return kStateRecordSize;
    case kTrsn:
        return kTransitionRecordSize;
    default:
        // 0 marks an id that is not a table; Read then skips the chunk by its declared length.
        return 0;
    }
}

// A rule time is played as a frame count at the file's rate, computed as the sub-decoder does:
// one whose count does not fit 32 bits (or no number at all) has no frame to play at.
bool RuleTimeValid(float seconds, std::uint32_t sampleRate)
{
    // At 48000 Hz, 44739 seconds give 2147472000 frames and pass, while 44740 give 2147520000 and
    // fail. The upper bound is a strict comparison with 2^31 because a float cannot hold 2^31 - 1
    // exactly. Negative times within the range pass.
    const float frames = static_cast<float>(sampleRate) * seconds;
    return std::isfinite(frames) && frames >= -2147483648.0f && frames < 2147483648.0f;
}

void FreeBuffer(std::uint8_t*& buffer)
{
    TamberFree(buffer);
    buffer = nullptr;
}

// The walk over the chunk area, with everything it must check before the model may be used.
class NativeFileReader
{
public:
    NativeFileReader(DecoderNative& decoder, StreamCursorInterface* stream) : m_decoder(decoder), m_stream(stream) {}
    // The reader owns the chunk area buffer, so the early returns in Read need no cleanup of their
    // own.
    ~NativeFileReader() { FreeBuffer(m_body); }

    bool Read();

private:
    // Returns false every time, so that a check can log its reason and leave in one statement.
    bool Fail(const char* reason) const
    {
        Log("music file: %s; the file is refused", reason);
        return false;
    }
    bool ReadHeader(NativeChunks& chunks);
    bool ReadTable(std::uint32_t id, const std::uint8_t* records, std::int32_t count, std::int32_t size);
    bool Validate() const;

    DecoderNative& m_decoder;
    StreamCursorInterface* m_stream;
    std::uint8_t* m_body = nullptr;
    // These flags are set once a table has been read to its end. Tables that refer to an earlier
    // one test them before they index into it, and Validate uses the playlist flag to tell whether
    // there are playlists to check.
    bool m_seenSegm = false;
    bool m_seenPlst = false;
    bool m_seenGrps = false;
    bool m_seenStat = false;
    // The chunk area's tables, as the model building keeps them between records.
    NativeChunks* m_chunks = nullptr;
};

bool NativeFileReader::ReadHeader(NativeChunks& chunks)
{
    if (m_stream->Tell() != 0 && m_stream->Seek(0, TAMBER_STREAM_SEEK_SET) != 0)
        return Fail("cannot seek to its start");
    std::uint8_t head[8] = {};
    if (m_stream->Read(head, 8) != 8 || ReadU32LE(head) != kMagic)
        return Fail("no \"TbrN\" header");
    chunks.headerId = ReadU32LE(head);
    chunks.headerLength = ReadU32LE(head + 4);
    // Checked before the read, since the length comes from the file and the buffer below has only
    // this capacity.
    if (chunks.headerLength > kHeaderCapacity)
        return Fail("the header data is longer than 16 bytes");
    // Zero-filled, so words that a shorter header does not reach read as 0. A header of 12 bytes
    // thus gives an audio offset of 0, and Read finds no chunk area to walk.
    std::uint8_t header[kHeaderCapacity] = {};
    const std::int32_t length = static_cast<std::int32_t>(chunks.headerLength);
    if (length > 0 && m_stream->Read(header, length) != length)
        return Fail("the header data is cut short");
    for (int i = 0; i < 4; ++i)
        chunks.header[i] = ReadU32LE(header + 4 * i);
    return true;
}

bool NativeFileReader::Read()
{
    if (!m_stream)
        return Fail("no stream");
    // The model is filled through its const getters with the const cast away here and in
    // ReadTable. The decoder itself is held by non-const reference.
    NativeChunks& chunks = const_cast<NativeChunks&>(m_decoder.GetChunks());
    m_chunks = &chunks;
    if (!ReadHeader(chunks))
        return false;

    // The area starts behind the 8-byte head and the header data and ends 8 bytes before the audio
    // offset. With 16 header bytes and audio at 1000 it has 968 bytes, from 24 up to 992. The sum
    // is done in 64 bits so that a small offset gives a negative size, which skips the read and
    // the walk, rather than a huge unsigned one.
    const std::int64_t bodySize = static_cast<std::int64_t>(chunks.DataOffset()) - 16 - chunks.headerLength;
    if (bodySize > 0)
    {
        StreamInterface* stream = m_stream->GetStream();
        // Compared with the stream's size before allocating, so that a wrong offset in the header
        // does not ask for gigabytes of memory.
        if (stream && bodySize > stream->Size())
            return Fail("the chunk area runs past the end of the file");
        m_body = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(bodySize)));
        if (!m_body)
            return Fail("no memory for the chunk area");
        if (m_stream->Read(m_body, static_cast<std::int32_t>(bodySize)) != bodySize)
            return Fail("the chunk area is cut short");
    }

    std::int64_t position = 0;
    while (position < bodySize)
    {
        // The id and length take 8 bytes, and both must lie in the buffer before they are read.
        if (position + 8 > bodySize)
            return Fail("a chunk header runs past the chunk area");
        const std::uint8_t* at = m_body + position;
        const std::uint32_t id = ReadU32LE(at);
        const std::uint32_t length = ReadU32LE(at + 4);
        if (id == kAfmt)
        {
            if (length > kFormatCapacity)
                return Fail("the \"Afmt\" chunk is longer than 12 bytes");
            if (position + 8 + length > bodySize)
                return Fail("the \"Afmt\" chunk runs past the chunk area");
            // The fields read so far are laid out as file bytes and the chunk is copied over them.
            // A short chunk therefore changes only what it reaches: one of 8 bytes sets tag,
            // channels and rate and leaves the block align as it was, 0 if no earlier chunk gave
            // one.
            std::uint8_t format[kFormatCapacity] = {};
            PutI32(format, static_cast<std::int32_t>(chunks.format.formatTag | (chunks.format.channels << 16)));
            PutI32(format + 4, static_cast<std::int32_t>(chunks.format.sampleRate));
            PutI32(format + 8, static_cast<std::int32_t>(chunks.format.blockAlign));
            std::memcpy(format, at + 8, length);
            chunks.formatId = id;
            chunks.formatLength = length;
            chunks.format.formatTag = ReadU16LE(format);
            chunks.format.channels = ReadU16LE(format + 2);
            chunks.format.sampleRate = ReadU32LE(format + 4);
            chunks.format.blockAlign = ReadU16LE(format + 8);
            // The chunk carries no sample width, so 16 bits is set for every format tag.
            chunks.format.bitsPerSample = 16;
            position += 8 + static_cast<std::int64_t>(length);
            continue;
        }
        const std::int32_t capacity = RecordCapacity(id);
        if (capacity == 0)
        {
            // A chunk of no kind of ours that runs past the chunk area ends the walk: nothing
            // after it can be found.
            if (position + 8 + static_cast<std::int64_t>(length) > bodySize)
                break;
            position += 8 + static_cast<std::int64_t>(length);
            continue;
        }
        // The length counts the 4-byte record count as well as the records, so less than 4 cannot
        // be a table. This also keeps the subtraction below from wrapping.
        if (length < 4 || position + 12 > bodySize)
            return Fail("a table chunk has no record count");
        const std::uint32_t count = ReadU32LE(at + 8);
        // Refusing 0 here also protects the division that follows.
        if (count == 0)
            return Fail("a table chunk has no records");
        // The record size is not stored but worked out: a length of 52 with 2 records gives 48 / 2
        // = 24 bytes each. A count larger than the record bytes divides to 0 and is refused. The
        // upper limit keeps every copy in ReadTable inside its record buffer.
        const std::uint32_t size = (length - 4) / count;
        if (size == 0 || size > static_cast<std::uint32_t>(capacity))
            return Fail("a table's records do not have the size of their kind");
        const std::int64_t end = position + 12 + static_cast<std::int64_t>(count) * size;
        if (end > bodySize)
            return Fail("a table's records run past the chunk area");
        if (!ReadTable(id, at + 12, static_cast<std::int32_t>(count), static_cast<std::int32_t>(size)))
            return false;
        position = end;
    }

    // The checks must come before the implicit cues are added: those turn length - 1 into a signed
    // frame number, which needs the segment length limits that Validate enforces.
    if (!Validate())
        return false;
    m_decoder.SetImplicitSegmentCues();
    return true;
}

bool NativeFileReader::ReadTable(std::uint32_t id, const std::uint8_t* records, std::int32_t count, std::int32_t size)
{
    // Each record is copied over the previous one, so a short record keeps the fields it does not
    // reach (segments and rules start from zero every time).
    std::uint8_t record[kRuleRecordSize] = {};
    // Each call returns the same buffer, so a record's values must be taken out before the next
    // call overwrites them.
    auto next = [&](std::int32_t i) -> const std::uint8_t* {
        std::memcpy(record, records + static_cast<std::int64_t>(i) * size, static_cast<std::size_t>(size));
        return record;
    };
    DecoderNative& model = m_decoder;
    switch (id)
    {
    case kSegm: {
        if (!model.CreateSegmentsInfoContainers(count, size))
            return Fail("no memory for the segments");
        const AudioSegments& segments = model.GetSegments();
        for (std::int32_t i = 0; i < count; ++i)
        {
            // Cleared for every record, so that a short one reads zeros in its missing fields. The
            // segment array comes from a plain allocation, and this loop gives each field its
            // first value.
            std::memset(record, 0, sizeof(record));
            const std::uint8_t* r = next(i);
            AudioSegmentRecord& segment = segments.segments[i];
            segment.dataOffset = ReadU32LE(r);
            segment.dataSize = ReadU32LE(r + 4);
            segment.length = ReadU32LE(r + 8);
            std::memcpy(segment.unused, r + 12, sizeof(segment.unused));
            // Every cue list opens with frame 0, the segment's start. Cues from the file are
            // appended behind it, so a segment's first one becomes the entry cue, its second the
            // exit cue and later ones custom cues.
            const_cast<CueLists&>(model.GetCueLists())[static_cast<std::size_t>(i)].push_back(0);
        }
        m_seenSegm = true;
        return true;
    }
    case kCues: {
        if (!m_seenSegm)
            return Fail("\"Cues\" before \"Segm\"");
        // A record too short to name a segment keeps -1 there and is refused below. The first word
        // of a cue record is not used.
        PutI32(record, -1);
        PutI32(record + 4, -1);
        CueLists& cues = const_cast<CueLists&>(model.GetCueLists());
        const AudioSegments& segments = model.GetSegments();
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::uint8_t* r = next(i);
            const std::int32_t segment = ReadI32(r + 4);
            const std::int32_t frame = ReadI32(r + 8);
            if (segment < 0 || segment >= segments.count)
                return Fail("a cue names a segment that does not exist");
            // The last valid frame is length - 1, so a segment of length 0 accepts no cue at all.
            if (frame < 0 || static_cast<std::uint32_t>(frame) >= segments.segments[segment].length)
                return Fail("a cue lies outside its segment");
            cues[static_cast<std::size_t>(segment)].push_back(frame);
        }
        return true;
    }
    case kPlst: {
        NativePlaylistsManager& playlists = const_cast<NativePlaylistsManager&>(model.GetPlaylists());
        playlists.Init(count);
        if (!playlists.IsValid())
            return Fail("no memory for the playlists");
        // A playlist record without a loop count plays with 1 instead of 0.
        PutI32(record + 4, 1);
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::uint8_t* r = next(i);
            PlaylistInfos infos;
            infos.groupMode = ReadI32(r);
            infos.loopCount = ReadI32(r + 4);
            playlists.AddPlaylist(i, &infos);
            // Asked after every record, because the add calls' outcome is taken from the manager's
            // state; the same holds for groups and elements.
            if (!playlists.IsValid())
                return Fail("a playlist could not be made");
        }
        m_seenPlst = true;
        return true;
    }
    case kGrps: {
        if (!m_seenPlst)
            return Fail("\"Grps\" before \"Plst\"");
        NativePlaylistsManager& playlists = const_cast<NativePlaylistsManager&>(model.GetPlaylists());
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::uint8_t* r = next(i);
            GroupInfos infos;
            infos.playlist = ReadI32(r);
            infos.unused = ReadI32(r + 4);
            infos.selection = ReadI32(r + 8);
            infos.noRepeat = ReadI32(r + 12);
            infos.loopCount = ReadI32(r + 16);
            infos.playCount = ReadI32(r + 20);
            playlists.AddGroup(&infos);
            if (!playlists.IsValid())
                return Fail("a group does not fit the playlists");
        }
        m_seenGrps = true;
        return true;
    }
    case kGrpe: {
        if (!m_seenGrps)
            return Fail("\"Grpe\" before \"Grps\"");
        NativePlaylistsManager& playlists = const_cast<NativePlaylistsManager&>(model.GetPlaylists());
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::uint8_t* r = next(i);
            PlaylistElementInfos infos;
            infos.playlist = ReadI32(r);
            infos.element = ReadI32(r + 4);
            infos.group = ReadI32(r + 8);
            infos.segment = ReadI32(r + 12);
            infos.preEntry = ReadI32(r + 16);
            infos.postExit = ReadI32(r + 20);
            infos.loopCount = ReadI32(r + 24);
            infos.weight = ReadI32(r + 28);
            playlists.AddPlaylistElement(&infos);
            if (!playlists.IsValid())
                return Fail("a playlist element does not fit the playlists");
        }
        return true;
    }
    case kRule: {
        if (!model.CreateTransitionRulesContainer(count, size))
            return Fail("no memory for the transition rules");
        const TransitionRules& rules = model.GetRules();
        for (std::int32_t i = 0; i < count; ++i)
        {
            std::memset(record, 0, sizeof(record));
            const std::uint8_t* r = next(i);
            TransitionRule& rule = rules.rules[i];
            rule.switchType = ReadI32(r);
            rule.syncPoint = ReadI32(r + 4);
            rule.preEntry = ReadI32(r + 8);
            rule.postExit = ReadI32(r + 12);
            rule.fadeInLength = ReadF32(r + 16);
            rule.fadeInEnd = ReadF32(r + 20);
            rule.fadeOutLength = ReadF32(r + 24);
            rule.fadeOutOffset = ReadF32(r + 28);
            rule.unused = ReadI32(r + 32);
        }
        return true;
    }
    case kStat: {
        if (!model.CreateStatesContainer(count))
            return Fail("no memory for the states");
        StateNameMap& names = const_cast<StateNameMap&>(model.GetStateNames());
        // A second state table replaces the first, so names that index the old states must go too.
        names.clear();
        PutI32(record, -1);
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::uint8_t* r = next(i);
            model.GetStates().playlists[i] = ReadI32(r);
            const char* name = reinterpret_cast<const char*>(r + 4);
            std::size_t length = 0;
            // The buffer started as zeros and bytes past the record size stay zero, so a short
            // record's name is still terminated: an 8-byte record can hold the four characters
            // "abcd". Only a name filling all 28 bytes fails.
            while (length < static_cast<std::size_t>(kStateNameSize) && name[length] != '\0')
                ++length;
            if (length == static_cast<std::size_t>(kStateNameSize))
                return Fail("a state name is not terminated");
            // If two states share a name, the later index replaces the earlier one.
            names[TamberString(name, length)] = i;
        }
        m_seenStat = true;
        return true;
    }
    case kTrsn: {
        if (!m_seenStat)
            return Fail("\"Trsn\" before \"Stat\"");
        const std::int32_t states = model.GetStates().count;
        // One list for each state, indexed by the state the transition leaves; any transitions
        // read before are dropped.
        model.CreateTransitionsContainer(states);
        TransitionLists& transitions = const_cast<TransitionLists&>(model.GetTransitions());
        // A record that ends before its rule field means no rule, not rule 0.
        PutI32(record + 8, -1);
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::uint8_t* r = next(i);
            const std::int32_t source = ReadI32(r);
            if (source < 0 || source >= states)
                return Fail("a transition leaves a state that does not exist");
            TamberVector<TransitionParams>& list = transitions[static_cast<std::size_t>(source)];
            // The word at offset 4 is not read, so a transition is identified by its place in the
            // source state's list, which follows record order. The list may hold at most one entry
            // for each state.
            if (static_cast<std::int32_t>(list.size()) >= states)
                return Fail("a state has more transitions than there are states");
            TransitionParams params;
            params.rule = ReadI32(r + 8);
            params.reset = r[12];
            list.push_back(params);
        }
        return true;
    }
    default:
        return true;
    }
}

bool NativeFileReader::Validate() const
{
    const NativeFormat& format = m_chunks->format;
    // Only these two formats have their fields checked here; another tag does not cause a refusal
    // at this point.
    if (format.formatTag == kNativeFormatPcm || format.formatTag == kNativeFormatImaAdpcm)
    {
        if (format.channels == 0 || format.sampleRate == 0 || format.sampleRate > kMaxSampleRate)
            return Fail("the format has no channels or no usable sample rate");
        if (format.formatTag == kNativeFormatPcm && format.blockAlign != format.channels * 2)
            return Fail("the PCM block align is not one 16-bit frame");
        if (format.formatTag == kNativeFormatImaAdpcm)
        {
            // IMA ADPCM stores 4 bytes for each channel in turn, first as the block header and
            // then as groups of samples. For stereo a group is 8 bytes: a block of 72 is a header
            // and 8 groups and passes, while 70 leaves 6 bytes over and is refused.
            const std::int32_t group = 4 * format.channels;
            if (format.channels > kMaxImaChannels)
                return Fail("IMA ADPCM with more than 8 channels");
            if (format.blockAlign < group || (format.blockAlign - group) % group != 0)
                return Fail("the IMA ADPCM block align is not whole groups");
        }
    }
    // A segment whose data runs past the end of the file is kept: reading it ends where the file
    // does, and the segment with it.
    const AudioSegments& segments = m_decoder.GetSegments();
    for (std::int32_t i = 0; i < segments.count; ++i)
    {
        const AudioSegmentRecord& segment = segments.segments[i];
        // The upper limit keeps every frame number, including the last, within the signed 32-bit
        // values of the cue lists.
        if (segment.length == 0 || segment.length > 0x7FFFFFFFu)
            return Fail("a segment has no frames");
        // The exit cue not before the entry cue, so that every pass moves forward; custom cues
        // may come in any order (the next one is the first that lies ahead).
        const CueList& cues = m_decoder.GetCueLists()[static_cast<std::size_t>(i)];
        // The lists still hold only the start and the file's own cues here. With fewer than three
        // entries there is no exit cue to compare; the one added later is the last frame, which no
        // entry cue can pass.
        if (cues.size() > 2 && cues[2] < cues[1])
            return Fail("a segment's cues are out of order");
    }
    const NativePlaylistsManager& playlists = m_decoder.GetPlaylists();
    if (m_seenPlst && !playlists.Validate(segments.count))
        return Fail("the playlists do not hold together");
    // Without a playlist table the count is 0, so a file with any state is refused.
    const std::int32_t playlistCount = m_seenPlst ? playlists.GetNbPlaylists() : 0;
    const States& states = m_decoder.GetStates();
    for (std::int32_t i = 0; i < states.count; ++i)
        if (states.playlists[i] < 0 || states.playlists[i] >= playlistCount)
            return Fail("a state plays a playlist that does not exist");
    const TransitionRules& rules = m_decoder.GetRules();
    for (std::int32_t i = 0; i < rules.count; ++i)
    {
        const TransitionRule& rule = rules.rules[i];
        const std::uint32_t rate = format.sampleRate;
        // The difference is tested as well because two times can fit while it does not: at 48000
        // Hz, -30000 and 30000 seconds are each 1440000000 frames from zero but 2880000000 apart.
        if (!RuleTimeValid(rule.fadeInLength, rate) || !RuleTimeValid(rule.fadeInEnd, rate) ||
            !RuleTimeValid(rule.fadeInEnd - rule.fadeInLength, rate) || !RuleTimeValid(rule.fadeOutLength, rate) ||
            !RuleTimeValid(rule.fadeOutOffset, rate))
            return Fail("a transition rule has a time that is no time");
    }
    for (const auto& list : m_decoder.GetTransitions())
        for (const TransitionParams& params : list)
            if (params.rule < -1 || params.rule >= rules.count)
                return Fail("a transition names a rule that does not exist");
    return true;
}

} // namespace

DecoderInterface* DecoderNativeFactory(void*) { return TamberNew<DecoderNative>(); }

DecoderNative::~DecoderNative() { Clear(); }

// Pointers and counts are reset along with the memory, so clearing again, as the destructor does
// after a refused file, frees nothing twice. The parse pending flag is left as it is.
void DecoderNative::Clear()
{
    TamberFree(m_segments.segments);
    m_segments = AudioSegments();
    TamberFree(m_rules.rules);
    m_rules = TransitionRules();
    TamberFree(m_states.playlists);
    m_states = States();
    m_playlists.Clear();
    // Swapping with an empty temporary releases the vector's memory, which clear() would keep.
    CueLists().swap(m_cueLists);
    TransitionLists().swap(m_transitions);
    m_stateNames.clear();
    m_chunks = NativeChunks();
}

DecoderCursorInterface* DecoderNative::CreateNewCursor(StreamCursorInterface* stream)
{
    return TamberNew<DecoderNativeCursor>(this, stream);
}

void DecoderNative::DestroyCursor(DecoderCursorInterface* cursor) { TamberDelete(cursor); }

bool DecoderNative::ParseFile(StreamCursorInterface* stream)
{
    Clear();
    NativeFileReader reader(*this, stream);
    if (reader.Read())
        return true;
    // A refused file leaves nothing behind for the next cursor to build on.
    Clear();
    return false;
}

// Must run once for each parse, since the end cue is appended every time. For a segment of 1000
// frames, a list of 0 becomes 0, 0, 999, 999, and a list of 0, 100, 800, 400 becomes 0, 100, 800,
// 400, 999. Afterwards entries 1 and 2 are the entry and exit cues and the last entry is the end.
void DecoderNative::SetImplicitSegmentCues()
{
    for (std::int32_t i = 0; i < m_segments.count && static_cast<std::size_t>(i) < m_cueLists.size(); ++i)
    {
        CueList& cues = m_cueLists[static_cast<std::size_t>(i)];
        const std::int32_t last = static_cast<std::int32_t>(m_segments.segments[i].length) - 1;
        if (cues.empty())
            cues.push_back(0);
        if (cues.size() == 1)
            cues.push_back(0);
        if (cues.size() == 2)
            cues.push_back(last);
        cues.push_back(last);
    }
}

bool DecoderNative::CreateSegmentsInfoContainers(std::int32_t count, std::int32_t)
{
    TamberFree(m_segments.segments);
    m_segments = AudioSegments();
    m_segments.segments =
        static_cast<AudioSegmentRecord*>(TamberAlloc(sizeof(AudioSegmentRecord) * static_cast<std::size_t>(count)));
    if (!m_segments.segments)
        return false;
    // The count is set only once the memory exists, so a failed allocation leaves an empty table.
    // The cue lists are remade with it to keep one list for each segment.
    m_segments.count = count;
    CueLists(static_cast<std::size_t>(count)).swap(m_cueLists);
    return true;
}

bool DecoderNative::CreateTransitionRulesContainer(std::int32_t count, std::int32_t)
{
    TamberFree(m_rules.rules);
    m_rules = TransitionRules();
    m_rules.rules = static_cast<TransitionRule*>(TamberAlloc(sizeof(TransitionRule) * static_cast<std::size_t>(count)));
    if (!m_rules.rules)
        return false;
    m_rules.count = count;
    return true;
}

bool DecoderNative::CreateStatesContainer(std::int32_t count)
{
    TamberFree(m_states.playlists);
    m_states = States();
    m_states.playlists = static_cast<std::int32_t*>(TamberAlloc(sizeof(std::int32_t) * static_cast<std::size_t>(count)));
    if (!m_states.playlists)
        return false;
    m_states.count = count;
    return true;
}

void DecoderNative::CreateTransitionsContainer(std::int32_t count)
{
    TransitionLists(static_cast<std::size_t>(count > 0 ? count : 0)).swap(m_transitions);
}

} // namespace tamber
