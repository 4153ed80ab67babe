#pragma once
// The top-level states of the game's flow: the front-end menus, loading, gameplay, movies and
// the wait for a multiplayer connection all derive from GameState, a state of the top-level
// automat. The application forwards focus, update and drawing to the current one.

#include <cstdint>

#include "engine/video/SColor.h"
#include "game/app/StateAutomat.h"
#include "game/app/Structs.h"

namespace Structs
{

// The record of a top-level state. Menu, movie and Flash-menu states carry one more int32
// after the common fields: the HUD list, movie resource or SWF resource the state shows.
struct GameState : public SA_State
{
    GameState() : extra(-1) {}

    // The common fields, then the extra int32.
    void ReadWithExtra(DataStream& stream);

    std::int32_t extra;
};

} // namespace Structs

class GameState : public StateAutomat::State
{
public:
    GameState(StateAutomat& automat, const Structs::SA_State& record);
    ~GameState() override {}

    virtual void FocusGain() {}
    virtual void FocusLost() {}
    virtual void Update(int /*dt*/) {}
    virtual void PrepareRender() {}
    virtual void Draw3D() {}
    virtual void Draw2D() {}
    // False: the application clears nothing before this state draws.
    virtual bool GetClearColor(korin::video::SColor& /*color*/) { return false; }
    virtual bool ShouldRender() { return true; }

    // The record's type (a state-type constant); −1 without a record.
    int GetType() const { return m_record ? m_record->type : -1; }
    // The extra int32 of the record, −1 when the record has none.
    int GetExtra() const;

protected:
    // A state outside any automat (stand-ins and doubles) over a record of its own.
    explicit GameState(const Structs::SA_State& record) : State(record) {}
};
