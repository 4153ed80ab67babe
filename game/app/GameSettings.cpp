#include "game/app/GameSettings.h"

GameSettings* GameSettings::GetInstance()
{
    static GameSettings instance;
    return &instance;
}
