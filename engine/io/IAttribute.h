/*
 * Gives every attribute class one common set of typed accessors, so code holding an IAttribute can
 * read or write any kind without a cast. A class overrides the accessors it can convert; the rest
 * fall back to fixed values on reading and ignore the value on writing. Neither case is reported,
 * so a caller that must tell a default from a stored value has to ask getType(). The text
 * accessors are linked: the wide setter and the narrow getter are built on their counterparts.
 */
#pragma once
// One named value of an attribute set. Each attribute class stores its own kind of
// value and answers every typed read and write by converting; what a class does not
// answer gives the defaults below. Text forms are what attribute files store, so
// converting a value to text and back is part of each class's contract.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/korinMemory.h"
#include "engine/core/line2d.h"
#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/plane3d.h"
#include "engine/core/position2d.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/video/CLight.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"

namespace korin {
namespace io {

// The value types of attributes; type 30 answers for a missing attribute.
enum E_ATTRIBUTE_VALUE_TYPE
{
    // Values run on from 0 in order, so inserting a kind in the middle renumbers the ones after
    // it.
    EAVT_INT = 0,
    EAVT_FLOAT,
    EAVT_STRING,
    EAVT_BOOL,
    EAVT_ENUM,
    EAVT_COLOR,
    EAVT_COLORF,
    EAVT_VECTOR2D,
    EAVT_VECTOR3D,
    EAVT_VECTOR4D,
    EAVT_VECTOR2DI,
    EAVT_VECTOR3DI,
    EAVT_VECTOR4DI,
    EAVT_POSITION2D,
    EAVT_RECT,
    EAVT_MATRIX,
    EAVT_QUATERNION,
    EAVT_BBOX,
    EAVT_PLANE,
    EAVT_TRIANGLE3D,
    // One value covers both the float and the int line accessors, unlike the vectors, which have
    // separate float and int kinds.
    EAVT_LINE2D,
    EAVT_LINE3D,
    EAVT_STRINGWARRAY,
    EAVT_FLOATLIST,
    EAVT_INTLIST,
    EAVT_BINARY,
    EAVT_TEXTURE,
    EAVT_LIGHT,
    EAVT_USER_POINTER,
    // Set explicitly, so it does not follow the list. EAVT_USER_POINTER is 28, which leaves 29
    // free; a second kind added after it would also get 30 and clash with this one.
    EAVT_UNKNOWN = 30
};

// Wide texts, as passed by getArray() and setArray(); the getter returns the list by value, so
// changing the result does not change the attribute.
typedef std::vector<core::stringw, core::SAllocator<core::stringw>> stringw_array;
typedef std::vector<core::stringc, core::SAllocator<core::stringc>> stringc_array;

class IAttribute : public IReferenceCounted
{
public:
    // A null name becomes an empty one, so Name is never built from a null pointer.
    IAttribute(const char* name, bool flag) : Name(name ? name : ""), Flag(flag) {}

    // The pointer refers to Name's own buffer; copy the text if it must outlive the attribute.
    const char* getName() const { return Name.c_str(); }
    // The flag given when the attribute was added; kept with it.
    bool getFlag() const { return Flag; }

    virtual int getInt() { return 0; }
    virtual float getFloat() { return 0.f; }
    // Both colour getters default to all channels at full, opaque white, so an unanswered colour
    // leaves a tinted object visible and unchanged.
    virtual video::SColorf getColorf() { return video::SColorf(1.f, 1.f, 1.f, 1.f); }
    virtual video::SColor getColor() { return video::SColor(0xFFFFFFFFu); }
    // The wide text narrowed, one byte per character.
    virtual core::stringc getString();
    // The base getString() takes its text from here, so a class that overrides this one answers
    // both. Overriding getString() alone leaves the wide text empty.
    virtual core::stringw getStringW() { return core::stringw(); }
    virtual stringw_array getArray() { return stringw_array(); }
    virtual bool getBool() { return false; }
    // The default leaves the buffer untouched, so a caller should fill it beforehand if it reads
    // it afterwards.
    virtual void getBinary(void* outData, int maxLength)
    {
        (void)outData;
        (void)maxLength;
    }
    virtual core::vector3d<float> getVector3d() { return core::vector3d<float>(0, 0, 0); }
    virtual core::vector4d<float> getVector4d() { return core::vector4d<float>(0, 0, 0, 0); }
    virtual core::position2d<int> getPosition() { return core::position2d<int>(0, 0); }
    virtual core::rect<int> getRect() { return core::rect<int>(0, 0, 0, 0); }
    // Has length 1, where an all-zero quaternion could not be normalized.
    virtual core::quaternion getQuaternion() { return core::quaternion(0, 0, 0, 1); }
    virtual core::CMatrix4<float> getMatrix() { return core::CMatrix4<float>(); }
    // All three corners coincide, so the default has no area and no usable normal.
    virtual core::triangle3d<float> getTriangle()
    {
        return core::triangle3d<float>(core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 0),
                                       core::vector3d<float>(0, 0, 0));
    }
    virtual core::vector2d<float> getVector2d() { return core::vector2d<float>(0, 0); }
    virtual core::vector2d<int> getVector2di() { return core::vector2d<int>(0, 0); }
    virtual core::vector3d<int> getVector3di() { return core::vector3d<int>(0, 0, 0); }
    virtual core::vector4d<int> getVector4di() { return core::vector4d<int>(0, 0, 0, 0); }
    // The line defaults have distinct end points, so a direction can be worked out from them
    // without dividing by a zero length.
    virtual core::line2d<float> getLine2d() { return core::line2d<float>(0, 0, 1, 1); }
    virtual core::line2d<int> getLine2di() { return core::line2d<int>(0, 0, 1, 1); }
    virtual core::line3d<float> getLine3d() { return core::line3d<float>(0, 0, 0, 1, 1, 1); }
    virtual core::line3d<int> getLine3di() { return core::line3d<int>(0, 0, 0, 1, 1, 1); }
    virtual core::dimension2d<int> getDimension2d() { return core::dimension2d<int>(0, 0); }
    // Spans -1 to 1 on each axis, a cube of edge 2 around the origin, not an empty box.
    virtual core::aabbox3d<float> getBBox() { return core::aabbox3d<float>(-1, -1, -1, 1, 1, 1); }
    // The normal (0, 1, 0) already has unit length; the distance -0.f compares equal to 0.
    virtual core::plane3d<float> getPlane() { return core::plane3d<float>(core::vector3d<float>(0, 1, 0), -0.f); }
    // Empty unless overridden, so test the result before using it. The returned pointer holds its
    // own reference while the caller keeps it.
    virtual boost::intrusive_ptr<video::ITexture> getTexture() { return boost::intrusive_ptr<video::ITexture>(); }
    virtual boost::intrusive_ptr<video::CLight> getLight() { return boost::intrusive_ptr<video::CLight>(); }
    // The value text of an enumeration; null for other kinds.
    virtual const char* getEnum() { return nullptr; }
    virtual void* getUserPointer() { return nullptr; }

