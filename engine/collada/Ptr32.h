#pragma once
// 32-bit slots for a 64-bit host.
//
// A resource file is one pre-laid-out memory image whose pointer fields are 32 bits wide, and
// the engine later stores its own objects in some of those fields. To keep the file's bytes
// exact on a 64-bit host, no 64-bit pointer ever goes into a record:
// - images, removable chunks and animation segment buffers live in one process-wide arena of
//   less than 4 GiB; a relocated pointer field holds the arena offset of its target (0 is
//   null) and is read through `Ptr32<T>`, which adds the arena's base on access;
// - engine objects stored in record fields (textures, buffers, attribute maps, strings) go
//   through a process-wide handle table; the field holds a `Handle32<T>` (0 is null).
// Records are declared with these two types and every size and field offset is checked at
// compile time, so the structs can be laid over the image exactly as stored.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korin {
namespace res {

// The arena: blocks whose offsets fit 32 bits. Offset 0 is never handed out. Freed memory stays
// with the process, like a heap's, so that loading a file again touches no fresh pages.
class Arena
{
public:
    // The arena's base address; reserved on first use.
    static unsigned char* base() { return Base ? Base : reserve(); }
    // The number of bytes reserved (0 when nothing could be reserved).
    static std::uint64_t capacity();
    // A block of `size` bytes (16-byte aligned), zero-filled unless the caller overwrites it
    // whole at once; 0 when there is no room.
    static std::uint32_t allocate(std::uint64_t size, bool zeroed = true);
    // Returns a block to the arena; 0 is ignored.
    static void free(std::uint32_t offset);
    // The size a block was allocated with, 0 when the offset starts no block.
    static std::uint32_t blockSize(std::uint32_t offset);
    // Whether [pointer, pointer + size) lies inside the arena.
    static bool contains(const void* pointer, std::uint64_t size = 1);
    // The arena offset of an address inside the arena, 0 for null or an address outside.
    static std::uint32_t offsetOf(const void* pointer);
    static void* at(std::uint32_t offset) { return offset ? base() + offset : nullptr; }

private:
    static unsigned char* reserve();
    static inline unsigned char* Base = nullptr;
};

// A relocated pointer field: the arena offset of the target, or 0.
template <class T>
struct Ptr32
{
    std::uint32_t Value;

    T* get() const { return static_cast<T*>(Arena::at(Value)); }
    T* operator->() const { return get(); }
    std::add_lvalue_reference_t<T> operator*() const { return *get(); }
    std::add_lvalue_reference_t<T> operator[](std::ptrdiff_t i) const { return get()[i]; }
    explicit operator bool() const { return Value != 0; }
    void set(const T* target) { Value = Arena::offsetOf(target); }
    // The field read as the file stored it (an index, say, before the post-load step).
    std::int32_t asIndex() const { return static_cast<std::int32_t>(Value); }
};

// The process-wide table of engine objects referred to from records.
class HandleTable
{
public:
    // A new handle for a non-null object of the type `tag` stands for; 0 for null or when the
    // table is full.
    static std::uint32_t add(void* object, const void* tag);
    // The object, or null for 0, a handle that has been removed, or one of another type.
    static void* get(std::uint32_t handle, const void* tag);
    // Forgets the handle; 0, stale handles and handles of another type are ignored.
    static void remove(std::uint32_t handle, const void* tag);
    // Live handles, for tests and leak checks.
    static std::size_t size();
};

// One address per type, telling handles of different types apart.
template <class T>
struct HandleTag
{
    static inline const char Tag = 0;
};

// A record field holding an engine object through the handle table. The field does not own
// the object by itself: whoever stores one says what reference it holds.
template <class T>
struct Handle32
{
    std::uint32_t Value;

    T* get() const { return static_cast<T*>(HandleTable::get(Value, &HandleTag<T>::Tag)); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Replaces the field (forgetting the previous handle) with a handle of the object.
    void reset(T* object = nullptr)
    {
        HandleTable::remove(Value, &HandleTag<T>::Tag);
        Value = object ? HandleTable::add(const_cast<void*>(static_cast<const void*>(object)), &HandleTag<T>::Tag) : 0;
    }
};

static_assert(sizeof(Ptr32<int>) == 4 && sizeof(Handle32<int>) == 4, "record slots are 32 bits");

} // namespace res
} // namespace korin
