/*
 * Keeps menu texts packed one after another, zeros included, in a fixed area: saving writes at the
 * cursor, and restoring reads up to the end mark, which is where saving leaves the cursor, so the
 * cursor has to be moved back before the first restore.
 */
#include "game/ui/MenuSavedText.h"

#include <cstring>

bool SaveMenuText(MenuBase::SavedTextBuffer& buffer, const char* text)
{
    char* const limit = buffer.area + MenuBase::SavedTextBuffer::k_size;
    if (buffer.cursor < buffer.area || buffer.cursor >= limit)
        return false;
    if (!text)
        text = "";
    const std::size_t length = std::strlen(text);
    const std::size_t room = static_cast<std::size_t>(limit - buffer.cursor);
    // The zero counts: with 6 bytes of room a text of 5 fits and one of 6 does not.
    if (length + 1 > room)
    {
        // As the base does: the texts end here, and no later field is filled with glyphs.
        buffer.end = buffer.cursor;
        // At the limit, the range check above refuses the saves that follow.
        buffer.cursor = limit;
        return false;
    }
    std::memcpy(buffer.cursor, text, length + 1);
    buffer.cursor += length + 1;
    buffer.end = buffer.cursor;
    return true;
}

const char* RestoreMenuText(MenuBase::SavedTextBuffer& buffer)
{
    char* const limit = buffer.area + MenuBase::SavedTextBuffer::k_size;
    if (buffer.cursor < buffer.area || buffer.cursor >= buffer.end || buffer.end > limit)
        return nullptr;
    const std::size_t room = static_cast<std::size_t>(buffer.end - buffer.cursor);
    // Bounded by the end mark, so a text without its zero is reported as none left.
    const std::size_t length = strnlen(buffer.cursor, room);
    if (length == room)
        return nullptr;
    const char* text = buffer.cursor;
    buffer.cursor += length + 1;
    return text;
}
