/*
 * Runs one dialogue line from its start to its timeout. StartDialog sets the text, which also
 * fixes the duration and restarts the clock, and then shows the clip if needed; Update adds up the
 * time and stops the line. A normal and a cut-scene box are held by weak references, and the HUD's
 * state at the moment the text is set decides which is visible. SetDialogFace belongs before
 * StartDialog, because the change it records makes the start show the clip again.
 */
#include "game/ui/MenuDialog.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/app/Constants.h"
#include "game/app/StringMgr.h"
#include "game/ui/HUDControl.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuSavedText.h"
#include "src/libs/reel/src/character.h"

MenuDialog::MenuDialog()
    : MenuBase("DIALOG"), m_minDuration(GetConstant(27, 49)), m_maxDuration(GetConstant(27, 47)),
      m_shortLength(GetConstant(27, 48)), m_longLength(GetConstant(27, 46))
{
}

// Looks up a box only when its weak reference is empty, so a box the timeline removed and made
// again is picked up at the next text or face.
void MenuDialog::FindBoxes()
{
    if (!owner || !Clip())
        return;
    if (!m_box.get_ptr())
        m_box = owner->Find("mc_dialog", Clip());
    if (!m_boxCutscene.get_ptr())
        m_boxCutscene = owner->Find("mc_dialogCS", Clip());
}

// Linear between the two lengths and constant outside them. With durations 2000 and 6000 and
// lengths 20 and 100, 60 bytes give 2000 + 40 * 4000 / 80 = 4000. The products are 64-bit so that
// large values do not overflow.
int MenuDialog::DurationFor(int length) const
{
    if (length < m_shortLength)
        return m_minDuration;
    if (length > m_longLength)
        return m_maxDuration;
    // Equal lengths in the data make a step at that length rather than a division by zero.
    if (m_longLength == m_shortLength)
        return m_minDuration;
    const std::int64_t span = static_cast<std::int64_t>(m_maxDuration) - m_minDuration;
    return static_cast<int>(m_minDuration + (static_cast<std::int64_t>(length) - m_shortLength) * span /
                                                (static_cast<std::int64_t>(m_longLength) - m_shortLength));
}

void MenuDialog::SetDialogText(int textId)
{
    m_textId = textId;
    FindBoxes();
    reel::character* box = m_box.get_ptr();
    reel::character* boxCutscene = m_boxCutscene.get_ptr();
    const Hud* hud = HUDControl::GetHud();
    const bool cutscene = hud && hud->IsInCutScene();
    if (box)
        box->set_visible(!cutscene);
    if (boxCutscene)
        boxCutscene->set_visible(cutscene);
    reel::character* inUse = cutscene ? boxCutscene : box;
    reel::character* field = owner && inUse ? owner->Find("text_dialog", inUse) : nullptr;
    // Without a field the clock is not restarted, though the text id is already recorded.
    if (!field)
        return;
    m_elapsed = 0;
    m_running = true;
    StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(textId) : "";
    if (!text)
        text = "";
    const std::size_t length = std::strlen(text);
    char formatted[k_textSize];
    MenuManager::FormatDisplayText(text, formatted, k_textSize);
    owner->SetText(field, formatted, true);
    // Measured on the text before formatting, so a line cut to k_textSize still stays for its full
    // length.
    m_duration = DurationFor(length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length));
}

void MenuDialog::StartDialog(int textId)
{
    SetDialogText(textId);
    // A second line by the same speaker only swaps the text while the clip is already up. Show is
    // called for a new face, or when the clip is hidden or not in its shown state.
    if (m_faceChanged || !IsVisible() || status != MenuFX::STATUS_SHOWN)
        Show();
    m_faceChanged = false;
    m_suppressed = false;
}

void MenuDialog::StopDialog()
{
    m_running = false;
    Hide();
}

void MenuDialog::SetDialogFace(int face)
{
    FindBoxes();
    reel::character* box = m_box.get_ptr();
    reel::character* boxCutscene = m_boxCutscene.get_ptr();
    // Compares the face asked for with the frame on display; a missing box counts as a change.
    m_faceChanged = !box || face != box->get_current_frame();
    if (owner)
    {
        // With 8 frames the last is 7, so face 9 shows frame 7. Without the normal box the limit
        // is 0, for the cut-scene box as well.
        const int last = box ? owner->GetFrameCount(box) - 1 : 0;
        // Limited above only: the player refuses a negative frame, and both boxes keep theirs.
        const int frame = face > last ? last : face;
        owner->GotoFrame(box, frame, false);
        owner->GotoFrame(boxCutscene, frame, false);
    }
    char key[32];
    // Keys count from 1 and use the face before limiting: face 0 reads NAME_1, face 9 reads
    // NAME_10.
    std::snprintf(key, sizeof key, "NAME_%i", face + 1);
    StringMgr* strings = StringMgr::Get();
    const char* name = strings ? strings->GetString("str_HUD", key) : nullptr;
    if (!name || !MenuManager::s_instance)
        return;
    for (reel::character* b : {boxCutscene, box})
        if (b)
            MenuManager::s_instance->SetText("text_charName", name, b, true);
}

// Pause only hides the clip and leaves m_running set, so time still counts if updates go on
// arriving.
void MenuDialog::Update(int milliseconds)
{
    if (!m_registered || !m_running)
        return;
    m_elapsed += milliseconds;
    if (m_elapsed >= m_duration)
        StopDialog();
}

void MenuDialog::OnFSCommand(const char* command, const char* argument)
{
    if (command && std::strcmp(command, "StopDialog") == 0)
        return;
    MenuBase::OnFSCommand(command, argument);
}

void MenuDialog::Pause() { SetVisible(false); }

void MenuDialog::Unpause()
{
    // After a checkpoint reload the box stays hidden here until StartDialog clears the mark.
    if (!m_suppressed)
        SetVisible(true);
}

void MenuDialog::onEvent(RenderFX::Event&) {}

void MenuDialog::InitDynamicText(SavedTextBuffer& buffer, bool save)
{
    MenuBase::InitDynamicText(buffer, save);
    if (!owner || !Clip())
        return;
    m_boxCutscene = owner->Find("mc_dialogCS", Clip());
    m_box = owner->Find("mc_dialog", Clip());
    reel::character* boxCutscene = m_boxCutscene.get_ptr();
    reel::character* box = m_box.get_ptr();
    // This order is the layout of the saved texts, so saving and restoring have to share it.
    reel::character* fields[4] = {
        boxCutscene ? owner->Find("text_dialog", boxCutscene) : nullptr,
        box ? owner->Find("text_dialog", box) : nullptr,
        boxCutscene ? owner->Find("text_charName", boxCutscene) : nullptr,
        box ? owner->Find("text_charName", box) : nullptr,
    };
    if (save)
    {
        // A field whose text could not be kept is not filled with glyphs: it could not be
        // given its text back.
        bool saved[4];
        for (int i = 0; i < 4; ++i)
            saved[i] = SaveMenuText(buffer, fields[i] ? owner->GetText(fields[i]) : nullptr);
        for (int i = 0; i < 2; ++i)
            if (fields[i] && saved[i])
                CacheLevelSpecificGlyphs(fields[i], "vfx", nullptr);
        for (int i = 2; i < 4; ++i)
            if (fields[i] && saved[i])
                CacheGlyphs(fields[i], "hud_name", nullptr);
        return;
    }
    for (reel::character* field : fields)
    {
        // An entry is read even for a missing field, to keep the later ones in step; a null ends
        // the restore.
        const char* text = RestoreMenuText(buffer);
        if (!text)
            return;
        if (field)
            owner->SetText(field, text, true);
    }
}
