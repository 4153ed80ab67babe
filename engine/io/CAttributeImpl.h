/*
 * Gives each kind of value a class behind the IAttribute interface, so that a caller can write a
 * value as one type and read it as another without knowing what is stored. A getter converts on
 * the way out and a setter on the way in, while the class, and with it getType and getTypeString,
 * stays the same. Colours, vectors, boxes, planes, lines and matrices are thin classes over
 * CNumbersAttribute: they hand it their value at construction and override only the conversions
 * whose meaning differs from taking numbers from the front. Texture and light attributes also
 * carry the video driver.
 */
#pragma once
// The attribute classes: scalar values, texts, enumerations, arrays, pointers, and the
// fixed-length number lists behind every colour, vector and geometry type.

#include "engine/io/IAttribute.h"

namespace korin {
namespace video {
// A forward declaration is enough, since this header only passes and stores the driver as a
// pointer.
class IVideoDriver;
}
namespace io {

// Texture text: the path recorded for the texture's id ("<null>" when none), ";" and the
// texture's name; empty without a texture or a driver.
core::stringc toString(const boost::intrusive_ptr<video::ITexture>& texture, video::IVideoDriver* driver);
// The texture a texture text names; null for a null driver, a null or empty text, or a
// texture that cannot be found.
boost::intrusive_ptr<video::ITexture> fromString(const char* text, video::IVideoDriver* driver);

// Numbers become a bool by comparison with zero and come back as 1 or 0, so the magnitude is lost:
// after setInt(5), getInt gives 1.
class CBoolAttribute : public IAttribute
{
public:
    // The using line below keeps the wide setString of the base callable; without it, the narrow
    // one declared here would hide it. Later classes repeat the line for the same reason.
    CBoolAttribute(const char* name, bool value, bool flag = false) : IAttribute(name, flag), BoolValue(value) {}
    using IAttribute::setString;

    int getInt() override { return BoolValue ? 1 : 0; }
    float getFloat() override { return BoolValue ? 1.f : 0.f; }
    bool getBool() override { return BoolValue; }
    core::stringw getStringW() override { return BoolValue ? L"true" : L"false"; }
    void setInt(int value) override { BoolValue = value != 0; }
    // Compared as a float, with no rounding first: 0.25 is true, where a detour through setInt
    // would cut it to 0 and store false.
    void setFloat(float value) override { BoolValue = value != 0.f; }
    void setBool(bool value) override { BoolValue = value; }
    // Exactly "true" is true.
    void setString(const char* text) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_BOOL; }
    const wchar_t* getTypeString() const override { return L"bool"; }

private:
    bool BoolValue;
};

class CIntAttribute : public IAttribute
{
public:
    CIntAttribute(const char* name, int value, bool flag = false) : IAttribute(name, flag), Value(value) {}
    using IAttribute::setString;

    int getInt() override { return Value; }
    // A float holds whole numbers exactly only up to 2^24, so a stored 16777217 reads as 16777216
    // here while getInt still gives the full value.
    float getFloat() override { return static_cast<float>(Value); }
    bool getBool() override { return Value != 0; }
    core::stringw getStringW() override;
    void setInt(int value) override { Value = value; }
    void setFloat(float value) override;
    // The leading decimal integer, 0 when there is none.
    void setString(const char* text) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_INT; }
    const wchar_t* getTypeString() const override { return L"int"; }

private:
    int Value;
};

class CFloatAttribute : public IAttribute
{
public:
    CFloatAttribute(const char* name, float value, bool flag = false) : IAttribute(name, flag), Value(value) {}
    using IAttribute::setString;

    int getInt() override;
    float getFloat() override { return Value; }
    // An exact comparison without tolerance: 0.0001 is true and so is NaN, while -0 is false.
    bool getBool() override { return Value != 0.f; }
    core::stringw getStringW() override;
    // Precision is lost on the write: setInt(16777217) stores 16777216, and no later read can
    // bring the last digit back. CIntAttribute loses it only in the float it returns.
    void setInt(int value) override { Value = static_cast<float>(value); }
    void setFloat(float value) override { Value = value; }
    void setString(const char* text) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_FLOAT; }
    const wchar_t* getTypeString() const override { return L"float"; }

