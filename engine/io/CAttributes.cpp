/*
 * Keeps named attributes in a tree of groups with a cursor: push, pop and setGroup move Current,
 * and adding, finding, counting and removing attributes work on that group alone, not on its
 * parents or children. Attributes are reference counted; a group's list holds the reference they
 * are created with, and removal or clear gives it back. Reading a missing attribute returns a
 * default, setting a value by name adds the attribute, and setting by index does nothing.
 * Conversions are left to the attribute classes, so setting an existing attribute never changes
 * its class.
 */
#include "engine/io/CAttributes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/io/CAttributeImpl.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace io {

// ---- groups ----

void CAttributes::SContext::clear()
{
    // The list holds one reference to each attribute, as it does to each child group below. An
    // object grabbed elsewhere survives the drop; the others are destroyed here, so the lists are
    // emptied right after and no stale pointer stays behind.
    for (IAttribute* attribute : Attributes)
        attribute->drop();
    Attributes.clear();
    for (SContext* child : Children)
        child->drop();
    Children.clear();
}

// The root has an empty name and no parent, and the missing parent is what stops pop. Current
// points at a member of this very object while the root is selected.
CAttributes::CAttributes(video::IVideoDriver* driver) : Root("", nullptr), Current(&Root), Driver(driver)
{
    // A null driver is allowed. Otherwise the set takes a reference of its own, so the driver
    // cannot vanish while attributes made with it are alive.
    if (Driver)
        Driver->grab();
}

CAttributes::~CAttributes()
{
    // The attributes go before the driver reference, because texture and light attributes hold a
    // plain pointer to that driver.
    clear();
    if (Driver)
        Driver->drop();
}

void CAttributes::clear()
{
    Root.clear();
    // Current may have pointed into a child group that was just dropped, so it has to return to
    // the root before anything else uses it.
    Current = &Root;
}

void CAttributes::push(const char* groupName)
{
    // A null name counts as the empty one, so both open the same group.
    const char* name = groupName ? groupName : "";
    // Opening a name a second time under the same parent goes back into the existing group,
    // attributes included, so group names are unique among siblings. The comparison is exact, with
    // case.
    for (SContext* child : Current->Children)
        if (child->Name == name)
        {
            Current = child;
            return;
        }
    // The current group becomes the parent, which is how pop finds its way back. The reference
    // from new belongs to the parent's Children list and is dropped in SContext::clear.
    SContext* child = new SContext(name, Current);
    if (!child)
        return;
    Current->Children.push_back(child);
    Current = child;
}

void CAttributes::push(const char* groupName, int number)
{
    // The longest int, -2147483648, takes 11 characters and a terminator, so 17 are enough.
    char suffix[17];
    std::snprintf(suffix, sizeof(suffix), "%d", number);
    // Name and number are joined without a separator: ("bone", 3) opens "bone3". For the same
    // reason ("a1", 2) and ("a", 12) both open "a12" and share one group.
    core::stringc name(groupName ? groupName : "");
    name += suffix;
    push(name.c_str());
}

// push(7) opens the group "group7".
void CAttributes::push(int number) { push("group", number); }

// At the root there is no parent to return to: a stray end of group in a document stays there.
void CAttributes::pop()
{
    if (Current->Parent)
        Current = Current->Parent;
}

// Counts direct children only. To walk them, call setGroup(i), do the work, then pop before the
// next index, because setGroup changes the group that this count refers to.
int CAttributes::getGroupsCount() const { return static_cast<int>(Current->Children.size()); }

void CAttributes::setGroup(int index)
{
    // The cast turns a negative index into a huge number, -1 into 4294967295 with a 32-bit int, so
    // one comparison rejects both ends. An index out of range leaves the current group selected,
    // and a pop after it would then leave one level too many.
    if (static_cast<unsigned>(index) < Current->Children.size())
        Current = Current->Children[index];
}

