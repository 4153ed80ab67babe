#pragma once
// A registry of values addressed both by name and by a small numeric id.
// Textures, material renderers, global shader parameters and shaders are each kept
// in one: callers hold ids, the lowest free id is handed out again, and the id with
// all bits set (0xFFFF for 16-bit ids) means "absent".

#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"

namespace korin {
namespace core {
namespace detail {

// Property record of collections that attach nothing to their names.
struct SEmptyProperties
{
};

// How a collection sees its values: what an empty value is, and when a value is still used
// by somebody besides the collection (removal without force is then refused). Collections
// over other value types specialise it.
template <class T>
struct SIDedCollectionValueTraits;

// Counted objects held through intrusive pointers: the collection holds one reference, so a
// counter above 1 means another holder.
template <class U>
struct SIDedCollectionValueTraits<boost::intrusive_ptr<U>>
{
    typedef boost::intrusive_ptr<U> value_type;

    static const value_type& empty()
    {
        static const value_type none;
        return none;
    }
    static bool isEmpty(const value_type& value) { return !value; }
    template <class TProperties>
    static bool isInUse(const value_type& value, const TProperties&)
    {
        return value && value->getReferenceCount() != 1;
    }
};

template <class T, class TID = unsigned short, class TProperties = SEmptyProperties,
          class TValueTraits = SIDedCollectionValueTraits<T>>
class SIDedCollection
{
public:
    typedef T value_type;
    typedef TID id_type;
    typedef TProperties properties_type;

    static const TID InvalidId = static_cast<TID>(-1);

    // A name of the index. A managed text belongs to the collection and was allocated with new[].
    struct SName
    {
        SName(const char* text = nullptr, bool managed = false) : Text(text), Managed(managed) {}
        bool operator<(const SName& other) const { return std::strcmp(Text, other.Text) < 0; }

        const char* Text;
        // Set after the element is in the index, when the collection takes the text.
        mutable bool Managed;
    };

    struct SIdValue
    {
        SIdValue() : Properties(), Id(InvalidId) {}
        explicit SIdValue(TID id) : Properties(), Id(id) {}

        TProperties Properties;
        TID Id;
    };

    typedef std::map<SName, SIdValue, std::less<SName>, SAllocator<std::pair<const SName, SIdValue>>> NameIndex;
    typedef typename NameIndex::value_type NameElement;
    typedef typename NameIndex::const_iterator const_id_iterator;

    struct SEntry
    {
        SEntry(const T& value, NameElement* name) : Value(value), Name(name) {}

        T Value;
        // The entry's element of the name index; null for a free entry.
        NameElement* Name;
    };

    SIDedCollection() : NextId(0), Count(0) {}
    SIDedCollection(const SIDedCollection&) = delete;
    SIDedCollection& operator=(const SIDedCollection&) = delete;

    virtual ~SIDedCollection()
    {
        // Values first, then the table, then the names.
        for (SEntry& entry : Entries)
            entry.Value = TValueTraits::empty();
        Entries.clear();
        for (typename NameIndex::iterator it = Names.begin(); it != Names.end(); ++it)
            freeName(it->first);
        Names.clear();
    }

    // Adds `value` under `name` and returns its id: the lowest free one. With takeOwnership the
    // collection frees `name` (allocated with new[]) when the name leaves; otherwise the caller
    // keeps the text alive while it is in the collection. A name already present, a null name
    // or a full id range add nothing and give InvalidId (an owned text is then freed at once).
    TID insert(const char* name, const T& value, bool takeOwnership)
    {
        if (!name || NextId == InvalidId)
        {
            if (takeOwnership)
                freeName(SName(name, true));
            return InvalidId;
        }
        const TID id = NextId;
        std::pair<typename NameIndex::iterator, bool> added = Names.insert(NameElement(SName(name), SIdValue(id)));
        if (!added.second)
        {
            if (takeOwnership)
                freeName(SName(name, true));
            return InvalidId;
        }
        added.first->first.Managed = takeOwnership;
        ++Count;

        if (id < Entries.size())
        {
            // The new value is taken before the old one goes.
            Entries[id].Value = value;
            Entries[id].Name = &*added.first;
        }
        else
            Entries.push_back(SEntry(value, &*added.first));

        std::size_t next = static_cast<std::size_t>(id) + 1;
        while (next < Entries.size() && Entries[next].Name)
            ++next;
        NextId = static_cast<TID>(next);
        return id;
    }

