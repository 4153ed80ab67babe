/*
 * Moves labels of the HUD movie over objects in the world. Init must run first: it gathers the
 * named characters into tags and binds the movie's clips to the pool. Update then works in two
 * rhythms: a timed sight check decides which tags are visible, and on every call the visible ones
 * borrow a pool instance and are moved to their projected point, while the others give theirs
 * back. The generic slots use neither pool nor sight check; SetGenericTag binds one, and once it
 * is shown Update places and fades it.
 */
#include "game/ui/MenuDisplayName.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/ui/HUDControl.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuSavedText.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/types.h"

namespace
{

// Upper limits, fixed apart from the movie: entries that find no clip stay in the pool but are
// never reserved, and clips past the limit are only hidden.
const int k_poolSizeSinglePlayer = 5;
const int k_poolSizeMultiplayer = 9;
// Height of a name tag above a human's head, and above the position of anything else.
const float k_humanTagHeight = 30.f;
const float k_otherTagHeight = 360.f;
// Height of a flag's target tag above the flag.
const float k_flagTagHeight = 175.f;
// Left margins of the tags on a 800-wide screen; the name tags sit 12 pixels above the middle.
const int k_nameTagMarginX = 71;
const int k_targetTagMarginX = 12;
// On the 480-high stage this is 240 - 12 = 228, which ProjectToStage scales to the real screen and
// subtracts from the projected point.
const int k_nameTagMarginY = MenuDisplayName::kScreenHeight / 2 - 12;
const int k_targetTagMarginY = MenuDisplayName::kScreenHeight / 2;
const int k_clickableHintCount = 4;

bool multiplayerMatch()
{
    const Gameplay* gameplay = Gameplay::s_instance;
    return gameplay && gameplay->GetWorldSynchronizer();
}

float squared(float value) { return value * value; }

float distanceSquared(const korin::core::vector3d<float>& a, const korin::core::vector3d<float>& b)
{
    return squared(a.X - b.X) + squared(a.Y - b.Y) + squared(a.Z - b.Z);
}

// The text of "Clickable_<n>" in the menu strings; null when missing.
const char* clickableHint(int n)
{
    const StringMgr* strings = StringMgr::Get();
    if (!strings)
        return nullptr;
    char key[32];
    // The 0 flag without a width pads nothing, so n = 3 gives "Clickable_3".
    std::snprintf(key, sizeof key, "Clickable_%0i", n);
    return strings->GetString("str_Menu", key);
}

} // namespace

// The fade distances are squared once here, so that PlaceGenericTag can compare them with squared
// distances and needs no root.
MenuDisplayName::MenuDisplayName()
    : MenuBase("ALLIESNAME"), m_checkInterval(GetConstant(27, 37)),
      m_nearSquared(squared(static_cast<float>(GetConstant(44, 13)))),
      m_farSquared(squared(static_cast<float>(GetConstant(44, 11))))
{
}

// Old tags go before the instances are reset, because a tag still holding an instance would share
// it with the next one to reserve it.
void MenuDisplayName::Init(World& world)
{
    // The first call decides the size; a later world of the other kind keeps it.
    if (m_pool.empty())
        m_pool.resize(world.IsMultiplayerWorld() ? k_poolSizeMultiplayer : k_poolSizeSinglePlayer);

    m_checkTimer = 0;
    m_tags.clear();
    int count = 0;
    Character* const* characters = world.GetAllCharacters(count);
    const Character* player = world.GetMainCharacter();
    for (int i = 0; characters && i < count; ++i)
    {
        Character* c = characters[i];
        const char* name = c ? c->GetCharacterName() : nullptr;
        if (c && name && *name && c != player)
            AddAllyTag(c);
    }

    // The tags are rebuilt, so no instance is in use or owned any more.
    for (CharacterTagPoolInstance& instance : m_pool)
        instance = CharacterTagPoolInstance();
    reel::character* own = GetClip();
    if (owner && own)
    {
        const int poolSize = static_cast<int>(m_pool.size());
        // The clips must be numbered from 1 without gaps: with allyName1, allyName2 and allyName4
        // the search stops at 3 and binds only two.
        for (int n = 1;; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof name, "allyName%0i", n);
            reel::character* c = n == 1 ? owner->Find(name, own) : owner->Find(name);
            if (!c)
                break;
            // Clip n goes to entry n - 1. A clip beyond the pool is still hidden below, or it
            // would stay on screen with nothing to control it.
            if (n <= poolSize)
            {
                CharacterTagPoolInstance& instance = m_pool[static_cast<std::size_t>(n - 1)];
                instance.clip = c;
                instance.healthBar = owner->Find("HealthBar", c);
            }
            c->set_visible(false);
        }
        reel::character* label = owner->Find("weaponName", own);
        m_clickableLabel = label;
        if (label)
            label->set_visible(false);
    }
    SetVisible(true);
}