    virtual void setInt(int value) { (void)value; }
    virtual void setFloat(float value) { (void)value; }
    // The setter to override for text, since the wide overload ends up here. Overriding one
    // overload hides the other for calls made through the derived type, unless a using declaration
    // brings it back; the same goes for setColor, setLine2d and setLine3d.
    virtual void setString(const char* text) { (void)text; }
    // Narrows the text and hands it to the narrow setter.
    virtual void setString(const wchar_t* text);
    virtual void setArray(const stringw_array& value) { (void)value; }
    virtual void setColor(video::SColorf color) { (void)color; }
    virtual void setColor(video::SColor color) { (void)color; }
    virtual void setBool(bool value) { (void)value; }
    virtual void setBinary(void* data, int length)
    {
        (void)data;
        (void)length;
    }
    virtual void setVector2d(const core::vector2d<float>& v) { (void)v; }
    virtual void setVector3d(const core::vector3d<float>& v) { (void)v; }
    virtual void setVector4d(const core::vector4d<float>& v) { (void)v; }
    virtual void setPosition(const core::position2d<int>& v) { (void)v; }
    virtual void setRect(const core::rect<int>& v) { (void)v; }
    virtual void setQuaternion(const core::quaternion& v) { (void)v; }
    virtual void setMatrix(const core::CMatrix4<float>& v) { (void)v; }
    virtual void setTriangle(const core::triangle3d<float>& v) { (void)v; }
    virtual void setVector2di(const core::vector2d<int>& v) { (void)v; }
    virtual void setVector3di(const core::vector3d<int>& v) { (void)v; }
    virtual void setVector4di(const core::vector4d<int>& v) { (void)v; }
    virtual void setLine2d(const core::line2d<float>& v) { (void)v; }
    virtual void setLine2d(const core::line2d<int>& v) { (void)v; }
    virtual void setLine3d(const core::line3d<float>& v) { (void)v; }
    virtual void setLine3d(const core::line3d<int>& v) { (void)v; }
    virtual void setDimension2d(const core::dimension2d<int>& v) { (void)v; }
    virtual void setBBox(const core::aabbox3d<float>& v) { (void)v; }
    virtual void setPlane(const core::plane3d<float>& v) { (void)v; }
    virtual void setUserPointer(void* v) { (void)v; }
    // Literal lists are arrays of texts ended by a null entry.
    virtual void setEnum(const char* enumValue, const char* const* enumerationLiterals)
    {
        (void)enumValue;
        (void)enumerationLiterals;
    }
    // Passed by reference, which takes no new count; an override that keeps the texture has to
    // copy the pointer. The same holds for setLight.
    virtual void setTexture(const boost::intrusive_ptr<video::ITexture>& texture) { (void)texture; }
    virtual void setLight(const boost::intrusive_ptr<video::CLight>& light) { (void)light; }

    // The two type queries have no default, so each concrete attribute class must name its kind,
    // both as a value and as text.
    virtual E_ATTRIBUTE_VALUE_TYPE getType() const = 0;
    virtual const wchar_t* getTypeString() const = 0;

protected:
    core::stringc Name;
    bool Flag;
};

} // namespace io
} // namespace korin
