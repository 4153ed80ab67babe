#include "engine/collada/CAnimationStreamingManager.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/IDevice.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"

namespace korin {
namespace res {

namespace {

using collada::SAnimation;
using collada::SAnimationData;
using collada::SCollada;

// The element width of every key array the animations read (the widest where several
// samplers share one); arrays nobody reads count as bytes.
std::map<std::int32_t, std::uint32_t> elementSizes(const SCollada* root)
{
    std::map<std::int32_t, std::uint32_t> sizes;
    if (!root)
        return sizes;
    auto widen = [&](std::int32_t index, std::uint32_t size) {
        std::uint32_t& at = sizes[index];
        at = std::max(at, size);
    };
    for (const SAnimation& animation : root->Animations)
    {
        // Only animations with a track are evaluated; the load step checked their records.
        if (!animation.Track || animation.ChannelCount <= 0)
            continue;
        const std::int32_t timeType = animation.Samplers[0].TimeType;
        const std::uint32_t timeSize = timeType == 4 ? 4 : (timeType == 3 ? 2 : 1);
        const std::int32_t keyType = animation.OffsetScale ? animation.OffsetScale->KeyType : 2;
        std::uint32_t keySize = keyType == 0 ? 1 : (keyType == 1 ? 2 : 4);
        // Colours are read as bytes, whatever the quantisation record says.
        const std::int32_t type = animation.Channels[0].ChannelType;
        if (type == collada::SChannel::ECT_LIGHT_COLOR ||
            (type == collada::SChannel::ECT_MATERIAL_PARAM && animation.Samplers[0].OutputType == 1))
            keySize = 1;
        for (std::int32_t i = 0; i < animation.ChannelCount; ++i)
        {
            widen(animation.Samplers[i].Input, timeSize);
            widen(animation.Samplers[i].Output, keySize);
        }
    }
    return sizes;
}

// The bytes a block needs (its table and every array), or 0 when the table or an array
// does not lie inside the first `size` bytes.
std::uint64_t extent(const SAnimationData* data, std::uint64_t size, const std::map<std::int32_t, std::uint32_t>& sizes)
{
    if (size < 4 || data->ArrayCount < 0 || 4 + 8 * std::uint64_t(data->ArrayCount) > size)
        return 0;
    std::uint64_t end = 4 + 8 * std::uint64_t(data->ArrayCount);
    for (std::int32_t i = 0; i < data->ArrayCount; ++i)
    {
        const vector<int>& array = data->getArray(i);
        const std::uint64_t at = 8 + 8 * std::uint64_t(i) + array.Data.Value;
        const auto found = sizes.find(i);
        const std::uint32_t width = found == sizes.end() ? 1 : found->second;
        if (array.Count < 0 || at > size || std::uint64_t(array.Count) * width > size - at || at % width != 0)
            return 0;
        end = std::max(end, at + std::uint64_t(array.Count) * width);
    }
    return end;
}

// A private, prepared copy of a block checked over its first `size` bytes: every array gets
// a 4-aligned place with room for four bytes per element, so that whatever element width a
// record names later, reads stay inside the copy. Arena offset of the copy, 0 when the block
// does not check or there is no room.
std::uint32_t preparedCopy(const SAnimationData* data, std::uint64_t size, const SCollada* root)
{
    if (!extent(data, size, elementSizes(root)))
        return 0;
    const std::int32_t n = data->ArrayCount;
    std::uint64_t total = 4 + 8 * std::uint64_t(n);
    for (std::int32_t i = 0; i < n; ++i)
        total += 4 * std::uint64_t(data->getArray(i).Count);
    if (total > 0xFFFFFFF0u)
        return 0;
    const std::uint32_t copy = Arena::allocate(total);
    if (!copy)
        return 0;
    auto* out = static_cast<SAnimationData*>(Arena::at(copy));
    out->ArrayCount = n;
    std::uint32_t at = 4 + 8 * static_cast<std::uint32_t>(n);
    for (std::int32_t i = 0; i < n; ++i)
    {
        const vector<int>& array = data->getArray(i);
        const std::uint64_t from = 8 + 8 * std::uint64_t(i) + array.Data.Value;
        // The stored bytes of the array (its checked extent), the rest of its room zero.
        const std::uint64_t bytes = std::min<std::uint64_t>(4 * std::uint64_t(array.Count), size - from);
        std::memcpy(static_cast<unsigned char*>(Arena::at(copy)) + at,
                    reinterpret_cast<const unsigned char*>(data) + from, static_cast<std::size_t>(bytes));
        vector<int>& entry = out->getArray(i);
        entry.Count = array.Count;
        entry.Data.Value = copy + at;
        at += 4 * static_cast<std::uint32_t>(array.Count);
    }
    return copy;
}

} // namespace

template <>
bool onDemandPointer<SAnimationData>::hold(collada::SAnimationDataRef* ref, onDemandReader* reader, collada::CResFile* file,
                                           const SCollada* root)
{
    release();
    if (!ref)
        return false;
    if (ref->UseCount == 0)
    {
        // Tail data, read and prepared by the first holder; a size beyond the tail cannot be read.
        const bool fits =
            reader && ref->Size > 0 && (!file || std::uint32_t(ref->Size) <= file->getLoaded().getTailSize());
        const std::uint32_t block = fits ? Arena::allocate(std::uint32_t(ref->Size), false) : 0;
        const int read = block ? reader->read(std::uint32_t(ref->Size), ref->FileOffset, Arena::at(block)) : 0;
        const std::uint32_t copy = block && read == ref->Size
                                       ? preparedCopy(static_cast<SAnimationData*>(Arena::at(block)),
                                                      std::uint32_t(ref->Size), root)
                                       : 0;
        Arena::free(block);
        if (!copy)
        {
            ref->Data.Value = 0;
            os::Printer::logf(ELL_ERROR, "AnimationStreamingManager : segment data at %u (%d bytes) cannot be used",
                              ref->FileOffset, ref->Size);
            return false;
        }
        ref->Data.Value = copy;
        ref->UseCount = 1;
    }
    else if (ref->UseCount == 1 && ref->FileOffset == 0 && ref->Size == 0)
    {
        // Resident data, prepared once, in a copy the file keeps: the image itself is left as
        // stored, so that records sharing its bytes cannot change the arrays once checked.
        const std::uint64_t span = file && ref->Data ? file->getLoaded().spanFrom(ref->Data.Value) : 0;
        const std::uint32_t copy = span ? preparedCopy(ref->Data.get(), span, root) : 0;
        if (!copy)
        {
            os::Printer::log("AnimationStreamingManager : resident segment data lie outside the file", ELL_ERROR);
            return false;
        }
        file->keepSegmentCopy(ref, ref->Data.Value, copy);
        ref->Data.Value = copy;
        ref->Size = 1;
        ref->UseCount = 2;
    }
    else
        ++ref->UseCount;
    Ref = ref;
    return true;
}

template <>
bool onDemandPointer<SAnimationData>::hold(collada::SAnimationDataRef* ref)
{
    release();
    if (!ref || ref->UseCount <= 0)
        return false;
    ++ref->UseCount;
    Ref = ref;
    return true;
}

template <>
void onDemandPointer<SAnimationData>::release()
{
    collada::SAnimationDataRef* ref = Ref;
    Ref = nullptr;
    if (!ref || ref->UseCount <= 0)
        return;
    if (--ref->UseCount == 0)
    {
        Arena::free(ref->Data.Value);
        ref->Data.Value = 0;
    }
}

} // namespace res

namespace collada {

int COnDemandReader::read(std::uint32_t size, std::uint32_t offset, void* buffer)
{
    if (!File || !File->seek(static_cast<long>(offset)))
        return 0;
    return File->read(buffer, size);
}

int COnDemandReader::read(std::uint32_t size, std::uint32_t offset, void* buffer, Callback callback, void* userData)
{
    (void)callback;
    (void)userData;
    return read(size, offset, buffer);
}

// ---------------------------------------------------------------- blocks

namespace {

const SAnimationClip* wholeClip(const CColladaDatabase& database)
{
    SCollada* root = database.getRoot();
    return root ? &root->WholeAnimation : nullptr;
}

} // namespace

CAnimationBlock::CAnimationBlock(const CColladaDatabase& database, const SAnimationClip* clip, int time)
    : Database(database), Clip(clip ? clip : wholeClip(database))
{
    Segment = Database.getAnimationSegment(time);
    SCollada* root = Database.getRoot();
    if (!Segment || !root)
        return;
    io::IReadFile* file = nullptr;
    if (const core::stringc* path = root->FullPath.get())
    {
        CResFileManager* files = CResFileManager::Inst;
        IDevice* device = files ? files->getDevice() : nullptr;
        if (device && device->getFileSystem())
            file = device->getFileSystem()->createAndOpenFile(path->c_str());
    }
    // Only a segment that lies inside the opened file is read.
    const SAnimationDataRef& ref = Segment->DataRef;
    const bool inside = file && ref.Size >= 0 && file->getSize() >= 0 &&
                        std::uint64_t(ref.FileOffset) + std::uint64_t(ref.Size) <= std::uint64_t(file->getSize());
    COnDemandReader reader(file);
    Valid = Data.hold(&Segment->DataRef, inside ? &reader : nullptr, Database.getResFile(), root);
    if (file)
        file->drop();
    if (!Valid)
        return;
    if (CAnimationStreamingManager::Instance)
        CAnimationStreamingManager::Instance->registerAnimationBlock(this);
}

CAnimationBlock::~CAnimationBlock() = default;

void CAnimationBlock::grab()
{
    if (++Count == 2 && !Next)
        prepareNextBlock();
}

bool CAnimationBlock::isUnused() const
{
    return Count == 1 && !(Previous && Previous->Count > 1);
}

void CAnimationBlock::drop()
{
    if (--Count != 1)
    {
        // Only a block nobody registered reaches 0 here (the manager is gone).
        if (Count <= 0 && !CAnimationStreamingManager::Instance)
            free();
        return;
    }
    if (isUnused())
        free();
    // Still the read-ahead of a block in use: kept, but what it read ahead itself is not needed.
    else if (Next && Next != this && Next->isUnused())
        Next->free();
}

void CAnimationBlock::free()
{
    if (CAnimationStreamingManager::Instance)
        CAnimationStreamingManager::Instance->unregisterAnimationBlock(this);
    if (Next && Next != this)
    {
        CAnimationBlock* next = Next;
        Next = nullptr;
        if (next->Previous == this)
            next->Previous = nullptr;
        if (next->isUnused())
            next->free();
    }
    if (Previous)
    {
        if (Previous->Next == this)
            Previous->Next = nullptr;
        Previous = nullptr;
    }
    Data.release();
    delete this;
}

void CAnimationBlock::prepareNextBlock()
{
    if (!Clip || !Segment || !CAnimationStreamingManager::Instance)
        return;
    int time;
    if (Clip->End > Segment->End)
        time = Segment->End + 1;
    else if (Segment->Start > Clip->Start)
        time = Clip->Start;
    else
    {
        Next = this;
        return;
    }
    time = std::clamp(time, std::min(Clip->Start, Clip->End), std::max(Clip->Start, Clip->End));
    // A time the database places in this very segment (after the last one) has no other block.
    if (Database.getAnimationSegment(time) == Segment)
    {
        Next = this;
        return;
    }
    CAnimationBlock* next = CAnimationStreamingManager::Instance->getAnimationBlock({Database, Clip, time});
    if (!next || next == this)
        return;
    // A block reads ahead for one block only: a second block of the same segment (a time the
    // segments do not cover gives one) takes the read-ahead over, so that freeing either block
    // never frees a block the other one still links to.
    if (next->Previous && next->Previous != this && next->Previous->Next == next)
        next->Previous->Next = nullptr;
    Next = next;
    next->Previous = this;
}

CAnimationBlock* CAnimationBlock::getBlock(const SAnimationBlockSearchKey& key)
{
    if (key.Database.isValid() != Database.isValid() || key.Clip != Clip)
        return nullptr;
    CAnimationBlock* at = this;
    // Segments follow each other; a walk longer than the registry has met a gap.
    std::size_t steps = CAnimationStreamingManager::Instance ? CAnimationStreamingManager::Instance->getBlockCount() + 1 : 1;
    while (at && steps-- > 0)
    {
        if (at->Segment->Start > key.Time)
            at = at->Previous;
        else if (at->Segment->End >= key.Time)
            return at;
        else
            at = at->Next;
        if (at == this)
            return nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- manager

CAnimationStreamingManager* CAnimationStreamingManager::Instance = nullptr;

CAnimationStreamingManager::CAnimationStreamingManager() { Instance = this; }

CAnimationStreamingManager::~CAnimationStreamingManager()
{
    for (SegmentCacheEntry& entry : Cache)
        delete entry.Data;
    Cache.clear();
    if (Instance == this)
        Instance = nullptr;
    // Blocks still in use stay with their users, who free them when they let go.
    Registry.clear();
}

namespace {

// Registry order: blocks without a database first, then by clip address, then by segment start.
bool comesBefore(const CAnimationBlock* a, const CAnimationBlock* b)
{
    if (a->getDatabase().isValid() != b->getDatabase().isValid())
        return !a->getDatabase().isValid();
    const auto ca = reinterpret_cast<std::uintptr_t>(a->getClip());
    const auto cb = reinterpret_cast<std::uintptr_t>(b->getClip());
    if (ca != cb)
        return ca < cb;
    return a->getSegment()->Start < b->getSegment()->Start;
}

} // namespace

CAnimationBlock* CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockSearchKey& key)
{
    SCollada* root = key.Database.getRoot();
    if (!root || !key.Database.getResFile()->isBound() || root->Animations.Count <= 0)
        return nullptr;
    const SAnimationClip* clip = key.Clip ? key.Clip : &root->WholeAnimation;
    const auto clipAddress = reinterpret_cast<std::uintptr_t>(clip);
    const auto found =
        std::lower_bound(Registry.begin(), Registry.end(), key.Time, [&](const CAnimationBlock* block, int time) {
            if (!block->getDatabase().isValid())
                return true;
            const auto own = reinterpret_cast<std::uintptr_t>(block->getClip());
            return own < clipAddress || (own == clipAddress && block->getSegment()->End < time);
        });
    if (found != Registry.end() && (*found)->getDatabase().isValid() && (*found)->getClip() == clip)
    {
        const SAnimationSegment* segment = (*found)->getSegment();
        const bool inSegment = segment->Start <= key.Time && key.Time <= segment->End;
        const bool outsideClip = key.Time < clip->Start || key.Time > clip->End;
        if (inSegment || outsideClip)
            return *found;
    }
    CAnimationBlock* block = new CAnimationBlock(key.Database, clip, key.Time);
    if (!block->isValid())
    {
        delete block;
        return nullptr;
    }
    return block;
}

void CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockSearchKey& key,
                                                   boost::intrusive_ptr<CAnimationBlock>& current)
{
    SAnimationBlockSearchKey own = key;
    if (!own.Clip && own.Database.getRoot())
        own.Clip = &own.Database.getRoot()->WholeAnimation;
    CAnimationBlock* block = current ? current->getBlock(own) : nullptr;
    if (!block)
        block = getAnimationBlock(own);
    if (!block)
        return;
    block->grab();
    CAnimationBlock* old = current.detach();
    current = boost::intrusive_ptr<CAnimationBlock>(block, false);
    if (old)
        old->drop();
}

void CAnimationStreamingManager::registerAnimationBlock(CAnimationBlock* block)
{
    Registry.insert(std::upper_bound(Registry.begin(), Registry.end(), block, comesBefore), block);
    block->grab();
    if (const SAnimationDataRef* ref = block->Data.getRef(); ref && ref->UseCount == 1)
        cache(block);
}

void CAnimationStreamingManager::unregisterAnimationBlock(CAnimationBlock* block)
{
    const auto at = std::find(Registry.begin(), Registry.end(), block);
    if (at == Registry.end())
        return;
    Registry.erase(at);
    --block->Count;
}

void CAnimationStreamingManager::cache(CAnimationBlock* block)
{
    if (MaxCacheSize <= 0)
        return;
    checkMemoryUsage();
    const int size = block->Segment->DataRef.Size;
    CacheUsage += size;
    checkMemoryUsage();
    auto* hold = new res::onDemandPointer<SAnimationData>();
    hold->hold(&block->Segment->DataRef);
    Cache.push_back({size, hold, &block->Database.getResFile()->getName()});
}

void CAnimationStreamingManager::checkMemoryUsage()
{
    while (CacheUsage > MaxCacheSize)
    {
        auto at = std::find_if(Cache.begin(), Cache.end(), [](const SegmentCacheEntry& entry) {
            return !entry.Data->getRef() || entry.Data->getRef()->UseCount == 1;
        });
        if (at == Cache.end())
        {
            os::Printer::log("AnimationStreamingManager : Memory usage exceed maximum cache size", ELL_WARNING);
            return;
        }
        CacheUsage -= at->Size;
        delete at->Data;
        Cache.erase(at);
    }
}

void CAnimationStreamingManager::release(const CColladaDatabase& database)
{
    const core::stringc* file = database.getResFile() ? &database.getResFile()->getName() : nullptr;
    for (auto at = Cache.begin(); at != Cache.end();)
    {
        if (at->File == file)
        {
            CacheUsage -= at->Size;
            delete at->Data;
            at = Cache.erase(at);
        }
        else
            ++at;
    }
}

} // namespace collada
} // namespace korin