private:
    float Value;
};

// A text kept in the width it was created with.
class CStringAttribute : public IAttribute
{
public:
    // Overload resolution on the character type picks the width that is kept. A plain nullptr fits
    // both constructors and does not compile; a null has to be passed as a typed pointer.
    CStringAttribute(const char* name, const char* value, bool flag = false);
    CStringAttribute(const char* name, const wchar_t* value, bool flag = false);

    int getInt() override;
    float getFloat() override;
    bool getBool() override;
    core::stringc getString() override;
    core::stringw getStringW() override;
    void getBinary(void* outData, int maxLength) override;
    void setInt(int value) override;
    void setFloat(float value) override;
    void setString(const char* text) override;
    // Narrow and wide text each have an override here, where the scalar classes override only the
    // narrow one and take the wide one from the base.
    void setString(const wchar_t* text) override;
    void setBinary(void* data, int length) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_STRING; }
    const wchar_t* getTypeString() const override { return L"string"; }

protected:
    core::stringc narrowValue() const;

    // Protected, together with the two texts, because CBinaryAttribute builds on the same storage.
    bool IsStringW;
    core::stringc Value;
    core::stringw ValueW;
};

// Bytes kept as their text of lower-case hexadecimal pairs.
class CBinaryAttribute : public CStringAttribute
{
public:
    // The bytes 0x0A and 0xFF are kept as "0aff", two characters for each byte. Reads and writes
    // are those of CStringAttribute; only the reported type differs, so a test of getType for
    // EAVT_STRING does not match this class although it derives from the string class.
    CBinaryAttribute(const char* name, void* data, int length, bool flag = false);

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_BINARY; }
    const wchar_t* getTypeString() const override { return L"binary"; }
};

// The value is held as text, not as an index, and may be a text that is in none of the literals.
// An index is therefore looked up at the time of the read and depends on the order of the
// literals.
class CEnumAttribute : public IAttribute
{
public:
    CEnumAttribute(const char* name, const char* value, const char* const* literals, bool flag = false);
    using IAttribute::setString;

    // Index of the first literal equal to the value ignoring case; -1 when none is.
    int getInt() override;
    // Carries the index over, so a value outside the literals reads as -1.
    float getFloat() override { return static_cast<float>(getInt()); }
    // Follows the index, not the text: false for the first literal, whose index is 0, and true for
    // the others. A value outside the literals has index -1 and so is true as well.
    bool getBool() override { return getInt() != 0; }
    core::stringc getString() override { return Value; }
    core::stringw getStringW() override;
    // Points into the stored text, so it holds only until the value is next set or the attribute
    // is destroyed; copy it to keep it longer.
    const char* getEnum() override { return Value.c_str(); }
    void setInt(int value) override;
    void setFloat(float value) override;
    // A null text is stored as an empty one, because a string must not be built from a null
    // pointer. The text is not compared with the literals.
    void setString(const char* text) override { Value = text ? text : ""; }
    // Adds the literals to those already known, then takes the value unchecked.
    void setEnum(const char* enumValue, const char* const* enumerationLiterals) override;

    const stringc_array& getLiterals() const { return Literals; }

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_ENUM; }
    const wchar_t* getTypeString() const override { return L"enum"; }

private:
    core::stringc Value;
    // Held as strings of the attribute's own, so reading them does not go back to the table the
    // caller passed in.
    stringc_array Literals;
};

// Arrays are copied in and out, so changing the result of getArray leaves the attribute as it was
// until setArray writes it back. Text and number conversions are not overridden here and reach the
// versions of IAttribute.
class CStringWArrayAttribute : public IAttribute
{
public:
    CStringWArrayAttribute(const char* name, const stringw_array& value, bool flag = false)
        : IAttribute(name, flag), Value(value)
    {
    }

    stringw_array getArray() override { return Value; }
    void setArray(const stringw_array& value) override { Value = value; }

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_STRINGWARRAY; }
    const wchar_t* getTypeString() const override { return L"stringwarray"; }

private:
    stringw_array Value;
};

