#pragma once
// The player's collections: the growable array and the open hash table. Every block comes from
// the player's allocator and goes back with the exact byte size it was taken with. Array elements
// and table keys and values move by raw byte copy when a block is reallocated or rehashed, so
// their types must stay valid when their bytes move (no pointers into themselves).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

template<class T>
class array
{
public:
    array() : m_buffer(nullptr), m_size(0), m_buffer_size(0), m_buffer_not_owned(false) {}
    // Over a buffer of the user (a fixed buffer on the stack, for instance) that holds
    // `capacity` elements: the array never grows, shrinks or frees it.
    array(T* buffer, int capacity)
        : m_buffer(buffer), m_size(0), m_buffer_size(buffer ? capacity : 0), m_buffer_not_owned(true)
    {
    }
    array(const array& other) : array() { operator=(other); }
    // Most arrays of a short-lived script context never hold anything: they end without a
    // call into the allocator.
    ~array()
    {
        if (m_size != 0)
            resize(0);
        if (m_buffer)
            reserve(0);
    }

    array& operator=(const array& other)
    {
        if (this == &other)
            return *this;
        resize(0);
        if (!make_room(other.m_size))
            return *this;
        for (int i = 0; i < other.m_size; ++i)
            new (m_buffer + i) T(other.m_buffer[i]);
        m_size = other.m_size;
        return *this;
    }

    int size() const { return m_size; }
    int capacity() const { return m_buffer_size; }
    bool owns_buffer() const { return !m_buffer_not_owned; }
    T* data() const { return m_buffer; }
    // The index is not checked: callers hold it below the size.
    T& operator[](int index) { return m_buffer[index]; }
    const T& operator[](int index) const { return m_buffer[index]; }
    T& back() { return m_buffer[m_size - 1]; }

    // Shrinking destroys the tail and keeps the buffer. A buffer that the array does not own is
    // never grown: a size beyond it is refused (false, a log line). Shrinking and keeping the
    // size are in line (the script machine's value stack is resized on nearly every action,
    // often to the size it has); growth is not.
    [[gnu::always_inline]] bool resize(int n)
    {
        if (n < 0)
            n = 0;
        if (n < m_size)
        {
            for (int i = n; i < m_size; ++i)
                m_buffer[i].~T();
            m_size = n;
            return true;
        }
        if (n == m_size)
            return true;
        return grow(n);
    }

    // As resize, but the elements a growth adds are not value-initialised and a buffer that must
    // grow takes a block of exactly n: for trivially copyable elements that the caller writes at
    // once, before reading any. A buffer the array does not own is not grown, as with resize.
    bool resize_unfilled(int n)
    {
        static_assert(std::is_trivially_copyable_v<T>, "unfilled elements must be trivially copyable");
        if (n <= m_size)
            return resize(n);
        if (n > m_buffer_size)
        {
            if (m_buffer_not_owned || static_cast<unsigned long long>(n) * sizeof(T) > 0x7FFFFFFFULL)
                return refuse(n);
            T* block = static_cast<T*>(malloc_internal(byte_size(n), swf::MEMHINT_DEFAULT));
            if (!block)
                return refuse(n);
            if (m_size > 0)
                std::memcpy(static_cast<void*>(block), static_cast<const void*>(m_buffer), byte_size(m_size));
            if (m_buffer)
                free_internal(m_buffer, byte_size(m_buffer_size));
            m_buffer = block;
            m_buffer_size = n;
        }
        m_size = n;
        return true;
    }

    // Makes the buffer hold n elements (n at least the size); nothing for a buffer the array
    // does not own, or when the memory cannot be had.
    void reserve(int n)
    {
        if (m_buffer_not_owned || n < 0 || n < m_size)
            return;
        if (n == 0)
        {
            free_internal(m_buffer, byte_size(m_buffer_size));
            m_buffer = nullptr;
            m_buffer_size = 0;
            return;
        }
        if (static_cast<unsigned long long>(n) * sizeof(T) > 0x7FFFFFFFULL)
            return;
        void* block = m_buffer ? realloc_internal(m_buffer, byte_size(n), byte_size(m_buffer_size))
                               : malloc_internal(byte_size(n));
        if (!block)
            return;
        m_buffer = static_cast<T*>(block);
        m_buffer_size = n;
    }

