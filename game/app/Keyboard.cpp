/*
 * Keeps the rectangle, kind, flags and text of a keyboard entry. The text lives in a heap buffer
 * that each object owns alone: setting or assigning replaces it, and the destructor frees it. A
 * null text means that none has been set.
 */
#include "game/app/Keyboard.h"

#include <cstring>

#include "game/app/Application.h"

namespace {

// A new text buffer holding at most `limit` characters of `text`; null when out of memory.
char* copyText(const char* text, int limit)
{
    // The buffer has its full size however short the text is; limit must stay below that size to
    // leave room for the terminator.
    char* copy = new char[Keyboard::k_textBufferSize];
    if (!copy)
        return nullptr;
    std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(limit))
        length = static_cast<std::size_t>(limit);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

} // namespace

Keyboard::Keyboard()
    : m_x(0), m_y(0), m_width(100), m_height(60), m_kind(KIND_TEXT), m_text(nullptr), m_editMode(false), m_flag1(false),
      m_flag2(false)
{
}

Keyboard::~Keyboard() { delete[] m_text; }

// The text is duplicated because a shared pointer would be deleted by both destructors.
Keyboard::Keyboard(const Keyboard& other)
    : m_x(other.m_x), m_y(other.m_y), m_width(other.m_width), m_height(other.m_height), m_kind(other.m_kind),
      m_text(other.m_text ? copyText(other.m_text, k_textBufferSize - 1) : nullptr), m_editMode(other.m_editMode),
      m_flag1(other.m_flag1), m_flag2(other.m_flag2)
{
}

Keyboard& Keyboard::operator=(const Keyboard& other)
{
    if (this == &other)
        return *this;
    // Copied before the old buffer is freed, so this object keeps its text if the allocation
    // throws.
    char* text = other.m_text ? copyText(other.m_text, k_textBufferSize - 1) : nullptr;
    delete[] m_text;
    m_text = text;
    m_x = other.m_x;
    m_y = other.m_y;
    m_width = other.m_width;
    m_height = other.m_height;
    m_kind = other.m_kind;
    m_editMode = other.m_editMode;
    m_flag1 = other.m_flag1;
    m_flag2 = other.m_flag2;
    return *this;
}

int Keyboard::GetMaxTextLength() const { return m_kind == KIND_EMAIL ? 255 : 15; }

void Keyboard::SetKeyboardText(const char* text)
{
    delete[] m_text;
    m_text = text ? copyText(text, GetMaxTextLength()) : nullptr;
}

void Keyboard::ShowKeyboard()
{
    // Ensures that a buffer exists; a text already set is kept.
    if (!m_text)
        SetKeyboardText("");
}

int Keyboard::GetScreenWidth() const { return Application::s_instance ? Application::s_instance->GetScreenWidth() : 0; }

int Keyboard::GetScreenHeight() const
{
    return Application::s_instance ? Application::s_instance->GetScreenHeight() : 0;
}