// An untyped pointer that the attribute does not own. Its text is "0x" and the pointer's
// full value in lower-case hexadecimal.
class CUserPointerAttribute : public IAttribute
{
public:
    // getString(char*) further down would hide the base's getString without arguments, hence the
    // first using line. With 8-byte pointers the buffer needs 2 + 16 + 1 = 19 characters, with
    // 4-byte pointers 2 + 8 + 1 = 11.
    CUserPointerAttribute(const char* name, void* value, bool flag = false) : IAttribute(name, flag), Value(value) {}
    using IAttribute::getString;
    using IAttribute::setString;

    int getInt() override;
    bool getBool() override { return Value != nullptr; }
    void* getUserPointer() override { return Value; }
    void setUserPointer(void* value) override { Value = value; }
    // Reads the pointer text; a text that does not match leaves the pointer as it was.
    void setString(const char* text) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_USER_POINTER; }
    const wchar_t* getTypeString() const override { return L"userPointer"; }

    // The pointer text; `out` must hold 2 + 2 × sizeof(void*) + 1 characters.
    virtual void getString(char* out);

private:
    // Nothing here counts references to the target or frees it, so whoever stores a pointer has to
    // keep the target alive for as long as readers may use it.
    void* Value;
};

class CTextureAttribute : public IAttribute
{
public:
    // CAttributes::create recognises a class that takes the driver by exactly this parameter
    // order: name, value, driver, flag. Keep the order when the constructor changes.
    CTextureAttribute(const char* name, const boost::intrusive_ptr<video::ITexture>& value,
                      video::IVideoDriver* driver, bool flag = false);
    ~CTextureAttribute() override;
    using IAttribute::setString;

    // Returns a counted pointer, so the texture stays alive for the caller even if the attribute
    // is given another one or destroyed.
    boost::intrusive_ptr<video::ITexture> getTexture() override { return Value; }
    bool getBool() override { return Value != nullptr; }
    core::stringc getString() override;
    core::stringw getStringW() override;
    void setString(const char* text) override;
    void setTexture(const boost::intrusive_ptr<video::ITexture>& texture) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_TEXTURE; }
    const wchar_t* getTypeString() const override { return L"texture"; }

    // The texture text, empty without a texture; the caller provides room for it.
    virtual void getString(char* out);

private:
    boost::intrusive_ptr<video::ITexture> Value;
    // May be null, since CAttributes passes on whatever driver it was given. toString then gives
    // an empty text and fromString no texture.
    video::IVideoDriver* Driver;
};

class CLightAttribute : public IAttribute
{
public:
    // Same parameter order as in CTextureAttribute, so CAttributes::create hands its driver to
    // this class too.
    CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& value, video::IVideoDriver* driver,
                    bool flag = false);
    ~CLightAttribute() override;
    using IAttribute::setString;

    boost::intrusive_ptr<video::CLight> getLight() override { return Value; }
    bool getBool() override { return Value != nullptr; }
    // "light", also without a light.
    core::stringc getString() override { return "light"; }
    // Empty without a light, unlike the narrow text, so it cannot stand in for that one; getBool
    // tells directly whether a light is set.
    core::stringw getStringW() override { return Value ? L"light" : L""; }
    // A light has no text form to read.
    void setString(const char* text) override { (void)text; }
    void setLight(const boost::intrusive_ptr<video::CLight>& light) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_LIGHT; }
    const wchar_t* getTypeString() const override { return L"light"; }

    virtual void getString(char* out);

private:
    boost::intrusive_ptr<video::CLight> Value;
    video::IVideoDriver* Driver;
};

// A fixed-length list of integers or floats. Its length and kind never change; every write
// clears the list and fills it from the front, every read takes components from the front
// and gives 0 beyond the list.
class CNumbersAttribute : public IAttribute
{
public:
    // This class declares setVector2d overloads of its own, which would hide the remaining ones of
    // the base without the second using line below.
    CNumbersAttribute(const char* name, unsigned count, bool isFloat, bool flag = false);
    using IAttribute::setString;
    using IAttribute::setVector2d;

