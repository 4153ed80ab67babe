#include "src/libs/reel/src/base/zu_loadlib.h"

#include <cstdio>

#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

zu_loadlib::zu_loadlib(const char* name) : m_handle(nullptr)
{
    zu_string file_name("lib");
    file_name += name ? name : "";
    file_name += ".so";
    std::printf("can't load shared library '%s'\n", file_name.c_str());
}

void* zu_loadlib::get_function(const char*) const
{
    // Without a library handle there is nothing to look a function up in.
    if (!m_handle)
        return nullptr;
    return nullptr;
}

} // namespace reel
