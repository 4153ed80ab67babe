#pragma once
// The localised strings of the current language. The language files are not read yet: no
// language is ever loaded, so the current language stays 9 and every text is absent.

// The language index; 9 means no language loaded.
enum TypeLanguage : int
{
    LANGUAGE_EN = 0,
    LANGUAGE_FR = 1,
    LANGUAGE_DE = 2,
    LANGUAGE_IT = 3,
    LANGUAGE_SP = 4,
    LANGUAGE_JP = 5,
    LANGUAGE_KO = 6,
    LANGUAGE_CN = 7,
    LANGUAGE_BR = 8,
    LANGUAGE_NONE = 9
};

class StringMgr
{
public:
    // Registers itself as the process-wide manager; the destructor clears that.
    explicit StringMgr(int);
    ~StringMgr();

    StringMgr(const StringMgr&) = delete;
    StringMgr& operator=(const StringMgr&) = delete;

    // The process-wide manager; null when none exists.
    static StringMgr* Get();

    // Loads the texts of a language. No language file is read yet: nothing changes.
    void SetLanguage(TypeLanguage language);
    int GetLanguage() const { return m_language; }
    // The text of a packed identifier (table in the high 16 bits); null when absent.
    const char* GetString(int id) const;

private:
    static StringMgr* s_current;
    int m_language;
};
