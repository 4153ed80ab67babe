#pragma once
// Intrusive reference counting: the base of nearly every engine object.

namespace korin {

// The counter alone; engine objects are never shared across threads, so it is a plain integer.
class IReferenceCountedBase
{
public:
    int getReferenceCount() const { return ReferenceCounter; }

protected:
    explicit IReferenceCountedBase(int start = 1) : ReferenceCounter(start) {}

    mutable int ReferenceCounter;
};

class IReferenceCounted : public IReferenceCountedBase
{
public:
    // Objects kept by their creator as a plain pointer start at 1; objects handed out through
    // boost::intrusive_ptr pass 0 so that the first pointer makes them 1.
    explicit IReferenceCounted(int start = 1) : IReferenceCountedBase(start) {}
    virtual ~IReferenceCounted() {}

    void grab() const { ++ReferenceCounter; }

    // Returns true when this call released the last reference and destroyed the object.
    bool drop() const
    {
        if (ReferenceCounter == 1)
        {
            ReferenceCounter = 0;
            IReferenceCounted* self = const_cast<IReferenceCounted*>(this);
            // onDelete runs while the object is still whole; nothing is read after the delete.
            self->onDelete();
            delete self;
            return true;
        }
        --ReferenceCounter;
        return false;
    }

protected:
    virtual void onDelete() {}
};

inline void intrusive_ptr_add_ref(const IReferenceCounted* object) { object->grab(); }
inline void intrusive_ptr_release(const IReferenceCounted* object) { object->drop(); }

// Empty marker base of engine objects in class trees (scene manager, scene nodes, animators).
class IObject
{
};

} // namespace korin