// Stores the bare pointer, and a tag is dropped only by the next Init, so the character has to
// live until then. The new tag starts invisible and without an instance; a later sight check in
// Update can show it.
void MenuDisplayName::AddAllyTag(Character* character)
{
    if (!character)
        return;
    CharacterTag tag;
    tag.character = character;
    tag.serial = m_nextSerial++;
    // Serial 0 means "no owner".
    if (m_nextSerial == 0)
        m_nextSerial = 1;
    m_tags.push_back(tag);
}

MenuDisplayName::CharacterTagPoolInstance* MenuDisplayName::ReserveTagInstance()
{
    for (CharacterTagPoolInstance& instance : m_pool)
        if (!instance.inUse && instance.clip.get_ptr())
        {
            instance.inUse = true;
            return &instance;
        }
    return nullptr;
}

// Clears only inUse. The owner serial stays, so a tag that gets the same instance back finds its
// name already set.
void MenuDisplayName::ReleaseTagInstance(CharacterTagPoolInstance* instance)
{
    if (instance)
        instance->inUse = false;
}

void MenuDisplayName::HideTag(CharacterTag& tag)
{
    // A clip the timeline has removed reads as null here, but its instance is released all the
    // same.
    if (tag.instance)
    {
        if (reel::character* clip = tag.instance->clip.get_ptr())
            clip->set_visible(false);
        ReleaseTagInstance(tag.instance);
    }
    tag.instance = nullptr;
    tag.shown = false;
}

// Finds the character's tag that holds an instance and turns the share of health into a frame of
// its bar. Without such a tag nothing happens; Update sets the bar when the tag next appears.
void MenuDisplayName::UpdateCharaterHealthBar(Character* character)
{
    if (!character || !owner)
        return;
    for (CharacterTag& tag : m_tags)
    {
        if (tag.character != character || !tag.instance)
            continue;
        reel::character* bar = tag.instance->healthBar.get_ptr();
        const int maximum = character->GetMaxHealthPoints();
        if (!bar || maximum <= 0)
            return;
        const int frames = owner->GetFrameCount(bar);
        const float ratio = character->m_health / static_cast<float>(maximum);
        // A NaN would slip through the clamp below, since both comparisons fail for it, and
        // converting it to int is undefined.
        if (frames <= 0 || !std::isfinite(ratio))
            return;
        float scaled = static_cast<float>(frames) * ratio;
        // An empty bar for no health, a full one for more than the maximum.
        scaled = scaled < 0.f ? 0.f : scaled > static_cast<float>(frames) ? static_cast<float>(frames) : scaled;
        // Frames count from 0 and fractions are cut off: with 20 frames, 50 of 100 health gives 10
        // and so frame 9, full health gives frame 19, and 2 of 100 gives 0.4, then -1, which is
        // raised to 0.
        int frame = static_cast<int>(scaled) - 1;
        if (frame < 0)
            frame = 0;
        owner->GotoFrame(bar, frame, false);
        return;
    }
}

// Update calls this only when the instance last served another tag, so a name or bar setting that
// changes while a tag keeps its instance needs another call.
void MenuDisplayName::SetAllyTextName(CharacterTag& tag)
{
    reel::character* clip = tag.instance ? tag.instance->clip.get_ptr() : nullptr;
    if (!owner || !clip || !tag.character)
        return;
    const Character& character = *tag.character;
    reel::character* field = owner->Find("text_name", clip);
    if (field)
    {
        const char* name = character.GetCharacterName();
        owner->SetText(field, name ? name : "", false);
        const int remoteBits = GetConstant(19, 18);
        // All bits of the mask must be set, not just one of them.
        if ((character.GetFlags() & remoteBits) == remoteBits && character.HasNetworkAnimation() && multiplayerMatch())
        {
            // The colour bytes with full alpha; the field is laid out again.
            const double colour = character.IsEnemyCharacter() ? 0xFF0000 : 0x00FF00;
            field->set_member(reel::zu_stringi("textColor"), reel::as_value(colour));
        }
    }
    if (reel::character* bar = tag.instance->healthBar.get_ptr())
        bar->set_visible(character.m_showHealthBar);
}

