/*
 * Holds the state of text controls and the text of an edit box. The base class ignores a set value
 * and reports an empty one; the edit box keeps its value in one fixed array and rebuilds the shown
 * text in a second at each GetText. The two error texts are looked up at each call: a constant
 * gives the identifier that the string manager resolves.
 */
#include "game/app/CCustomControl.h"

#include <cstring>

#include "game/app/Constants.h"
#include "game/app/StringMgr.h"

namespace {

const char* localised(int group, int index)
{
    // The constant is read only when a string manager exists; from then on an index the table
    // lacks ends the process instead of giving an empty text.
    const StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(GetConstant(group, index)) : nullptr;
    return text ? text : "";
}

} // namespace

CCustomControl::CCustomControl(Type type, int x, int y, int width, int height, int value1, int value2, bool flag1,
                               bool flag2)
    : m_type(type), m_x(x), m_y(y), m_width(width), m_height(height), m_value1(value1), m_value2(value2),
      m_flag1(flag1), m_flag2(flag2), m_orientation(true), m_active(false)
{
    RegisterControl();
}

CCustomControl::~CCustomControl() { UnRegisterControl(); }

void CCustomControl::SetValue(const char*) {}

const char* CCustomControl::GetValue() { return ""; }

void CCustomControl::SetActive(bool active)
{
    m_active = active;
    if (active)
        BecomeFirstResponder();
}

void CCustomControl::UpdateOrientation(bool orientation)
{
    m_orientation = orientation;
    if (m_active)
    {
        ResignFirstResponder();
        BecomeFirstResponder();
    }
}

const char* CCustomControl::GetInvalidTextErrorMsg() { return localised(83, 247); }

const char* CCustomControl::GetInvalidTextErrorMsgTitle() { return localised(83, 248); }

CCustomEditBox::CCustomEditBox(int x, int y, int width, int height, int value1, int value2, bool flag1, bool flag2)
    : CCustomControl(TYPE_EDIT_BOX, x, y, width, height, value1, value2, flag1, flag2), m_value(), m_display(),
      m_password(false), m_secondValue(y)
{
}

CCustomEditBox::~CCustomEditBox() {}

void CCustomEditBox::SetValue(const char* value)
{
    if (!value)
        value = "";
    std::size_t length = std::strlen(value);
    // A value of 300 characters is cut to 256, and its NUL takes index 256, the last of the array.
    if (length > static_cast<std::size_t>(k_valueSize - 1))
        length = static_cast<std::size_t>(k_valueSize - 1);
    std::memcpy(m_value, value, length);
    m_value[length] = '\0';
}

const char* CCustomEditBox::GetText()
{
    // The result stays in m_display, so the next call overwrites it.
    const std::size_t length = std::strlen(m_value);
    if (m_password)
    {
        std::memset(m_display, '*', length);
        m_display[length] = '\0';
    }
    else
    {
        std::memcpy(m_display, m_value, length + 1);
    }
    return m_display;
}