    int getInt() override;
    float getFloat() override;
    video::SColorf getColorf() override;
    video::SColor getColor() override;
    core::stringc getString() override;
    core::stringw getStringW() override;
    bool getBool() override;
    // The type read need not match the length of the list: a list of (3, 4) gives (3, 4, 0) here,
    // and one of (1, 2, 3, 4) gives (1, 2, 3).
    core::vector3d<float> getVector3d() override;
    core::vector4d<float> getVector4d() override;
    core::position2d<int> getPosition() override;
    core::rect<int> getRect() override;
    core::quaternion getQuaternion() override;
    // Fills the cells from the front as well, so a list shorter than 16 numbers leaves the rest of
    // the matrix 0. The vector and quaternion classes override this read to give another matrix.
    core::CMatrix4<float> getMatrix() override;
    core::triangle3d<float> getTriangle() override;
    core::vector2d<float> getVector2d() override;
    core::vector2d<int> getVector2di() override;
    core::vector3d<int> getVector3di() override;
    core::vector4d<int> getVector4di() override;
    core::line2d<float> getLine2d() override;
    core::line3d<float> getLine3d() override;
    core::aabbox3d<float> getBBox() override;
    core::plane3d<float> getPlane() override;

    void setInt(int value) override;
    void setFloat(float value) override;
    // Numbers separated by anything that is not a digit or '-'.
    void setString(const char* text) override;
    void setColor(video::SColorf color) override;
    void setColor(video::SColor color) override;
    // Goes through the virtual setInt, so a class that overrides setInt, as the colours do, also
    // decides what true and false store.
    void setBool(bool value) override { setInt(value ? 1 : 0); }
    void setVector2d(const core::vector2d<float>& v) override;
    void setVector3d(const core::vector3d<float>& v) override;
    void setVector4d(const core::vector4d<float>& v) override;
    void setPosition(const core::position2d<int>& v) override;
    void setRect(const core::rect<int>& v) override;
    void setQuaternion(const core::quaternion& v) override;
    void setMatrix(const core::CMatrix4<float>& v) override;
    // Forwards to the virtual setTriangle3d, as setBBox does to setBoundingBox. Overriding the
    // second name of a pair changes both; overriding only the first leaves direct calls of the
    // second as they were.
    void setTriangle(const core::triangle3d<float>& v) override { setTriangle3d(v); }
    // Selects the integer overload of setVector2d, so the components do not pass through float on
    // the way.
    void setVector2di(const core::vector2d<int>& v) override { setVector2d(v); }
    void setVector3di(const core::vector3d<int>& v) override;
    void setVector4di(const core::vector4d<int>& v) override;
    void setLine2d(const core::line2d<float>& v) override;
    void setLine2d(const core::line2d<int>& v) override;
    void setLine3d(const core::line3d<float>& v) override;
    using IAttribute::setLine3d;
    void setDimension2d(const core::dimension2d<int>& v) override;
    void setBBox(const core::aabbox3d<float>& v) override { setBoundingBox(v); }
    void setPlane(const core::plane3d<float>& v) override;

    // Derived classes report types of their own, so a test for EAVT_FLOATLIST or EAVT_INTLIST
    // finds plain lists only, while isNumberList and isFloat answer for the whole family.
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return IsFloat ? EAVT_FLOATLIST : EAVT_INTLIST; }
    const wchar_t* getTypeString() const override { return IsFloat ? L"floatlist" : L"\x202C" L"intlist"; }

    // Every value as a float or as an integer (truncated).
    virtual const std::vector<float>& getFloatArray();
    // Like getFloatArray, this returns a reference and not a copy; take a copy if the numbers are
    // needed after the attribute has been written to or destroyed.
    virtual const std::vector<int>& getIntArray();
    virtual void setBoundingBox(const core::aabbox3d<float>& v);
    virtual void setTriangle3d(const core::triangle3d<float>& v);
    virtual void setVector2d(const core::vector2d<int>& v);
    virtual void setFloatArray(const std::vector<float>& values);
    virtual void setIntArray(const std::vector<int>& values);
    virtual bool isNumberList() { return true; }
    virtual bool isFloat() { return IsFloat; }

    unsigned getCount() const { return Count; }

