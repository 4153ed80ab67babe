#pragma once

namespace korin {

// A logger whose level is ELL_NONE lets nothing through.
enum ELOG_LEVEL : int
{
    ELL_INFORMATION = 0,
    ELL_WARNING = 1,
    ELL_ERROR = 2,
    ELL_NONE = 3
};

} // namespace korin
