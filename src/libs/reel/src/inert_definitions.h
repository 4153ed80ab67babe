#pragma once
// Definitions whose own readers are not built yet: ActionScript 3 blocks.
// Each exists with the operations that the tag loaders and the movie definition call; each reads
// nothing of its tag (the tag loop skips the rest), draws nothing and answers null or
// false.

#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/edit_text_character_def.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/morph.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/text.h"

namespace reel {

class movie_definition_sub;
class as_function;

// The parsed block of a DoABC tag.
class abc_def : public ref_counted
{
public:
    explicit abc_def(player* owner) { (void)owner; }
    void read(stream* in, movie_definition_sub* m) { (void)in, (void)m; }
    // The class constructor for a name: none while ActionScript 3 is not built.
    as_function* get_class_constructor(zu_string& name) const
    {
        (void)name;
        return nullptr;
    }
};

} // namespace reel