    // In line while there is room; growing is not.
    [[gnu::always_inline]] bool push_back(const T& value)
    {
        if (m_size < m_buffer_size)
        {
            new (m_buffer + m_size) T(value);
            ++m_size;
            return true;
        }
        return push_back_grow(value);
    }

    // The element made in place from the arguments, with no temporary to copy; as push_back
    // otherwise.
    template <class... A>
    [[gnu::always_inline]] bool emplace_back(const A&... args)
    {
        if (m_size < m_buffer_size)
        {
            new (m_buffer + m_size) T(args...);
            ++m_size;
            return true;
        }
        return push_back_grow(T(args...));
    }

    void pop_back()
    {
        if (m_size > 0)
            resize(m_size - 1);
    }

    // Removes the element at the index; the others stay in order.
    void remove(int index)
    {
        if (index < 0 || index >= m_size)
            return;
        m_buffer[index].~T();
        if (index < m_size - 1)
            std::memmove(static_cast<void*>(m_buffer + index), static_cast<const void*>(m_buffer + index + 1),
                         byte_size(m_size - 1 - index));
        --m_size;
    }

    void clear() { resize(0); }

    void release_buffer()
    {
        resize(0);
        if (!m_buffer_not_owned)
            reserve(0);
    }

    // Empties the array for a refill. A buffer from the host is kept, so that the next fill
    // neither allocates nor touches fresh pages; one from the allocator's slabs is given back,
    // as the slabs go when the allocator closes.
    void clear_for_refill()
    {
        if (comes_from_host(byte_size(m_buffer_size)))
            clear();
        else
            release_buffer();
    }

private:
    static std::size_t byte_size(int count) { return static_cast<std::size_t>(count) * sizeof(T); }

    [[gnu::noinline]] bool grow(int n)
    {
        if (n != 0 && n > m_buffer_size)
        {
            reserve(n + n / 2);
            if (n > m_buffer_size)
                return refuse(n);
        }
        for (int i = m_size; i < n; ++i)
            new (m_buffer + i) T();
        m_size = n;
        return true;
    }

    [[gnu::noinline]] bool push_back_grow(const T& value)
    {
        const int new_size = m_size + 1;
        if (new_size > m_buffer_size)
        {
            // The value may live in this array's own buffer, which the growth moves.
            if (&value >= m_buffer && &value < m_buffer + m_size)
            {
                const T copy(value);
                return push_back_grow(copy);
            }
            reserve(new_size + new_size / 2);
            if (new_size > m_buffer_size)
                return refuse(new_size);
        }
        new (m_buffer + m_size) T(value);
        m_size = new_size;
        return true;
    }

    bool make_room(int n)
    {
        if (n > m_buffer_size)
            reserve(n);
        return n <= m_buffer_size || refuse(n);
    }

    bool refuse(int n) const
    {
        log_error("array: no room for %d elements (capacity %d%s)\n", n, m_buffer_size,
                  m_buffer_not_owned ? ", buffer not owned" : "");
        return false;
    }

    T* m_buffer;
    int m_size;
    int m_buffer_size;
    bool m_buffer_not_owned;
};

// Frees a buffer of plain elements (size 0: the allocator finds its class).
template<class T>
void destructp(T* buffer, int count)
{
    (void)count;
    if (buffer)
        free_internal(buffer, 0);
}

// Over the bytes of the key, from the last to the first.
template<class K>
struct fixed_size_hash
{
    std::uint32_t operator()(const K& key) const
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&key);
        std::uint32_t h = 5381;
        for (std::size_t i = sizeof(K); i > 0; --i)
            h = h * 65599 + bytes[i - 1];
        return h;
    }
};

// Over the characters of a zu_string, from the last to the first; nothing is cached.
template<class K>
struct string_hash_functor
{
    std::uint32_t operator()(const K& key) const
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(key.c_str());
        std::uint32_t h = 5381;
        for (int i = key.length(); i > 0; --i)
            h = (h * 33) ^ bytes[i - 1];
        return h;
    }
};

