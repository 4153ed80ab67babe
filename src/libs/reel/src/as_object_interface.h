#pragma once
// The base of every script object and display object. The base answers its type test with
// false; each class answers for its own kind, so a checked cast passes only the right one.

#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class as_object_interface : public ref_counted
{
public:
    // True when the object is of the class with that script type code or derives from it.
    virtual bool is(int code) const
    {
        (void)code;
        return false;
    }
};

} // namespace reel
