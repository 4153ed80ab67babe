/*
 * Declares the abstract interface through which engine objects store typed settings and read them
 * back. One macro lists the value operations, so the interface expands it with "= 0" and an
 * implementing set with "override", and a signature that differs between the two fails to compile.
 * Calls share one piece of state, the current group: push and setGroup move down, pop moves up,
 * and names and indexes are looked up where that leaves off. Getters carry the type in their name
 * because C++ cannot overload on the result alone, while setAttribute is chosen by the type of the
 * value passed.
 */
#pragma once
// The engine's typed property bag: scene nodes, animators, materials, textures and lights
// write their settings into one and read them back. Attributes keep their insertion order
// inside a tree of named groups; every operation works on the current group.
// Reads never fail: a missing attribute gives the family's default, a mismatched type is
// converted by the attribute.

#include "engine/io/IAttribute.h"

namespace korin {
namespace io {

// Declares the six operations of one value family: add, add from text, set by name, get by
// name, get by index, set by index.
#define KORIN_ATTRIBUTE_FAMILY_DECL(ParamType, ResultType, Suffix, Pure)                                      \
    virtual void add##Suffix(const char* attributeName, ParamType value, bool flag = false) Pure;              \
    virtual void addStringAs##Suffix(const char* attributeName, const wchar_t* value, bool flag = false) Pure; \
    virtual void setAttribute(const char* attributeName, ParamType value) Pure;                                \
    virtual ResultType get##Suffix(const char* attributeName) Pure;                                            \
    virtual ResultType get##Suffix(int index) Pure;                                                            \
    virtual void setAttribute(int index, ParamType value) Pure;

// Every family in slot order; `Pure` is "= 0" for the interface and "override" for a set.
#define KORIN_ATTRIBUTE_FAMILIES_DECL(Pure)                                                                       \
    KORIN_ATTRIBUTE_FAMILY_DECL(int, int, Int, Pure)                                                              \
    KORIN_ATTRIBUTE_FAMILY_DECL(float, float, Float, Pure)                                                        \
                                                                                                                  \
    virtual void addString(const char* attributeName, const char* value, bool flag = false) Pure;                 \
    virtual void setAttribute(const char* attributeName, const char* value) Pure;                                 \
    virtual core::stringc getString(const char* attributeName) Pure;                                              \
    virtual void getString(const char* attributeName, char* target) Pure;                                         \
    virtual core::stringc getString(int index) Pure;                                                              \
    virtual void setAttribute(int index, const char* value) Pure;                                                 \
                                                                                                                  \
    virtual void addString(const char* attributeName, const wchar_t* value, bool flag = false) Pure;              \
    virtual void setAttribute(const char* attributeName, const wchar_t* value) Pure;                              \
    virtual core::stringw getStringW(const char* attributeName) Pure;                                             \
    virtual void getStringW(const char* attributeName, wchar_t* target) Pure;                                     \
    virtual core::stringw getStringW(int index) Pure;                                                             \
    virtual void setAttribute(int index, const wchar_t* value) Pure;                                              \
                                                                                                                  \
    virtual void addBinary(const char* attributeName, void* data, int dataSizeInBytes, bool flag = false) Pure;  \
    virtual void addStringAsBinary(const char* attributeName, const wchar_t* value, bool flag = false) Pure;      \
    virtual void setAttribute(const char* attributeName, void* data, int dataSizeInBytes) Pure;                   \
    virtual void getBinaryData(const char* attributeName, void* outData, int maxSizeInBytes) Pure;               \
    virtual void getBinaryData(int index, void* outData, int maxSizeInBytes) Pure;                                \
    virtual void setAttribute(int index, void* data, int dataSizeInBytes) Pure;                                   \
                                                                                                                  \
    virtual void addArray(const char* attributeName, const stringw_array& value, bool flag = false) Pure;         \
    virtual void setAttribute(const char* attributeName, const stringw_array& value) Pure;                        \
    virtual stringw_array getArray(const char* attributeName) Pure;                                               \
    virtual stringw_array getArray(int index) Pure;                                                               \
    virtual void setAttribute(int index, const stringw_array& value) Pure;                                        \
                                                                                                                  \
    KORIN_ATTRIBUTE_FAMILY_DECL(bool, bool, Bool, Pure)                                                           \
                                                                                                                  \
    virtual void addEnum(const char* attributeName, const char* enumValue, const char* const* enumerationLiterals, \
                         bool flag = false) Pure;                                                                 \
    virtual void addEnum(const char* attributeName, int enumValue, const char* const* enumerationLiterals,        \
                         bool flag = false) Pure;                                                                 \
    virtual void setAttribute(const char* attributeName, const char* enumValue,                                   \
                              const char* const* enumerationLiterals) Pure;                                       \
    virtual const char* getEnum(const char* attributeName) Pure;                                                  \
    virtual int getEnum(const char* attributeName, const char* const* enumerationLiterals) Pure;                  \
    virtual int getEnum(int index, const char* const* enumerationLiterals) Pure;                                  \
    virtual const char* getEnum(int index) Pure;                                                                  \
    virtual void getAttributeEnumerationLiteralsOfEnumeration(const char* attributeName, stringc_array& outLiterals) \
        Pure;                                                                                                     \
    virtual void getAttributeEnumerationLiteralsOfEnumeration(int index, stringc_array& outLiterals) Pure;        \
    virtual void setAttribute(int index, const char* enumValue, const char* const* enumerationLiterals) Pure;     \
                                                                                                                  \
    KORIN_ATTRIBUTE_FAMILY_DECL(video::SColor, video::SColor, Color, Pure)                                        \
    KORIN_ATTRIBUTE_FAMILY_DECL(video::SColorf, video::SColorf, Colorf, Pure)                                     \
    KORIN_ATTRIBUTE_FAMILY_DECL(const core::vector2d<int>&, core::vector2d<int>, Vector2di, Pure)                 \
    KORIN_ATTRIBUTE_FAMILY_DECL(const core::vector3d<int>&, core::vector3d<int>, Vector3di, Pure)                 \
    KORIN_ATTRIBUTE_FAMILY_DECL(const core::vector4d<int>&, core::vector4d<int>, Vector4di, Pure)                 \
    KORIN_ATTRIBUTE_FAMILY_DECL(const core::vector2d<float>&, core::vector2d<float>, Vector2d, Pure)             \
    KORIN_ATTRIBUTE_FAMILY_DECL(const core::vector3d<float>&, core::vector3d<float>, Vector3d, Pure)             \
    KORIN_ATTRIBUTE_FAMILY_DECL(const core::vector4d<float>&, core::vector4d<float>, Vector4d, Pure)             \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::position2d<int>, core::position2d<int>, Position2d, Pure)                   \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::rect<int>, core::rect<int>, Rect, Pure)                                     \
    KORIN_ATTRIBUTE_FAMILY_DECL(const core::CMatrix4<float>&, core::CMatrix4<float>, Matrix, Pure)               \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::quaternion, core::quaternion, Quaternion, Pure)                             \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::aabbox3d<float>, core::aabbox3d<float>, Box3d, Pure)                        \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::plane3d<float>, core::plane3d<float>, Plane3d, Pure)                        \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::triangle3d<float>, core::triangle3d<float>, Triangle3d, Pure)               \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::line2d<float>, core::line2d<float>, Line2d, Pure)                           \
    KORIN_ATTRIBUTE_FAMILY_DECL(core::line3d<float>, core::line3d<float>, Line3d, Pure)                           \
    KORIN_ATTRIBUTE_FAMILY_DECL(boost::intrusive_ptr<video::ITexture>, boost::intrusive_ptr<video::ITexture>,    \
                                Texture, Pure)                                                                    \
    KORIN_ATTRIBUTE_FAMILY_DECL(boost::intrusive_ptr<video::CLight>, boost::intrusive_ptr<video::CLight>, Light,  \
                                Pure)                                                                             \
    KORIN_ATTRIBUTE_FAMILY_DECL(void*, void*, UserPointer, Pure)