// i counts from 0 but the string keys from 1, so 0 sets the text of Clickable_1. Whether the label
// is visible is decided in Update.
int MenuDisplayName::SetClickableText(int i)
{
    reel::character* label = m_clickableLabel.get_ptr();
    if (!label || !owner)
        return 0;
    const char* text = clickableHint(i + 1);
    reel::character* field = text ? owner->Find("lbl", label) : nullptr;
    if (!field)
        return 0;
    owner->SetText(field, text, false);
    return 1;
}

// Works in two stages: distance, health bar or reticle first pick out the candidates, and only
// those get the line of sight test. Being close is therefore not enough, as an obstacle in between
// can still hide the tag.
bool MenuDisplayName::CheckVisibility(Character& character, Character& player, bool multiplayer)
{
    const korin::core::vector3d<float> head = player.GetHeadPosition();
    const korin::core::vector3d<float> position = character.GetPosition();
    const float d2 = distanceSquared(head, position);
    bool test = (multiplayer && d2 <= squared(static_cast<float>(GetConstant(27, 36)))) || character.m_showHealthBar ||
                d2 <= squared(static_cast<float>(GetConstant(27, 35)));
    if (!test)
    {
        const Hud* hud = HUDControl::GetHud();
        korin::core::rect<float> box;
        // Beyond the ranges, aiming at the character is enough: the reticle has to lie in its
        // screen box, edges included. Without a HUD or a box the test stays false.
        if (hud && character.CalculateScreenBoundingBox(box))
        {
            const HUDControl::Point reticle = hud->GetAbsPixelsPositionForReticle();
            test = reticle.X >= box.UpperLeftCorner.X && reticle.X <= box.LowerRightCorner.X &&
                   reticle.Y >= box.UpperLeftCorner.Y && reticle.Y <= box.LowerRightCorner.Y;
        }
    }
    if (!test)
        return false;
    PhysicalMap::CollisionResult hit;
    if (player.TestLineOfSight(&character, position - head, head, hit))
        return true;
    // Allies walking together do not hide each other's tags.
    const GameObject* blocker = hit.object;
    if (hit.type != PhysicalMap::k_hitGameObject || !blocker || !blocker->IsAllyCharacter() ||
        !character.IsAllyCharacter())
        return false;
    const SceneRoom* room = character.GetRoom();
    // A null room does not match, or two allies who both have no room would count as walking
    // together.
    return room && room == blocker->GetRoom();
}

// Scales the margins to pixels, subtracts them from the projected point and scales the rest back
// to the stage. On a 1600 by 960 screen with margins 71 and 228, left is 142 and top 456; a point
// at pixel (942, 696) then gives x = 400, or 200 when halved, and y = 120. x and y are written
// only on success.
bool MenuDisplayName::ProjectToStage(const korin::core::vector3d<float>& point, int xMargin, int yMargin, bool halveX,
                                     int& x, int& y) const
{
    const Gameplay* gameplay = Gameplay::s_instance;
    CustomSceneManager* scene = gameplay ? gameplay->GetSceneManager() : nullptr;
    const Application* app = Application::s_instance;
    korin::core::vector2d<float> screen;
    if (!scene || !app || !scene->GetScreenPosition(point, screen))
        return false;
    const int width = app->GetScreenWidth();
    const int height = app->GetScreenHeight();
    if (width <= 0 || height <= 0)
        return false;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Single precision, each step truncated toward zero as the stage placement has it.
    const int left = static_cast<int>(w * static_cast<float>(xMargin) / static_cast<float>(kScreenWidth));
    const int top = static_cast<int>(static_cast<float>(yMargin) * h / static_cast<float>(kScreenHeight));
    const float sx = static_cast<float>(kScreenWidth) * (screen.X - static_cast<float>(left)) / w;
    const float sy = static_cast<float>(kScreenHeight) * (screen.Y - static_cast<float>(top)) / h;
    // Far off-screen points would not fit an int.
    if (!(std::fabs(sx) < 1.0e9f) || !(std::fabs(sy) < 1.0e9f))
        return false;
    x = static_cast<int>(sx);
    if (halveX)
        x /= 2;
    y = static_cast<int>(sy);
    return true;
}

