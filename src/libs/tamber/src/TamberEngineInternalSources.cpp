// The internal engine's operations on data sources: loading (at once or on the update thread),
// conversion to memory and to raw samples, release, and the per-handle queries.

#include <algorithm>
#include <climits>
#include <cstring>

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "src/libs/tamber/src/TamberLog.h"

namespace tamber
{

// Resolves the handle and runs the action while one read access is held, so the lookup and the use
// of the object are not separated by a release. The fallback is returned when the handle finds no
// object, which callers can't tell apart from an action that returns the same value. The action
// runs under read access and so must not ask for write access to m_dataAccess: that would wait for
// this very reader to leave.
template <class Result, class Action>
Result TamberEngineInternal::WithData(DataHandle& handle, Result otherwise, Action action)
{
    ScopedReadAccess access(m_dataAccess);
    DataObj* data = GetDataObject(handle);
    if (!data)
        return otherwise;
    return action(data);
}

// Builds the stream and decoder from the registered factories. Both type numbers are tested before
// anything is created, so a bad decoder type costs no stream. On true the caller owns both objects
// and must delete them or pass them on; on false both references are null.
bool TamberEngineInternal::MakeMedia(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                                     void* decoderParams, StreamInterface*& stream, DecoderInterface*& decoder)
{
    stream = nullptr;
    decoder = nullptr;
    if (streamType < 0 || streamType >= m_streamTypeCount || !m_streamTypes[streamType])
        return false;
    if (decoderType < 0 || decoderType >= m_decoderTypeCount || !m_decoderTypes[decoderType])
        return false;
    stream = m_streamTypes[streamType](streamParams);
    if (!stream)
        return false;
    decoder = m_decoderTypes[decoderType](decoderParams);
    if (!decoder)
    {
        // The caller gets no stream on failure, so the one already made has to go here.
        TamberDelete(stream);
        stream = nullptr;
        return false;
    }
    return true;
}

// Type 0 is the slot both conversions pass to LoadDataSource for their memory buffers, so they ask
// here before giving a buffer away.
bool TamberEngineInternal::MemoryStreamRegistered() const { return m_streamTypeCount > 0 && m_streamTypes[0]; }

// Makes the handle first, then takes write access to the pending container for the insertion
// alone. Both loaders finish through here, so a new object is listed as pending whether or not its
// header has been read yet.
DataHandle TamberEngineInternal::AddPendingData(DataObj* data)
{
    DataHandle handle = MakeDataHandle(data);
    ScopedWriteAccess access(m_pendingDataAccess);
    m_pendingDataObjects.Add(data);
    return handle;
}

// Reads the track parameters on the calling thread through a temporary cursor pair, and creates
// the data object only if they are playable. The object starts out as TAMBER_DATA_READY. An empty
// handle stands for every failure, be it an unknown type, no cursor, unplayable parameters or no
// memory.
DataHandle TamberEngineInternal::LoadDataSource(std::int32_t streamType, void* streamParams, std::int32_t decoderType,
                                                void* decoderParams, std::uint32_t group)
{
    StreamInterface* stream = nullptr;
    DecoderInterface* decoder = nullptr;
    if (!MakeMedia(streamType, streamParams, decoderType, decoderParams, stream, decoder))
        return DataHandle();

    TrackParams params;
    StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    bool read = false;
    if (streamCursor)
    {
        if (DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor))
        {
            params = cursor->GetTrackParams();
            // The decoder cursor was built on the stream cursor, so it is destroyed first. The
            // parameters were copied out above and outlive it.
            decoder->DestroyCursor(cursor);
            read = true;
        }
    }
    DataObj* data = nullptr;
    if (read && DataObj::IsPlayable(params))
    {
        const std::int64_t id = GetFreeDataObjectId();
        data = TamberNew<DataObj>(id, group, params, stream, decoder, TAMBER_DATA_READY, 0u);
    }
    // The stream cursor served the header alone and goes on success and failure alike, before the
    // stream itself may be deleted below.
    if (streamCursor)
        stream->DestroyCursor(streamCursor);
    // Without a data object nothing has taken over the media, so both are deleted here, the
    // decoder before the stream.
    if (!data)
    {
        TamberDelete(decoder);
        TamberDelete(stream);
        return DataHandle();
    }
    return AddPendingData(data);
}

