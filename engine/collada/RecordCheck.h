#pragma once
// Range checks of record pointers, arrays and texts against the regions of one loaded file.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/collada/ResFile.h"
#include "engine/collada/SColladaRecords.h"

namespace korin {
namespace collada {

// Checks record ranges of one file before the post-load step or the scene builder follows them.
class RecordCheck
{
public:
    explicit RecordCheck(const res::File& file) : File(file) {}

    // Records are 4-byte aligned: a pointer off that alignment is refused like one outside.
    template <class T>
    bool at(const Ptr32<T>& pointer, std::uint64_t size = sizeof(T)) const
    {
        constexpr std::uint32_t align = std::is_void_v<T> ? 1 : alignof(std::conditional_t<std::is_void_v<T>, char, T>);
        return pointer.Value && pointer.Value % align == 0 && File.contains(pointer.Value, size);
    }
    template <class T>
    bool library(const Library<T>& library) const
    {
        if (library.Count < 0)
            return false;
        return library.Count == 0 || at(library.Data, std::uint64_t(library.Count) * sizeof(T));
    }
    // A null text or one that ends inside its region.
    bool text(const Text& text) const
    {
        if (!text.Value)
            return true;
        const std::uint64_t span = File.spanFrom(text.Value);
        return span && std::memchr(text.get(), 0, span) != nullptr;
    }

private:
    const res::File& File;
};

// The first node of that id in pre-order below `nodes`, following only arrays that lie in the
// file. A hostile file may nest deeply or point a child array back at an ancestor's: the walk
// goes 64 levels down and visits at most a million nodes.
SNode* findCheckedNode(const RecordCheck& check, Library<SNode>& nodes, const char* id);

} // namespace collada
} // namespace korin
