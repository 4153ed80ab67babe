#pragma once
// The in-game dialogue box of the single-player HUD movie, the clip "DIALOG": a speaker's face
// and name and a line of localised text, shown for a time that grows with the line's length.
// The HUD drives it from the mission scripts; during a cut-scene the box's cut-scene variant
// is used.

#include "game/ui/MenuBase.h"
#include "src/libs/reel/src/base/smart_ptr.h"

class MenuDialog : public MenuBase
{
public:
    // Room of the rewritten line; longer lines are cut.
    static const int k_textSize = 512;

    // Reads the timing constants.
    MenuDialog();

    void StartDialog(int textId);
    void StopDialog();
    // The face is a frame of the boxes (the last one at most); its speaker's name is shown.
    void SetDialogFace(int face);
    void SetDialogText(int textId);

    // Times the line; replaces the base update.
    void Update(int milliseconds) override;
    using MenuBase::Update;
    // The movie's "StopDialog" does not stop the line.
    void OnFSCommand(const char* command, const char* argument) override;
    void Pause() override;
    void Unpause() override;
    void InitDynamicText(SavedTextBuffer& buffer, bool save) override;
    // Menu-layer events; the box handles none.
    virtual void onEvent(RenderFX::Event& event);
    using MenuBase::onEvent;

    // Set by the HUD when it reloads a checkpoint: the box stays hidden until the next line.
    void SetSuppressed(bool suppressed) { m_suppressed = suppressed; }
    bool IsSuppressed() const { return m_suppressed; }
    bool IsRunning() const { return m_running; }
    int GetDuration() const { return m_duration; }
    int GetElapsed() const { return m_elapsed; }
    int GetTextId() const { return m_textId; }

private:
    // The boxes and their fields, found below the clip once.
    void FindBoxes();
    reel::character* Clip() const { return clip.get_ptr(); }
    // Milliseconds a line of that many bytes stays.
    int DurationFor(int length) const;

    int m_textId = -1;
    int m_elapsed = 0;
    int m_duration = 0;
    bool m_faceChanged = true;
    bool m_running = false;
    bool m_suppressed = false;
    int m_minDuration;
    int m_maxDuration;
    int m_shortLength;
    int m_longLength;
    // Weak: the movie's timeline may remove them.
    reel::weak_ptr<reel::character> m_box;
    reel::weak_ptr<reel::character> m_boxCutscene;
};
