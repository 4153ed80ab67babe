/*
 * Builds the resource index from the bytes of Res.array and answers lookups by id, short name,
 * stored path, folder and prefix. Parse reads the entries in file order and AddEntry puts each
 * into three views that share the same strings: the mapping array by id, the lookup table and the
 * folder tree. The table and the tree are sorted once all entries are in, and the binary searches
 * depend on that order. Loaded files are kept per id with a reference count, and a map from bytes
 * to id lets a caller release by pointer.
 */
#include "game/app/FileManager.h"

#include <algorithm>
#include <cstring>

#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileStream.h"

FileManager* FileManager::s_mgr = nullptr;

namespace {

// Folder names are not terminated: compared over the shorter length, the shorter first.
bool folderNameLess(const char* a, int aLength, const char* b, int bLength)
{
    const int shorter = aLength < bLength ? aLength : bLength;
    // The names point into longer paths, so strncmp must stop at the shorter length. "data"
    // against "data2" compares equal over 4 characters, and the length then puts "data" first.
    const int order = shorter > 0 ? std::strncmp(a, b, static_cast<std::size_t>(shorter)) : 0;
    if (order != 0)
        return order < 0;
    return aLength < bLength;
}

char* copyText(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// The part of a path before its first "/" (the whole path when it has none).
int firstComponentLength(const char* path)
{
    const char* slash = std::strchr(path, '/');
    return slash ? static_cast<int>(slash - path) : static_cast<int>(std::strlen(path));
}

// One string of the index into a new array: an absent string (count 0) reads as "". False
// when the count is negative or runs past the file, or memory ran out.
bool readIndexString(DataStream& stream, char*& out)
{
    out = nullptr;
    // A read at the end of the stream can also give 0, so four bytes must remain before the 0
    // counts as a stored empty string. Without that test a cut-off index would go on yielding ""
    // entries.
    if (stream.Peek4() == 0 && stream.Size() - stream.Tell() >= 4)
    {
        stream.Skip(4);
        out = copyText("");
    }
    else
    {
        out = stream.ReadAndAllocateString();
    }
    return out != nullptr;
}

} // namespace

// ---- search keys ----

namespace {
// Byte order of short names, between the lookup table and an exact key.
struct ShortNameOrder
{
    // Both argument orders are needed: std::lower_bound asks whether an entry is below the key,
    // and _GetId then asks the reverse to tell an exact hit from the next larger name.
    bool operator()(const FileManager::SIDEntryMap& entry, const FileManager::CharEtoile& key) const
    {
        return std::strcmp(entry.shortName, key.str) < 0;
    }
    bool operator()(const FileManager::CharEtoile& key, const FileManager::SIDEntryMap& entry) const
    {
        return std::strcmp(key.str, entry.shortName) < 0;
    }
};
} // namespace

bool FileManager::SIDEntryMapUpperBound::operator()(const SIDEntryMapFindValue& key, const SIDEntryMap& entry) const
{
    // Only the first `length` characters count, so every name that begins with the prefix compares
    // equal and the search stops just after them. For "ab", "ab" and "abc" are still inside the
    // range and "ac" is the first beyond it.
    return std::strncmp(key.prefix, entry.shortName, key.length) < 0;
}

bool FileManager::SFindFileUpperBound::operator()(const SNCmpToken& key, const File& file) const
{
    return std::strncmp(key.prefix, file.shortName, key.length) < 0;
}

// ---- folders ----

FileManager::Folder::Folder(const char* name, int length) : m_name(name), m_nameLength(length < 0 ? 0 : length) {}

FileManager::Folder::Folder(const char* name) : Folder(name, name ? static_cast<int>(std::strlen(name)) : 0) {}

// A linear search, because the tree is not yet sorted while AddFile builds it. The length is
// compared first, so memcmp never reads past a shorter name. Length 0 is a valid name, as between
// the slashes of "a//b".
FileManager::Folder* FileManager::Folder::HasFolder(const char* name, int length)
{
    for (Folder& folder : m_folders)
        if (folder.m_nameLength == length &&
            (length == 0 || std::memcmp(folder.m_name, name, static_cast<std::size_t>(length)) == 0))
            return &folder;
    return nullptr;
}

FileManager::Folder* FileManager::Folder::OpenFolder(const char* name, int length, bool create)
{
    if (Folder* found = HasFolder(name, length))
        return found;
    if (!create)
        return nullptr;
    // Growing the vector may move the sibling folders, so pointers to them obtained earlier are no
    // longer valid. AddFile is unaffected: it keeps only the folder it has just stepped into.
    m_folders.emplace_back(name, length);
    return &m_folders.back();
}

void FileManager::Folder::AddFile(const char* path, const char* shortName, int id)
{
    // Walked, not recursed: the depth comes from the data.
    Folder* folder = this;
    // For "data/gfx/a.bin" the loop opens "data", then "gfx", and leaves `path` at "a.bin". Folder
    // names and the file name stay pointers into the stored path, which must therefore outlive the
    // tree.
    while (const char* slash = std::strchr(path, '/'))
    {
        folder = folder->OpenFolder(path, static_cast<int>(slash - path), true);
        path = slash + 1;
    }
    folder->m_files.push_back(File{path, shortName, id});
}

// Goes down one path component per turn by binary search. A null path gives this folder, like an
// empty one, and a trailing "/" makes no difference: "data/" ends at the same folder as "data".
FileManager::Folder* FileManager::Folder::GetFolder(const char* path)
{
    Folder* folder = this;
    while (folder && path && *path)
    {
        const int length = firstComponentLength(path);
        // The 0 is a dummy value; the real key is the captured `path` and `length`, since the
        // component is not terminated.
        auto found = std::lower_bound(folder->m_folders.begin(), folder->m_folders.end(), 0,
                                      [path, length](const Folder& entry, int)
                                      { return folderNameLess(entry.m_name, entry.m_nameLength, path, length); });
        // lower_bound gives the first folder not below the name, which may be a different one, so
        // length and bytes are checked for equality.
        if (found == folder->m_folders.end() || found->m_nameLength != length ||
            (length > 0 && std::memcmp(found->m_name, path, static_cast<std::size_t>(length)) != 0))
            return nullptr;
        folder = &*found;
        path += length;
        if (*path == '/')
            ++path;
    }
    return folder;
}

void FileManager::Folder::Sort()
{
    // Every folder of the tree, without recursion.
    std::vector<Folder*, korin::core::SAllocator<Folder*>> pending;
    pending.push_back(this);
    while (!pending.empty())
    {
        Folder* folder = pending.back();
        pending.pop_back();
        // Stable, so files with equal short names stay in the order they were added, lowest id
        // first.
        std::stable_sort(folder->m_files.begin(), folder->m_files.end(),
                         [](const File& a, const File& b) { return std::strcmp(a.shortName, b.shortName) < 0; });
        std::stable_sort(folder->m_folders.begin(), folder->m_folders.end(), [](const Folder& a, const Folder& b)
                         { return folderNameLess(a.m_name, a.m_nameLength, b.m_name, b.m_nameLength); });
        // The children are queued only after their vector is sorted: sorting moves Folder objects,
        // and pointers taken before it would lead to the wrong folders.
        for (Folder& child : folder->m_folders)
            pending.push_back(&child);
    }
}

// ---- the index ----

void FileManager::Init()
{
    // Strings, folders and file bytes handed out by the previous manager die with it.
    delete s_mgr;
    s_mgr = new FileManager(false);
}

void FileManager::InitArgMapping()
{
    delete s_mgr;
    s_mgr = new FileManager(true);
}

void FileManager::Destroy()
{
    delete s_mgr;
    s_mgr = nullptr;
}

FileManager::FileManager(bool)
    : m_count(0), m_mappings(nullptr), m_root(""), m_lookup(nullptr), m_cache(nullptr)
{
    int fileSize = 0;
    void* bytes = nullptr;
    if (Application::s_instance)
        bytes = FileStream::Load(Application::s_instance->GetResourcePath("data/Res.array"), &fileSize);
    if (!bytes)
        appLog("FileManager: no resource index data/Res.array\n");
    // Parse also runs without bytes, so that the arrays exist and "data/zz" gets id 0. It copies
    // every string, which is why the file can be released right after.
    Parse(bytes, fileSize);
    FileStream::Unload(bytes);
}

FileManager::FileManager(const void* bytes, int size)
    : m_count(0), m_mappings(nullptr), m_root(""), m_lookup(nullptr), m_cache(nullptr)
{
    Parse(bytes, size);
}

void FileManager::Parse(const void* bytes, int fileSize)
{
    if (!bytes || fileSize < 0)
        fileSize = 0;
    BufferStream buffer(1, fileSize, const_cast<void*>(bytes));
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    int entries = bytes ? stream.ReadInt() : 0;
    if (entries < 0)
    {
        appLog("FileManager: resource index count %d does not fit the file\n", entries);
        entries = 0;
    }
    // Each entry takes at least its two string counts, so no more entries than that can be in
    // the file: a larger count reserves no more, and the entries there are read until the damage.
    const std::int64_t most = fileSize >= 4 ? (static_cast<std::int64_t>(fileSize) - 4) / 8 : 0;
    // The first 4 bytes are the count and each entry needs at least 8 more. A file of 20 bytes has
    // room for (20 − 4) / 8 = 2 entries, so a count of 1000 is cut to 2.
    if (entries > most)
    {
        appLog("FileManager: resource index count %d does not fit the file; its entries are read as far as they go\n",
               entries);
        entries = static_cast<int>(most);
    }

    // One element more than the index holds, for the closing "data/zz" entry.
    m_mappings = new Mapping[static_cast<std::size_t>(entries) + 1];
    m_lookup = new SIDEntryMap[static_cast<std::size_t>(entries) + 1];
    if (!m_mappings || !m_lookup)
        entries = 0;

    int read = 0;
    if (m_mappings && m_lookup)
    {
        // `read` is both the next id and the number of good entries. If entry 5 is damaged, ids 0
        // to 4 stay usable, "data/zz" takes id 5 and m_count becomes 6.
        for (; read < entries; ++read)
        {
            char* stored = nullptr;
            char* shortName = nullptr;
            if (!readIndexString(stream, stored) || !readIndexString(stream, shortName))
            {
                // The path may have been read before the short name failed; AddEntry has not taken
                // it over, so it is freed here.
                delete[] stored;
                break;
            }
            AddEntry(read, stored, shortName);
        }
        if (read < entries)
            appLog("FileManager: resource index damaged after %d of %d entries\n", read, entries);
        char* stored = copyText("data/zz");
        char* shortName = copyText("zz");
        if (stored && shortName)
            AddEntry(read, stored, shortName);
        else
        {
            delete[] stored;
            delete[] shortName;
            m_count = read;
        }
    }

    // Only the lookup table is reordered; m_mappings must stay in id order because ids index it
    // directly. With duplicate short names the lowest id comes first, and that is the one _GetId
    // finds.
    std::stable_sort(m_lookup, m_lookup + m_count,
                     [](const SIDEntryMap& a, const SIDEntryMap& b)
                     { return std::strcmp(a.shortName, b.shortName) < 0; });
    m_root.Sort();

    buffer.Close();

    m_cache = new CacheEntry[static_cast<std::size_t>(m_count) + 1];
}

// Takes ownership of both strings: m_mappings owns them, while the lookup table and the folder
// tree only point at them. Ids must come in sequence from 0, and before the table is sorted,
// because `id` is also the slot written in it.
void FileManager::AddEntry(int id, char* dvdName, char* shortName)
{
    m_mappings[id].dvdName = dvdName;
    m_mappings[id].shortName = shortName;
    m_lookup[id].shortName = shortName;
    m_lookup[id].id = id;
    m_root.AddFile(dvdName, shortName, id);
    m_count = id + 1;
}

FileManager::~FileManager()
{
    // The folders are taken apart one level at a time: nested destructors would recurse as
    // deep as the deepest stored path.
    std::vector<Folder, korin::core::SAllocator<Folder>> pending;
    for (Folder& child : m_root.m_folders)
        pending.push_back(std::move(child));
    m_root.m_folders.clear();
    while (!pending.empty())
    {
        // Moved out before the pop and the pushes, since a push may reallocate `pending`. With its
        // children moved on, the folder is destroyed without nesting.
        Folder folder = std::move(pending.back());
        pending.pop_back();
        for (Folder& child : folder.m_folders)
            pending.push_back(std::move(child));
        folder.m_folders.clear();
    }

    if (m_cache)
    {
        // Frees what the entries still hold whatever their reference count, so bytes from _Load
        // must not be used after the manager is gone.
        for (int i = 0; i < m_count; ++i)
            FileStream::Unload(m_cache[i].data);
        delete[] m_cache;
    }
    if (m_mappings)
    {
        for (int i = 0; i < m_count; ++i)
        {
            delete[] m_mappings[i].dvdName;
            delete[] m_mappings[i].shortName;
        }
        delete[] m_mappings;
    }
    delete[] m_lookup;
    // A manager built directly from bytes is not the singleton and must leave the pointer alone.
    if (s_mgr == this)
        s_mgr = nullptr;
}

// ---- lookups ----

int FileManager::_GetId(const char* shortName) const
{
    if (!shortName || !m_lookup)
        return -1;
    const SIDEntryMap* begin = m_lookup;
    const SIDEntryMap* end = m_lookup + m_count;
    const CharEtoile key{shortName};
    const SIDEntryMap* found = std::lower_bound(begin, end, key, ShortNameOrder());
    // The entry found is not below the key; if the key is not below the entry either, the two are
    // equal.
    if (found == end || ShortNameOrder()(key, *found))
        return -1;
    return found->id;
}

int FileManager::_GetIdFromDvdName(const char* path) const
{
    if (!path)
        return -1;
    // Compares path after path, as no table is sorted by stored path; the cost grows with the
    // whole index. The match is exact, including case.
    for (int i = 0; i < m_count; ++i)
        if (std::strcmp(m_mappings[i].dvdName, path) == 0)
            return i;
    return -1;
}

int FileManager::_GetShortestIdFromPrefix(const char* prefix) const
{
    if (!prefix || !m_lookup)
        return -1;
    const SIDEntryMap* begin = m_lookup;
    const SIDEntryMap* end = m_lookup + m_count;
    // Names sharing a prefix lie side by side in the sorted table. For "ab" in "aa", "ab_long",
    // "abc", "b" the range is "ab_long" and "abc", and "abc" wins with length 3 against 7. An
    // empty prefix spans the whole table.
    const SIDEntryMap* first = std::lower_bound(begin, end, CharEtoile{prefix}, ShortNameOrder());
    const SIDEntryMap* last =
        std::upper_bound(first, end, SIDEntryMapFindValue{prefix, std::strlen(prefix)}, SIDEntryMapUpperBound());
    int best = -1;
    std::size_t bestLength = 0;
    for (const SIDEntryMap* entry = first; entry != last; ++entry)
    {
        const std::size_t entryLength = std::strlen(entry->shortName);
        // The strict comparison keeps the earlier entry when lengths are equal.
        if (best < 0 || entryLength < bestLength)
        {
            best = entry->id;
            bestLength = entryLength;
        }
    }
    return best;
}

const char* FileManager::_GetDvdName(int id) const { return IsValidId(id) ? m_mappings[id].dvdName : nullptr; }

const char* FileManager::_GetName(int id) const { return IsValidId(id) ? m_mappings[id].shortName : nullptr; }

const FileManager::Mapping* FileManager::_GetMapping(int id) const { return IsValidId(id) ? &m_mappings[id] : nullptr; }

char* FileManager::_GetDvdFolder(int id, char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return buffer;
    // Emptied first, so that an unknown id or a path without "/" leaves "".
    buffer[0] = '\0';
    const char* stored = _GetDvdName(id);
    if (!stored)
        return buffer;
    const char* slash = std::strrchr(stored, '/');
    if (!slash)
        return buffer;
    std::size_t length = static_cast<std::size_t>(slash - stored);
    // One byte is kept for the NUL. "data/gfx/a.bin" gives "data/gfx", and with a size of 5 it
    // gives "data".
    if (length > static_cast<std::size_t>(size) - 1)
        length = static_cast<std::size_t>(size) - 1;
    std::memcpy(buffer, stored, length);
    buffer[length] = '\0';
    return buffer;
}

FileManager::Folder* FileManager::_GetFolder(const char* path) { return m_root.GetFolder(path); }

int FileManager::_GetResIdsFromDvdFolder(const char* folderPath, int* ids, int max)
{
    Folder* folder = _GetFolder(folderPath);
    if (!folder)
        return 0;
    const int count = static_cast<int>(folder->m_files.size());
    // With no array the full count is returned, so a caller can ask first and then size its array.
    if (!ids)
        return count;
    // Never more than the caller's array holds; the result is what was written.
    const int written = count < max ? count : (max > 0 ? max : 0);
    for (int i = 0; i < written; ++i)
        ids[i] = folder->m_files[static_cast<std::size_t>(i)].id;
    return written;
}

int FileManager::_GetResIdsFromDvdFolderAndPrefix(const char* folderPath, const char* prefix, int* ids, int max)
{
    Folder* folder = _GetFolder(folderPath);
    if (!folder || !prefix)
        return 0;
    auto& files = folder->m_files;
    // Relies on Sort having ordered the files by short name; the matches then form one run
    // starting at the first name not below the prefix.
    auto first = std::lower_bound(files.begin(), files.end(), prefix, [](const File& file, const char* key)
                                  { return std::strcmp(file.shortName, key) < 0; });
    auto last = std::upper_bound(first, files.end(), SNCmpToken{prefix, std::strlen(prefix)}, SFindFileUpperBound());
    const int count = static_cast<int>(last - first);
    if (!ids)
        return count;
    // With 5 matches, a `max` of 3 writes 3, and a zero or negative `max` writes none.
    const int written = count < max ? count : (max > 0 ? max : 0);
    for (int i = 0; i < written; ++i)
        ids[i] = first[i].id;
    return written;
}

void FileManager::StringToShortName(char* name)
{
    if (!name)
        return;
    // "Hero.Sprite" becomes "hero_sprite". The length never changes, and characters other than "."
    // and A–Z are left as they are.
    for (; *name; ++name)
    {
        if (*name == '.')
            *name = '_';
        else if (*name >= 'A' && *name <= 'Z')
            *name = static_cast<char>(*name - 'A' + 'a');
    }
}

// ---- load cache ----

void* FileManager::_Load(int id, int* size)
{
    if (size)
        *size = 0;
    if (!IsValidId(id) || !m_cache)
        return nullptr;
    CacheEntry& entry = m_cache[id];
    // The count, not the data, decides whether the file is read. After a failed read, further
    // calls return null without trying again until the count is back to 0.
    if (entry.refCount > 0)
    {
        ++entry.refCount;
        if (size)
            *size = entry.size;
        return entry.data;
    }
    // Counted before the outcome is known. A failed load must be released by id, because the
    // pointer form of _Unload ignores null.
    entry.refCount = 1;
    int loaded = 0;
    entry.data = Application::s_instance
                     ? FileStream::Load(Application::s_instance->GetResourcePath(m_mappings[id].dvdName), &loaded)
                     : nullptr;
    entry.size = entry.data ? loaded : 0;
    entry.loaded = true;
    // Null is not recorded, so failed loads of several ids do not share one key.
    if (entry.data)
        m_idOfBytes[entry.data] = id;
    if (size)
        *size = entry.size;
    return entry.data;
}

void FileManager::ReleaseCacheEntry(CacheEntry& entry)
{
    // A surplus release is ignored, so the count does not go below zero.
    if (entry.refCount <= 0)
        return;
    if (--entry.refCount == 0)
    {
        // Erased while entry.data still holds the key. A stale address could be given to another
        // file later, and releasing that file would then hit the wrong id.
        m_idOfBytes.erase(entry.data);
        FileStream::Unload(entry.data);
        entry.data = nullptr;
    }
}

void FileManager::_Unload(int id)
{
    if (IsValidId(id) && m_cache)
        ReleaseCacheEntry(m_cache[id]);
}

void FileManager::_Unload(void* data)
{
    if (!data || !m_cache)
        return;
    // A pointer that did not come from _Load, or whose last reference is gone, is not found and
    // nothing happens.
    const auto found = m_idOfBytes.find(data);
    if (found != m_idOfBytes.end())
        ReleaseCacheEntry(m_cache[found->second]);
}

// Reports the size recorded by the latest read and opens no file; releasing the entry does not
// reset it.
int FileManager::_GetFileSize(int id) const { return IsValidId(id) && m_cache ? m_cache[id].size : 0; }

void FileManager::_Debug_ClearLoadedRessources()
{
    // Clears only the marks; bytes and reference counts stay. A file still held is not marked
    // again by _Load until it has been released completely and read anew.
    if (m_cache)
        for (int i = 0; i < m_count; ++i)
            m_cache[i].loaded = false;
}

int FileManager::_Debug_GetLoadedRessourcesCount() const
{
    int count = 0;
    if (m_cache)
        for (int i = 0; i < m_count; ++i)
            count += m_cache[i].loaded ? 1 : 0;
    return count;
}

int FileManager::_Debug_GetLoadedRessources(int* ids) const
{
    int count = 0;
    if (m_cache)
        for (int i = 0; i < m_count; ++i)
            if (m_cache[i].loaded)
            {
                // Nothing bounds this write: `ids` needs room for as many entries as
                // _Debug_GetLoadedRessourcesCount returns. With null the files are only counted.
                if (ids)
                    ids[count] = i;
                ++count;
            }
    return count;
}
