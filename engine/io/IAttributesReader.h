#pragma once
// Fills an attribute set from some stored form.

namespace korin {
namespace io {

class IAttributes;

class IAttributesReader
{
public:
    virtual ~IAttributesReader() {}
    virtual bool read(IAttributes* attributes) = 0;
};

} // namespace io
} // namespace korin