// The case-insensitive hash cached in the string.
template<class K>
struct stringi_hash_functor
{
    std::uint32_t operator()(const K& key) const { return static_cast<std::uint32_t>(key.get_hashi()); }
};

template<class K>
struct string_pointer_hash_functor
{
    std::uint32_t operator()(const K& key) const
    {
        return key.m_string ? static_cast<std::uint32_t>(key.m_string->get_hashi()) : 0;
    }
};

template<class K>
struct default_hash_functor
{
    typedef fixed_size_hash<K> type;
};
template<>
struct default_hash_functor<zu_string>
{
    typedef string_hash_functor<zu_string> type;
};
template<>
struct default_hash_functor<zu_stringi>
{
    typedef stringi_hash_functor<zu_stringi> type;
};
template<>
struct default_hash_functor<stringi_pointer>
{
    typedef string_pointer_hash_functor<stringi_pointer> type;
};

// Which slots of a hash block are in use, as bits (1 = in use) in levels of 64-bit words: each
// level above the first has a bit per word of the level below, set when that word is full. The
// first free slot at or after a position is then found in a few word steps however long the run
// of used slots before it: a key added again and again piles its entries into one such run, and
// stepping over the run slot by slot made every add, and every rehash, take time in proportion
// to the repeats so far. The index decides nothing: it finds exactly the slot the linear step
// from the home slot finds.
struct slot_index
{
    static constexpr int s_max_levels = 6;

    // Words of each level for a block of `capacity` slots (a power of two of at least 4).
    static int levels(int capacity, int* counts)
    {
        int n = 0;
        long long bits = capacity;
        do
        {
            counts[n] = static_cast<int>((bits + 63) / 64);
            bits = counts[n];
            ++n;
        } while (bits > 1 && n < s_max_levels);
        return n;
    }
    static std::size_t words(int capacity)
    {
        int counts[s_max_levels];
        const int n = levels(capacity, counts);
        std::size_t total = 0;
        for (int i = 0; i < n; ++i)
            total += static_cast<std::size_t>(counts[i]);
        return total;
    }

    // All slots free; the bits past the last slot of each level read as in use.
    static void reset(std::uint64_t* w, int capacity)
    {
        int counts[s_max_levels];
        const int n = levels(capacity, counts);
        long long bits = capacity;
        for (int level = 0; level < n; ++level)
        {
            std::memset(w, 0, static_cast<std::size_t>(counts[level]) * sizeof(std::uint64_t));
            if (bits % 64 != 0)
                w[counts[level] - 1] = ~0ULL << (bits % 64);
            w += counts[level];
            bits = counts[level];
        }
    }

    static void set_used(std::uint64_t* w, int capacity, int index, bool used)
    {
        int counts[s_max_levels];
        const int n = levels(capacity, counts);
        long long bit = index;
        for (int level = 0; level < n; ++level)
        {
            std::uint64_t& word = w[bit >> 6];
            const bool was_full = word == ~0ULL;
            if (used)
                word |= 1ULL << (bit & 63);
            else
                word &= ~(1ULL << (bit & 63));
            // The level above changes only when this word turns full or stops being full.
            if ((word == ~0ULL) == was_full)
                return;
            w += counts[level];
            bit >>= 6;
        }
    }

    // The first free slot in [from, capacity), or -1.
    static int first_free(const std::uint64_t* w, int capacity, int from)
    {
        int counts[s_max_levels];
        const int n = levels(capacity, counts);
        const std::uint64_t* base[s_max_levels];
        for (int level = 0; level < n; ++level)
        {
            base[level] = w;
            w += counts[level];
        }
        return find(base, counts, n, 0, from);
    }

private:
    static int find(const std::uint64_t* const* base, const int* counts, int n, int level, long long from)
    {
        if (from >= static_cast<long long>(counts[level]) * 64)
            return -1;
        const long long word = from >> 6;
        const std::uint64_t open = ~base[level][word] & (~0ULL << (from & 63));
        if (open)
            return static_cast<int>(word * 64 + __builtin_ctzll(open));
        if (level + 1 >= n)
            return -1;
        // The next word of this level with a free bit, from the level above.
        const int next = find(base, counts, n, level + 1, word + 1);
        if (next < 0)
            return -1;
        return static_cast<int>(static_cast<long long>(next) * 64 + __builtin_ctzll(~base[level][next]));
    }
};

