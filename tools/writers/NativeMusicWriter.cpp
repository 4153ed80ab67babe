/*
 * Builds the byte image of a music file from a NativeMusicFile, and makes segments and a sample to
 * put in one. WriteNativeMusicFile works in two passes: it first fills a table for each kind of
 * record, gathering the audio on the way, and then emits the tables as chunks in the order the
 * caller asks for. Records refer to each other by number: elements name segments, states name
 * playlists and transitions name rules. Those numbers are written as given.
 */
#include "tools/writers/NativeMusicWriter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace tarn
{
namespace test
{

namespace
{

// Like the other Put helpers, overwrites bytes that must already exist; the vector is not grown
// here.
void PutU16At(Bytes& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32At(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutI32At(Bytes& out, std::size_t at, std::int32_t value) { PutU32At(out, at, static_cast<std::uint32_t>(value)); }

void PutF32At(Bytes& out, std::size_t at, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32At(out, at, bits);
}

// The length excludes the 8 bytes of identifier and length, and no padding follows an odd-sized
// body. Identifiers are cut or space-filled to four characters.
void AppendChunk(Bytes& out, const std::string& id, const Bytes& body)
{
    const std::size_t at = out.size();
    out.resize(at + 8);
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(i < id.size() ? id[i] : ' ');
    PutU32At(out, at + 4, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// A table body: the record count, then the records of recordSize bytes.
struct Table
{
    // Opens with 4 zero bytes for the record count, which is filled in once the table is written
    // out.
    Bytes body;
    std::size_t records = 0;
    std::size_t recordSize = 0;

    explicit Table(std::size_t size) : body(4, 0), recordSize(size) {}
    // Returns an offset rather than a pointer, as the next Add may move the body. The new record
    // is zeroed, so fields a caller skips are stored as 0.
    std::size_t Add()
    {
        const std::size_t at = body.size();
        body.resize(at + recordSize, 0);
        ++records;
        return at;
    }
};

} // namespace

NativeMusicSegment PcmMusicSegment(const std::vector<std::int16_t>& interleaved, std::int32_t channels)
{
    NativeMusicSegment segment;
    segment.data = Pcm16Bytes(interleaved);
    // A frame is one sample per channel: 6 samples in 2 channels make 3 frames. Channel counts of
    // 0 or less give 0 instead of dividing.
    segment.frames = channels > 0 ? static_cast<std::uint32_t>(interleaved.size() / static_cast<std::size_t>(channels)) : 0;
    return segment;
}

NativeMusicSegment ImaMusicSegment(const std::vector<std::int16_t>& interleaved, std::int32_t channels,
                                   std::int32_t blockAlign)
{
    NativeMusicSegment segment;
    segment.data = EncodeImaAdpcm(interleaved, channels, blockAlign);
    // Counted from the input samples, not the coded blocks. The block size is not kept in the
    // segment, so the file's blockAlign must be set to match.
    segment.frames = channels > 0 ? static_cast<std::uint32_t>(interleaved.size() / static_cast<std::size_t>(channels)) : 0;
    return segment;
}

Bytes WriteNativeMusicFile(const NativeMusicFile& file)
{
    // A map keeps its elements in place when others are added, which the Table references held
    // below depend on.
    std::map<std::string, Table> tables;
    auto table = [&](const char* id, std::size_t size) -> Table& { return tables.emplace(id, Table(size)).first->second; };

    Table& segments = table("Segm", 24);
    std::uint32_t dataOffset = 0;
    Bytes audio;
    for (const NativeMusicSegment& segment : file.segments)
    {
        const std::size_t at = segments.Add();
        // Offsets count from the start of the audio, not of the file: segments of 100 and 60 bytes
        // get 0 and 100.
        PutU32At(segments.body, at, dataOffset);
        PutU32At(segments.body, at + 4, static_cast<std::uint32_t>(segment.data.size()));
        PutU32At(segments.body, at + 8, segment.frames);
        audio.insert(audio.end(), segment.data.begin(), segment.data.end());
        dataOffset += static_cast<std::uint32_t>(segment.data.size());
    }
    Table& cues = table("Cues", 12);
    for (const NativeMusicCue& cue : file.cues)
    {
        const std::size_t at = cues.Add();
        PutI32At(cues.body, at + 4, cue.segment);
        PutI32At(cues.body, at + 8, cue.frame);
    }
    Table& playlists = table("Plst", 8);
    for (const NativeMusicPlaylist& playlist : file.playlists)
    {
        const std::size_t at = playlists.Add();
        PutI32At(playlists.body, at, playlist.groupMode);
        PutI32At(playlists.body, at + 4, playlist.loopCount);
    }
    Table& groups = table("Grps", 24);
    for (const NativeMusicGroup& group : file.groups)
    {
        const std::size_t at = groups.Add();
        PutI32At(groups.body, at, group.playlist);
        PutI32At(groups.body, at + 8, group.selection);
        PutI32At(groups.body, at + 12, group.noRepeat);
        PutI32At(groups.body, at + 16, group.loopCount);
        PutI32At(groups.body, at + 20, group.playCount);
    }
    Table& elements = table("Grpe", 32);
    for (const NativeMusicElement& element : file.elements)
    {
        const std::size_t at = elements.Add();
        const std::int32_t fields[8] = {element.playlist, element.element,  element.group,     element.segment,
                                        element.preEntry, element.postExit, element.loopCount, element.weight};
        for (std::size_t i = 0; i < 8; ++i)
            PutI32At(elements.body, at + 4 * i, fields[i]);
    }
    Table& rules = table("Rule", 36);
    for (const NativeMusicRule& rule : file.rules)
    {
        const std::size_t at = rules.Add();
        PutI32At(rules.body, at, rule.switchType);
        PutI32At(rules.body, at + 4, rule.syncPoint);
        PutI32At(rules.body, at + 8, rule.preEntry);
        PutI32At(rules.body, at + 12, rule.postExit);
        PutF32At(rules.body, at + 16, rule.fadeInLength);
        PutF32At(rules.body, at + 20, rule.fadeInEnd);
        PutF32At(rules.body, at + 24, rule.fadeOutLength);
        PutF32At(rules.body, at + 28, rule.fadeOutOffset);
    }
    Table& states = table("Stat", 32);
    for (const NativeMusicState& state : file.states)
    {
        const std::size_t at = states.Add();
        PutI32At(states.body, at, state.playlist);
        // Names are cut at 28 bytes to stay inside the 32-byte record; one of 28 or more has no
        // zero after it.
        for (std::size_t i = 0; i < state.name.size() && i < 28; ++i)
            states.body[at + 4 + i] = static_cast<std::uint8_t>(state.name[i]);
    }
    Table& transitions = table("Trsn", 16);
    for (const NativeMusicTransition& transition : file.transitions)
    {
        const std::size_t at = transitions.Add();
        PutI32At(transitions.body, at, transition.source);
        PutI32At(transitions.body, at + 4, transition.destination);
        PutI32At(transitions.body, at + 8, transition.rule);
        transitions.body[at + 12] = transition.reset;
    }

    Bytes chunks;
    for (const std::string& id : file.order)
    {
        // The format has no record count and so is not among the tables; it is built here from the
        // file's own fields.
        if (id == "Afmt")
        {
            Bytes format(12, 0);
            PutU16At(format, 0, file.formatTag);
            PutU16At(format, 2, file.channels);
            PutU32At(format, 4, file.sampleRate);
            PutU16At(format, 8, file.blockAlign ? file.blockAlign : static_cast<std::uint16_t>(file.channels * 2));
            PutU16At(format, 10, 16);
            AppendChunk(chunks, id, format);
            continue;
        }
        const auto found = tables.find(id);
        // Unknown identifiers are passed over without error.
        if (found == tables.end())
            continue;
        Table& written = found->second;
        const auto count = file.countOverride.find(id);
        // An override keeps even an empty table, whose body is then just the count.
        if (written.records == 0 && count == file.countOverride.end())
            continue;
        // Overriding 2 cues with 5 stores 5, while the chunk length still says 28 (4 + 2 × 12).
        PutU32At(written.body, 0,
                 count != file.countOverride.end() ? count->second : static_cast<std::uint32_t>(written.records));
        AppendChunk(chunks, id, written.body);
    }
    for (const auto& [id, body] : file.extraChunks)
        AppendChunk(chunks, id, body);

    constexpr std::size_t kHeader = 16;
    // Made at its whole size and filled in place rather than grown by inserts at the end: gcc 12
    // takes the inlined growth of the vector for a copy past its buffer (-Warray-bounds), a known
    // false positive of that compiler. The 8 bytes between the chunks and the audio stay zero.
    const std::size_t chunksAt = 8 + kHeader;
    // With 100 bytes of chunks the audio lands at 24 + 100 + 8 = 132, the same figure put in the
    // header; both must change together.
    Bytes out(chunksAt + chunks.size() + 8 + audio.size(), 0);
    out[0] = 'T';
    out[1] = 'b';
    out[2] = 'r';
    out[3] = 'N';
    PutU32At(out, 4, file.headerLength.value_or(static_cast<std::uint32_t>(kHeader)));
    // Word 3 of the header: where the audio data starts, after the chunks and 8 unread bytes.
    PutU32At(out, 8 + 12, static_cast<std::uint32_t>(8 + kHeader + chunks.size() + 8));
    std::copy(chunks.begin(), chunks.end(), out.begin() + static_cast<std::ptrdiff_t>(chunksAt));
    std::copy(audio.begin(), audio.end(), out.begin() + static_cast<std::ptrdiff_t>(chunksAt + chunks.size() + 8));
    return out;
}

namespace
{

// The level is a fraction of full scale: 0.25 peaks at 8191. Above 1 the result would no longer
// fit 16 bits.
std::vector<std::int16_t> Tone(std::uint32_t frames, double hertz, std::uint32_t sampleRate, double level)
{
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<std::int16_t>(level * 32767.0 *
                                               std::sin(2.0 * 3.14159265358979 * hertz * i / sampleRate));
    return samples;
}

} // namespace

NativeMusicFile SampleMusicFile(std::uint32_t sampleRate)
{
    NativeMusicFile file;
    file.channels = 1;
    file.sampleRate = sampleRate;
    // Half a second per tone: 11025 frames at a rate of 22050.
    const std::uint32_t frames = sampleRate / 2;
    // Calm: two low tones; action: two higher ones.
    const double tones[4] = {220.0, 277.18, 440.0, 554.37};
    for (double hertz : tones)
        file.segments.push_back(PcmMusicSegment(Tone(frames, hertz, sampleRate, 0.25), 1));
    file.playlists = {{0, -1}, {0, -1}};
    file.groups = {{0, 0, 0, 1, -1}, {1, 1, -1, 1, -1}};
    // Segments 0 and 1 go to playlist 0, 2 and 3 to playlist 1, following the order of the tones;
    // element numbers restart in each playlist.
    file.elements = {{0, 0, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 0, 1, 1}, {1, 0, 0, 2, 0, 0, 1, 1},
                     {1, 1, 0, 3, 0, 0, 1, 1}};
    NativeMusicRule atExit;
    atExit.syncPoint = 6;
    atExit.fadeInLength = 0.1f;
    atExit.fadeInEnd = 0.1f;
    atExit.fadeOutLength = 0.1f;
    file.rules = {atExit};
    file.states = {{"calm", 0}, {"action", 1}};
    // Source and destination are positions in the states above. A change of state uses rule 0 and
    // sets reset; staying in the same state has rule -1.
    file.transitions = {{0, 0, -1, 0}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1, 1, -1, 0}};
    return file;
}

} // namespace test
} // namespace tarn
