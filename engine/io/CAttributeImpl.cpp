/*
 * Implements attribute values that can be read and written as several kinds: numbers, text,
 * colours, vectors, matrices, textures. Most numeric kinds share one base that keeps a fixed count
 * of numbers as floats or as ints; geometry setters spread a value over that list, and getters
 * rebuild it, converting on the way out. The small classes at the end choose the count and number
 * kind, fill the list in their constructors, and replace the few conversions where the plain list
 * order would give the wrong meaning. Texture text is resolved through the texture manager of the
 * driver the attribute holds.
 */
#include "engine/io/CAttributeImpl.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/fast_atof.h"
#include "engine/core/korinMath.h"
#include "engine/core/stringUtil.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace io {

namespace {

// The leading decimal integer as atoi reads it, clamped to the int range instead of overflowing.
int leadingInt(const char* text)
{
    // Null reads as 0, as does text that does not begin with a number.
    if (!text)
        return 0;
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    // strtoll stops at the limits of long long, which still lie outside int, so even a very long
    // number ends here: "99999999999" gives INT_MAX.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

core::stringc intText(int value)
{
    // The longest int, "-2147483648", takes 11 characters and the terminator.
    char buffer[17];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return buffer;
}

// Six significant digits, as a narrow output stream writes a float by default.
core::stringc floatText(float value)
{
    char buffer[32];
    // Text can hold less than the float did: 1234567 becomes "1.23457e+06", so a value read back
    // may differ slightly.
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

// Folds only the letters A to Z, independent of the locale. Neither pointer may be null. A shorter
// text differs at its terminator, so a mere prefix does not match.
bool equalsIgnoreCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

// Reads the digits binaryText writes; any other character counts as 0.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Two lower-case hexadecimal digits per byte, high half first.
core::stringc binaryText(const void* data, int length)
{
    static const char digits[] = "0123456789abcdef";
    core::stringc text;
    if (!data || length <= 0)
        return text;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    text.reserve(static_cast<std::size_t>(length) * 2);
    for (int i = 0; i < length; ++i)
    {
        // A byte 0x3A becomes "3a".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

// Fills all maxLength bytes: they are zeroed first, so a short text leaves the tail 0, and text
// beyond the buffer is ignored. An odd last digit is the high half of its byte, so "3a5" into four
// bytes gives 3A 50 00 00.
void decodeBinary(const core::stringc& text, void* out, int maxLength)
{
    if (!out || maxLength <= 0)
        return;
    unsigned char* bytes = static_cast<unsigned char*>(out);
    std::memset(bytes, 0, static_cast<std::size_t>(maxLength));
    for (std::size_t i = 0; i < static_cast<std::size_t>(maxLength) && 2 * i < text.size(); ++i)
    {
        int value = hexValue(text[2 * i]) << 4;
        if (2 * i + 1 < text.size())
            value |= hexValue(text[2 * i + 1]);
        bytes[i] = static_cast<unsigned char>(value);
    }
}

// A colour component of 0..1 (or beyond) as its 8 bits: truncated, negatives 0, cut to 8 bits.
std::uint32_t colorByte(float component)
{
    const float scaled = component * 255.f;
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0.
    if (!(scaled > 0.f))
        return 0;
    // Converting a float beyond the unsigned range is undefined, so such values stop here. Smaller
    // ones above 1 wrap instead: 1.5 scales to 382.5, is cut to 382 and leaves 126, while 0.5
    // gives 127.
    if (scaled >= 4294967295.f)
        return 0xFF;
    return static_cast<std::uint32_t>(scaled) & 0xFF;
}

// The float nearest 1/255, by which 8-bit colour components become 0..1.
const float ColorScale = 0.003921569f;

// The identity moved by the vector; writing the translation clears the identity flag.
core::CMatrix4<float> translationBy(const core::vector3d<float>& v)
{
    core::CMatrix4<float> m;
    m.setTranslation(v);
    return m;
}

} // namespace

// ---- IAttribute ----

core::stringc IAttribute::getString() { return core::stringw2stringc(getStringW()); }

// Leaves the parsing to the narrow overload. The named local keeps the buffer behind c_str() alive
// during that call.
void IAttribute::setString(const wchar_t* text)
{
    const core::stringc narrow = core::stringw2stringc(text);
    setString(narrow.c_str());
}

// ---- texture text ----

core::stringc toString(const boost::intrusive_ptr<video::ITexture>& texture, video::IVideoDriver* driver)
{
    if (!texture || !driver)
        return core::stringc();
    // The path the texture manager recorded for the texture's id, when it holds that very texture.
    core::stringc text;
    if (const video::CTextureManager* manager = driver->getTextureManager())
    {
        const auto& textures = manager->getTextures();
        // The id alone is not enough: the manager may hold another texture under it, whose path
        // would then be written for this one.
        if (textures.get(texture->getID()) == texture)
            text = textures.getProperties(texture->getID()).SourcePath;
    }
    // A texture without a recorded path still gets a first part, so the name stays behind the
    // separator.
    if (text.empty())
        text = "<null>";
    text += ";";
    text += texture->getName();
    return text;
}

// Turns the text form back into a texture through the driver's manager. Null comes back when the
// driver, its manager or the text is missing, or when the text is empty.
boost::intrusive_ptr<video::ITexture> fromString(const char* text, video::IVideoDriver* driver)
{
    if (!driver || !text || !*text)
        return boost::intrusive_ptr<video::ITexture>();
    video::CTextureManager* manager = driver->getTextureManager();
    if (!manager)
        return boost::intrusive_ptr<video::ITexture>();
    // "path;name"; a text without the separator names both.
    const char* separator = std::strchr(text, ';');
    if (!separator)
        return manager->getTexture(text, text);
    // The path needs a copy to get its own terminator, while the name already ends with the text.
    // Only the first semicolon splits: "a.png;wall" asks for path "a.png" and name "wall".
    const core::stringc path(text, static_cast<unsigned>(separator - text));
    return manager->getTexture(path.c_str(), separator + 1);
}

// ---- scalar classes ----

void CBoolAttribute::setString(const char* text) { BoolValue = text && std::strcmp(text, "true") == 0; }

core::stringw CIntAttribute::getStringW() { return core::stringc2stringw(intText(Value)); }

void CIntAttribute::setFloat(float value) { Value = core::truncateToInt(value); }

void CIntAttribute::setString(const char* text) { Value = leadingInt(text); }

int CFloatAttribute::getInt() { return core::truncateToInt(Value); }

core::stringw CFloatAttribute::getStringW() { return core::stringc2stringw(floatText(Value)); }

void CFloatAttribute::setString(const char* text)
{
    // Cleared first so that a null text stores 0 rather than keeping the old number.
    Value = 0.f;
    if (text)
        core::fast_atof_move(text, Value);
}

// ---- text ----

CStringAttribute::CStringAttribute(const char* name, const char* value, bool flag)
    : IAttribute(name, flag), IsStringW(false), Value(value ? value : "")
{
}

// The constructor used decides for good which member holds the text. Later setters convert their
// input to that form instead of switching the marker.
CStringAttribute::CStringAttribute(const char* name, const wchar_t* value, bool flag)
    : IAttribute(name, flag), IsStringW(true), ValueW(value ? value : L"")
{
}

// Number and bool getters read through this, so wide and narrow attributes are parsed by the same
// code.
core::stringc CStringAttribute::narrowValue() const { return IsStringW ? core::stringw2stringc(ValueW) : Value; }

int CStringAttribute::getInt() { return leadingInt(narrowValue().c_str()); }

float CStringAttribute::getFloat() { return core::fast_atof(narrowValue().c_str()); }

// Case does not matter here, so "TRUE" counts as true, whereas CBoolAttribute accepts only the
// exact lower-case word.
bool CStringAttribute::getBool() { return equalsIgnoreCase(narrowValue().c_str(), "true"); }

core::stringc CStringAttribute::getString() { return narrowValue(); }

core::stringw CStringAttribute::getStringW() { return IsStringW ? ValueW : core::stringc2stringw(Value); }

// Bytes live in the narrow text whatever the marker says, so a wide string keeps its wide value
// beside them.
void CStringAttribute::getBinary(void* outData, int maxLength) { decodeBinary(Value, outData, maxLength); }

// Goes through setString so that the digits land in whichever member the marker selects.
void CStringAttribute::setInt(int value) { setString(intText(value).c_str()); }

void CStringAttribute::setFloat(float value) { setString(floatText(value).c_str()); }

void CStringAttribute::setString(const char* text)
{
    if (IsStringW)
        ValueW = core::stringc2stringw(text);
    else
        Value = text ? text : "";
}

void CStringAttribute::setString(const wchar_t* text)
{
    if (IsStringW)
        ValueW = text ? text : L"";
    else
        Value = core::stringw2stringc(text);
}

// Replaces the narrow text by hexadecimal digits: the bytes 1 and 255 are stored as "01ff". For a
// narrow attribute this is also what the text getters return afterwards.
void CStringAttribute::setBinary(void* data, int length) { Value = binaryText(data, length); }

CBinaryAttribute::CBinaryAttribute(const char* name, void* data, int length, bool flag)
    : CStringAttribute(name, "", flag)
{
    // The base starts as an empty narrow string, so the digits stored here are the attribute's
    // visible text.
    setBinary(data, length);
}

// ---- enumeration ----

CEnumAttribute::CEnumAttribute(const char* name, const char* value, const char* const* literals, bool flag)
    : IAttribute(name, flag)
{
    setEnum(value, literals);
}

// The number is not stored but looked up on each call: the position of the first literal equal to
// the text, ignoring case, or -1 when none matches.
int CEnumAttribute::getInt()
{
    for (std::size_t i = 0; i < Literals.size(); ++i)
        if (equalsIgnoreCase(Value.c_str(), Literals[i].c_str()))
            return static_cast<int>(i);
    return -1;
}

core::stringw CEnumAttribute::getStringW() { return core::stringc2stringw(Value); }

void CEnumAttribute::setInt(int value)
{
    // A number outside the list clears the text, after which getInt returns -1 unless one of the
    // literals is itself empty.
    if (value >= 0 && static_cast<std::size_t>(value) < Literals.size())
        Value = Literals[value];
    else
        Value.clear();
}

void CEnumAttribute::setFloat(float value) { setInt(core::truncateToInt(value)); }

void CEnumAttribute::setEnum(const char* enumValue, const char* const* enumerationLiterals)
{
    // The array must end with a null pointer, which stops the walk. A null array adds no literals
    // and only the value is set.
    if (enumerationLiterals)
        for (const char* const* literal = enumerationLiterals; *literal; ++literal)
            Literals.push_back(*literal);
    setString(enumValue);
}

// ---- user pointer ----

int CUserPointerAttribute::getInt() { return static_cast<int>(reinterpret_cast<std::intptr_t>(Value)); }

void CUserPointerAttribute::getString(char* out)
{
    if (!out)
        return;
    // The size counts the prefix, two digits per byte of a pointer and the terminator, 19
    // characters with 8-byte pointers. The caller's buffer must have that room.
    std::snprintf(out, 2 + 2 * sizeof(void*) + 1, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(Value));
}

void CUserPointerAttribute::setString(const char* text)
{
    if (!text)
        return;
    std::uintptr_t value = 0;
    // Text that does not parse leaves the pointer as it was, unlike the number attributes, which
    // fall back to 0.
    if (std::sscanf(text, "0x%" SCNxPTR, &value) == 1)
        Value = reinterpret_cast<void*>(value);
}

// ---- texture and light ----

CTextureAttribute::CTextureAttribute(const char* name, const boost::intrusive_ptr<video::ITexture>& value,
                                     video::IVideoDriver* driver, bool flag)
    : IAttribute(name, flag), Value(value), Driver(driver)
{
    // The driver is a plain pointer needed later to convert texture text, so the attribute takes
    // its own reference, matched by the drop in the destructor. A null driver is accepted.
    if (Driver)
        Driver->grab();
}

CTextureAttribute::~CTextureAttribute()
{
    if (Driver)
        Driver->drop();
}

core::stringc CTextureAttribute::getString() { return toString(Value, Driver); }

core::stringw CTextureAttribute::getStringW()
{
    if (!Value)
        return core::stringw();
    return core::stringc2stringw(toString(Value, Driver));
}

void CTextureAttribute::getString(char* out)
{
    if (!out)
        return;
    const core::stringc text = Value ? toString(Value, Driver) : core::stringc();
    std::memcpy(out, text.c_str(), text.size() + 1);
}

// When fromString finds nothing to resolve it returns null, so an empty text clears the texture.
void CTextureAttribute::setString(const char* text) { setTexture(fromString(text, Driver)); }

void CTextureAttribute::setTexture(const boost::intrusive_ptr<video::ITexture>& texture)
{
    // The pointer takes the new reference before it releases the old one.
    Value = texture;
}

CLightAttribute::CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& value,
                                 video::IVideoDriver* driver, bool flag)
    : IAttribute(name, flag), Value(value), Driver(driver)
{
    // Same pairing as in the texture attribute: one grab here, one drop in the destructor, both
    // skipped for a null driver.
    if (Driver)
        Driver->grab();
}

CLightAttribute::~CLightAttribute()
{
    if (Driver)
        Driver->drop();
}

void CLightAttribute::getString(char* out)
{
    if (!out)
        return;
    // The text tells only whether a light is set; none of the light's own data is written.
    std::strcpy(out, Value ? "light" : "");
}

void CLightAttribute::setLight(const boost::intrusive_ptr<video::CLight>& light)
{
    Value = light;
}

// ---- number lists ----

CNumbersAttribute::CNumbersAttribute(const char* name, unsigned count, bool isFloat, bool flag)
    : IAttribute(name, flag), Count(count), IsFloat(isFloat)
{
    // Gives the list its full size before a derived constructor stores into it. The element
    // accessors check an index against Count alone and rely on that size.
    reset();
}

void CNumbersAttribute::reset()
{
    // Only the list selected by IsFloat is sized here. The other one serves getFloatArray or
    // getIntArray as a converted copy.
    if (IsFloat)
        ValueF.assign(Count, 0.f);
    else
        ValueI.assign(Count, 0);
}

void CNumbersAttribute::setValue(unsigned index, float value)
{
    // Numbers beyond the list are dropped, which lets setMatrix offer 16 values to a shorter list.
    if (index >= Count)
        return;
    if (IsFloat)
        ValueF[index] = value;
    else
        ValueI[index] = core::truncateToInt(value);
}

void CNumbersAttribute::setValue(unsigned index, int value)
{
    if (index >= Count)
        return;
    if (IsFloat)
        ValueF[index] = static_cast<float>(value);
    else
        ValueI[index] = value;
}

float CNumbersAttribute::valueF(unsigned index) const
{
    // A missing component reads as 0, so the geometry getters work on a list of any length: two
    // numbers read as a 3D vector have Z 0.
    if (index >= Count)
        return 0.f;
    return IsFloat ? ValueF[index] : static_cast<float>(ValueI[index]);
}

int CNumbersAttribute::valueI(unsigned index) const
{
    if (index >= Count)
        return 0;
    return IsFloat ? core::truncateToInt(ValueF[index]) : ValueI[index];
}

int CNumbersAttribute::getInt() { return valueI(0); }

float CNumbersAttribute::getFloat() { return valueF(0); }

video::SColorf CNumbersAttribute::getColorf()
{
    // Float lists hold components as 0 to 1 and int lists as 0 to 255, so an int 128 comes out as
    // about 0.502. The list order is red, green, blue, alpha; with three numbers alpha is 0.
    const float divisor = IsFloat ? 1.f : 255.f;
    return video::SColorf(valueF(0) / divisor, valueF(1) / divisor, valueF(2) / divisor, valueF(3) / divisor);
}

video::SColor CNumbersAttribute::getColor()
{
    const video::SColorf c = getColorf();
    // SColor takes alpha first although the list keeps it last.
    return video::SColor(colorByte(c.a), colorByte(c.r), colorByte(c.g), colorByte(c.b));
}

core::stringc CNumbersAttribute::getString()
{
    core::stringc text;
    for (unsigned i = 0; i < Count; ++i)
    {
        // The separator is one that setString skips, so a list written here can be read back from
        // its text.
        if (i)
            text += ", ";
        text += IsFloat ? floatText(ValueF[i]) : intText(ValueI[i]);
    }
    return text;
}

core::stringw CNumbersAttribute::getStringW() { return core::stringc2stringw(getString()); }

bool CNumbersAttribute::getBool()
{
    // True as soon as one number differs from 0.
    for (unsigned i = 0; i < Count; ++i)
        if (IsFloat ? ValueF[i] != 0.f : ValueI[i] != 0)
            return true;
    return false;
}

core::vector3d<float> CNumbersAttribute::getVector3d() { return core::vector3d<float>(valueF(0), valueF(1), valueF(2)); }

core::vector4d<float> CNumbersAttribute::getVector4d()
{
    return core::vector4d<float>(valueF(0), valueF(1), valueF(2), valueF(3));
}

core::position2d<int> CNumbersAttribute::getPosition() { return core::position2d<int>(valueI(0), valueI(1)); }

core::rect<int> CNumbersAttribute::getRect()
{
    // Two numbers 5 and 7 first give (5, 7, 0, 0), since missing values read as 0; the corrections
    // below turn that into the empty rectangle (5, 7, 5, 7).
    core::rect<int> r(valueI(0), valueI(1), valueI(2), valueI(3));
    // A list too short for the lower-right corner makes it the upper-left one.
    if (Count < 3)
        r.LowerRightCorner.X = r.UpperLeftCorner.X;
    if (Count < 4)
        r.LowerRightCorner.Y = r.UpperLeftCorner.Y;
    return r;
}

core::quaternion CNumbersAttribute::getQuaternion()
{
    return core::quaternion(valueF(0), valueF(1), valueF(2), valueF(3));
}

core::CMatrix4<float> CNumbersAttribute::getMatrix()
{
    core::CMatrix4<float> m;
    // The matrix starts as the identity, so a list with fewer than 16 numbers leaves the remaining
    // elements at their identity values.
    for (unsigned k = 0; k < 16 && k < Count; ++k)
        m[k] = valueF(k); // writing an element clears the identity flag
    return m;
}

core::triangle3d<float> CNumbersAttribute::getTriangle()
{
    return core::triangle3d<float>(core::vector3d<float>(valueF(0), valueF(1), valueF(2)),
                                   core::vector3d<float>(valueF(3), valueF(4), valueF(5)),
                                   core::vector3d<float>(valueF(6), valueF(7), valueF(8)));
}

core::vector2d<float> CNumbersAttribute::getVector2d() { return core::vector2d<float>(valueF(0), valueF(1)); }

core::vector2d<int> CNumbersAttribute::getVector2di() { return core::vector2d<int>(valueI(0), valueI(1)); }

core::vector3d<int> CNumbersAttribute::getVector3di() { return core::vector3d<int>(valueI(0), valueI(1), valueI(2)); }

core::vector4d<int> CNumbersAttribute::getVector4di()
{
    return core::vector4d<int>(valueI(0), valueI(1), valueI(2), valueI(3));
}

core::line2d<float> CNumbersAttribute::getLine2d()
{
    return core::line2d<float>(valueF(0), valueF(1), valueF(2), valueF(3));
}

core::line3d<float> CNumbersAttribute::getLine3d()
{
    return core::line3d<float>(valueF(0), valueF(1), valueF(2), valueF(3), valueF(4), valueF(5));
}

core::aabbox3d<float> CNumbersAttribute::getBBox()
{
    return core::aabbox3d<float>(valueF(0), valueF(1), valueF(2), valueF(3), valueF(4), valueF(5));
}

core::plane3d<float> CNumbersAttribute::getPlane()
{
    return core::plane3d<float>(core::vector3d<float>(valueF(0), valueF(1), valueF(2)), valueF(3));
}

void CNumbersAttribute::setInt(int value)
{
    for (unsigned i = 0; i < Count; ++i)
        setValue(i, value);
}

void CNumbersAttribute::setFloat(float value)
{
    for (unsigned i = 0; i < Count; ++i)
        setValue(i, value);
}

void CNumbersAttribute::setString(const char* text)
{
    // Clearing first makes each number the text does not supply 0. Into a float list of three, "3,
    // -4.5" gives 3, -4.5 and 0.
    reset();
    if (!text)
        return;
    const char* p = text;
    for (unsigned i = 0; i < Count; ++i)
    {
        // Everything up to the next digit or minus sign is treated as separator, so commas, spaces
        // and brackets all work.
        while (*p && *p != '-' && !(*p >= '0' && *p <= '9'))
            ++p;
        if (!*p)
            return;
        bool negative = false;
        // The sign is taken off here and applied to the parsed value below.
        if (*p == '-')
        {
            negative = true;
            ++p;
        }
        float value = 0.f;
        p = core::fast_atof_move(p, value);
        setValue(i, negative ? -value : value);
    }
}

void CNumbersAttribute::setColor(video::SColorf color)
{
    // Mirror of getColorf: what that divides by 255 for an int list is multiplied by 255 here.
    // Changing one scale or the component order means changing both.
    if (IsFloat)
        setValues(color.r, color.g, color.b, color.a);
    else
        setValues(color.r * 255.f, color.g * 255.f, color.b * 255.f, color.a * 255.f);
}

void CNumbersAttribute::setColor(video::SColor color)
{
    if (IsFloat)
        setValues(static_cast<float>(color.getRed()) / 255.f, static_cast<float>(color.getGreen()) / 255.f,
                  static_cast<float>(color.getBlue()) / 255.f, static_cast<float>(color.getAlpha()) / 255.f);
    else
        setValues(static_cast<int>(color.getRed()), static_cast<int>(color.getGreen()),
                  static_cast<int>(color.getBlue()), static_cast<int>(color.getAlpha()));
}

// The geometry setters write components in the order the matching getters read them, for instance
// a plane as normal then D and a box as MinEdge then MaxEdge. The two sides must stay in step.
void CNumbersAttribute::setVector2d(const core::vector2d<float>& v) { setValues(v.X, v.Y); }

void CNumbersAttribute::setVector2d(const core::vector2d<int>& v) { setValues(v.X, v.Y); }

void CNumbersAttribute::setVector3d(const core::vector3d<float>& v) { setValues(v.X, v.Y, v.Z); }

void CNumbersAttribute::setVector4d(const core::vector4d<float>& v) { setValues(v.X, v.Y, v.Z, v.W); }

void CNumbersAttribute::setVector3di(const core::vector3d<int>& v) { setValues(v.X, v.Y, v.Z); }

void CNumbersAttribute::setVector4di(const core::vector4d<int>& v) { setValues(v.X, v.Y, v.Z, v.W); }

void CNumbersAttribute::setPosition(const core::position2d<int>& v) { setValues(v.X, v.Y); }

void CNumbersAttribute::setDimension2d(const core::dimension2d<int>& v) { setValues(v.Width, v.Height); }

void CNumbersAttribute::setRect(const core::rect<int>& v)
{
    setValues(v.UpperLeftCorner.X, v.UpperLeftCorner.Y, v.LowerRightCorner.X, v.LowerRightCorner.Y);
}

void CNumbersAttribute::setQuaternion(const core::quaternion& v) { setValues(v.X, v.Y, v.Z, v.W); }

void CNumbersAttribute::setMatrix(const core::CMatrix4<float>& v)
{
    // Needed for a list longer than 16, whose remaining numbers would otherwise keep old values.
    reset();
    for (unsigned k = 0; k < 16; ++k)
        setValue(k, v[k]);
}

void CNumbersAttribute::setTriangle3d(const core::triangle3d<float>& v)
{
    setValues(v.pointA.X, v.pointA.Y, v.pointA.Z, v.pointB.X, v.pointB.Y, v.pointB.Z, v.pointC.X, v.pointC.Y,
              v.pointC.Z);
}

void CNumbersAttribute::setBoundingBox(const core::aabbox3d<float>& v)
{
    setValues(v.MinEdge.X, v.MinEdge.Y, v.MinEdge.Z, v.MaxEdge.X, v.MaxEdge.Y, v.MaxEdge.Z);
}

void CNumbersAttribute::setPlane(const core::plane3d<float>& v) { setValues(v.Normal.X, v.Normal.Y, v.Normal.Z, v.D); }

void CNumbersAttribute::setLine2d(const core::line2d<float>& v) { setValues(v.start.X, v.start.Y, v.end.X, v.end.Y); }

void CNumbersAttribute::setLine2d(const core::line2d<int>& v) { setValues(v.start.X, v.start.Y, v.end.X, v.end.Y); }

void CNumbersAttribute::setLine3d(const core::line3d<float>& v)
{
    setValues(v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z);
}

void CNumbersAttribute::setFloatArray(const std::vector<float>& values) { setList(values); }

void CNumbersAttribute::setIntArray(const std::vector<int>& values) { setList(values); }

const std::vector<float>& CNumbersAttribute::getFloatArray()
{
    // For an int list, ValueF is rebuilt from ValueI on every call. The reference is therefore a
    // snapshot: later changes to the attribute show in it only after another call.
    if (!IsFloat)
    {
        ValueF.resize(Count);
        for (unsigned i = 0; i < Count; ++i)
            ValueF[i] = static_cast<float>(ValueI[i]);
    }
    return ValueF;
}

const std::vector<int>& CNumbersAttribute::getIntArray()
{
    // The reverse of getFloatArray: for a float list, ValueI is only a converted copy, refreshed
    // on each call.
    if (IsFloat)
    {
        ValueI.resize(Count);
        for (unsigned i = 0; i < Count; ++i)
            ValueI[i] = core::truncateToInt(ValueF[i]);
    }
    return ValueI;
}

// ---- colours ----

CColorfAttribute::CColorfAttribute(const char* name, video::SColorf value, bool flag)
    : CNumbersAttribute(name, 4, true, flag)
{
    setColor(value);
}

int CColorfAttribute::getInt()
{
    const video::SColor c = getColor();
    // Packs blue into the top byte, then green, red and alpha in the lowest. Opaque red has 0xFF
    // in the two low bytes and gives 65535. A blue of 128 or more sets the sign bit, so the int is
    // negative.
    const std::uint32_t packed = (c.getBlue() << 24) | (c.getGreen() << 16) | (c.getRed() << 8) | c.getAlpha();
    return static_cast<int>(packed);
}

// Passes through unsigned so that a colour with the top bit set gives a positive float.
float CColorfAttribute::getFloat() { return static_cast<float>(static_cast<std::uint32_t>(getInt())); }

void CColorfAttribute::setInt(int value)
{
    // Unpacks the byte order of getInt, on an unsigned value so that the shift brings in no sign
    // bits: 65535 becomes red 1 and alpha 1. The factor lies slightly above 1/255, which makes up
    // for the truncation in colorByte: 128 is stored as about 0.50196 and still reads back as 128.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    setValues(static_cast<float>((v >> 8) & 0xFF) * ColorScale, static_cast<float>((v >> 16) & 0xFF) * ColorScale,
              static_cast<float>((v >> 24) & 0xFF) * ColorScale, static_cast<float>(v & 0xFF) * ColorScale);
}

void CColorfAttribute::setFloat(float value)
{
    // The packed colour is unsigned; its float goes back through 64 bits to keep every bit.
    long long bits = 0;
    // NaN, infinities and values near or beyond the limits of long long have no defined conversion
    // and become 0, which sets all four components to 0.
    if (std::isfinite(value) && value < 9.2e18f && value > -9.2e18f)
        bits = static_cast<long long>(value);
    setInt(static_cast<int>(static_cast<std::uint32_t>(bits)));
}

CColorAttribute::CColorAttribute(const char* name, video::SColor value, bool flag)
    : CColorfAttribute(name, video::SColorf(), flag)
{
    // The base constructor has stored a default colour; this overwrites it with the bytes scaled
    // as in setInt, so getColor returns the bytes passed in.
    setValues(static_cast<float>(value.getRed()) * ColorScale, static_cast<float>(value.getGreen()) * ColorScale,
              static_cast<float>(value.getBlue()) * ColorScale, static_cast<float>(value.getAlpha()) * ColorScale);
}

core::stringw CColorAttribute::getStringW()
{
    const video::SColor c = getColor();
    char buffer[9];
    // Eight digits and a terminator fill the buffer exactly, as each component is at most 255.
    // Alpha comes first, so opaque red reads "ffff0000"; this is not the byte order of getInt.
    std::snprintf(buffer, sizeof(buffer), "%02x%02x%02x%02x", c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue());
    return core::stringc2stringw(buffer);
}

void CColorAttribute::setString(const char* text)
{
    // Two hexadecimal digits each for alpha, red, green and blue; components the text does
    // not give are 0.
    std::uint32_t parts[4] = {0, 0, 0, 0};
    const char* p = text ? text : "";
    for (int i = 0; i < 4; ++i)
    {
        int digits = 0;
        std::uint32_t value = 0;
        // Takes at most two digits per component, and a lone digit counts as its own value: "f"
        // gives 15, not 255.
        while (digits < 2)
        {
            const char c = *p;
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else
                break;
            value = value * 16 + static_cast<std::uint32_t>(v);
            ++digits;
            ++p;
        }
        // The first component without a digit ends the parsing: "80ff" sets alpha 128 and red 255
        // and leaves green and blue 0. A null text leaves all four at 0.
        if (!digits)
            break;
        parts[i] = value;
    }
    setColor(video::SColor(parts[0], parts[1], parts[2], parts[3]));
}

// ---- vectors and geometry ----

CVector2DAttribute::CVector2DAttribute(const char* name, const core::vector2d<float>& value, bool flag)
    : CNumbersAttribute(name, 2, true, flag)
{
    // The base has already sized the list when the body runs. During construction a call cannot
    // reach an override in a further derived class, so such a class has to store its value itself,
    // as CColorAttribute does.
    setVector2d(value);
}

CVector3DAttribute::CVector3DAttribute(const char* name, const core::vector3d<float>& value, bool flag)
    : CNumbersAttribute(name, 3, true, flag)
{
    setVector3d(value);
}

// Replaces the base conversion, which would copy the three numbers into the first matrix elements
// instead of using them as a translation.
core::CMatrix4<float> CVector3DAttribute::getMatrix() { return translationBy(getVector3d()); }

CVector4DAttribute::CVector4DAttribute(const char* name, const core::vector4d<float>& value, bool flag)
    : CNumbersAttribute(name, 4, true, flag)
{
    setVector4d(value);
}

// Only X, Y and Z take part; W has no effect on the matrix.
core::CMatrix4<float> CVector4DAttribute::getMatrix() { return translationBy(getVector3d()); }

// The false picks the int list, so float values written later are cut to whole numbers.
CVector2DIAttribute::CVector2DIAttribute(const char* name, const core::vector2d<int>& value, bool flag)
    : CNumbersAttribute(name, 2, false, flag)
{
    setVector2d(value);
}

CVector3DIAttribute::CVector3DIAttribute(const char* name, const core::vector3d<int>& value, bool flag)
    : CNumbersAttribute(name, 3, false, flag)
{
    setVector3di(value);
}

CVector4DIAttribute::CVector4DIAttribute(const char* name, const core::vector4d<int>& value, bool flag)
    : CNumbersAttribute(name, 4, false, flag)
{
    setVector4di(value);
}

CPosition2DAttribute::CPosition2DAttribute(const char* name, const core::position2d<int>& value, bool flag)
    : CNumbersAttribute(name, 2, false, flag)
{
    setPosition(value);
}

CRectAttribute::CRectAttribute(const char* name, const core::rect<int>& value, bool flag)
    : CNumbersAttribute(name, 4, false, flag)
{
    setRect(value);
}

CMatrixAttribute::CMatrixAttribute(const char* name, const core::CMatrix4<float>& value, bool flag)
    : CNumbersAttribute(name, 16, true, flag)
{
    setMatrix(value);
}

// Converts the rotation of the whole matrix, where the base would take its first four elements as
// the quaternion.
core::quaternion CMatrixAttribute::getQuaternion() { return core::quaternion(getMatrix()); }

CQuaternionAttribute::CQuaternionAttribute(const char* name, const core::quaternion& value, bool flag)
    : CNumbersAttribute(name, 4, true, flag)
{
    setQuaternion(value);
}

// Builds the rotation matrix the four numbers stand for, rather than copying them into its first
// elements as the base does.
core::CMatrix4<float> CQuaternionAttribute::getMatrix()
{
    core::CMatrix4<float> m;
    getQuaternion().getMatrix_transposed(m);
    return m;
}

CBBoxAttribute::CBBoxAttribute(const char* name, const core::aabbox3d<float>& value, bool flag)
    : CNumbersAttribute(name, 6, true, flag)
{
    setBoundingBox(value);
}

CPlaneAttribute::CPlaneAttribute(const char* name, const core::plane3d<float>& value, bool flag)
    : CNumbersAttribute(name, 4, true, flag)
{
    setPlane(value);
}

CTriangleAttribute::CTriangleAttribute(const char* name, const core::triangle3d<float>& value, bool flag)
    : CNumbersAttribute(name, 9, true, flag)
{
    setTriangle3d(value);
}

// Computes the plane from the three corners. The base version would read the first corner as the
// normal and the X of the second as D.
core::plane3d<float> CTriangleAttribute::getPlane() { return getTriangle().getPlane(); }

CLine2dAttribute::CLine2dAttribute(const char* name, const core::line2d<float>& value, bool flag)
    : CNumbersAttribute(name, 4, true, flag)
{
    setLine2d(value);
}

// Six floats, the start point followed by the end point, which getLine3d reads in the same order.
CLine3dAttribute::CLine3dAttribute(const char* name, const core::line3d<float>& value, bool flag)
    : CNumbersAttribute(name, 6, true, flag)
{
    setLine3d(value);
}

} // namespace io
} // namespace korin
