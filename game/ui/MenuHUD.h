#pragma once
// The mission texts of the in-game movie, the clip "HUD": the hint (shown for ten seconds, or
// until the player skips it), the objective, the team a multiplayer objective belongs to and
// the checkpoint-saved notice. A hint that arrives while the dialogue box is open or a
// cut-scene runs waits until both are over. The ammunition notices and achievement pop-ups of
// the same movie are their own menus.

#include "game/ui/MenuAmmos.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuTrophy.h"
#include "src/libs/reel/src/base/smart_ptr.h"

class MenuHUD : public MenuBase
{
public:
    // Room of a rewritten hint or objective; a longer one is cut.
    static const int k_textSize = 512;

    MenuHUD();

    // Finds the clips and fields; keeps their texts aside while the level's glyphs fill them
    // (save pass), or sets the kept texts back.
    void InitDynamicText(SavedTextBuffer& buffer, bool save) override;

    // String ids; −1 for none.
    void SetObjectiveText(int hintId, int objectiveId);
    // The objective is compared by pointer with the last one given; null texts are not written.
    void SetObjectiveText(const char* hint, const char* objective);
    void StartObjective();
    void StopObjective();
    // A negative team hides the team marker.
    void SetObjectiveTeam(int team);
    void ShowCheckPtHint();
    void HideCheckPtHint();

    // Times the hint; replaces the base update.
    void Update(int milliseconds) override;
    using MenuBase::Update;
    // Hide and show the menu; the movie's timeline keeps running.
    void Pause() override;
    void Unpause() override;

    // Whether `objective` is the objective text last given (compared by pointer, as the menu
    // compares it).
    bool ShowsObjective(const char* objective) const { return objective == m_lastObjective; }
    bool IsBlocked() const { return m_blocked; }
    bool IsHintPending() const { return m_hintPending; }
    int GetHintElapsed() const { return m_hintElapsed; }

private:
    bool InCutScene() const;
    void SetSkipHintsButton(bool active) const;
    void SetFieldText(reel::character* field, const char* text);

    bool m_blocked = false;
    bool m_hintPending = false;
    bool m_objectiveChanged = false;
    // Only compared, never read: it may be a caller's buffer that is gone.
    const char* m_lastObjective = nullptr;
    // Weak: the movie's timeline may remove them.
    reel::weak_ptr<reel::character> m_hintClip;
    reel::weak_ptr<reel::character> m_objectiveClip;
    reel::weak_ptr<reel::character> m_hintText;
    reel::weak_ptr<reel::character> m_objectiveText;
    reel::weak_ptr<reel::character> m_checkpointClip;
    MenuBase* m_dialog = nullptr;
    int m_hintDuration = 10000;
    int m_hintElapsed = 0;
};
