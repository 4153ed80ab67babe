#pragma once
// The ammunition pick-up notices of the in-game movie, the clip "AMMO": three notice clips
// ("ammo1" to "ammo3"), each playing its "show" animation once with the icon of the ammunition
// and the count picked up. A notice starts at most every 500 ms and only in a clip whose
// timeline has stopped; the others wait in order. A pick-up that finds the interval passed and
// a clip free shows at once, whatever waits.

#include <vector>

#include "game/ui/MenuBase.h"
#include "src/libs/reel/src/base/smart_ptr.h"

class MenuAmmos : public MenuBase
{
public:
    struct ammoInfos
    {
        int type = 0;
        // −1: the pick-up fills the ammunition up.
        int count = 0;
    };

    static const int k_labelCount = 3;
    // Room of the count text; a longer text is cut before the character that would not fit.
    static const int k_textSize = 32;

    MenuAmmos();

    // Finds the notice clips and shows the menu.
    void Init();
    // The first notice clip whose timeline has stopped; null when all are playing.
    reel::character* GetAvailableLabel() const;
    void StartAmmoDisplay(int type, int count);
    void SetAmmoDisplay(reel::character* label, const ammoInfos& notice);

    // Serves the queue; replaces the base update.
    void Update(int milliseconds) override;
    using MenuBase::Update;

    int GetQueueSize() const { return static_cast<int>(m_queue.size()); }
    int GetSinceLast() const { return m_sinceLast; }

private:
    // Weak: the movie's timeline may remove them.
    reel::weak_ptr<reel::character> m_labels[k_labelCount];
    std::vector<ammoInfos> m_queue;
    int m_interval = 500;
    // So that the first notice shows at once.
    int m_sinceLast = 500;
};
