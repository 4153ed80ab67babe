/*
 * Takes a hint through three steps. SetObjectiveText writes the fields and records whether a hint
 * is wanted and whether a dialogue or cut-scene blocks it, StartObjective plays the clips, and
 * StopObjective hides the hint. Update also drives the last two: it calls StartObjective when a
 * block ends and StopObjective when the time is up. InitDynamicText has to find the clips first;
 * until then the clip pointers are null and the animation steps are skipped.
 */
#include "game/ui/MenuHUD.h"

#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/ui/HUDControl.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuSavedText.h"
#include "game/world/Gameplay.h"
#include "src/libs/reel/src/character.h"

namespace
{

MenuBase* findDialog() { return MenuManager::s_instance ? MenuManager::s_instance->GetMenuByName("DIALOG") : nullptr; }

} // namespace

// A dialogue menu that is not there yet leaves m_dialog null; InitDynamicText looks it up again.
MenuHUD::MenuHUD() : MenuBase("HUD"), m_dialog(findDialog()) {}

bool MenuHUD::InCutScene() const
{
    const Hud* hud = HUDControl::GetHud();
    return hud && hud->IsInCutScene();
}

void MenuHUD::SetSkipHintsButton(bool active) const
{
    // The HUD's "skip_hints" button lets the player end the hint early.
    Hud* hud = HUDControl::GetHud();
    if (!hud)
        return;
    if (active)
        hud->ActivateButton("skip_hints", false);
    else
        hud->DesactivateButton("skip_hints", false);
}

void MenuHUD::SetFieldText(reel::character* field, const char* text)
{
    if (!owner || !field || !text)
        return;
    char formatted[k_textSize];
    MenuManager::FormatDisplayText(text, formatted, k_textSize);
    owner->SetText(field, formatted, true);
}

void MenuHUD::InitDynamicText(SavedTextBuffer& buffer, bool save)
{
    MenuBase::InitDynamicText(buffer, save);
    reel::character* own = GetClip();
    if (!owner || !own)
        return;
    m_hintClip = owner->Find("mc_hint", own);
    m_objectiveClip = owner->Find("mc_objective", own);
    m_checkpointClip = owner->Find("mc_checkpointSaved", own);
    m_dialog = findDialog();
    reel::character* hintClip = m_hintClip.get_ptr();
    m_hintText = hintClip ? owner->Find("text_hint", hintClip) : nullptr;
    // The objective clip only decides whether to search; the field itself is looked up from the
    // menu's clip, unlike the hint's field, which is looked up inside its own clip.
    m_objectiveText = m_objectiveClip.get_ptr() ? owner->Find("text_objective", own) : nullptr;

    // The level's own glyphs exist only for single-player levels.
    const Gameplay* gameplay = Gameplay::s_instance;
    if (gameplay && gameplay->GetWorldSynchronizer())
        return;
    reel::character* fields[2] = {m_hintText.get_ptr(), m_objectiveText.get_ptr()};
    const char* glyphs[2] = {"hint", "lvl_obj"};
    for (int i = 0; i < 2; ++i)
    {
        reel::character* field = fields[i];
        if (!field)
            continue;
        if (save)
        {
            // The text has to be read before the level's glyphs go into the field, and a field
            // whose text could not be kept gets no glyphs.
            if (SaveMenuText(buffer, owner->GetText(field)))
                CacheLevelSpecificGlyphs(field, glyphs[i], nullptr);
        }
        else if (const char* text = RestoreMenuText(buffer))
            owner->SetText(field, text, true);
    }
}

void MenuHUD::SetObjectiveText(int hintId, int objectiveId)
{
    const StringMgr* strings = StringMgr::Get();
    const char* hint = strings && hintId != -1 ? strings->GetString(hintId) : nullptr;
    const char* objective = strings && objectiveId != -1 ? strings->GetString(objectiveId) : nullptr;
    SetObjectiveText(hint, objective);
}