    TID getId(const char* name) const
    {
        if (!name)
            return InvalidId;
        typename NameIndex::const_iterator it = Names.find(SName(name));
        return it == Names.end() ? InvalidId : it->second.Id;
    }

    // The value of the id; the empty value for a free entry or an id beyond the table.
    const T& get(TID id) const
    {
        if (static_cast<std::size_t>(id) >= Entries.size())
            return TValueTraits::empty();
        return Entries[id].Value;
    }

    // The name of an occupied id; null otherwise.
    const char* getName(TID id) const
    {
        const NameElement* element = findElement(id);
        return element ? element->first.Text : nullptr;
    }

    // The property record of an occupied id. An id that names no entry gets a scratch record
    // with the defaults, so that a stray id never reaches another entry's record.
    TProperties& getProperties(TID id)
    {
        NameElement* element = findElement(id);
        if (element)
            return element->second.Properties;
        static TProperties scratch;
        scratch = TProperties();
        return scratch;
    }
    const TProperties& getProperties(TID id) const { return const_cast<SIDedCollection*>(this)->getProperties(id); }

    bool rename(TID id, const char* newName, bool takeOwnership)
    {
        NameElement* element = findElement(id);
        if (!element || !newName)
            return false;
        std::pair<typename NameIndex::iterator, bool> added = Names.insert(NameElement(SName(newName), SIdValue(id)));
        if (!added.second)
            return false;
        eraseName(element);
        added.first->first.Managed = takeOwnership;
        Entries[id].Name = &*added.first;
        return true;
    }

    bool remove(TID id) { return remove(id, false); }

    bool remove(TID id, bool force)
    {
        NameElement* element = findElement(id);
        if (!element)
            return false;
        SEntry& entry = Entries[id];
        if (!force && TValueTraits::isInUse(entry.Value, element->second.Properties))
            return false;

        onRemove(id, entry.Value, element->second.Properties);

        eraseName(element);
        entry.Value = TValueTraits::empty();
        entry.Name = nullptr;

        if (id < NextId)
            NextId = id;
        --Count;

        // Trailing free entries go, unless nothing is left at all.
        std::size_t length = Entries.size();
        while (length > 0 && !Entries[length - 1].Name)
            --length;
        if (length > 0)
            Entries.resize(length, SEntry(TValueTraits::empty(), nullptr));
        return true;
    }

    // Removes every entry, in name order, that remove(id, force) lets go; returns their number.
    unsigned removeAll(bool force)
    {
        unsigned removed = 0;
        typename NameIndex::iterator it = Names.begin();
        while (it != Names.end())
        {
            const TID id = it->second.Id;
            ++it; // the element may be erased below
            if (remove(id, force))
                ++removed;
        }
        return removed;
    }
    unsigned removeAll() { return removeAll(false); }
    // Removes the entries that nobody but the collection holds.
    unsigned removeUnused() { return removeAll(false); }

    TID size() const { return Count; }
    TID getNextId() const { return NextId; }
    // Table length - 1: InvalidId while no table exists; removing entries never drops below 1.
    TID getMaxID() const { return static_cast<TID>(Entries.size() - 1); }

    const_id_iterator idBegin() const { return Names.begin(); }
    const_id_iterator idEnd() const { return Names.end(); }

protected:
    // Runs just before an entry leaves; owners that keep records of their own beside the
    // collection (slot tables, value storage) derive and release them here.
    virtual void onRemove(TID id, T& value, TProperties& properties)
    {
        (void)id;
        (void)value;
        (void)properties;
    }

private:
    NameElement* findElement(TID id) const
    {
        if (static_cast<std::size_t>(id) >= Entries.size())
            return nullptr;
        return Entries[id].Name;
    }

    static void freeName(const SName& name)
    {
        if (name.Managed)
            delete[] const_cast<char*>(name.Text);
    }

    void eraseName(NameElement* element)
    {
        const SName name = element->first;
        Names.erase(Names.find(name));
        freeName(name);
    }

    NameIndex Names;
    std::vector<SEntry, SAllocator<SEntry>> Entries;
    TID NextId;
    TID Count;
};

} // namespace detail
} // namespace core
} // namespace korin
