#pragma once
// The headers of the definitions the tag loaders and the movie definition make.

#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/edit_text_character_def.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/morph.h"
#include "src/libs/reel/src/reel_abc.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/text.h"

namespace reel {

} // namespace reel
