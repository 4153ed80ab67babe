// The screens around a level load: the loading and checkpoint menus with the mission briefing,
// the intro menu's texts, the briefing background behind the loading menu and the briefing
// sound.

#include "game/world/Gameplay.h"

#include <cstdio>

#include "engine/video/C2DDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"

namespace
{
// No id, no string table and a failed lookup all end as an empty string, so callers can pass the
// result on without a null check.
const char* TextOf(int id)
{
    if (id == -1)
        return "";
    const StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(id) : nullptr;
    return text ? text : "";
}

// The text whose string id is constant group/index.
const char* TextOf(int group, int index) { return TextOf(GetConstant(group, index)); }

void SetNumber(MenuManager& menus, const char* name, int value, reel::character* root)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    menus.SetText(name, text, root);
}
} // namespace

// LoadPhase0 calls this once the descriptor exists, since the briefing texts come from it. They
// are set on the menu's clip before the menu is pushed. If the menu cannot be found, the method
// leaves at once and the sounds are not stopped.
void Gameplay::PushLoadingScreen()
{
    MenuManager* menus = MenuManager::s_instance;
    MenuBase* menu = menus ? menus->GetMenuByName("menu_LOADING") : nullptr;
    if (!menu)
        return;
    reel::character* root = menu->GetClip();
    const WorldDescriptor* descriptor = m_descriptor;
    if (descriptor)
    {
        menus->SetText("briefing_title", TextOf(descriptor->titleText), root);
        menus->SetText("lbltxt_objectives", TextOf(descriptor->objectivesText), root);
        menus->SetText("lbltxt_situation", TextOf(descriptor->situationText), root);
        menus->SetText("lbltxt_engagement", TextOf(descriptor->engagementText), root);
    }
    if (descriptor && descriptor->multiplayer && GameSettings::GetInstance())
    {
        const MultiplayerMatchSettings& match = GameSettings::GetInstance()->Multiplayer();
        const int mode = match.GetMatchType();
        // Bit 2 of the mode leaves the game type text untouched. Otherwise the mask keeps the
        // index inside the table: mode 2 takes constant 83/257, whose value is the string id.
        if ((mode & 4) == 0)
        {
            static const int k_modeNames[] = {258, 259, 257, 260};
            menus->SetText("mc_content.mc_loadingContent.lbltxt_gametype", TextOf(83, k_modeNames[mode & 3]), root);
        }
        SetNumber(*menus, "lblnb_MaxPlayer.lbltxt", match.GetMaxPlayers(), root);
        SetNumber(*menus, "lblnb_timelimit.lbltxt", match.GetTimeLimit(), root);
        // A limit below 2 shows a fixed text; 2 is the first one shown as digits.
        if (match.GetScoreLimit() < 2)
            menus->SetText("lblnb_scorelimit.lbltxt", TextOf(83, 585), root);
        else
            SetNumber(*menus, "lblnb_scorelimit.lbltxt", match.GetScoreLimit(), root);
        menus->SetText("lblnb_autolock", TextOf(83, match.IsAutoLock() ? 51 : 45), root);
        menus->SetText("lblnb_regen", TextOf(83, match.IsRegeneration() ? 51 : 45), root);
    }
    menus->SetText("btn_loading.lbl", TextOf(83, 396), root);
    menus->PushMenu(menu);
    if (SoundManager::s_instance)
        SoundManager::s_instance->StopAllSounds(-1, true);
}

// LoadPhase0 takes this instead of PushLoadingScreen when the last quit was for the next section.
// No text is filled in, and the sounds stop even if the menu is missing.
void Gameplay::PushLoadingSectionScreen()
{
    MenuManager* menus = MenuManager::s_instance;
    if (MenuBase* menu = menus ? menus->GetMenuByName("menu_checkpoint") : nullptr)
        menus->PushMenu(menu);
    if (SoundManager::s_instance)
        SoundManager::s_instance->StopAllSounds(-1, true);
}

// LoadPhase0 calls this for worlds that are not multiplayer, while the descriptor still exists.
// The duration is copied to a member because LoadPhase3 deletes the descriptor.
void Gameplay::SetLocationInfos()
{
    MenuManager* menus = MenuManager::s_instance;
    m_introMenu = menus ? menus->GetMenuByName("menu_MissionStart") : nullptr;
    if (!m_introMenu || !m_descriptor)
        return;
    reel::character* root = m_introMenu->GetClip();
    menus->SetText("txtTitle.lbl", TextOf(m_descriptor->introTitleText), root);
    menus->SetText("txtPosition.lbl", TextOf(m_descriptor->introPositionText), root);
    menus->SetText("txtPerso.lbl", TextOf(m_descriptor->introCharacterText), root);
    menus->SetText("txtTime.lbl", TextOf(m_descriptor->introTimeText), root);
    m_introDuration = m_descriptor->introDuration;
}

