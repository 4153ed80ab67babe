#include "src/libs/reel/src/character_def.h"

#include "src/libs/reel/src/player.h"

namespace reel {

character_def::character_def(player* owner) : m_id(-1), m_player(owner) {}

character_def::~character_def() {}

player* character_def::get_player() const { return m_player.get_ptr(); }

character* character_def::create_character_instance(character* parent, int id)
{
    (void)parent;
    (void)id;
    return nullptr;
}

} // namespace reel
