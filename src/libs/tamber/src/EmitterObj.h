#pragma once
// One playing instance of a data source. Only its identity (a Handlable) is here so far; its
// cursor, buffers, fades and states come with the rest of the internal engine.

#include "src/libs/tamber/src/Handlable.h"

namespace tamber
{

class EmitterObj : public Handlable
{
public:
    EmitterObj() = default;
    ~EmitterObj() override = default;
};

} // namespace tamber