// Only notes which image is wanted; DrawBriefingBackground loads it. The same id again keeps the
// texture and also the record of a failed attempt, so restarting a level does not try the image
// anew.
void Gameplay::SetBriefingBackground(int resourceId)
{
    if (resourceId == m_briefingBackgroundId)
        return;
    if (m_briefingBackground)
    {
        korin::video::IVideoDriver* driver = VideoDriver();
        if (driver && driver->getTextureManager())
            driver->getTextureManager()->removeTexture(m_briefingBackground);
        m_briefingBackground = nullptr;
    }
    m_briefingBackgroundTried = false;
    m_briefingBackgroundId = resourceId;
}

// Draws while the loading menu is visible; a negative id means no image. The first such call also
// loads the texture and picks its filters by the viewport's width at that moment.
void Gameplay::DrawBriefingBackground()
{
    if (m_briefingBackgroundId < 0)
        return;
    Hud* hud = GetHud();
    MenuBase* loading = hud ? hud->GetLoadingMenu() : nullptr;
    korin::video::IVideoDriver* driver = VideoDriver();
    if (!loading || !loading->IsVisible() || !driver)
        return;
    const korin::core::rect<std::int32_t> viewport = driver->getCurrentViewport();
    const int screenWidth = viewport.getWidth();
    const int screenHeight = viewport.getHeight();
    if (!m_briefingBackground && !m_briefingBackgroundTried)
    {
        // One attempt per background: an image that does not load draws nothing.
        m_briefingBackgroundTried = true;
        const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(m_briefingBackgroundId) : nullptr;
        if (name && driver->getTextureManager())
            m_briefingBackground = driver->getTextureManager()->getTexture(name, nullptr);
        if (!m_briefingBackground)
            appLog("Gameplay: briefing background %d cannot be loaded\n", m_briefingBackgroundId);
        else if (static_cast<int>(m_briefingBackground->getWidth()) == screenWidth)
        {
            // With equal widths the band below comes out as the screen height, so source and
            // destination have the same size and nearest sampling copies the image without blur.
            m_briefingBackground->setMinFilter(korin::video::ETFT_NEAREST);
            m_briefingBackground->setMagFilter(korin::video::ETFT_NEAREST);
        }
        else
        {
            if (m_briefingBackground->getLevelCount() > 1)
                m_briefingBackground->setMinFilter(korin::video::ETFT_LINEAR_MIPMAP_LINEAR);
            m_briefingBackground->setMagFilter(korin::video::ETFT_LINEAR);
        }
    }
    // The screen width is a divisor below, so an empty viewport has to leave here.
    if (!m_briefingBackground || screenWidth <= 0 || screenHeight <= 0)
        return;
    const std::int64_t width = m_briefingBackground->getWidth();
    const std::int64_t height = m_briefingBackground->getHeight();
    // The full width, and the rows that keep the screen's aspect, centred.
    const std::int64_t band = static_cast<std::int64_t>(screenHeight) * width / screenWidth;
    // For a 1024 by 1024 image on a 960 by 640 screen, band is 640 * 1024 / 960 = 682 and top is
    // (1024 - 682) / 2 = 171, so rows 171 to 852 fill the screen.
    const std::int64_t top = (height - band) / 2;
    const korin::core::rect<std::int32_t> source(0, static_cast<std::int32_t>(top), static_cast<std::int32_t>(width),
                                                 static_cast<std::int32_t>(top + band));
    const korin::core::rect<std::int32_t> destination(0, 0, screenWidth, screenHeight);
    // In screen pixels, whatever the caller drew before.
    driver->beginScene2D();
    korin::video::C2DDriver::draw2DImage(driver, m_briefingBackground, destination, source, nullptr, nullptr, false);
    driver->endScene2D();
}

// Starts the sound once per descriptor: the id becomes -1 after the start, while m_briefingSound
// keeps the copy made in LoadPhase0. If the sound is already playing, the id stays and a later
// call can still start it.
void Gameplay::StartBriefingSound()
{
    SoundManager* sound = SoundManager::s_instance;
    if (!m_descriptor || m_descriptor->briefingSound == -1 || !sound)
        return;
    const int id = m_descriptor->briefingSound;
    if (sound->IsPlaying(id, false))
        return;
    sound->LoadSound(id);
    sound->PlayEx(id, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, 8);
    m_descriptor->briefingSound = -1;
}
