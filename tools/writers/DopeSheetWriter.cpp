/*
 * Builds animation event sheets through chained calls. Each event call appends its encoded bytes
 * to the latest sheet and raises that sheet's event count, and finish joins the sheets in the
 * order they were started. The encoding is done at once, so an event can't be changed after it is
 * added.
 */
#include "tools/writers/DopeSheetWriter.h"

namespace tarn {
namespace test {

// Shifting an unsigned copy gives little-endian bytes on any host, negative values included: -2
// becomes FE FF FF FF.
std::string DopeSheetWriter::int32(std::int32_t value)
{
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

std::string DopeSheetWriter::string(const std::string& text)
{
    return int32(static_cast<std::int32_t>(text.size())) + text;
}

// Opens a sheet with an empty name when none exists, so events can be added without calling sheet
// first.
DopeSheetWriter::Sheet& DopeSheetWriter::current()
{
    if (Sheets.empty())
        sheet("");
    return Sheets.back();
}

DopeSheetWriter& DopeSheetWriter::sheet(const std::string& animation, std::int32_t count)
{
    Sheets.push_back(Sheet{animation, count, 0, std::string()});
    return *this;
}

DopeSheetWriter& DopeSheetWriter::sound(std::int32_t frame, const std::string& name, std::int32_t loop,
                                        std::int32_t play, std::int32_t followSpeed)
{
    Sheet& s = current();
    s.body += int32(frame) + int32(Kinds.sound) + string(name) + int32(loop) + int32(play) + int32(followSpeed);
    ++s.events;
    return *this;
}

DopeSheetWriter& DopeSheetWriter::particles(std::int32_t frame, const std::string& first, const std::string& second)
{
    Sheet& s = current();
    s.body += int32(frame) + int32(Kinds.particles) + string(first) + string(second);
    ++s.events;
    return *this;
}

DopeSheetWriter& DopeSheetWriter::fire(std::int32_t frame, const std::string& sound, const std::string& secondSound)
{
    Sheet& s = current();
    s.body += int32(frame) + int32(Kinds.fire) + string(sound) + string(secondSound);
    ++s.events;
    return *this;
}

DopeSheetWriter& DopeSheetWriter::callScript(std::int32_t frame, const std::string& target, std::int32_t instruction,
                                             std::int32_t parameter)
{
    Sheet& s = current();
    s.body += int32(frame) + int32(Kinds.callScript) + string(target) + int32(instruction) + int32(parameter);
    ++s.events;
    return *this;
}

DopeSheetWriter& DopeSheetWriter::qte(std::int32_t frame, const std::string& dummy, std::int32_t x, std::int32_t y,
                                      std::int32_t parameter, std::int32_t active)
{
    Sheet& s = current();
    s.body += int32(frame) + int32(Kinds.qte) + string(dummy) + int32(x) + int32(y) + int32(parameter) + int32(active);
    ++s.events;
    return *this;
}

// Writes an event with no fields after its kind, and the kind can be any number.
DopeSheetWriter& DopeSheetWriter::kindOnly(std::int32_t frame, std::int32_t kind)
{
    Sheet& s = current();
    s.body += int32(frame) + int32(kind);
    ++s.events;
    return *this;
}

// These bytes don't raise the event count, so a caller adding whole events this way must give the
// sheet its count.
DopeSheetWriter& DopeSheetWriter::raw(const std::string& bytes)
{
    current().body += bytes;
    return *this;
}

std::string DopeSheetWriter::finish() const
{
    std::string out;
    // A count of -2 stands for the number of events added; other values are written as they are,
    // even if wrong. No sheet total comes first, so a writer without sheets gives an empty string.
    for (const Sheet& s : Sheets)
        out += int32(0) + string(s.animation) + int32(s.count == -2 ? s.events : s.count) + s.body;
    return out;
}

} // namespace test
} // namespace tarn
