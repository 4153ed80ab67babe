#pragma once
// The name tags of the HUD movie, the clip "ALLIESNAME": name tags with health bars floating
// over the named characters that the player can see, the "clickable" hint label, and in
// multiplayer up to two target tags over objectives (the flags, the bomb) that fade with the
// distance. The tags are clips the movie places in advance ("allyName1", "allyName2", ...);
// they are pooled, so more characters than clips share them, the surplus waiting hidden.

#include <vector>

#include "engine/core/vector3d.h"
#include "game/ui/MenuBase.h"
#include "src/libs/reel/src/base/smart_ptr.h"

class Character;
class GameObject;
class World;

class MenuDisplayName : public MenuBase
{
public:
    // The HUD movie's stage.
    static const int kScreenWidth = 800;
    static const int kScreenHeight = 480;
    static const int k_genericTagCount = 2;

    enum GenericTagType
    {
        GENERIC_TAG_NONE = -1,
        GENERIC_TAG_BOMB = 0,
        GENERIC_TAG_FLAG_TEAM1 = 1,
        GENERIC_TAG_FLAG_TEAM2 = 2,
    };

    struct CharacterTag;

    struct CharacterTagPoolInstance
    {
        // Weak: the movie's timeline may remove them.
        reel::weak_ptr<reel::character> clip;
        reel::weak_ptr<reel::character> healthBar;
        bool inUse = false;
        // The serial of the tag last shown in it (0: none); a serial outlives the tag list,
        // which is rebuilt and grows.
        unsigned owner = 0;
    };

    struct CharacterTag
    {
        Character* character = nullptr;
        CharacterTagPoolInstance* instance = nullptr;
        bool shown = false;
        bool visible = false;
        unsigned serial = 0;
    };

    struct GenericTag
    {
        GameObject* target = nullptr;
        bool shown = false;
        int type = GENERIC_TAG_NONE;
        reel::weak_ptr<reel::character> clip;
    };

    MenuDisplayName();

    // After each world load: the pool (once), the tags of the world's named characters, the
    // tag clips and the clickable label.
    void Init(World& world);
    void AddAllyTag(Character* character);
    void Update(int milliseconds) override;
    using MenuBase::Update;
    void UpdateCharaterHealthBar(Character* character);
    void SetAllyTextName(CharacterTag& tag);
    // Only instances with a clip are handed out; null when none is free.
    CharacterTagPoolInstance* ReserveTagInstance();
    void ReleaseTagInstance(CharacterTagPoolInstance* instance);
    // 1 when the hint's text was set, 0 otherwise.
    int SetClickableText(int i);

    // Slots 0 and 1; others are refused with a log line.
    void SetGenericTag(int slot, GameObject* target, GenericTagType type, const char* text);
    void ShowGenericTag(int slot);
    void HideGenericTag(int slot);
    void ShowGenericTags();
    void HideGenericTags();
    void ClearGenericTags();

    void Pause() override;
    void Unpause() override;
    void InitDynamicText(SavedTextBuffer& buffer, bool save) override;

    int GetPoolSize() const { return static_cast<int>(m_pool.size()); }
    const std::vector<CharacterTag>& GetTags() const { return m_tags; }
    const GenericTag& GetGenericTag(int slot) const { return m_generic[slot < 0 || slot > 1 ? 0 : slot]; }
    int GetCheckTimer() const { return m_checkTimer; }

private:
    // The tag's clip hides and its instance goes back to the pool; the tag is not shown.
    void HideTag(CharacterTag& tag);
    // Whether the player sees the character now.
    bool CheckVisibility(Character& character, Character& player, bool multiplayer);
    // The projection of a world point to the HUD stage; false when it does not project.
    bool ProjectToStage(const korin::core::vector3d<float>& point, int xMargin, int yMargin, bool halveX, int& x,
                        int& y) const;
    void PlaceGenericTag(GenericTag& tag);
    // The slot's clip (when it has one) shows or hides, and the slot is marked so.
    void SetGenericTagShown(int slot, bool shown);

    int m_checkTimer = 0;
    int m_checkInterval;
    // Sized once, so that the tags' instance pointers stay valid.
    std::vector<CharacterTagPoolInstance> m_pool;
    std::vector<CharacterTag> m_tags;
    unsigned m_nextSerial = 1;
    GenericTag m_generic[k_genericTagCount];
    reel::weak_ptr<reel::character> m_clickableLabel;
    float m_nearSquared;
    float m_farSquared;
};