// Creates the media at once but reads no header: the object starts with default track parameters
// in TAMBER_DATA_LOAD_PENDING and is queued. A valid handle therefore says nothing yet about
// whether the sound can be played; IsReady has to be asked later.
DataHandle TamberEngineInternal::LoadDataSourceAsync(std::int32_t streamType, void* streamParams,
                                                     std::int32_t decoderType, void* decoderParams,
                                                     std::uint32_t group, std::uint32_t loadingFlags)
{
    StreamInterface* stream = nullptr;
    DecoderInterface* decoder = nullptr;
    if (!MakeMedia(streamType, streamParams, decoderType, decoderParams, stream, decoder))
        return DataHandle();
    const std::int64_t id = GetFreeDataObjectId();
    // Just the low 16 bits of the flags are kept, so 0x12345 is stored as 0x2345.
    DataObj* data = TamberNew<DataObj>(id, group, TrackParams(), stream, decoder, TAMBER_DATA_LOAD_PENDING,
                                       loadingFlags & 0xFFFFu);
    if (!data)
    {
        TamberDelete(decoder);
        TamberDelete(stream);
        return DataHandle();
    }
    // The object is entered in the pending container before it is queued, so by the time it can be
    // taken from the queue it is already listed.
    DataHandle handle = AddPendingData(data);
    QueueDataObject(data);
    return handle;
}

// Copies the stream's bytes, still encoded, into one block and loads that block with the same
// decoder type and group. The source is left as it is, and the result is a second, independent
// data object with its own handle.
DataHandle TamberEngineInternal::ConvertToRamBufferSource(DataHandle& handle)
{
    std::uint8_t* buffer = nullptr;
    std::int32_t size = 0;
    std::int32_t decoderType = -1;
    std::uint32_t group = 0;
    // The only decoder with parameters is the raw one (its track parameters); they are copied so
    // that the source may go while the new one loads.
    TrackParams rawParams;
    bool hasRawParams = false;
    {
        // Read access spans the whole copy and ends with this block, before LoadDataSource takes
        // write access to the pending container.
        ScopedReadAccess access(m_dataAccess);
        DataObj* data = GetDataObject(handle);
        if (!data || !data->IsReady() || !data->GetStream() || !data->GetDecoder())
            return DataHandle();
        StreamInterface* stream = data->GetStream();
        StreamCursorInterface* cursor = stream->CreateNewCursor();
        if (!cursor)
            return DataHandle();
        size = stream->Size();
        // An empty stream, or a negative size, is refused before the size is cast to an unsigned
        // type for the allocation.
        if (size < 1)
        {
            stream->DestroyCursor(cursor);
            return DataHandle();
        }
        // A failed allocation is not returned from at once: the cursor still has to be destroyed,
        // so the null buffer is tested after the block.
        buffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(size)));
        if (buffer)
        {
            cursor->Seek(0, TAMBER_STREAM_SEEK_SET);
            cursor->Read(buffer, size);
        }
        stream->DestroyCursor(cursor);
        DecoderInterface* decoder = data->GetDecoder();
        decoderType = decoder->GetType();
        if (decoderType == 0 && decoder->GetParam())
        {
            rawParams = *static_cast<const TrackParams*>(decoder->GetParam());
            hasRawParams = true;
        }
        group = data->GetGroup();
    }
    if (!buffer)
        return DataHandle();
    // With no factory for type 0 no stream would ever take the buffer over, so it is freed here.
    if (!MemoryStreamRegistered())
    {
        TamberFree(buffer);
        return DataHandle();
    }
    StreamMemoryBufferParams params;
    params.data = buffer;
    params.size = size;
    // The stream is given the buffer itself rather than a copy, and ownership with it, so this
    // method must not free it after the call.
    params.copy = false;
    params.takeOwnership = true;
    return LoadDataSource(0, &params, decoderType, hasRawParams ? &rawParams : nullptr, group);
}

