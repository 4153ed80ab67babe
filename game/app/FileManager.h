#pragma once
// The resource index: data files are addressed by integer resource identifiers. The index
// "data/Res.array" gives each identifier its stored path (under the application folder or in
// the data archives) and its short name (the lookup key); the manager also answers the files
// of a folder or of a name prefix and keeps a reference-counted cache of loaded files.
//
// Identifiers run from 0 to N: the N entries of the index in file order, then one more,
// "data/zz" with the short name "zz". −1 means none; every accessor checks the identifier
// and answers null (or −1, 0) outside that range.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/korinMemory.h"

class FileManager
{
public:
    struct File
    {
        // The part of the stored path after its last folder (not a copy).
        const char* fileName;
        const char* shortName;
        std::int32_t id;
    };

    class Folder
    {
    public:
        // `name` is not copied: it points into a stored path and is not terminated.
        Folder(const char* name, int length);
        explicit Folder(const char* name);

        Folder* HasFolder(const char* name, int length);
        Folder* OpenFolder(const char* name, int length, bool create);
        // Files `path` under this folder, creating the folders on its way.
        void AddFile(const char* path, const char* shortName, int id);
        // The folder reached by the "/"-separated names of `path`; this folder for an empty
        // path, null when a name is missing. Needs the tree sorted (Sort).
        Folder* GetFolder(const char* path);
        // Files by short name, sub-folders by folder-name order, recursively.
        void Sort();

        const char* m_name;
        int m_nameLength;
        std::vector<File, korin::core::SAllocator<File>> m_files;
        std::vector<Folder, korin::core::SAllocator<Folder>> m_folders;
    };

    struct SIDEntryMap
    {
        const char* shortName;
        std::int32_t id;
    };

    // The key of the exact short-name searches.
    struct CharEtoile
    {
        const char* str;
    };
    // The keys of the prefix searches: a prefix and its length, over the lookup table and
    // over a folder's files.
    struct SIDEntryMapFindValue
    {
        const char* prefix;
        std::size_t length;
    };
    struct SNCmpToken
    {
        const char* prefix;
        std::size_t length;
    };
    // An entry lies beyond the prefix range when strncmp(prefix, its short name, length) < 0.
    struct SIDEntryMapUpperBound
    {
        bool operator()(const SIDEntryMapFindValue& key, const SIDEntryMap& entry) const;
    };
    struct SFindFileUpperBound
    {
        bool operator()(const SNCmpToken& key, const File& file) const;
    };

    struct Mapping
    {
        char* dvdName;
        char* shortName;
    };

    static FileManager* s_mgr;

    // Create the singleton over "data/Res.array" of the application folder. A missing or
    // damaged index gives a manager that holds only "data/zz" (logged).
    static void Init();
    static void InitArgMapping();
    static void Destroy();

    explicit FileManager(bool argMapping);
    // An index read from the bytes of a Res.array already in memory (not kept).
    FileManager(const void* bytes, int size);
    ~FileManager();

    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The identifier of a short name; −1 when absent.
    int _GetId(const char* shortName) const;
    // The first identifier whose stored path equals `path`; −1 when absent.
    int _GetIdFromDvdName(const char* path) const;
    // Of the short names that begin with `prefix`, the shortest (first in table order among
    // equals); −1 when none.
    int _GetShortestIdFromPrefix(const char* prefix) const;
    // The stored path, the short name and the entry of an identifier; null outside 0 … N.
    const char* _GetDvdName(int id) const;
    const char* _GetName(int id) const;
    const Mapping* _GetMapping(int id) const;
    // The stored path up to its last "/", NUL-terminated and cut to `size`; "" when the path
    // has no "/" or the identifier is unknown.
    char* _GetDvdFolder(int id, char* buffer, int size) const;
    int _GetNumMappings() const { return m_count; }
    int _Debug_GetMaxFileCount() const { return m_count; }

    Folder* _GetFolder(const char* path);
    // The identifiers of the files directly in `folder`, in list order; returns how many
    // there are. At most `max` are written (none with `ids` null).
    int _GetResIdsFromDvdFolder(const char* folder, int* ids, int max);
    // The same for the files whose short names begin with `prefix`.
    int _GetResIdsFromDvdFolderAndPrefix(const char* folder, const char* prefix, int* ids, int max);

    // In place: "." becomes "_", A–Z become lower case.
    static void StringToShortName(char* name);

    // The bytes of a file, read once and shared; free each with _Unload. Null with size 0
    // when it cannot be read (a reference is still counted).
    void* _Load(int id, int* size);
    void _Unload(int id);
    void _Unload(void* data);
    int _GetFileSize(int id) const;

    void _Debug_ClearLoadedRessources();
    int _Debug_GetLoadedRessourcesCount() const;
    int _Debug_GetLoadedRessources(int* ids) const;

private:
    struct CacheEntry
    {
        std::int32_t refCount;
        void* data;
        std::int32_t size;
        bool loaded;
    };

    bool IsValidId(int id) const { return id >= 0 && id < m_count; }
    void Parse(const void* bytes, int size);
    void AddEntry(int id, char* dvdName, char* shortName);
    void ReleaseCacheEntry(CacheEntry& entry);

    int m_count;
    Mapping* m_mappings;
    Folder m_root;
    SIDEntryMap* m_lookup;
    CacheEntry* m_cache;
    // The id of each cached file's bytes: the HUD lets go of its sprite banks by their bytes, a
    // few hundred times as it is made again at every restart, among thousands of ids.
    std::unordered_map<const void*, int> m_idOfBytes;
};