// Points into the group's own name, so it is valid only while the group exists. At the root it is
// the empty text.
const char* CAttributes::getGroupName() const { return Current->Name.c_str(); }

// ---- general ----

int CAttributes::indexOf(const char* attributeName) const
{
    // strcmp needs two real texts, so a null name is answered here as not found.
    if (!attributeName)
        return -1;
    // The first match wins. Names are compared with case and need not be unique, since the add
    // methods do not look for an existing one; a later duplicate is reachable by index only.
    for (std::size_t i = 0; i < Current->Attributes.size(); ++i)
        if (std::strcmp(Current->Attributes[i]->getName(), attributeName) == 0)
            return static_cast<int>(i);
    return -1;
}

IAttribute* CAttributes::getAttributeP(const char* attributeName) const
{
    // A name that is not found arrives as -1, which the index version rejects and answers with
    // null.
    return getAttributeP(indexOf(attributeName));
}

IAttribute* CAttributes::getAttributeP(int index) const
{
    // Converted to unsigned, a negative index becomes too large as well, so this test covers both
    // ends of the range.
    if (static_cast<unsigned>(index) >= Current->Attributes.size())
        return nullptr;
    // The group keeps its reference. A caller that holds the pointer beyond a removal or clear has
    // to grab it.
    return Current->Attributes[index];
}

// The list takes over the reference from new, so callers must not drop the attribute. It is
// returned so that they can still give it a value, as the addStringAs methods do.
IAttribute* CAttributes::append(IAttribute* attribute)
{
    if (attribute)
        Current->Attributes.push_back(attribute);
    return attribute;
}

void CAttributes::removeAttribute(const char* attributeName)
{
    const int index = indexOf(attributeName);
    if (index < 0)
        return;
    // Only the first attribute of that name goes; a duplicate further back then becomes the one
    // found by name. Later attributes move down by one index, so a loop that removes while
    // counting upwards skips entries.
    IAttribute* attribute = Current->Attributes[static_cast<std::size_t>(index)];
    // Erased before the drop, so the list never holds a pointer to a destroyed attribute. The name
    // passed in may be the attribute's own text and is not used after the drop.
    Current->Attributes.erase(Current->Attributes.begin() + index);
    attribute->drop();
}

// Attributes of the current group only; child groups have to be entered to count theirs.
int CAttributes::getAttributeCount() const { return static_cast<int>(Current->Attributes.size()); }

// The text belongs to the attribute and goes with it. A null result marks an index out of range.
const char* CAttributes::getAttributeName(int index)
{
    IAttribute* attribute = getAttributeP(index);
    return attribute ? attribute->getName() : nullptr;
}

// EAVT_UNKNOWN stands for a missing attribute, so no separate existence test is needed first.
E_ATTRIBUTE_VALUE_TYPE CAttributes::getAttributeType(const char* attributeName)
{
    IAttribute* attribute = getAttributeP(attributeName);
    return attribute ? attribute->getType() : EAVT_UNKNOWN;
}

E_ATTRIBUTE_VALUE_TYPE CAttributes::getAttributeType(int index)
{
    IAttribute* attribute = getAttributeP(index);
    return attribute ? attribute->getType() : EAVT_UNKNOWN;
}

const wchar_t* CAttributes::getAttributeTypeString(const char* attributeName)
{
    IAttribute* attribute = getAttributeP(attributeName);
    // Never null: a missing attribute gives the text "unknown", which can be compared or printed
    // directly.
    return attribute ? attribute->getTypeString() : L"unknown";
}

const wchar_t* CAttributes::getAttributeTypeString(int index)
{
    IAttribute* attribute = getAttributeP(index);
    return attribute ? attribute->getTypeString() : L"unknown";
}

bool CAttributes::existsAttribute(const char* attributeName) { return getAttributeP(attributeName) != nullptr; }

int CAttributes::findAttribute(const char* attributeName) { return indexOf(attributeName); }

