#pragma once
// Interned names: one stored copy per distinct text, shared by counted handles.
// Names that the engine compares and stores many times (shader parameters,
// techniques, material renderers) are held as SSharedString so that equal names
// share one entry and compare by pointer.

#include <cstring>

namespace korin {
namespace core {
namespace detail {

// One element of the process-wide set of stored texts.
struct SSharedStringHeapEntry
{
    // One stored text: a count followed by the zero-terminated characters, in one block.
    struct SData
    {
        // Number of handles that refer to this entry; 0 when it is created.
        int Count;

        const char* getText() const { return reinterpret_cast<const char*>(this + 1); }
        char* getText() { return reinterpret_cast<char*>(this + 1); }

        // The entry whose text equals `text`. When none is stored: a new entry (count 0)
        // when `create` is true, else null. Null for a null or empty text, and while the
        // heap does not exist (before the engine starts or after it ended).
        static SData* get(const char* text, bool create);

        // Removes the entry from the set (when it is there) and frees it.
        static void release(SData* data);
    };

    SData* Data;
};

} // namespace detail

class SSharedString
{
public:
    typedef detail::SSharedStringHeapEntry::SData SData;

    SSharedString() : Data(nullptr) {}
    SSharedString(const char* text) : Data(nullptr) { assign(text); }
    SSharedString(const SSharedString& other) : Data(other.Data)
    {
        if (Data)
            ++Data->Count;
    }
    ~SSharedString() { drop(Data); }

    SSharedString& operator=(const char* text)
    {
        assign(text);
        return *this;
    }
    SSharedString& operator=(const SSharedString& other)
    {
        // Count the new entry first: assigning a handle to itself keeps the entry alive.
        if (other.Data)
            ++other.Data->Count;
        SData* old = Data;
        Data = other.Data;
        drop(old);
        return *this;
    }

    // The text; the empty string holds no entry and reads as "".
    const char* c_str() const { return Data ? Data->getText() : ""; }
    bool empty() const { return Data == nullptr; }
    // The shared entry itself (null for the empty string); equal texts give equal entries.
    const SData* getData() const { return Data; }

    // Ordered by text, so maps keyed by shared strings are ordered by name.
    bool operator<(const SSharedString& other) const { return std::strcmp(c_str(), other.c_str()) < 0; }
    // Equal texts always share one entry.
    bool operator==(const SSharedString& other) const { return Data == other.Data; }
    bool operator!=(const SSharedString& other) const { return Data != other.Data; }

private:
    void assign(const char* text)
    {
        SData* data = SData::get(text, true);
        if (data)
            ++data->Count;
        SData* old = Data;
        Data = data;
        drop(old);
    }

    static void drop(SData* data)
    {
        if (data && --data->Count == 0)
            SData::release(data);
    }

    SData* Data;
};

// Registers the heap's start-up step with the engine's steps, once; returns 0. Sources that
// need shared strings during start-up call it from their static initialisers before they
// register their own steps, so that the heap starts first and ends last.
int registerSharedStringHeapInit();

// The heap's start-up step: creates the set (true) or frees it (false).
void initSharedStringHeap(bool start);

} // namespace core
} // namespace korin