void MenuDisplayName::Update(int milliseconds)
{
    const Hud* hud = HUDControl::GetHud();
    // While inactive, the check below runs on every call, which clears all tags at once and keeps
    // the timer down, so tags return only after the interval has run again.
    const bool active = hud && hud->m_flashAlpha != 255.f && !hud->IsInCutScene();

    if (reel::character* label = m_clickableLabel.get_ptr())
        label->set_visible(active && hud->IsClickableIconActive());

    if (m_checkTimer >= m_checkInterval || !active)
    {
        Character* player = hud ? hud->GetAttachedCharacter() : nullptr;
        const bool multiplayer = multiplayerMatch();
        for (CharacterTag& tag : m_tags)
        {
            // Cleared first, so a tag that fails a condition, or has no player to be seen by, is
            // hidden in the next loop.
            tag.visible = false;
            Character* c = tag.character;
            if (active && player && c && !c->IsUnspawned() && c->m_3dObjectSynchronized)
                tag.visible = CheckVisibility(*c, *player, multiplayer);
        }
        m_checkTimer = 0;
    }

    // Runs on every call and not just after a check, so that shown tags keep following their
    // characters in between.
    for (CharacterTag& tag : m_tags)
    {
        if (!tag.visible)
        {
            HideTag(tag);
            continue;
        }
        if (!tag.shown)
        {
            if (!tag.instance)
                tag.instance = ReserveTagInstance();
            if (!tag.instance)
            {
                // Every clip is taken: the tag waits hidden for one to free up.
                tag.visible = false;
                // With visible cleared, the tag asks again only after the next check has passed
                // it.
                continue;
            }
            // The text is written only when the instance changes hands: a tag with serial 3 that
            // finds owner 3 leaves the clip as it is.
            if (tag.instance->owner != tag.serial)
            {
                SetAllyTextName(tag);
                tag.instance->owner = tag.serial;
            }
            if (reel::character* clip = tag.instance->clip.get_ptr())
                clip->set_visible(true);
            // Has to follow the reservation, since the bar is reached through the tag's instance.
            // Update sets the bar only at this point; health that changes while the tag is up
            // needs a separate call.
            UpdateCharaterHealthBar(tag.character);
            tag.shown = true;
        }

        reel::character* clip = tag.instance ? tag.instance->clip.get_ptr() : nullptr;
        korin::core::vector3d<float> anchor;
        if (tag.character && tag.character->IsHuman())
        {
            anchor = tag.character->GetHeadPosition();
            anchor.Y += k_humanTagHeight;
        }
        else if (tag.character)
        {
            anchor = tag.character->GetPosition();
            anchor.Y += k_otherTagHeight;
        }
        int x = 0;
        int y = 0;
        if (!clip || !ProjectToStage(anchor, k_nameTagMarginX, k_nameTagMarginY, true, x, y))
        {
            HideTag(tag);
            // Otherwise the tag would reserve an instance again on the next call; now it waits for
            // the next check.
            tag.visible = false;
            continue;
        }
        owner->SetPosition(clip, x, y);
    }

    for (GenericTag& tag : m_generic)
        if (tag.target && tag.type != GENERIC_TAG_NONE && tag.shown)
            PlaceGenericTag(tag);

    // Added last, so the time of this call counts towards the next check even when the timer was
    // just set to 0.
    m_checkTimer += milliseconds;
}

// Needs a slot with a target; Update makes sure of that before the call.
void MenuDisplayName::PlaceGenericTag(GenericTag& tag)
{
    reel::character* clip = tag.clip.get_ptr();
    if (!clip || !owner)
        return;
    korin::core::vector3d<float> anchor = tag.target->GetPosition();
    if (tag.type == GENERIC_TAG_FLAG_TEAM1 || tag.type == GENERIC_TAG_FLAG_TEAM2)
        anchor.Y += k_flagTagHeight;
    int x = 0;
    int y = 0;
    if (!ProjectToStage(anchor, k_targetTagMarginX, k_targetTagMarginY, false, x, y))
    {
        // Only the clip is hidden. The slot's shown flag stays set, so Update keeps trying and the
        // tag returns by itself once the point projects again.
        clip->set_visible(false);
        return;
    }
    clip->set_visible(true);
    const Gameplay* gameplay = Gameplay::s_instance;
    const World* world = gameplay ? gameplay->GetWorld() : nullptr;
    const korin::core::vector3d<float> camera = world ? world->GetCameraPosition() : korin::core::vector3d<float>();
    const float d2 = distanceSquared(tag.target->GetPosition(), camera);
    const float farAlpha = static_cast<float>(GetConstant(44, 12)) / 100.f;
    float alpha = 1.f;
    // The fade is linear in the squared distance. With limits 10 and 20 and a far alpha of 0.2,
    // the squares are 100 and 400; d2 = 250 lies halfway and gives 1 - 0.5 * 0.8 = 0.6. Equal
    // limits never reach the division.
    if (d2 < m_nearSquared)
        alpha = 1.f;
    else if (d2 > m_farSquared)
        alpha = farAlpha;
    else if (m_farSquared > m_nearSquared)
        alpha = 1.f - (d2 - m_nearSquared) / (m_farSquared - m_nearSquared) * (1.f - farAlpha);
    owner->SetPosition(clip, x, y);
    // Set on the bound clip itself: a look-up by its name could find another clip so named.
    reel::cxform transform;
    transform.m_[3][0] = alpha;
    clip->set_cxform(transform);
}