// Since the current group outlives each call, code that enters a group must pop once per level, or
// later reads and writes land in the wrong group. push("Layer", 2) followed by push(0) stands in
// "Layer2", then "group0", and needs two pops. Names are joined without a separator, so push("A",
// 12) and push("A1", 2) both enter "A12". push creates what it does not find, so using it to probe
// for a group while reading adds an empty one.
class IAttributes : public IReferenceCounted
{
public:
    // Counts the current group, so the bound of a loop over indexes has to be taken again after
    // push, setGroup or pop. Valid indexes run from 0 to the count minus 1, in insertion order.
    virtual int getAttributeCount() const = 0;
    // Owned by the attribute; null for an index out of range.
    virtual const char* getAttributeName(int index) = 0;
    // EAVT_UNKNOWN (30) when missing.
    virtual E_ATTRIBUTE_VALUE_TYPE getAttributeType(const char* attributeName) = 0;
    // Lets a walk over the set pick the matching getter for each position without a lookup by
    // name. That matters when a name occurs twice: with "Texture" at 0 and 1, findAttribute gives
    // 0, and the second one is reached only through its index.
    virtual E_ATTRIBUTE_VALUE_TYPE getAttributeType(int index) = 0;
    // "unknown" when missing.
    virtual const wchar_t* getAttributeTypeString(const char* attributeName) = 0;
    // The type's text is wide while attribute names are narrow, so a comparison needs a wide
    // literal such as L"unknown".
    virtual const wchar_t* getAttributeTypeString(int index) = 0;
    // A getter cannot tell a missing attribute from a stored one that equals the family's default.
    // An object that wants to keep its present value when a setting is absent must therefore ask
    // here first: assigning the result of getInt directly would overwrite that value with the
    // default. The answer holds for the current group, so enter the right group before asking.
    virtual bool existsAttribute(const char* attributeName) = 0;
    // Index of the first attribute of that name; -1 when missing.
    virtual int findAttribute(const char* attributeName) = 0;
    // Releases every attribute and group; the root becomes current.
    virtual void clear() = 0;