protected:
    void reset();
    // The argument's type chooses between the two overloads, not IsFloat, so setValues and setList
    // can pass either kind of number to either kind of list.
    void setValue(unsigned index, float value);
    void setValue(unsigned index, int value);
    // Clears the list, then fills it from the front with the values in order.
    template <class... Values> void setValues(Values... values)
    {
        // Clearing first keeps old numbers from surviving behind a shorter value: with (1, 2, 3,
        // 4) stored, writing the vector (7, 8) leaves (7, 8, 0, 0).
        reset();
        // The comma fold below runs from left to right, so the values take indices 0, 1, 2 in
        // argument order. Pass int or float only: a double would be ambiguous between the two
        // setValue overloads.
        unsigned index = 0;
        (setValue(index++, values), ...);
    }
    // Surplus values are ignored and missing ones stay cleared: with a Count of 3, five values
    // store the first three, and two values leave the third number 0.
    template <class Number> void setList(const std::vector<Number>& values)
    {
        reset();
        for (std::size_t i = 0; i < values.size() && i < Count; ++i)
            setValue(static_cast<unsigned>(i), values[i]);
    }
    // The 0 given past the end is what lets a getter ask for more components than the list has.
    float valueF(unsigned index) const;
    int valueI(unsigned index) const;

    // Integers and floats have a vector each; IsFloat tells which kind of list this is.
    std::vector<int> ValueI;
    std::vector<float> ValueF;
    unsigned Count;
    bool IsFloat;
};

// Colours as four floats, red, green, blue, alpha. Their integer form packs the colour as
// blue, green, red, alpha from the top byte down.
class CColorfAttribute : public CNumbersAttribute
{
public:
    // With red 0x10, green 0x20, blue 0x30 and alpha 0x80, the integer form is 0x30201080. It is
    // not the AARRGGBB order of CColorAttribute's wide text, so the two must not be mixed.
    CColorfAttribute(const char* name, video::SColorf value, bool flag = false);

    // Stands for the whole colour, so the four number conversions replace the base versions, which
    // work on the list from its front.
    int getInt() override;
    float getFloat() override;
    void setInt(int value) override;
    void setFloat(float value) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_COLORF; }
    const wchar_t* getTypeString() const override { return L"colorf"; }
};

// Its wide text is the colour as eight hexadecimal digits, AARRGGBB; its narrow text the list.
class CColorAttribute : public CColorfAttribute
{
public:
    // Brings back the wide setString, which the narrow override below would hide.
    CColorAttribute(const char* name, video::SColor value, bool flag = false);
    using CNumbersAttribute::setString;

    // Alpha 0x80, red 0x10, green 0x20 and blue 0x30 read "80102030". Code that needs this form
    // has to ask for the wide text, since getString is not overridden.
    core::stringw getStringW() override;
    void setString(const char* text) override;

    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_COLOR; }
    const wchar_t* getTypeString() const override { return L"color"; }
};

class CVector2DAttribute : public CNumbersAttribute
{
public:
    CVector2DAttribute(const char* name, const core::vector2d<float>& value, bool flag = false);
    // A default-constructed matrix whatever the vector holds; the base version would put the two
    // numbers into the first cells.
    core::CMatrix4<float> getMatrix() override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_VECTOR2D; }
    const wchar_t* getTypeString() const override { return L"vector2d"; }
};

class CVector3DAttribute : public CNumbersAttribute
{
public:
    // Without the getMatrix override, X, Y and Z would land in the first three cells of the matrix
    // and not act as a translation.
    CVector3DAttribute(const char* name, const core::vector3d<float>& value, bool flag = false);
    // A translation by the vector.
    core::CMatrix4<float> getMatrix() override;
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_VECTOR3D; }
    const wchar_t* getTypeString() const override { return L"vector3d"; }
};

class CVector4DAttribute : public CNumbersAttribute
{
public:
    // W takes no part in the matrix: (1, 2, 3, 0) and (1, 2, 3, 9) give the same one.
    CVector4DAttribute(const char* name, const core::vector4d<float>& value, bool flag = false);
    // A translation by X, Y and Z.
    core::CMatrix4<float> getMatrix() override;
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_VECTOR4D; }
    const wchar_t* getTypeString() const override { return L"vector4d"; }
};