// Decodes the whole sound into one buffer and loads it as a type 0 stream with a type 0 decoder,
// described by the track parameters of the original. As in the RAM conversion, the source stays
// untouched and its read access ends before the new load begins.
DataHandle TamberEngineInternal::ConvertToRawSource(DataHandle& handle)
{
    std::uint8_t* buffer = nullptr;
    std::int32_t decoded = 0;
    TrackParams params;
    std::uint32_t group = 0;
    {
        ScopedReadAccess access(m_dataAccess);
        DataObj* data = GetDataObject(handle);
        if (!data || !data->IsReady() || !data->GetStream() || !data->GetDecoder())
            return DataHandle();
        StreamInterface* stream = data->GetStream();
        DecoderInterface* decoder = data->GetDecoder();
        StreamCursorInterface* streamCursor = stream->CreateNewCursor();
        // A decoder cursor needs a stream cursor, so one null test below covers both failures; the
        // stream cursor may still exist then and has to be destroyed.
        DecoderCursorInterface* cursor = streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
        if (!cursor)
        {
            if (streamCursor)
                stream->DestroyCursor(streamCursor);
            return DataHandle();
        }
        params = cursor->GetTrackParams();
        // Sizes come from the file's header: computed wide and refused beyond what a stream holds.
        const std::int64_t total =
            static_cast<std::int64_t>(params.numSamples) * params.channels * (params.bitsPerSample / 8);
        // One second of 44100 Hz stereo at 16 bits gives 44100 * 2 * 2 = 176400 bytes. Zero
        // channels or fewer than 8 bits per sample make the product 0 and are refused here, as is
        // a total that the 32-bit size of the memory stream can't hold.
        if (total < 1 || total > INT32_MAX)
        {
            decoder->DestroyCursor(cursor);
            stream->DestroyCursor(streamCursor);
            return DataHandle();
        }
        // The header's size is taken as given, but memory follows what the decoder gives: the
        // buffer starts at a few whole frames' worth of a megabyte and doubles as it fills, so a
        // small file claiming gigabytes of sound never has them allocated.
        const std::int64_t frame = std::max<std::int64_t>(1, std::int64_t(params.channels) * (params.bitsPerSample / 8));
        // For 16-bit stereo a frame is 4 bytes and the start is (262144 + 1) * 4 = 1048580 bytes;
        // for 24-bit stereo it is (174762 + 1) * 6 = 1048578. Doubling keeps this a multiple of
        // the frame, and so does the cap, since the total is one too.
        std::int64_t capacity = std::min<std::int64_t>(total, ((std::int64_t(1) << 20) / frame + 1) * frame);
        buffer = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(capacity)));
        if (buffer)
            cursor->Seek(0);
        while (buffer && decoded < total)
        {
            if (decoded == capacity)
            {
                // Growing is by allocating, copying and freeing. If the larger block can't be had,
                // the old one is freed all the same and the null buffer ends the loop, so the
                // conversion fails as a whole and returns no part of the sound.
                const std::int64_t grown = std::min<std::int64_t>(total, capacity * 2);
                std::uint8_t* larger = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(grown)));
                if (larger)
                    std::memcpy(larger, buffer, static_cast<std::size_t>(decoded));
                TamberFree(buffer);
                buffer = larger;
                capacity = grown;
                if (!buffer)
                    break;
            }
            const std::int32_t got =
                cursor->Decode(buffer + decoded, static_cast<std::int32_t>(capacity - decoded));
            // The decoder may stop before the header's total. What was decoded so far is kept, and
            // its length becomes the size of the stream.
            if (got <= 0)
                break;
            decoded += got;
        }
        decoder->DestroyCursor(cursor);
        stream->DestroyCursor(streamCursor);
        group = data->GetGroup();
    }
    if (!buffer)
        return DataHandle();
    // Nothing decoded is a failure, not an empty sound.
    if (decoded <= 0 || !MemoryStreamRegistered())
    {
        TamberFree(buffer);
        return DataHandle();
    }
    // The size is the number of bytes decoded, not the capacity, so the unused tail of the last
    // doubling is not played as sound.
    StreamMemoryBufferParams memory;
    memory.data = buffer;
    memory.size = decoded;
    memory.copy = false;
    memory.takeOwnership = true;
    return LoadDataSource(0, &memory, 0, &params, group);
}

// Deletes nothing itself: the object is marked first and then queued, so the mark is in place once
// it can be taken from the queue. A handle that finds no object is ignored.
void TamberEngineInternal::ReleaseDatasource(DataHandle& handle)
{
    ScopedReadAccess access(m_dataAccess);
    if (DataObj* data = GetDataObject(handle))
    {
        data->NeedToDie();
        QueueDataObject(data);
    }
}

