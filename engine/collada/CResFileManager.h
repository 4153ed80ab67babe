#pragma once
// The process-wide cache of loaded resource files. A file is loaded once per absolute path,
// its records are bound to the rest of the engine after loading (version check, textures,
// effects of other files, morph targets, mesh emitters), every caller gets the same
// `CResFile`, and files nobody uses any more can be unloaded. The device creates the one
// manager at start-up.

#include <map>
#include <set>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/ResFile.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {

class IDevice;

namespace io {
class IReadFile;
}
namespace video {
class ITexture;
class IBuffer;
class CTextureManager;
} // namespace video

namespace res {
// The kind of removable data to release: 0, the vertex and index data of the geometries.
enum E_REMOVABLE_BUFFER_TYPE
{
    ERBT_GEOMETRY = 0
};
} // namespace res

namespace collada {

struct SAnimationDataRef;
struct SCollada;
struct SImage;
class CResFile;

// Supplies the textures of a file's image records; the application installs its own.
class CResFactory
{
public:
    virtual ~CResFactory() {}

    virtual boost::intrusive_ptr<video::ITexture> getTexture(CResFile* file, const core::stringc& directory,
                                                             io::IReadFile* readFile,
                                                             video::CTextureManager* textureManager, SImage* image);

    // Looks for the file beside the resource file, then by its name alone, then as a buffer
    // embedded in the read file.
    static boost::intrusive_ptr<video::ITexture> getTextureImpl(const core::stringc& directory,
                                                                io::IReadFile* readFile,
                                                                video::CTextureManager* textureManager,
                                                                const char* fileName, const char* textureName);
};

// One loaded file: its relocated image and the engine objects bound to its records.
class CResFile : public IReferenceCounted
{
public:
    // Loads the file (relocating it in place when asked and its bytes are all in memory).
    CResFile(const char* name, io::IReadFile* file, bool inPlace);

    // The file itself, or the member "little_endian_not_quantized.bdae" of a zip-packed file;
    // a reference for the caller, null when the archive has no such member.
    static io::IReadFile* getReadFile(io::IReadFile* file);

    // Releases the textures, attribute maps and buffers bound to the records.
    void releaseObjects();
    // Detaches one buffer from the file's memory and clears the reference.
    static void releaseBuffer(boost::intrusive_ptr<video::IBuffer>& buffer);
    static void releaseRemovableBuffer(boost::intrusive_ptr<video::IBuffer>& buffer);
    // Frees the removable chunks, detaching the buffers made from them first.
    void releaseRemovableBuffer(res::E_REMOVABLE_BUFFER_TYPE type);

    const core::stringc& getName() const { return Name; }
    const res::File& getLoaded() const { return Loaded; }
    res::File& getLoaded() { return Loaded; }
    // The root record, or null when the file did not load.
    SCollada* getRoot() const;
    // Whether the post-load step checked and bound the records (a shared dependency file's
    // records are not: its animation records are not read).
    bool isBound() const { return Bound; }
    // Keeps the prepared copy of a segment's resident data until the file's objects are
    // released; the segment then points at its stored data again.
    void keepSegmentCopy(SAnimationDataRef* ref, std::uint32_t original, std::uint32_t copy);
    // Keeps another file alive while this one points into it.
    void holdFile(CResFile* other);
    // The image record's texture becomes `texture` (one reference held by the record).
    void setImageTexture(SImage& image, const boost::intrusive_ptr<video::ITexture>& texture);

protected:
    ~CResFile() override;

private:
    friend class CResFileManager;

    io::IReadFile* HeldFile = nullptr;
    // The records' run-time fields belong to this process (cleared or bound by the post-load
    // step): only then are they released.
    bool Bound = false;
    core::stringc Name;
    res::File Loaded;
    std::vector<CResFile*, core::SAllocator<CResFile*>> Held;
    // The texture handles this file stored in its image records, and its full-path string:
    // released with the file even when a record's field was overwritten meanwhile.
    std::vector<std::uint32_t, core::SAllocator<std::uint32_t>> TextureHandles;
    core::stringc* FullPathString = nullptr;
    // Per kept copy: the segment's data descriptor, its stored data and the copy (arena offsets).
    std::vector<std::uint32_t, core::SAllocator<std::uint32_t>> SegmentCopies;
    std::uint32_t FullPathHandle = 0;

    void forgetTextureHandle(std::uint32_t handle);
    void dropFullPath();
};

class CResFileManager : public IReferenceCounted
{
public:
    typedef void (*LoadCallback)(const char* path, SCollada* root);

    explicit CResFileManager(IDevice* device);
    ~CResFileManager() override;

    IDevice* getDevice() const { return Device; }

    // The cached file for the path; when not cached and `load` is set, loads it. No reference
    // for the caller. Null (with a log line) when the file cannot be opened or is refused.
    CResFile* get(const char* path, bool load);
    CResFile* get(io::IReadFile* file, bool load, bool inPlace);
    // `get(path, load)` with the folder of another file added to the search.
    CResFile* get(CResFile* relativeTo, const char* path, bool load);
    // Null when async is set (there is no asynchronous loading); the callback is not used.
    CResFile* load(const char* path, bool async = false, LoadCallback callback = nullptr);
    CResFile* load(io::IReadFile* file, bool async = false, LoadCallback callback = nullptr, bool inPlace = false);

    // 0 unloaded; 1 unloaded although other references remained (force); 2 kept because
    // other references remain; 3 not cached.
    int unload(const char* path, bool force = false);
    int unload(const SCollada* root, bool force = false);
    // Unloads, without force, every idle file in key order; returns how many went.
    int unloadAll();

    bool checkVersion(const char* path);
    bool checkVersion(io::IReadFile* file);

    // Binds the records of a freshly loaded file; 0, or -1 when a record lies outside the file.
    int postLoadProcess(CResFile* file, io::IReadFile* readFile);
    // Binds the textures of every image record again.
    void updateExternalResources(CResFile* file, io::IReadFile* readFile);

    std::size_t getCachedCount() const { return Cache.size(); }
    // The loaded files in the order of their names; no references for the caller.
    std::vector<CResFile*> getCachedFiles() const;

    // The process-wide manager: the last one constructed, null once it is destroyed.
    static CResFileManager* Inst;
    static CResFactory DefaultResFactory;

    CResFactory* ResFactory;
    // Database handles unload a file when the last of them goes.
    bool AutoUnload = true;
    // The default factory names each texture after its image record's id.
    bool TextureNamesFromImageIds = false;

private:
    CResFile* finishLoad(const core::stringc& key, io::IReadFile* file, bool inPlace);
    // The cached file of that absolute path, registered once more; null when none is cached.
    CResFile* takeCached(const core::stringc& key);
    int unloadEntry(const core::stringc& key, bool force);
    video::CTextureManager* getTextureManager() const;

    std::map<core::stringc, CResFile*, std::less<core::stringc>,
             core::SAllocator<std::pair<const core::stringc, CResFile*>>>
        Cache;
    IDevice* Device;
    // Paths being loaded, so that a file naming itself as its dependency is refused.
    std::set<core::stringc, std::less<core::stringc>, core::SAllocator<core::stringc>> Loading;
};

} // namespace collada
} // namespace korin