// Open hash table in one block: chains of keys with the same home slot live inside the block,
// linked by slot index; the table doubles once more than two thirds of its slots are in use.
template<class K, class V, class F = typename default_hash_functor<K>::type>
class hash
{
public:
    struct entry
    {
        // -2 empty, -1 end of chain, otherwise the next slot of the chain.
        int next_in_chain;
        // -1 in a slot in use marks a removed chain head that still links its chain.
        int hash_value;
        K first;
        V second;

        bool is_empty() const { return next_in_chain == -2; }
        bool is_live() const { return next_in_chain != -2 && hash_value != -1; }
    };

    class iterator
    {
    public:
        iterator(const hash* table, int index) : m_table(table), m_index(index) { skip(); }
        entry& operator*() const { return m_table->slot(m_index); }
        entry* operator->() const { return &m_table->slot(m_index); }
        iterator& operator++()
        {
            ++m_index;
            skip();
            return *this;
        }
        bool operator==(const iterator& other) const { return m_table == other.m_table && m_index == other.m_index; }
        bool operator!=(const iterator& other) const { return !(*this == other); }
        int get_index() const { return m_index; }

    private:
        void skip()
        {
            const int end = m_table->slot_count();
            while (m_index < end && !m_table->slot(m_index).is_live())
                ++m_index;
            if (m_index > end)
                m_index = end;
        }

        const hash* m_table;
        int m_index;
    };

    hash() : m_table(nullptr) {}
    hash(const hash& other) : m_table(nullptr) { operator=(other); }
    ~hash() { clear(); }

    hash& operator=(const hash& other)
    {
        if (this == &other)
            return *this;
        clear();
        if (other.m_table)
        {
            set_raw_capacity(other.m_table->size_mask + 1);
            for (const entry& e : other)
                add(e.first, e.second);
        }
        return *this;
    }

    int size() const { return m_table ? m_table->entry_count : 0; }
    // Slots in the block; 0 without a block.
    int capacity() const { return m_table ? m_table->size_mask + 1 : 0; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, slot_count()); }
    entry& slot(int index) const { return entries()[index]; }

    // Inserts a key that is not in the table (a present key gets a second entry: use set).
    void add(const K& key, const V& value)
    {
        entry* e = place(hash_of(key));
        if (!e)
            return;
        new (&e->first) K(key);
        new (&e->second) V(value);
    }

    // Assigns the value when the key is present, else adds it.
    void set(const K& key, const V& value)
    {
        const int index = find_index(key);
        if (index >= 0)
            slot(index).second = value;
        else
            add(key, value);
    }

    int find_index(const K& key) const
    {
        if (!m_table)
            return -1;
        return find_index_hashed(key, hash_of(key));
    }

    // The slot of the key, found or, when absent, added with the value (*added tells which),
    // for one hashing and one search; -1 when there is no room for it.
    int find_or_add(const K& key, const V& value, bool* added)
    {
        const int hash_value = hash_of(key);
        const int index = m_table ? find_index_hashed(key, hash_value) : -1;
        *added = index < 0;
        if (index >= 0)
            return index;
        entry* e = place(hash_value);
        if (!e)
            return -1;
        new (&e->first) K(key);
        new (&e->second) V(value);
        return static_cast<int>(e - entries());
    }

private:
    int find_index_hashed(const K& key, int hash_value) const
    {
        const int home = hash_value & m_table->size_mask;
        const entry* e = &slot(home);
        if (e->is_empty())
            return -1;
        if (e->hash_value != -1 && (e->hash_value & m_table->size_mask) != home)
            return -1;
        int index = home;
        // A chain never holds more entries than the table has slots.
        for (int steps = 0; steps <= m_table->size_mask; ++steps)
        {
            e = &slot(index);
            if (e->hash_value == hash_value && e->first == key)
                return index;
            if (e->next_in_chain < 0)
                return -1;
            index = e->next_in_chain;
        }
        return -1;
    }

