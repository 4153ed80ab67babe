#pragma once
// A light description: a shared block whose first field is its reference count, with no
// virtual table, held through boost::intrusive_ptr. Only the sharing is here yet; the
// driver's lighting code adds the light's data.

#include <boost/intrusive_ptr.hpp>

namespace korin {
namespace video {

class CLight
{
public:
    CLight() : ReferenceCounter(0) {}
    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;

    int getReferenceCount() const { return ReferenceCounter; }

private:
    friend void intrusive_ptr_add_ref(CLight* light);
    friend void intrusive_ptr_release(CLight* light);

    int ReferenceCounter;
};

inline void intrusive_ptr_add_ref(CLight* light) { ++light->ReferenceCounter; }

// The last reference frees the block.
inline void intrusive_ptr_release(CLight* light)
{
    if (--light->ReferenceCounter == 0)
        delete light;
}

} // namespace video
} // namespace korin
