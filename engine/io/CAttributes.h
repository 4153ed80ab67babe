#pragma once
// The attribute set: a tree of named groups, each an ordered list of attributes.

#include <vector>

#include "engine/io/IAttributes.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace io {

class CAttributes : public IAttributes
{
public:
    // Takes a reference to the driver (which may be null) and hands it to every texture and
    // light attribute it creates.
    explicit CAttributes(video::IVideoDriver* driver = nullptr);
    ~CAttributes() override;
    CAttributes(const CAttributes&) = delete;
    CAttributes& operator=(const CAttributes&) = delete;

    int getAttributeCount() const override;
    const char* getAttributeName(int index) override;
    E_ATTRIBUTE_VALUE_TYPE getAttributeType(const char* attributeName) override;
    E_ATTRIBUTE_VALUE_TYPE getAttributeType(int index) override;
    const wchar_t* getAttributeTypeString(const char* attributeName) override;
    const wchar_t* getAttributeTypeString(int index) override;
    bool existsAttribute(const char* attributeName) override;
    int findAttribute(const char* attributeName) override;
    void clear() override;

    void push(const char* groupName) override;
    void push(const char* groupName, int number) override;
    void push(int number) override;
    void pop() override;
    int getGroupsCount() const override;
    void setGroup(int index) override;
    const char* getGroupName() const override;

    KORIN_ATTRIBUTE_FAMILIES_DECL(override)

    // The attribute itself, for callers that need more than the typed operations; null when
    // missing. The set keeps its reference.
    IAttribute* getAttributeP(const char* attributeName) const;
    IAttribute* getAttributeP(int index) const;

private:
    // One group: its attributes and child groups, each list entry holding one reference.
    struct SContext : public IReferenceCounted
    {
        SContext(const char* name, SContext* parent) : Name(name ? name : ""), Parent(parent) {}
        ~SContext() override { clear(); }
        void clear();

        core::stringc Name;
        std::vector<IAttribute*, core::SAllocator<IAttribute*>> Attributes;
        std::vector<SContext*, core::SAllocator<SContext*>> Children;
        SContext* Parent;
    };

    // Adds the attribute (nothing for null) and returns it.
    IAttribute* append(IAttribute* attribute);
    // Index of the first attribute of that name in the current group; -1 when missing.
    int indexOf(const char* attributeName) const;
    // Releases and removes the first attribute of that name.
    void removeAttribute(const char* attributeName);
    // A new attribute of the class over the value; texture and light attributes get the driver too.
    template <class Class, class Value> IAttribute* create(const char* attributeName, const Value& value, bool flag);
    // Set by name or by index for the narrow and the wide text family.
    template <class Char> void setText(const char* attributeName, const Char* value);
    template <class Char> void setText(int index, const Char* value);

    SContext Root;
    SContext* Current;
    video::IVideoDriver* Driver;
};

} // namespace io
} // namespace korin