// Marks and queues every object whose group matches the mask, in the loaded and the pending
// container. Neither container is changed here, so the iterators stay valid.
void TamberEngineInternal::ReleaseDatasource(std::uint32_t mask)
{
    ScopedReadAccess access(m_dataAccess);
    for (auto& entry : m_dataObjects)
    {
        DataObj* data = static_cast<DataObj*>(entry.second);
        if (data->IsGroup(mask))
        {
            data->NeedToDie();
            QueueDataObject(data);
        }
    }
    // Pending access is taken while data access is still held, the same order as in
    // GetAllDataSources. Taking the two in opposite orders could leave threads waiting for each
    // other.
    ScopedReadAccess pending(m_pendingDataAccess);
    for (auto& entry : m_pendingDataObjects)
    {
        DataObj* data = static_cast<DataObj*>(entry.second);
        if (data->IsGroup(mask))
        {
            data->NeedToDie();
            QueueDataObject(data);
        }
    }
}

DataHandleUserData TamberEngineInternal::GetUserData(DataHandle& handle)
{
    // All bits set is the answer for a handle without an object, so user data of that same value
    // can't be told apart from it.
    return WithData(handle, static_cast<DataHandleUserData>(0xFFFFFFFFu), [](DataObj* data) { return data->GetUserData(); });
}

void TamberEngineInternal::SetUserData(DataHandle& handle, DataHandleUserData value)
{
    // The 0 returned here and in the setters below is a dummy that satisfies WithData's result
    // type. Setting a value through a handle without an object does nothing and reports nothing.
    WithData(handle, 0, [value](DataObj* data) {
        data->SetUserData(value);
        return 0;
    });
}

std::int32_t TamberEngineInternal::GetUid(DataHandle& handle)
{
    return WithData(handle, -1, [](DataObj* data) { return data->GetUid(); });
}

void TamberEngineInternal::SetUid(DataHandle& handle, std::int32_t uid)
{
    WithData(handle, 0, [uid](DataObj* data) {
        data->SetUid(uid);
        return 0;
    });
}

void TamberEngineInternal::SetPriorityBankId(DataHandle& handle, std::int32_t bank)
{
    WithData(handle, 0, [bank](DataObj* data) {
        data->SetPriorityBankId(bank);
        return 0;
    });
}

float TamberEngineInternal::GetDuration(DataHandle& handle)
{
    return WithData(handle, 0.0f, [](DataObj* data) { return data->GetDuration(); });
}

bool TamberEngineInternal::IsReady(DataHandle& handle)
{
    // False covers both an object that is not ready and a handle that finds none.
    return WithData(handle, false, [](DataObj* data) { return data->IsReady(); });
}

// Fills the caller's array, which must have room for max handles, with loaded objects first and
// pending ones after. With 3 loaded, 2 pending and max 4, it returns all 3 loaded and 1 pending. A
// result equal to max may mean that more exist.
std::int32_t TamberEngineInternal::GetAllDataSources(DataHandle* handles, std::int32_t max)
{
    if (!handles || max <= 0)
        return 0;
    std::int32_t filled = 0;
    // The pending container is read inside the data controller's access (never the other way
    // round), so that the handles made here can count their references safely.
    ScopedReadAccess access(m_dataAccess);
    for (auto& entry : m_dataObjects)
    {
        if (filled >= max)
            return filled;
        handles[filled++] = HandleFor(static_cast<DataObj*>(entry.second));
    }
    ScopedReadAccess pending(m_pendingDataAccess);
    for (auto& entry : m_pendingDataObjects)
    {
        if (filled >= max)
            return filled;
        handles[filled++] = HandleFor(static_cast<DataObj*>(entry.second));
    }
    return filled;
}

// Finds the emitters playing from one data object by comparing data pointers over the active and
// the pending emitters. Data access is held throughout and taken before the two emitter accesses;
// new code that needs several of them should keep that order.
std::int32_t TamberEngineInternal::GetEmitterHandles(DataHandle& handle, EmitterHandle* handles, std::int32_t max)
{
    if (!handles || max <= 0)
        return 0;
    ScopedReadAccess dataAccess(m_dataAccess);
    DataObj* data = GetDataObject(handle);
    if (!data)
        return 0;
    std::int32_t filled = 0;
    ScopedReadAccess access(m_emitterAccess);
    ScopedReadAccess pending(m_pendingEmitterAccess);
    for (HandlableContainer* container : {&m_emitterObjects, &m_pendingEmitterObjects})
        for (auto& entry : *container)
        {
            if (filled >= max)
                return filled;
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            if (emitter->GetData() == data)
                handles[filled++] = HandleFor(emitter);
        }
    return filled;
}

} // namespace tamber