// ---- value families ----

template <class Class, class Value>
IAttribute* CAttributes::create(const char* attributeName, const Value& value, bool flag)
{
    // The choice is made at compile time. Texture and light attributes can be built from name,
    // value, driver and flag, so they get the driver; the others take no fourth argument and use
    // the short form. The branch not taken is not instantiated, which lets one template serve both
    // kinds.
    if constexpr (std::is_constructible_v<Class, const char*, const Value&, video::IVideoDriver*, bool>)
        return new Class(attributeName, value, Driver, flag);
    else
        return new Class(attributeName, value, flag);
}

// The six operations of one family. `Neutral` is the start value of an attribute added from
// text, `Default` what a missing attribute reads.
#define KORIN_ATTRIBUTE_FAMILY_IMPL(ParamType, ResultType, Suffix, Class, Getter, Setter, Neutral, Default)     \
    void CAttributes::add##Suffix(const char* attributeName, ParamType value, bool flag)                       \
    {                                                                                                           \
        append(create<Class>(attributeName, value, flag));                                                     \
    }                                                                                                           \
    void CAttributes::addStringAs##Suffix(const char* attributeName, const wchar_t* value, bool flag)          \
    {                                                                                                           \
        if (IAttribute* attribute = append(create<Class>(attributeName, Neutral, flag)))                       \
            attribute->setString(value);                                                                        \
    }                                                                                                           \
    void CAttributes::setAttribute(const char* attributeName, ParamType value)                                 \
    {                                                                                                           \
        IAttribute* attribute = getAttributeP(attributeName);                                                   \
        if (attribute)                                                                                          \
            attribute->Setter(value);                                                                           \
        else                                                                                                    \
            append(create<Class>(attributeName, value, false));                                                \
    }                                                                                                           \
    ResultType CAttributes::get##Suffix(const char* attributeName)                                             \
    {                                                                                                           \
        IAttribute* attribute = getAttributeP(attributeName);                                                   \
        return attribute ? attribute->Getter() : Default;                                                      \
    }                                                                                                           \
    ResultType CAttributes::get##Suffix(int index)                                                             \
    {                                                                                                           \
        IAttribute* attribute = getAttributeP(index);                                                           \
        return attribute ? attribute->Getter() : Default;                                                      \
    }                                                                                                           \
    void CAttributes::setAttribute(int index, ParamType value)                                                 \
    {                                                                                                           \
        IAttribute* attribute = getAttributeP(index);                                                           \
        if (attribute)                                                                                          \
            attribute->Setter(value);                                                                           \
    }

// This line yields addInt, addStringAsInt, getInt by name and by index, and setAttribute for an
// int by name and by index. An existing attribute keeps its class: setting 2.5f on a CIntAttribute
// calls its setFloat and it stays an int. In further lines, a comma inside a macro argument has to
// stand within parentheses, as in a constructor call, or the preprocessor splits the argument.
KORIN_ATTRIBUTE_FAMILY_IMPL(int, int, Int, CIntAttribute, getInt, setInt, 0, 0)
KORIN_ATTRIBUTE_FAMILY_IMPL(float, float, Float, CFloatAttribute, getFloat, setFloat, 0.f, 0.f)
KORIN_ATTRIBUTE_FAMILY_IMPL(bool, bool, Bool, CBoolAttribute, getBool, setBool, false, false)
KORIN_ATTRIBUTE_FAMILY_IMPL(video::SColor, video::SColor, Color, CColorAttribute, getColor, setColor,
                            video::SColor(0), video::SColor(0))
KORIN_ATTRIBUTE_FAMILY_IMPL(video::SColorf, video::SColorf, Colorf, CColorfAttribute, getColorf, setColor,
                            video::SColorf(0.f, 0.f, 0.f, 0.f), video::SColorf(0.f, 0.f, 0.f, 1.f))
