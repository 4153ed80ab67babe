#pragma once
// The on-demand key data of animation segments. A segment's data block is either part of the
// loaded image or lies in the file's tail; tail data are read when an animator first needs a
// time in that segment and freed when nothing holds them. The manager keeps the blocks in use,
// one per (clip, segment), each linked to the block of the following segment, which it
// prepares ahead of time so that playback crosses segment boundaries without a read there.

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/SColladaRecords.h"

namespace korin {
namespace io {
class IReadFile;
}
namespace res {

// Reads bytes of a resource file at an offset.
class onDemandReader
{
public:
    typedef void (*Callback)(void* userData, int result);
    virtual ~onDemandReader() = default;
    // The number of bytes read.
    virtual int read(std::uint32_t size, std::uint32_t offset, void* buffer) = 0;
    // The same, synchronously; the callback is never called.
    virtual int read(std::uint32_t size, std::uint32_t offset, void* buffer, Callback callback, void* userData) = 0;
};

// A hold on a segment's data descriptor. The first hold of tail data reads and prepares them
// (array offsets made addresses); the last release frees them. Resident data are held
// permanently by the image and never freed.
template <class T>
class onDemandPointer
{
public:
    onDemandPointer() = default;
    onDemandPointer(const onDemandPointer&) = delete;
    onDemandPointer& operator=(const onDemandPointer&) = delete;
    ~onDemandPointer() { release(); }

    // Takes a hold; false (nothing held, the data freed, a line logged) when the data cannot
    // be read or an array lies outside the block. `file` is the loaded file (resident data are
    // prepared in a copy it keeps), `root` the records that say how wide the elements are.
    bool hold(collada::SAnimationDataRef* ref, onDemandReader* reader, collada::CResFile* file,
              const collada::SCollada* root);
    // Another hold on data already held.
    bool hold(collada::SAnimationDataRef* ref);
    void release();
    T* get() const { return Ref ? static_cast<T*>(Ref->Data.get()) : nullptr; }
    collada::SAnimationDataRef* getRef() const { return Ref; }

private:
    collada::SAnimationDataRef* Ref = nullptr;
};

template <>
bool onDemandPointer<collada::SAnimationData>::hold(collada::SAnimationDataRef* ref, onDemandReader* reader,
                                                    collada::CResFile* file, const collada::SCollada* root);
template <>
bool onDemandPointer<collada::SAnimationData>::hold(collada::SAnimationDataRef* ref);
template <>
void onDemandPointer<collada::SAnimationData>::release();

} // namespace res

namespace collada {

// The reader of one engine file.
class COnDemandReader : public res::onDemandReader
{
public:
    explicit COnDemandReader(io::IReadFile* file) : File(file) {}
    int read(std::uint32_t size, std::uint32_t offset, void* buffer) override;
    int read(std::uint32_t size, std::uint32_t offset, void* buffer, Callback callback, void* userData) override;

private:
    io::IReadFile* File;
};

struct SAnimationBlockSearchKey
{
    CColladaDatabase Database;
    // The clip played; null stands for the root's whole-animation clip.
    const SAnimationClip* Clip;
    // Milliseconds, inside the clip.
    int Time;
};

class CAnimationBlock
{
public:
    // Finds the segment of the time, holds its data and registers the block; see isValid.
    CAnimationBlock(const CColladaDatabase& database, const SAnimationClip* clip, int time);

    // Whether the segment and its data could be had (an invalid block is not registered).
    bool isValid() const { return Valid; }
    SAnimationData* getData() const { return Data.get(); }
    const SAnimationSegment* getSegment() const { return Segment; }
    const SAnimationClip* getClip() const { return Clip; }
    CAnimationBlock* getNext() const { return Next; }
    CAnimationBlock* getPrevious() const { return Previous; }
    int getReferenceCount() const { return Count; }
    const CColladaDatabase& getDatabase() const { return Database; }

    // The block of this block's chain holding the key's time, or null.
    CAnimationBlock* getBlock(const SAnimationBlockSearchKey& key);

    void grab();
    void drop();
    // Unregisters and destroys the block (and its read-ahead when nobody uses it).
    void free();
    void prepareNextBlock();

private:
    friend class CAnimationStreamingManager;
    ~CAnimationBlock();
    // The only test before a block is freed: nobody but the registry holds it, and it is not
    // the read-ahead of a block in use.
    bool isUnused() const;

    int Count = 0;
    CColladaDatabase Database;
    const SAnimationClip* Clip;
    SAnimationSegment* Segment = nullptr;
    res::onDemandPointer<SAnimationData> Data;
    CAnimationBlock* Next = nullptr;
    CAnimationBlock* Previous = nullptr;
    bool Valid = false;
};

inline void intrusive_ptr_add_ref(CAnimationBlock* block) { block->grab(); }
inline void intrusive_ptr_release(CAnimationBlock* block) { block->drop(); }

class CAnimationStreamingManager
{
public:
    CAnimationStreamingManager();
    ~CAnimationStreamingManager();

    CAnimationStreamingManager(const CAnimationStreamingManager&) = delete;
    CAnimationStreamingManager& operator=(const CAnimationStreamingManager&) = delete;

    // The process-wide manager: the last one constructed, null once it is destroyed.
    static CAnimationStreamingManager* Instance;

    // The registered block for the key, or a new one; null when the file has no animations or
    // the segment's data cannot be had. No reference is taken for the caller.
    CAnimationBlock* getAnimationBlock(const SAnimationBlockSearchKey& key);
    // Makes `current` the block holding the key's time, walking current's chain first; leaves
    // it unchanged when no block can be had.
    void getAnimationBlock(const SAnimationBlockSearchKey& key, boost::intrusive_ptr<CAnimationBlock>& current);

    void registerAnimationBlock(CAnimationBlock* block);
    void unregisterAnimationBlock(CAnimationBlock* block);
    // The segment cache (active only with a maximum size above 0).
    void cache(CAnimationBlock* block);
    void checkMemoryUsage();
    // Lets go of the cache entries of the database's file.
    void release(const CColladaDatabase& database);

    std::size_t getBlockCount() const { return Registry.size(); }
    int getMaxCacheSize() const { return MaxCacheSize; }
    int getCacheUsage() const { return CacheUsage; }

private:
    struct SegmentCacheEntry
    {
        int Size;
        res::onDemandPointer<SAnimationData>* Data;
        const core::stringc* File;
    };

    std::vector<CAnimationBlock*> Registry;
    std::vector<SegmentCacheEntry> Cache;
    int MaxCacheSize = 0;
    int CacheUsage = 0;
};

} // namespace collada
} // namespace korin
