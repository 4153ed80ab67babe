/*
 * Reads a top-level state's record and looks up its extra value.
 */
#include "game/app/GameState.h"

#include "game/app/DataStream.h"

namespace Structs
{

void GameState::ReadWithExtra(DataStream& stream)
{
    Read(stream);
    extra = stream.ReadInt();
}

} // namespace Structs

GameState::GameState(StateAutomat& /*automat*/, const Structs::SA_State& record) : State(record) {}

int GameState::GetExtra() const
{
    // A record that is a plain SA_State fails the cast and gives −1.
    const Structs::GameState* record = dynamic_cast<const Structs::GameState*>(m_record);
    return record ? record->extra : -1;
}
