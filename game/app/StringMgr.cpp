#include "game/app/StringMgr.h"

StringMgr* StringMgr::s_current = nullptr;

StringMgr::StringMgr(int) : m_language(LANGUAGE_NONE) { s_current = this; }

StringMgr::~StringMgr()
{
    if (s_current == this)
        s_current = nullptr;
}

StringMgr* StringMgr::Get() { return s_current; }

void StringMgr::SetLanguage(TypeLanguage) {}

const char* StringMgr::GetString(int) const { return nullptr; }
