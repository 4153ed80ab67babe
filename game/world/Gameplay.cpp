#include "game/world/Gameplay.h"

Gameplay* Gameplay::s_instance = nullptr;

namespace
{
// The record of a gameplay state made outside an automat: no transitions, nothing to free.
Structs::SA_State& noRecord()
{
    static Structs::SA_State record;
    return record;
}
} // namespace

Gameplay::Gameplay(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_quitResult(k_quitNone), m_worldToLoad(-1)
{
    s_instance = this;
}

Gameplay::Gameplay() : GameState(noRecord()), m_quitResult(k_quitNone), m_worldToLoad(-1) {}

Gameplay::~Gameplay()
{
    if (s_instance == this)
        s_instance = nullptr;
}

Hud* Gameplay::GetHud() const { return nullptr; }

World* Gameplay::GetWorld() const { return nullptr; }

WorldSynchronizer* Gameplay::GetWorldSynchronizer() const { return nullptr; }

bool Gameplay::IsPaused() const { return m_paused; }

void Gameplay::SetPaused(bool paused) { m_paused = paused; }

bool Gameplay::IsShowingIntroScreen() const { return false; }

int Gameplay::GetLevelCount() const { return 0; }

int Gameplay::GetLevelResId() const { return -1; }

void Gameplay::DrawBriefingBackground() {}

void Gameplay::StartBriefingSound() {}

void Gameplay::LoadWorld(bool&) {}

void Gameplay::UnloadWorld() {}

void Gameplay::GetIndexesForWorld(int, int& chapter, int& position) const
{
    chapter = -1;
    position = -1;
}

void Gameplay::SetWorldToLoadWithChapterSection(int, int, bool) {}

void Gameplay::QuitToMenu() {}

void Gameplay::RestartWorld() {}

void Gameplay::ChangeWorld(int, bool) {}
