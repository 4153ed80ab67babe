#pragma once
// One objective of a level and the level's objective engine, as the HUD shows them: the
// objective's title, text and completed text (string ids), its sound, the object it is about
// and how the HUD shows its progress. Levels are not built yet: the engine holds no objective
// and has no current one.

class GameObject;

class Objective
{
public:
    // String ids; −1 for none.
    int m_titleId = -1;
    int m_textId = -1;
    // The text id of the objective this one completes.
    int m_completedId = -1;
    // Sound resource id; −1 for none.
    int m_soundId = -1;
    // The object the objective is about (a character shows its health); null when none.
    GameObject* m_target = nullptr;
    // The HUD's bar shows the world's progress.
    bool m_hasProgressBar = false;
    // The sprite and animation of the bar's icon; a sprite below 0 shows no icon.
    int m_iconSprite = -1;
    int m_iconAnim = 0;

    // Used by the world's objective pointer: the player reached the target. Objectives are
    // not built yet: nothing.
    virtual ~Objective() = default;
    virtual void OnObjectiveComplete() {}
};

class ObjectiveEngine
{
public:
    virtual ~ObjectiveEngine();

    virtual int GetObjectiveCount() const { return 0; }
    // Null for an id the engine does not hold.
    virtual Objective* GetObjective(int /*id*/) const { return nullptr; }
    // The objective the player works on; null when none.
    virtual Objective* GetCurrentObjective() const { return nullptr; }

    // Used by the world's frame update. Not built yet: no root objective, no change, nothing
    // to run.
    virtual Objective* GetRootObjective() const { return nullptr; }
    // Set when the current objective changed since the last Update.
    virtual bool HasCurrentObjectiveChanged() const { return false; }
    virtual void Update(int dt) { (void)dt; }
};