public:
    // True when present; the value is copied out when `out` is not null.
    bool get(const K& key, V* out) const
    {
        const int index = find_index(key);
        if (index < 0)
            return false;
        if (out)
            *out = slot(index).second;
        return true;
    }

    void remove(const K& key)
    {
        const int index = find_index(key);
        if (index >= 0)
            remove_at(index);
    }

    // Removes the entry in the slot, which find_index gave and nothing has changed since.
    void remove_at(int index)
    {
        entry& e = slot(index);
        const int home = e.hash_value & m_table->size_mask;
        if (home == index)
        {
            if (e.next_in_chain == -1)
                destroy(e);
            else
            {
                e.first.~K();
                e.second.~V();
                e.hash_value = -1;
            }
        }
        else
        {
            int previous = home;
            while (slot(previous).next_in_chain != index)
                previous = slot(previous).next_in_chain;
            slot(previous).next_in_chain = e.next_in_chain;
            destroy(e);
        }
        m_table->entry_count--;
    }

    void clear()
    {
        if (!m_table)
            return;
        for (int i = 0; i <= m_table->size_mask; ++i)
        {
            entry& e = slot(i);
            if (e.is_live())
                destroy(e);
        }
        free_internal(m_table, block_size(m_table->size_mask + 1));
        m_table = nullptr;
    }

    // Empties the table for a refill, as array::clear_for_refill does: a block from the host is
    // kept, one from the allocator's slabs is given back.
    void clear_for_refill()
    {
        if (!m_table || !comes_from_host(block_size(m_table->size_mask + 1)))
        {
            clear();
            return;
        }
        remove_all();
    }

    // Rehashes into a block of the smallest power of two not below n (at least 4); n <= 0 clears.
    void set_raw_capacity(int n)
    {
        if (n <= 0)
        {
            clear();
            return;
        }
        int capacity = 4;
        if (n > 4)
        {
            capacity = static_cast<int>(std::exp2(static_cast<int>(std::log2(static_cast<float>(n - 1)) + 1.0f)));
            // Single-precision rounding must never give a block below the request.
            while (capacity < n && capacity < (1 << 29))
                capacity *= 2;
        }
        if (m_table && m_table->size_mask + 1 == capacity)
            return;
        if (capacity < n || static_cast<unsigned long long>(block_size(capacity)) > 0x7FFFFFFFULL)
        {
            log_error("hash: a table of %d slots is too large\n", n);
            return;
        }
        table* fresh = static_cast<table*>(malloc_internal(block_size(capacity)));
        if (!fresh)
        {
            log_error("hash: no memory for a table of %d slots\n", capacity);
            return;
        }
        fresh->entry_count = 0;
        fresh->size_mask = capacity - 1;
        entry* fresh_entries = entries_of(fresh);
        for (int i = 0; i < capacity; ++i)
        {
            fresh_entries[i].next_in_chain = -2;
            fresh_entries[i].hash_value = 0;
        }
        table* old = m_table;
        m_table = fresh;
        slot_index::reset(used_slots(), capacity);
        if (old)
        {
            entry* old_entries = entries_of(old);
            for (int i = 0; i <= old->size_mask; ++i)
            {
                entry& e = old_entries[i];
                if (!e.is_live())
                    continue;
                // Keys and values move by their bytes, as array elements do: no copy, no
                // second hashing (the stored value is what the functor gave).
                entry* moved = place(e.hash_value);
                if (!moved)
                {
                    e.first.~K();
                    e.second.~V();
                    continue;
                }
                std::memcpy(static_cast<void*>(&moved->first), static_cast<const void*>(&e.first), sizeof(K));
                std::memcpy(static_cast<void*>(&moved->second), static_cast<const void*>(&e.second), sizeof(V));
            }
            free_internal(old, block_size(old->size_mask + 1));
        }
    }

