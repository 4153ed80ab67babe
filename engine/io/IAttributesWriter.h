#pragma once
// Stores an attribute set in some form.

namespace korin {
namespace io {

class IAttributes;

class IAttributesWriter
{
public:
    virtual ~IAttributesWriter() {}
    virtual bool write(IAttributes* attributes) = 0;
};

} // namespace io
} // namespace korin
