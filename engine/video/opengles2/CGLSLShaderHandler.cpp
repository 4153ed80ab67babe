/*
 * Turns the GLSL ES version text reported by GL into a number and decides from it whether driver
 * start-up may go on. genericDriverInit reaches the one-argument check through the programmable
 * driver, and a false result ends start-up there. That check fetches the text from GL, so a
 * context must be current, and the two-argument check parses it, stores Version and logs the
 * shader binary formats.
 */
#include "engine/video/opengles2/CGLSLShaderHandler.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "engine/core/os.h"
#include "engine/core/processBuffer.h"

namespace korin {
namespace video {

bool CGLSLShaderHandler::initShaderHandler(IShaderManager*) { return true; }

bool CGLSLShaderHandler::doVersionCheck(std::uint32_t glVersion)
{
    // GL version 2.0 arrives as 200, so a 1.1 context (101) is turned away before the query.
    if (glVersion < 200)
        return false;
    return doVersionCheck(glVersion, reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
}

bool CGLSLShaderHandler::doVersionCheck(std::uint32_t glVersion, const char* languageVersion)
{
    if (glVersion < 200 || !languageVersion)
        return false;

    // The number sits in the text ("OpenGL ES GLSL ES 1.00 ..."): from the digit before the
    // first '.' up to the next space.
    const std::size_t length = std::strlen(languageVersion);
    // The scratch heap takes an int size, and length + 1 must still fit in one.
    if (length >= 0x7FFFFFFF)
        return false;
    core::SScopedEnableProcessBufferHeapExcess excess;
    char* text = static_cast<char*>(core::allocProcessBuffer(static_cast<int>(length + 1)));
    if (!text)
        return false;
    const char* dot = std::strchr(languageVersion, '.');
    const char* from = languageVersion;
    std::size_t count = length;
    // With no dot, or one at the very start, the whole text is parsed; text that opens with other
    // letters then usually reads as 0 and fails below.
    if (dot && dot != languageVersion)
    {
        from = dot - 1;
        const char* space = std::strchr(dot, ' ');
        count = space ? static_cast<std::size_t>(space - from) : std::strlen(from);
    }
    std::memcpy(text, from, count);
    text[count] = 0;

    const float value = std::strtof(text, nullptr);
    const float whole = std::floor(value);
    // The tenths rounded up, in single precision: the fraction keeps what the float reading
    // left in it (1.10 reads as 1.1000000238 and counts as 102).
    const float tenths = (value - whole) * 10.f;
    const long version = static_cast<long>(whole) * 100 + static_cast<long>(std::ceil(tenths));
    // A negative result becomes 0 instead of wrapping to a huge unsigned value: "-.5" gives -100 +
    // 5 = -95, stored as 0.
    Version = version > 0 ? static_cast<std::uint32_t>(version) : 0;
    // Version keeps the rejected number, so getVersion can return a value below 100 after a failed
    // check.
    if (Version < 100)
    {
        core::releaseProcessBuffer(text);
        return false;
    }

    os::Printer::log("    GLSL|ES version", text, ELL_INFORMATION);
    core::releaseProcessBuffer(text);
    GLint formats = 0;
    glGetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &formats);
    char number[16];
    std::snprintf(number, sizeof(number), "%d", formats);
    os::Printer::log("    GLSL|ES number of binary shader format supported", number, ELL_INFORMATION);
    // The upper bound keeps the byte count within int, at most 65535 * 4 = 262140. The list is
    // only logged, so skipping it leaves the result true.
    if (formats > 0 && formats < 0x10000)
    {
        GLint* list = static_cast<GLint*>(core::allocProcessBuffer(static_cast<int>(formats * sizeof(GLint))));
        if (list)
        {
            glGetIntegerv(GL_SHADER_BINARY_FORMATS, list);
            for (GLint i = 0; i < formats; ++i)
            {
                std::snprintf(number, sizeof(number), "%d", list[i]);
                os::Printer::log("     - Shader binary format", number, ELL_INFORMATION);
            }
            core::releaseProcessBuffer(list);
        }
    }
    return true;
}

} // namespace video
} // namespace korin