private:
    struct table
    {
        int entry_count;
        int size_mask;
    };

    static constexpr std::size_t s_entries_offset = (sizeof(table) + alignof(entry) - 1) / alignof(entry) * alignof(entry);

    // The slots, then the index of the slots in use (slot_index), in the one block.
    static std::size_t index_offset(int capacity)
    {
        const std::size_t end = s_entries_offset + static_cast<std::size_t>(capacity) * sizeof(entry);
        return (end + alignof(std::uint64_t) - 1) / alignof(std::uint64_t) * alignof(std::uint64_t);
    }
    static std::size_t block_size(int capacity)
    {
        return index_offset(capacity) + slot_index::words(capacity) * sizeof(std::uint64_t);
    }
    std::uint64_t* used_slots() const
    {
        return reinterpret_cast<std::uint64_t*>(reinterpret_cast<char*>(m_table) + index_offset(slot_count()));
    }
    void mark(int index, bool used) { slot_index::set_used(used_slots(), slot_count(), index, used); }
    static entry* entries_of(table* t)
    {
        return reinterpret_cast<entry*>(reinterpret_cast<char*>(t) + s_entries_offset);
    }
    entry* entries() const { return entries_of(m_table); }

    // Every slot empty again, the block kept.
    void remove_all()
    {
        for (int i = 0; i <= m_table->size_mask; ++i)
        {
            entry& e = slot(i);
            if (e.is_live())
                destroy(e);
            else
            {
                // A removed chain head holds no key or value: the slot is simply free again.
                e.next_in_chain = -2;
                e.hash_value = 0;
            }
        }
        slot_index::reset(used_slots(), slot_count());
        m_table->entry_count = 0;
    }
    int slot_count() const { return m_table ? m_table->size_mask + 1 : 0; }

    // The slot for a new entry of this hash value, its links set and its key and value left to
    // the caller; the table grows first when more than two thirds are in use, and an occupant
    // that is in the way moves (by its bytes) to the first free slot after the home slot.
    entry* place(int hash_value)
    {
        if (!m_table)
            set_raw_capacity(8);
        else if (m_table->entry_count * 3 > (m_table->size_mask + 1) * 2)
            set_raw_capacity((m_table->size_mask + 1) * 2);
        if (!m_table)
        {
            log_error("hash: no memory for a table\n");
            return nullptr;
        }
        const int home = hash_value & m_table->size_mask;
        entry& natural = slot(home);
        if (natural.is_empty() || natural.hash_value == -1)
        {
            // An empty slot starts a chain; a removed head is filled and keeps its chain.
            m_table->entry_count++;
            if (natural.is_empty())
            {
                natural.next_in_chain = -1;
                mark(home, true);
            }
            natural.hash_value = hash_value;
            return &natural;
        }
        // The first free slot stepping on from the home slot, wrapping at the end of the block.
        int blank = home < m_table->size_mask ? slot_index::first_free(used_slots(), slot_count(), home + 1) : -1;
        if (blank < 0)
            blank = slot_index::first_free(used_slots(), slot_count(), 0);
        if (blank < 0 || blank == home)
        {
            // Removed chain heads can fill every slot the load count does not see: a rehash
            // into a larger block drops them, and the search cannot run forever.
            const int full_capacity = m_table->size_mask + 1;
            set_raw_capacity(full_capacity * 2);
            if (m_table && m_table->size_mask + 1 > full_capacity)
                return place(hash_value);
            log_error("hash: no room for a new entry\n");
            return nullptr;
        }
        m_table->entry_count++;
        mark(blank, true);
        entry& free_slot = slot(blank);
        const int occupant_home = natural.hash_value & m_table->size_mask;
        std::memcpy(static_cast<void*>(&free_slot), static_cast<const void*>(&natural), sizeof(entry));
        if (occupant_home == home)
        {
            // The new entry heads the chain; the old head becomes its first follower.
            natural.next_in_chain = blank;
        }
        else
        {
            // The occupant follows another chain: it moved to the free slot, its chain is relinked.
            int previous = occupant_home;
            while (slot(previous).next_in_chain != home)
                previous = slot(previous).next_in_chain;
            slot(previous).next_in_chain = blank;
            natural.next_in_chain = -1;
        }
        natural.hash_value = hash_value;
        return &natural;
    }

    // The functor's value, with -1 moved off the marked-head value.
    static int hash_of(const K& key)
    {
        const int h = static_cast<int>(F()(key));
        return h == -1 ? -32769 : h;
    }

    void destroy(entry& e)
    {
        e.first.~K();
        e.second.~V();
        e.next_in_chain = -2;
        e.hash_value = 0;
        mark(static_cast<int>(&e - entries()), false);
    }

    table* m_table;
};

} // namespace reel
