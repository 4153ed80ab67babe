#pragma once
// The player's settings as the application shell reads them. The save file is not read yet:
// every option keeps its default.

class GameSettings
{
public:
    // The process-wide settings, created on first use.
    static GameSettings* GetInstance();

    // The debug option that points multiplayer at the alpha server; off by default.
    bool ShowAlpha01Server() const { return m_alpha01; }

private:
    GameSettings() : m_alpha01(false) {}

    bool m_alpha01;
};