    // Enters the child group of that name, creating it when needed.
    virtual void push(const char* groupName) = 0;
    // The name followed by the number in decimal.
    virtual void push(const char* groupName, int number) = 0;
    // "group" followed by the number in decimal.
    virtual void push(int number) = 0;
    // Back to the parent group; nothing at the root.
    virtual void pop() = 0;
    // The bound for setGroup, counted from the current group. Check an index against it before
    // entering: setGroup does nothing for an index out of range, and the pop meant to match it
    // would then leave the group the caller was standing in.
    virtual int getGroupsCount() const = 0;
    // Enters the child group at that index; nothing for an index out of range.
    virtual void setGroup(int index) = 0;
    // Takes no index because it follows the current group. To list the children, call setGroup(i),
    // read the name, then pop before moving on to i + 1; without the pop, the next index would be
    // looked up among the children of the group just entered.
    virtual const char* getGroupName() const = 0;

    // Expands to every typed operation, all setters sharing the name setAttribute. Overload
    // resolution then decides the family: 1 selects int, 1.0f float and true bool, but 1.0 is a
    // double and is ambiguous between them. A raw non-const ITexture* goes to the void* overload,
    // since that standard conversion beats building an intrusive_ptr, so pass the smart pointer to
    // store a texture. The order of families fixes the order of the virtual functions, so after
    // moving or inserting one, everything compiled against this interface must be rebuilt. A new
    // family's types must contain no bare comma, which would split the macro arguments.
    KORIN_ATTRIBUTE_FAMILIES_DECL(= 0)
};

} // namespace io
} // namespace korin