void MenuHUD::SetObjectiveText(const char* hint, const char* objective)
{
    // Returning before m_lastObjective is set means the same objective given again after
    // registration still counts as new.
    if (!IsRegistered())
        return;
    const GameSettings* settings = GameSettings::GetInstance();
    // With hints switched off in the settings the text is still written below, but StartObjective
    // will not show it.
    m_hintPending = hint && settings && settings->IsHints();
    m_objectiveChanged = objective != m_lastObjective;
    m_lastObjective = objective;
    m_blocked = (m_dialog && m_dialog->IsVisible()) || InCutScene();
    SetFieldText(m_hintText.get_ptr(), hint);
    SetFieldText(m_objectiveText.get_ptr(), objective);
}

void MenuHUD::StartObjective()
{
    SetVisible(!InCutScene());
    reel::character* hintClip = m_hintClip.get_ptr();
    // A blocked hint is skipped here and stays pending; Update calls this method again once the
    // block is over.
    if (!m_blocked && hintClip && m_hintPending && owner)
    {
        SetSkipHintsButton(true);
        status = MenuFX::STATUS_SHOWN;
        owner->PlayAnim(hintClip, "Show");
        m_hintElapsed = 0;
    }
    reel::character* objectiveClip = m_objectiveClip.get_ptr();
    if (m_objectiveChanged && objectiveClip && owner)
    {
        // Cleared so that the second call, made by Update for a blocked hint, does not play the
        // objective's animation again.
        m_objectiveChanged = false;
        owner->PlayAnim(objectiveClip, "Show");
    }
}

void MenuHUD::StopObjective()
{
    reel::character* hintClip = m_hintClip.get_ptr();
    if (!hintClip || status != MenuFX::STATUS_SHOWN || !owner)
        return;
    SetSkipHintsButton(false);
    // Leaving STATUS_SHOWN stops the count in Update and makes a second StopObjective do nothing.
    status = MenuFX::STATUS_HIDING;
    owner->PlayAnim(hintClip, "Hide");
}

void MenuHUD::SetObjectiveTeam(int team)
{
    SetVisible(true);
    reel::character* own = GetClip();
    reel::character* showTeam = owner && own ? owner->Find("showTeam", own) : nullptr;
    if (!showTeam)
        return;
    if (team < 0)
    {
        showTeam->set_visible(false);
        return;
    }
    // A frame the marker lacks leaves it where it is.
    owner->GotoFrame(owner->Find("team", showTeam), team, false);
    owner->PlayAnim(showTeam, "Show");
    showTeam->set_visible(true);
}

void MenuHUD::ShowCheckPtHint()
{
    if (owner && m_checkpointClip.get_ptr())
        owner->PlayAnim(m_checkpointClip.get_ptr(), "Show");
}

void MenuHUD::HideCheckPtHint()
{
    if (owner && m_checkpointClip.get_ptr())
        owner->GotoFrame(m_checkpointClip.get_ptr(), 0, false);
}

void MenuHUD::Update(int milliseconds)
{
    if (!IsRegistered() || IsPaused())
        return;
    // A hint held back by a cut-scene alone is released too: the multiplayer movie has no
    // dialogue box to wait for.
    if (m_blocked && !(m_dialog && m_dialog->IsVisible()) && !InCutScene())
    {
        m_blocked = false;
        StartObjective();
        // The time of this update is not charged to the hint that has just started.
        return;
    }
    if (status != MenuFX::STATUS_SHOWN)
        return;
    // With updates of 33 ms the count is 9999 after 303 of them, still below 10000; the 304th
    // makes it 10032 and hides the hint.
    m_hintElapsed += milliseconds;
    if (m_hintElapsed >= m_hintDuration)
        StopObjective();
}

void MenuHUD::Pause()
{
    // Update returns early while paused, so the hint's time stands still.
    m_paused = true;
    SetVisible(false);
}

void MenuHUD::Unpause()
{
    m_paused = false;
    SetVisible(true);
}