// Binds a slot without showing it: Update passes it by until ShowGenericTag sets the flag, which
// needs a live clip. The target is kept as a bare pointer, so it must live until the slot is
// cleared or bound again.
void MenuDisplayName::SetGenericTag(int slot, GameObject* target, GenericTagType type, const char* text)
{
    if (slot < 0 || slot >= k_genericTagCount)
    {
        appDebugLog("MenuDisplayName::SetGenericTag: no target tag %d\n", slot);
        return;
    }
    GenericTag& tag = m_generic[slot];
    tag.target = target;
    tag.type = type;
    tag.shown = false;
    char name[32];
    std::snprintf(name, sizeof name, "displayTarget%d", slot);
    reel::character* own = GetClip();
    reel::character* clip = owner && own ? owner->Find(name, own) : nullptr;
    tag.clip = clip;
    if (!clip)
        return;
    if (MenuManager::s_instance)
    {
        MenuManager::s_instance->SetText("lbl", text, clip, false);
        MenuManager::s_instance->SetText("lblOverlay", text, clip, false);
    }
    // A type the icon has no frame for leaves it where it is.
    owner->GotoFrame(owner->Find("target", clip), static_cast<int>(type), false);
}

void MenuDisplayName::SetGenericTagShown(int slot, bool shown)
{
    if (slot < 0 || slot >= k_genericTagCount)
        return;
    GenericTag& tag = m_generic[slot];
    if (reel::character* clip = tag.clip.get_ptr())
    {
        clip->set_visible(shown);
        tag.shown = shown;
    }
}

void MenuDisplayName::ShowGenericTag(int slot) { SetGenericTagShown(slot, true); }

void MenuDisplayName::HideGenericTag(int slot) { SetGenericTagShown(slot, false); }

void MenuDisplayName::ShowGenericTags()
{
    for (int slot = 0; slot < k_genericTagCount; ++slot)
        ShowGenericTag(slot);
}

void MenuDisplayName::HideGenericTags()
{
    for (int slot = 0; slot < k_genericTagCount; ++slot)
        HideGenericTag(slot);
}

// The shown flags are left alone: Update skips a slot without a target, and SetGenericTag resets
// the flag. The clips are looked up by name, so they are hidden even in a slot that was never
// bound.
void MenuDisplayName::ClearGenericTags()
{
    reel::character* own = GetClip();
    for (int slot = 0; slot < k_genericTagCount; ++slot)
    {
        m_generic[slot].target = nullptr;
        m_generic[slot].type = GENERIC_TAG_NONE;
        char name[32];
        std::snprintf(name, sizeof name, "displayTarget%d", slot);
        if (reel::character* clip = owner && own ? owner->Find(name, own) : nullptr)
            clip->set_visible(false);
    }
}

void MenuDisplayName::Pause()
{
    MenuBase::Pause();
    SetVisible(false);
}

void MenuDisplayName::Unpause()
{
    MenuBase::Unpause();
    SetVisible(true);
}

void MenuDisplayName::InitDynamicText(SavedTextBuffer& buffer, bool save)
{
    reel::character* label = m_clickableLabel.get_ptr();
    reel::character* field = label && owner ? owner->Find("lbl", label) : nullptr;
    if (field)
    {
        if (save)
        {
            // Every glyph of the four hints, so that preloading sees them all.
            std::string hints;
            for (int n = 1; n <= k_clickableHintCount; ++n)
                if (const char* hint = clickableHint(n))
                    hints += hint;
            // The hints go in only once the old text is stored, or there would be nothing to put
            // back when save is false.
            if (SaveMenuText(buffer, owner->GetText(field)))
                owner->SetText(field, hints.c_str(), false);
        }
        else if (const char* text = RestoreMenuText(buffer))
            owner->SetText(field, text, false);
    }
    MenuBase::InitDynamicText(buffer, save);
}