KORIN_ATTRIBUTE_FAMILY_IMPL(const core::vector2d<int>&, core::vector2d<int>, Vector2di, CVector2DIAttribute,
                            getVector2di, setVector2di, core::vector2d<int>(0, 0), core::vector2d<int>(0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(const core::vector3d<int>&, core::vector3d<int>, Vector3di, CVector3DIAttribute,
                            getVector3di, setVector3di, core::vector3d<int>(0, 0, 0), core::vector3d<int>(0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(const core::vector4d<int>&, core::vector4d<int>, Vector4di, CVector4DIAttribute,
                            getVector4di, setVector4di, core::vector4d<int>(0, 0, 0, 0),
                            core::vector4d<int>(0, 0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(const core::vector2d<float>&, core::vector2d<float>, Vector2d, CVector2DAttribute,
                            getVector2d, setVector2d, core::vector2d<float>(0, 0), core::vector2d<float>(0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(const core::vector3d<float>&, core::vector3d<float>, Vector3d, CVector3DAttribute,
                            getVector3d, setVector3d, core::vector3d<float>(0, 0, 0),
                            core::vector3d<float>(0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(const core::vector4d<float>&, core::vector4d<float>, Vector4d, CVector4DAttribute,
                            getVector4d, setVector4d, core::vector4d<float>(0, 0, 0, 0),
                            core::vector4d<float>(0, 0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(core::position2d<int>, core::position2d<int>, Position2d, CPosition2DAttribute,
                            getPosition, setPosition, core::position2d<int>(0, 0), core::position2d<int>(0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(core::rect<int>, core::rect<int>, Rect, CRectAttribute, getRect, setRect,
                            core::rect<int>(0, 0, 0, 0), core::rect<int>(0, 0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(const core::CMatrix4<float>&, core::CMatrix4<float>, Matrix, CMatrixAttribute, getMatrix,
                            setMatrix, core::CMatrix4<float>(), core::CMatrix4<float>())
// A missing quaternion reads (0, 1, 0, 0), not the identity: callers rely on the stored default.
KORIN_ATTRIBUTE_FAMILY_IMPL(core::quaternion, core::quaternion, Quaternion, CQuaternionAttribute, getQuaternion,
                            setQuaternion, core::quaternion(0, 0, 0, 1), core::quaternion(0, 1, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(core::aabbox3d<float>, core::aabbox3d<float>, Box3d, CBBoxAttribute, getBBox, setBBox,
                            core::aabbox3d<float>(0, 0, 0, 0, 0, 0), core::aabbox3d<float>(0, 0, 0, 0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(core::plane3d<float>, core::plane3d<float>, Plane3d, CPlaneAttribute, getPlane, setPlane,
                            core::plane3d<float>(core::vector3d<float>(0, 1, 0), -0.f),
                            core::plane3d<float>(core::vector3d<float>(0, 1, 0), -0.f))
KORIN_ATTRIBUTE_FAMILY_IMPL(core::triangle3d<float>, core::triangle3d<float>, Triangle3d, CTriangleAttribute,
                            getTriangle, setTriangle, core::triangle3d<float>(), core::triangle3d<float>())
KORIN_ATTRIBUTE_FAMILY_IMPL(core::line2d<float>, core::line2d<float>, Line2d, CLine2dAttribute, getLine2d, setLine2d,
                            core::line2d<float>(0, 0, 0, 0), core::line2d<float>(0, 0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(core::line3d<float>, core::line3d<float>, Line3d, CLine3dAttribute, getLine3d, setLine3d,
                            core::line3d<float>(0, 0, 0, 0, 0, 0), core::line3d<float>(0, 0, 0, 0, 0, 0))
KORIN_ATTRIBUTE_FAMILY_IMPL(void*, void*, UserPointer, CUserPointerAttribute, getUserPointer, setUserPointer,
                            nullptr, nullptr)

KORIN_ATTRIBUTE_FAMILY_IMPL(boost::intrusive_ptr<video::ITexture>, boost::intrusive_ptr<video::ITexture>, Texture,
                            CTextureAttribute, getTexture, setTexture, boost::intrusive_ptr<video::ITexture>(),
                            boost::intrusive_ptr<video::ITexture>())
KORIN_ATTRIBUTE_FAMILY_IMPL(boost::intrusive_ptr<video::CLight>, boost::intrusive_ptr<video::CLight>, Light,
                            CLightAttribute, getLight, setLight, boost::intrusive_ptr<video::CLight>(),
                            boost::intrusive_ptr<video::CLight>())

#undef KORIN_ATTRIBUTE_FAMILY_IMPL

// ---- narrow and wide text ----
// The two families differ only in their character type.

namespace {

// The attribute's text in that width; empty for a missing attribute.
template <class Char>
std::basic_string<Char, std::char_traits<Char>, core::SAllocator<Char>> textOf(IAttribute* attribute)
{
    // A missing attribute and an attribute with an empty text look alike in the result; use
    // existsAttribute to tell them apart.
    if (!attribute)
        return {};
    // Decided at compile time, since the two getters return different string types and only one of
    // them fits the return type.
    if constexpr (std::is_same_v<Char, char>)
        return attribute->getString();
    else
        return attribute->getStringW();
}

// Copies the text and its terminator; the caller provides room for both.
template <class Char, class Traits, class Allocator>
void copyWithTerminator(const std::basic_string<Char, Traits, Allocator>& text, Char* target)
{
    // The extra character is the terminator that c_str guarantees: "abc" writes four characters,
    // an empty text one.
    Traits::copy(target, text.c_str(), text.size() + 1);
}

} // namespace

// A null text removes the attribute: the one way to take a single attribute out of a set.
template <class Char> void CAttributes::setText(const char* attributeName, const Char* value)
{
    IAttribute* attribute = getAttributeP(attributeName);
    if (!value)
    {
        if (attribute)
            removeAttribute(attributeName);
        return;
    }
    // An attribute of another class is not replaced by a text but reads the value itself: setting
    // "12" on a CIntAttribute makes it 12. A CStringAttribute is created only for a new name.
    if (attribute)
        attribute->setString(value);
    else
        append(new CStringAttribute(attributeName, value, false));
}

template <class Char> void CAttributes::setText(int index, const Char* value)
{
    // A null text does not remove anything here, unlike in the version by name; it goes on to the
    // attribute's setString. An index out of range is ignored.
    IAttribute* attribute = getAttributeP(index);
    if (attribute)
        attribute->setString(value);
}

void CAttributes::addString(const char* attributeName, const char* value, bool flag)
{
    // The narrow overload of the constructor makes an attribute that keeps narrow text; the wide
    // addString below makes a wide one. Neither looks for an existing attribute of that name.
    append(new CStringAttribute(attributeName, value, flag));
}

void CAttributes::setAttribute(const char* attributeName, const char* value) { setText(attributeName, value); }

core::stringc CAttributes::getString(const char* attributeName) { return textOf<char>(getAttributeP(attributeName)); }

void CAttributes::getString(const char* attributeName, char* target)
{
    // A missing attribute writes just the terminator, so the target holds a valid text either way.
    // No size is passed: the caller needs room for the text's length plus one.
    if (target)
        copyWithTerminator(getString(attributeName), target);
}

core::stringc CAttributes::getString(int index) { return textOf<char>(getAttributeP(index)); }

void CAttributes::setAttribute(int index, const char* value) { setText(index, value); }

void CAttributes::addString(const char* attributeName, const wchar_t* value, bool flag)
{
    append(new CStringAttribute(attributeName, value, flag));
}

void CAttributes::setAttribute(const char* attributeName, const wchar_t* value) { setText(attributeName, value); }

core::stringw CAttributes::getStringW(const char* attributeName)
{
    return textOf<wchar_t>(getAttributeP(attributeName));
}

void CAttributes::getStringW(const char* attributeName, wchar_t* target)
{
    // Room is counted in wide characters, one more than the text's length.
    if (target)
        copyWithTerminator(getStringW(attributeName), target);
}

core::stringw CAttributes::getStringW(int index) { return textOf<wchar_t>(getAttributeP(index)); }

void CAttributes::setAttribute(int index, const wchar_t* value) { setText(index, value); }

// ---- binary ----

void CAttributes::addBinary(const char* attributeName, void* data, int dataSizeInBytes, bool flag)
{
    // The length is in bytes, while the attribute keeps two text characters for each of them.
    append(new CBinaryAttribute(attributeName, data, dataSizeInBytes, flag));
}

void CAttributes::addStringAsBinary(const char* attributeName, const wchar_t* value, bool flag)
{
    // Starts without data and then takes the value as text, so the text is expected in the
    // hexadecimal form in which the attribute keeps its bytes.
    if (IAttribute* attribute = append(new CBinaryAttribute(attributeName, nullptr, 0, flag)))
        attribute->setString(value);
}

void CAttributes::setAttribute(const char* attributeName, void* data, int dataSizeInBytes)
{
    IAttribute* attribute = getAttributeP(attributeName);
    // Reaches an existing attribute of whatever class; how it takes the bytes is up to that class.
    if (attribute)
        attribute->setBinary(data, dataSizeInBytes);
    else
        append(new CBinaryAttribute(attributeName, data, dataSizeInBytes, false));
}

// A missing attribute leaves outData untouched and nothing is returned to tell so. Fill the buffer
// beforehand or ask existsAttribute first.
void CAttributes::getBinaryData(const char* attributeName, void* outData, int maxSizeInBytes)
{
    IAttribute* attribute = getAttributeP(attributeName);
    if (attribute)
        attribute->getBinary(outData, maxSizeInBytes);
}

void CAttributes::getBinaryData(int index, void* outData, int maxSizeInBytes)
{
    IAttribute* attribute = getAttributeP(index);
    if (attribute)
        attribute->getBinary(outData, maxSizeInBytes);
}

void CAttributes::setAttribute(int index, void* data, int dataSizeInBytes)
{
    // By index only an existing attribute is written; there is no name from which a new one could
    // be made.
    IAttribute* attribute = getAttributeP(index);
    if (attribute)
        attribute->setBinary(data, dataSizeInBytes);
}

// ---- arrays of wide texts ----

void CAttributes::addArray(const char* attributeName, const stringw_array& value, bool flag)
{
    // The attribute keeps a copy, so the caller's array may change or go away afterwards.
    append(new CStringWArrayAttribute(attributeName, value, flag));
}

void CAttributes::setAttribute(const char* attributeName, const stringw_array& value)
{
    IAttribute* attribute = getAttributeP(attributeName);
    if (attribute)
        attribute->setArray(value);
    else
        append(new CStringWArrayAttribute(attributeName, value, false));
}

stringw_array CAttributes::getArray(const char* attributeName)
{
    IAttribute* attribute = getAttributeP(attributeName);
    // A missing attribute gives an empty array, the same as an attribute that holds one.
    return attribute ? attribute->getArray() : stringw_array();
}

stringw_array CAttributes::getArray(int index)
{
    IAttribute* attribute = getAttributeP(index);
    return attribute ? attribute->getArray() : stringw_array();
}

void CAttributes::setAttribute(int index, const stringw_array& value)
{
    IAttribute* attribute = getAttributeP(index);
    if (attribute)
        attribute->setArray(value);
}

// ---- enumerations ----

namespace {

// Index of the literal equal to the value (exact); -1 when none is or nothing can be compared.
int findLiteral(const char* value, const char* const* literals)
{
    // Covers an attribute whose getEnum gives null, so the callers below need not test it
    // themselves.
    if (!value || !literals)
        return -1;
    // The list must end with a null pointer, the only thing that stops this loop. Case counts here
    // but not in CEnumAttribute::getInt: with the literals "solid" and "wire", a value of "Wire"
    // gives -1 here and 1 there.
    for (int i = 0; literals[i]; ++i)
        if (std::strcmp(value, literals[i]) == 0)
            return i;
    return -1;
}

} // namespace

void CAttributes::addEnum(const char* attributeName, const char* enumValue, const char* const* enumerationLiterals,
                          bool flag)
{
    append(new CEnumAttribute(attributeName, enumValue, enumerationLiterals, flag));
}

// The attribute is first made with an empty text because the number has a meaning only once the
// literals are stored; setInt then chooses by index.
void CAttributes::addEnum(const char* attributeName, int enumValue, const char* const* enumerationLiterals, bool flag)
{
    if (IAttribute* attribute = append(new CEnumAttribute(attributeName, "", enumerationLiterals, flag)))
        attribute->setInt(enumValue);
}

void CAttributes::setAttribute(const char* attributeName, const char* enumValue, const char* const* enumerationLiterals)
{
    IAttribute* attribute = getAttributeP(attributeName);
    // On an existing enumeration the literals passed in join the ones it knows, so repeated calls
    // with different tables leave a mixture and not just the last table.
    if (attribute)
        attribute->setEnum(enumValue, enumerationLiterals);
    else
        append(new CEnumAttribute(attributeName, enumValue, enumerationLiterals, false));
}

// The pointer leads into the attribute's own text; copy it before the attribute is set again or
// removed. Null means that the name was not found.
const char* CAttributes::getEnum(const char* attributeName)
{
    IAttribute* attribute = getAttributeP(attributeName);
    return attribute ? attribute->getEnum() : nullptr;
}

int CAttributes::getEnum(const char* attributeName, const char* const* enumerationLiterals)
{
    IAttribute* attribute = getAttributeP(attributeName);
    // The index refers to the table passed in, not to the literals stored with the attribute. -1
    // covers a missing attribute, a null table and a value that is not in the table.
    return attribute ? findLiteral(attribute->getEnum(), enumerationLiterals) : -1;
}

int CAttributes::getEnum(int index, const char* const* enumerationLiterals)
{
    IAttribute* attribute = getAttributeP(index);
    return attribute ? findLiteral(attribute->getEnum(), enumerationLiterals) : -1;
}

// The same lifetime rule applies as for the version by name.
const char* CAttributes::getEnum(int index)
{
    IAttribute* attribute = getAttributeP(index);
    return attribute ? attribute->getEnum() : nullptr;
}

void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(const char* attributeName, stringc_array& outLiterals)
{
    IAttribute* attribute = getAttributeP(attributeName);
    // The type has to be tested before the cast, because getLiterals exists in CEnumAttribute
    // alone. A found enumeration replaces what outLiterals held; in other cases the array keeps
    // its old contents, so empty it beforehand if it is used again.
    if (attribute && attribute->getType() == EAVT_ENUM)
        outLiterals = static_cast<CEnumAttribute*>(attribute)->getLiterals();
}

void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(int index, stringc_array& outLiterals)
{
    IAttribute* attribute = getAttributeP(index);
    // Same test and same rule as by name: an index out of range or another class leaves
    // outLiterals as it was.
    if (attribute && attribute->getType() == EAVT_ENUM)
        outLiterals = static_cast<CEnumAttribute*>(attribute)->getLiterals();
}

void CAttributes::setAttribute(int index, const char* enumValue, const char* const* enumerationLiterals)
{
    // An index out of range adds nothing, unlike a name that is not found. The value is taken even
    // if none of the literals matches it.
    IAttribute* attribute = getAttributeP(index);
    if (attribute)
        attribute->setEnum(enumValue, enumerationLiterals);
}

} // namespace io
} // namespace korin