class CVector2DIAttribute : public CNumbersAttribute
{
public:
    CVector2DIAttribute(const char* name, const core::vector2d<int>& value, bool flag = false);
    core::CMatrix4<float> getMatrix() override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_VECTOR2DI; }
    const wchar_t* getTypeString() const override { return L"vector2di"; }
};

class CVector3DIAttribute : public CNumbersAttribute
{
public:
    CVector3DIAttribute(const char* name, const core::vector3d<int>& value, bool flag = false);
    // No translation here, unlike the float vector of three: the matrix is the default one and
    // ignores the components. The integer vectors of two and four do the same.
    core::CMatrix4<float> getMatrix() override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_VECTOR3DI; }
    const wchar_t* getTypeString() const override { return L"vector3di"; }
};

class CVector4DIAttribute : public CNumbersAttribute
{
public:
    CVector4DIAttribute(const char* name, const core::vector4d<int>& value, bool flag = false);
    core::CMatrix4<float> getMatrix() override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_VECTOR4DI; }
    const wchar_t* getTypeString() const override { return L"vector4di"; }
};

class CPosition2DAttribute : public CNumbersAttribute
{
public:
    CPosition2DAttribute(const char* name, const core::position2d<int>& value, bool flag = false);
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_POSITION2D; }
    const wchar_t* getTypeString() const override { return L"position"; }
};

class CRectAttribute : public CNumbersAttribute
{
public:
    CRectAttribute(const char* name, const core::rect<int>& value, bool flag = false);
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_RECT; }
    const wchar_t* getTypeString() const override { return L"rect"; }
};

class CMatrixAttribute : public CNumbersAttribute
{
public:
    // The base would take the first four of the matrix's numbers as the quaternion's components,
    // which is not its rotation, hence the override of getQuaternion.
    CMatrixAttribute(const char* name, const core::CMatrix4<float>& value, bool flag = false);
    // The rotation of the matrix.
    core::quaternion getQuaternion() override;
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_MATRIX; }
    const wchar_t* getTypeString() const override { return L"matrix"; }
};

class CQuaternionAttribute : public CNumbersAttribute
{
public:
    // The base would copy the four components into the first cells and leave the others 0, which
    // is not a rotation matrix, hence the override of getMatrix.
    CQuaternionAttribute(const char* name, const core::quaternion& value, bool flag = false);
    // The rotation matrix of the quaternion.
    core::CMatrix4<float> getMatrix() override;
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_QUATERNION; }
    const wchar_t* getTypeString() const override { return L"quaternion"; }
};

class CBBoxAttribute : public CNumbersAttribute
{
public:
    CBBoxAttribute(const char* name, const core::aabbox3d<float>& value, bool flag = false);
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_BBOX; }
    // The type text does not follow the class or enumerator name, so neither can be derived from
    // the other; the same holds for "position" above.
    const wchar_t* getTypeString() const override { return L"box3d"; }
};

class CPlaneAttribute : public CNumbersAttribute
{
public:
    CPlaneAttribute(const char* name, const core::plane3d<float>& value, bool flag = false);
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_PLANE; }
    const wchar_t* getTypeString() const override { return L"plane"; }
};

class CTriangleAttribute : public CNumbersAttribute
{
public:
    // The base would take the plane from the first four numbers, the first point and the X of the
    // second, so getPlane is overridden to use all three points.
    CTriangleAttribute(const char* name, const core::triangle3d<float>& value, bool flag = false);
    // The plane through the three points.
    core::plane3d<float> getPlane() override;
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_TRIANGLE3D; }
    const wchar_t* getTypeString() const override { return L"triangle"; }
};

class CLine2dAttribute : public CNumbersAttribute
{
public:
    // Adds nothing but a type of its own; storage and reads are those of the number list.
    CLine2dAttribute(const char* name, const core::line2d<float>& value, bool flag = false);
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_LINE2D; }
    const wchar_t* getTypeString() const override { return L"line2d"; }
};

class CLine3dAttribute : public CNumbersAttribute
{
public:
    CLine3dAttribute(const char* name, const core::line3d<float>& value, bool flag = false);
    E_ATTRIBUTE_VALUE_TYPE getType() const override { return EAVT_LINE3D; }
    const wchar_t* getTypeString() const override { return L"line3d"; }
};

} // namespace io
} // namespace korin
