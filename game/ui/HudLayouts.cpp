// The control layouts of the sprite HUD and the custom layout files: the player drags ten of
// the controls to other places and the positions are kept per layout in the save folder.

#include <cmath>
#include <cstdio>
#include <string>

#include "base/ReplaceFile.h"
#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileStream.h"
#include "game/app/FileSystemLinux.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/HUDStructs.h"
#include "game/ui/Hud.h"

namespace
{
// When a customisable control may be dragged, by control scheme.
enum Rule
{
    k_always,
    k_schemes01,
    k_schemes02,
    k_scheme2
};

struct Customizable
{
    const char* name;
    Rule rule;
};

// In the order of the file.
const Customizable k_customizables[Hud::k_customizableCount] = {
    {"PauseButton", k_always},      {"crouch", k_always},           {"iron_sight", k_always},
    {"Fire", k_schemes01},          {"weapon_selector", k_always},  {"grenade_selector", k_always},
    {"Thumbstick_move", k_schemes02}, {"Thumbstick_camera", k_scheme2}, {"airstrike_selector", k_always},
    {"tank_grenade_fire", k_always},
};

bool ruleAllows(Rule rule, int scheme)
{
    switch (rule)
    {
    case k_always:
        return true;
    case k_schemes01:
        return scheme == 0 || scheme == 1;
    case k_schemes02:
        return scheme == 0 || scheme == 2;
    case k_scheme2:
        return scheme == 2;
    }
    return false;
}
} // namespace

void Hud::SetLayouts(const Structs::HUDList& list)
{
    m_layoutTable.clear();
    m_layoutCount = 0;
    const std::size_t count = list.rightHanded.size();
    if (count == 0)
        return;
    if (list.leftHanded.size() < count)
    {
        appDebugLog("Hud: the layout list gives %d left-handed layouts for %d right-handed ones; no layouts\n",
                    static_cast<int>(list.leftHanded.size()), static_cast<int>(count));
        return;
    }
    m_layoutTable.assign(list.rightHanded.begin(), list.rightHanded.end());
    m_layoutTable.insert(m_layoutTable.end(), list.leftHanded.begin(), list.leftHanded.begin() + count);
    m_layoutCount = static_cast<std::int32_t>(count);
}

int Hud::GetCurrentLayoutResource() const
{
    if (m_currentLayout < 0 || m_currentLayout >= static_cast<int>(m_layoutTable.size()))
        return -1;
    return m_layoutTable[static_cast<std::size_t>(m_currentLayout)];
}

const char* Hud::GetCustomHudsFile() const
{
    static char fileName[k_customHudPathSize];
    fileName[0] = 0;
    if (GetCurrentLayoutResource() == -1)
        return fileName;
    FileSystemLinux* fileSystem = Application::s_instance ? Application::s_instance->GetFileSystem() : nullptr;
    // The platform's save folder; "data" is where it lies when no file system exists yet.
    const char* folder = fileSystem ? fileSystem->getSaveFilesPath() : "data";
    const int written = std::snprintf(fileName, sizeof(fileName), "%s/CustomHud%d.bin", folder, m_currentLayout);
    if (written < 0 || written >= static_cast<int>(sizeof(fileName)))
        fileName[0] = 0;
    return fileName;
}

void Hud::SetHUDControlsCustomizable(bool on)
{
    const int scheme = m_layoutCount > 0 && m_currentLayout >= 0 ? m_currentLayout % m_layoutCount : -1;
    for (const Customizable& entry : k_customizables)
        if (HUDControl* control = FindControl(entry.name))
            control->SetCustomizable(on && ruleAllows(entry.rule, scheme));
}

void Hud::SaveHUDPositions()
{
    const int layoutId = GetCurrentLayoutResource();
    const char* path = GetCustomHudsFile();
    if (layoutId == -1 || !path[0])
        return;
    // Built in memory, then written beside the file and renamed over it only once written
    // whole: a failed write keeps the previous layout, silently.
    BufferStream bytes(0, 0, nullptr);
    {
        DataStream out(bytes, DataStream::LITTLE_ENDIAN_DATA);
        out.WriteInt(k_customHudVersion);
        out.WriteInt(layoutId);
        for (const Customizable& entry : k_customizables)
        {
            if (HUDControl* control = FindControl(entry.name))
            {
                const HUDControl::Point p = control->GetAbsolutePosition();
                out.WriteFloat(p.X);
                out.WriteFloat(p.Y);
            }
        }
    }
    const int size = bytes.Size();
    bytes.Seek(0, 0);
    ReplaceFileWhole(path, bytes.GetBytes(size), static_cast<std::size_t>(size), nullptr, 0);
}

void Hud::SetHUDPositions()
{
    const int layoutId = GetCurrentLayoutResource();
    const char* path = GetCustomHudsFile();
    if (layoutId == -1 || !path[0])
        return;
    FileStream file;
    if (!file.Open(path, FileStream::k_modeRead))
        return;

    HUDControl* controls[k_customizableCount];
    int present = 0;
    for (const Customizable& entry : k_customizables)
        if (HUDControl* control = FindControl(entry.name))
            controls[present++] = control;

    // A file shorter than the layout needs reads 0 for the bytes it lacks (the reader fills
    // what it cannot read with zeros). Every value is placed as read: positions reach the
    // screen only through conversions that take any float.
    DataStream in(file, DataStream::LITTLE_ENDIAN_DATA);
    if (in.ReadInt() != k_customHudVersion || in.ReadInt() != layoutId)
    {
        file.Close();
        return;
    }
    HUDControl::Point positions[k_customizableCount];
    for (int i = 0; i < present; ++i)
    {
        positions[i].X = in.ReadFloat();
        positions[i].Y = in.ReadFloat();
    }
    file.Close();
    for (int i = 0; i < present; ++i)
        controls[i]->SetAbsolutePosition(positions[i]);
}

void Hud::ResetHUDPositions()
{
    for (const Customizable& entry : k_customizables)
        if (HUDControl* control = FindControl(entry.name))
            control->ResetRelativePosition();
}
