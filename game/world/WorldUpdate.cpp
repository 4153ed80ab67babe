/*
 * Moves the world on by one frame and prepares what is drawn. Update eases the game speed, scales
 * real milliseconds into world milliseconds and passes these through objectives, controls and
 * managers before it turns to music and sound. The PrepareRender methods follow once the camera
 * stands: they place the arms, objective arrow, fog, sun glow and weather around it. Update's
 * frame counter also tells when the level has really started and when the sun is tested again. The
 * remaining methods start the level, choose the ambient music by the number of alerted characters,
 * and get or set world state.
 */
#include "game/world/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/quaternion.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/TamberEngine.h"

using korin::core::vector3d;
using korin::scene::ICameraSceneNode;
using korin::scene::ISceneNode;

namespace {

// One 30 Hz frame, the unit of the world's smoothing steps.
constexpr float k_frameMs = 33.333332f;
// The sounds during which the ambient music keeps still: mission failed, debriefing.
constexpr int k_missionFailedSound = 4816;
constexpr int k_debriefingSound = 4834;
// How far toward the flare the sun test looks; a wall farther away than this does not hide the
// sun.
constexpr float k_sunRayLength = 6500.f;
// A squared distance, so it stands for about 122 units.
constexpr float k_objectiveReachedSQ = 15000.f;

Gameplay* CurrentGameplay() { return Gameplay::s_instance; }

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

ICameraSceneNode* ActiveCamera(CustomSceneManager* scene) { return scene ? scene->getActiveCamera() : nullptr; }

// The space of the eyes as they look: at the camera, −Z toward where it aims (its target
// node when it has one), Y its up vector made square to that, X to the view's right. The
// camera node's own rotation is no such frame: an aimed camera rewrites it every frame from the
// offset to its target, and the eyes' rig looks along its +Z.
korin::core::CMatrix4<float> ViewSpace(const ICameraSceneNode* camera)
{
    // Builds the matrix from the camera's position and aim instead of reading its rotation. The
    // aim node's absolute position is used as it stands, so it has to be up to date.
    const vector3d<float> eye = camera->getAbsolutePosition();
    const ISceneNode* aimNode = camera->getTargetNode();
    vector3d<float> ahead = (aimNode ? aimNode->getAbsolutePosition() : camera->getTarget()) - eye;
    vector3d<float> right = ahead.crossProduct(camera->getUpVector());
    // With no distance to the target, or a view straight along the up vector, the cross product is
    // zero and no side axis can be found. The node's own transform then serves instead.
    if (ahead.getLengthSQ() == 0.f || right.getLengthSQ() == 0.f)
        return camera->getAbsoluteTransformation();
    ahead.normalize();
    right.normalize();
    // Both factors are unit length and at right angles, so the result needs no normalizing.
    // Looking along (0, 0, -1) with up (0, 1, 0), right is (1, 0, 0) and this gives (0, 1, 0)
    // again.
    const vector3d<float> up = right.crossProduct(ahead);
    korin::core::CMatrix4<float> space;
    float* m = space.pointer();
    // Each axis fills one row and the eye the last, so the translation sits at elements 12 to 14.
    const vector3d<float> axes[4] = {right, up, -ahead, eye};
    for (int row = 0; row < 4; ++row)
    {
        m[4 * row] = axes[row].X;
        m[4 * row + 1] = axes[row].Y;
        m[4 * row + 2] = axes[row].Z;
        m[4 * row + 3] = row == 3 ? 1.f : 0.f;
    }
    // The elements were written through a raw pointer, so the identity mark is cleared by hand;
    // otherwise the matrix could still pass for an identity.
    space.setDefinitelyIdentityMatrix(false);
    return space;
}

// Brings the absolute transforms from `top` down to `node` up to date (a node's transform
// depends on its parents').
void UpdateChain(ISceneNode* top, ISceneNode* node)
{
    // Collects the nodes on the way up and then updates them in reverse, parents first. If top is
    // not an ancestor, the walk runs on to the root. It holds at most 32 nodes, and parents above
    // those are not updated.
    ISceneNode* chain[32];
    int count = 0;
    for (ISceneNode* n = node; n && count < 32; n = n->getParent())
    {
        chain[count++] = n;
        if (n == top)
            break;
    }
    while (count > 0)
        chain[--count]->updateAbsolutePosition(false);
}

// Whether the segment start → start + ray crosses the triangle.
bool SegmentCrossesTriangle(const vector3d<float>& start, const vector3d<float>& ray,
                            const korin::core::triangle3d<float>& triangle)
{
    vector3d<float> point;
    if (!triangle.getIntersectionWithLine(start, ray, point))
        return false;
    // The triangle test works on the endless line, so the crossing is checked against the
    // segment's ends. For a ray of length 10, a crossing at 4 gives 40, within 0 to 100; one at 12
    // gives 120 and is too far, and one behind the start is negative.
    const float along = (point - start).dotProduct(ray);
    return along >= 0.f && along <= ray.getLengthSQ();
}

bool IsDebriefingOnTop()
{
    MenuManager* menus = MenuManager::s_instance;
    MenuFX* fx = menus ? menus->GetMenuFX() : nullptr;
    const MenuFX::State* top = fx ? fx->GetCurrentState() : nullptr;
    static const char k_debriefing[] = "menu_DEBRIEFING";
    // Compares only the first 15 characters, so a state name that continues after this prefix also
    // counts.
    return top && std::strncmp(top->name, k_debriefing, sizeof(k_debriefing) - 1) == 0;
}

} // namespace

// Takes real milliseconds and returns the frame number from before this update. With dt = 33, a
// speed of 1 and a target of 0.5, the speed drops to about 0.75 in this frame, and 24 world
// milliseconds pass.
int World::Update(int dt)
{
    // Half the remaining gap per 30 Hz frame; a long frame reaches the target but never
    // passes it (the speed would otherwise swing past it, below 0 on the way down).
    if (std::fabs(m_speedFactor - m_currentSpeed) < 0.01f)
        m_currentSpeed = m_speedFactor;
    else
        m_currentSpeed += std::min(static_cast<float>(dt) / k_frameMs * 0.5f, 1.f) * (m_speedFactor - m_currentSpeed);
    // The pitch follows the eased speed and not its target, so sound slows down together with the
    // picture.
    if (SoundManager::s_instance)
        SoundManager::s_instance->SetMasterPitch(m_currentSpeed);
    const int worldDt = static_cast<int>(static_cast<float>(dt) * m_currentSpeed);
    // Wraps like every other millisecond count of a long session instead of overflowing.
    m_elapsedGameTime += static_cast<std::uint32_t>(worldDt);

    Hud* hud = CurrentHud();
    if (ObjectiveEngine* objectives = GetObjectiveEngine(); objectives && objectives->GetRoot())
    {
        // Asked before the objectives are updated, so the HUD learns of a change made by this
        // frame's Update on a later call.
        if (objectives->HasCurrentObjectiveChanged() && hud)
            hud->SwitchObjective(objectives->GetCurrentObjective());
        objectives->Update(worldDt);
    }

    Application* application = Application::s_instance;
    // The path-finding debug view draws every node the frame's last search looked at, which
    // a route handed out again from those the finder keeps would not show.
    const bool drawPathFinding = application && application->IsPathFindingDebugEnabled();
    if (m_pathFinding)
        m_pathFinding->SetKeepRoutes(!drawPathFinding);

    Gameplay* gameplay = CurrentGameplay();
    // Touch controls stop during the intro screen and weapon selection, while the managers below
    // keep running. Without a Gameplay object the controls are still updated.
    if (!gameplay || !(gameplay->IsShowingIntroScreen() || gameplay->IsInWeaponSelectorScreen()))
        UpdateControls(worldDt);

    UpdateManagers(worldDt);

    UpdateAmbientMusic();

    // Script timers run on real time, so slow motion does not stretch them; the cooldowns after
    // them use world time. The timers are not stopped at 0 and go on into negative values.
    for (int& timer : m_scriptTimers)
        timer -= dt;
    UpdateCharacterCooldowns(worldDt);

    // Done after controls and managers, so that the listener takes up any camera movement they
    // made in this frame.
    if (ICameraSceneNode* camera = ActiveCamera(m_sceneManager); camera && SoundManager::s_instance)
    {
        const vector3d<float> position = camera->getAbsolutePosition();
        vector3d<float> forward = camera->getTarget() - position;
        vector3d<float> up = camera->getUpVector();
        SoundManager::s_instance->SetListenerPos(position, forward.normalize(), up.normalize());
    }

    // Once the sound has ended, or there is no engine to ask, the handle is let go.
    // PlayShotHitSound makes a new one when it needs it.
    if (m_shotHitHandle)
    {
        tamber::TamberEngine* engine = tamber::TamberEngine::s_tamberEngine;
        if (!engine || !engine->IsPlaying(*m_shotHitHandle))
            m_shotHitHandle.reset();
    }

    if (drawPathFinding && m_pathFinding && m_mainCharacter)
    {
        const int floor = m_mainCharacter->GetFloorIndex();
        if (floor >= 0)
        {
            m_pathFinding->RenderDebug(floor);
            m_pathFinding->RenderDebugGrid(floor);
        }
    }

    // Saved before the increment because the return value is the number of the frame just run. The
    // sun test and IsReallyStarted see the raised counter.
    const int counter = m_updateCounter;
    ++m_updateCounter;
    m_previousWorldClock = m_worldClock;
    m_worldClock += worldDt;
    // Counts updates and not milliseconds, and goes below 0 when nothing sets it again.
    --m_saveCoolDown;
    // Kept in seconds of world time, so slow motion adds less than the real time played.
    m_levelStats.m_elapsedTime += static_cast<float>(worldDt) / 1000.f;
    return counter;
}

// The order matters within a frame: awareness first, then objects, then characters, so each works
// on what those before it have changed. All of them receive world time.
void World::UpdateManagers(int worldDt)
{
    if (m_awarenessManager)
        m_awarenessManager->Update(worldDt);
    if (m_objectManager)
        m_objectManager->UpdateGameObjects(worldDt);
    if (m_characterManager)
        m_characterManager->Update(worldDt);
}

void World::PrepareRender()
{
    // Skipping leaves out the synchronizing only on this path; a direct call of SynchronizeObjects
    // still does it.
    if (IsSkipping())
        return;
    SynchronizeObjects();
}

void World::SynchronizeObjects()
{
    if (m_objectManager)
        m_objectManager->Synchronize3dObjects();
}

// Call this only after the camera has its final place for the frame, because everything here is
// positioned from it. Earlier calls would leave the arms, arrow and sun one camera step behind.
void World::PrepareRenderForCameraDependentObjects()
{
    if (m_mainCharacter)
    {
        if (FPArms* arms = m_mainCharacter->GetFPArms())
            arms->UpdateAfterProcessedCamera();
        if (Weapon* weapon = m_mainCharacter->GetCurrentWeapon())
            weapon->UpdateAfterProcessedCamera();
    }
    const int worldDt = GetWorldDT();
    UpdateObjectivePointer();
    UpdateRoomDescriptor();
    UpdateSunGlow(worldDt);
    UpdateWeatherBox(worldDt);
    if (m_skyBox)
        m_skyBox->Update(worldDt);

    // The pulse of highlighted objects between the two glow colours (0xAARRGGBB).
    float t = 0.5f + 0.5f * std::sin(static_cast<float>(m_worldClock) * 0.001f * static_cast<float>(GetConstant(23, 2)));
    // The sine already gives 0 to 1, and the clamp catches rounding at the ends. A value outside
    // would push a channel out of its byte.
    t = std::clamp(t, 0.f, 1.f);
    const std::uint32_t c0 = static_cast<std::uint32_t>(GetConstant(23, 0));
    const std::uint32_t c1 = static_cast<std::uint32_t>(GetConstant(23, 1));
    std::uint32_t channels[4];
    for (int i = 0; i < 4; ++i)
    {
        // The shift runs 24, 16, 8, 0, so alpha comes first, as SColor takes it. Halfway between
        // 0x00 and 0xFF a channel is 127.5, cut to 127.
        const int shift = 24 - 8 * i;
        const float a = static_cast<float>((c0 >> shift) & 0xFF);
        const float b = static_cast<float>((c1 >> shift) & 0xFF);
        channels[i] = static_cast<std::uint32_t>((b * t + a * (1.f - t)) / 255.f * 255.f) & 0xFF;
    }
    SceneObject::SetGlowColor(korin::video::SColor(channels[0], channels[1], channels[2], channels[3]));
}

// Decides which controls get input: a level without a player, a dead player and a living one each
// take their own way. Overlays are refreshed in all three cases, as long as there is a HUD.
void World::UpdateControls(int dt)
{
    Hud* hud = CurrentHud();
    if (!hud)
        return;
    hud->RefreshOverlays(dt);
    if (!m_mainCharacter)
    {
        // A level without a player (one whose objects hold no main character) still answers
        // the touch controls that need none: the pause button above all.
        if (IsReallyStarted() && hud->GetFramesSinceStart() > 5)
            hud->UpdateControls(dt, false);
        return;
    }
    // A dead player keeps controls only in multiplayer, and only while the match is still running.
    // In a mission nothing is read until the player lives again.
    if (m_mainCharacter->m_health <= 0.f)
    {
        WorldSynchronizer* synchronizer =
            Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr;
        if (IsMultiplayerWorld() && IsReallyStarted() && !(synchronizer && synchronizer->IsMatchFinished()))
            hud->UpdateMPControlsFromDeadState(dt);
        return;
    }
    hud->UpdateWeaponSelection();
    // Weapon selection is refreshed at once, but input waits until the level has really started
    // and the HUD has counted more than 5 frames.
    if (IsReallyStarted() && hud->GetFramesSinceStart() > 5)
        hud->UpdateControls(dt, m_mainCharacter->IsInCutscene());
}

void World::UpdateSunGlow(int dt)
{
    if (!m_sunGlow)
        return;
    ISceneNode* root = m_sunGlow->GetRootNode();
    ICameraSceneNode* camera = ActiveCamera(m_sceneManager);
    if (!root || !camera)
        return;
    const vector3d<float> eye = camera->getAbsolutePosition();
    // The glow is centred on the eye each frame, so moving through the level does not bring the
    // sun any closer.
    root->setPosition(eye);
    vector3d<float> ray(0.f, 0.f, 0.f);
    if (m_sunGlowFlare)
    {
        // The flare's absolute position is read on the next line, so the nodes above it must be
        // updated first or the ray would use the previous eye position.
        UpdateChain(root, m_sunGlowFlare);
        ray = m_sunGlowFlare->getAbsolutePosition() - eye;
        if (ray.getLengthSQ() > 0.f)
            ray = ray.normalize() * k_sunRayLength;
    }
    else
        root->updateAbsolutePosition(false);

    // The triangle that last hid the sun is tested every frame, which costs little. The full walk
    // through the rooms runs only on every k_sunGlowCollisionFreq-th update, and in between the
    // last visibility stays. A sun that comes free therefore appears only at the next full test.
    if (m_hasOccluder && SegmentCrossesTriangle(eye, ray, m_sunOccluder))
        m_sunVisibility = 0.f;
    else if (m_updateCounter % k_sunGlowCollisionFreq == 0)
    {
        // Only the rooms count: without a filter no object is tested.
        m_sunVisibility = 1.f;
        const PhysicalMap::CollisionResult hit = CollideRay(nullptr, eye, ray, nullptr);
        if (hit.distance > 0.f)
        {
            m_sunVisibility = 0.f;
            // Remembered so that the following frames can test this one triangle before any full
            // query.
            m_sunOccluder = hit.triangle;
            m_hasOccluder = true;
        }
    }

    // A fifth of the full range per 30 Hz frame, so a complete fade takes about five such frames,
    // or 167 ms. The min and max stop it exactly at the target.
    const float step = static_cast<float>(dt) / k_frameMs * 0.2f;
    if (m_sunGlowIntensity < m_sunVisibility)
        m_sunGlowIntensity = std::min(m_sunGlowIntensity + step, m_sunVisibility);
    else if (m_sunGlowIntensity > m_sunVisibility)
        m_sunGlowIntensity = std::max(m_sunGlowIntensity - step, m_sunVisibility);
    m_sunGlowIntensity = std::clamp(m_sunGlowIntensity, 0.f, 1.f);

    // Hiding the whole glow below 0.05 avoids drawing a flare almost too small to see. Above that
    // its scale grows with the intensity: 0.5 gives 2 and 1 gives 4.
    const bool shown = m_sunGlowIntensity > 0.05f;
    root->setVisible(shown);
    if (shown && m_sunGlowFlare)
    {
        const float scale = 4.f * m_sunGlowIntensity;
        m_sunGlowFlare->setScale(vector3d<float>(scale, scale, scale));
    }
}

void World::UpdateWeatherBox(int dt)
{
    if (!m_weatherBox)
        return;
    m_weatherBox->Update(dt);
    ICameraSceneNode* camera = ActiveCamera(m_sceneManager);
    if (ISceneNode* root = m_weatherBox->GetRootNode(); root && camera)
    {
        // The weather travels with the eye, so a box of limited size is enough for the whole
        // level. The absolute position is updated at once so that the move shows in this frame.
        root->setPosition(camera->getAbsolutePosition());
        root->updateAbsolutePosition(false);
    }
}

// Places the arrow ahead of the eyes, completes the objective when the player is close enough, and
// otherwise turns the arrow toward the target.
void World::UpdateObjectivePointer()
{
    if (!m_objectivePointer)
        return;
    ISceneNode* pointer = m_objectivePointer->GetRootNode();
    if (!pointer)
        return;
    ObjectiveEngine* objectives = GetObjectiveEngine();
    Objective* objective = objectives ? objectives->GetCurrentObjective() : nullptr;
    GameObject* target = objective ? objective->m_target : nullptr;
    if (!objectives)
    {
        // A match shows no objective pointer of its own; a mission without objectives hides it.
        if (!IsMultiplayerWorld())
            pointer->setVisible(false);
        return;
    }

    Hud* hud = CurrentHud();
    // The eyes' own camera is preferred because distance and direction are measured from the
    // player, even while another camera draws the scene.
    ICameraSceneNode* camera = m_mainCharacter ? m_mainCharacter->GetFirstPersonCamera() : nullptr;
    if (!camera)
        camera = ActiveCamera(m_sceneManager);
    const bool hidden = (hud && hud->IsInCutScene()) || !target || !GameSettings::GetInstance()->IsObjectiveArrow() ||
                        (m_mainCharacter && m_mainCharacter->GetTurret()) || !camera;
    if (hidden)
    {
        pointer->setVisible(false);
        return;
    }

    pointer->setVisible(true);
    // The arrow hangs ahead of the eyes, but the scene is drawn through the view the player
    // looks through: in the sights that is the gun's camera, beside the eyes and with a far
    // narrower field. Hung in the eyes' space and seen through it, the arrow would land off to
    // one side and grow with the zoom. So while the player looks through his own eyes or sights
    // (or moves between them) it hangs in the drawing camera's space, its height and size scaled
    // by the ratio of that camera's field to the eyes', which keeps its place and size on screen.
    ICameraSceneNode* view = camera;
    float scale = 1.f;
    if (ICameraSceneNode* drawing = ActiveCamera(m_sceneManager); drawing && drawing != camera && m_mainCharacter &&
                                                                    camera == m_mainCharacter->GetFirstPersonCamera())
    {
        const ICameraSceneNode* final = m_sceneManager->getFinalActiveCamera();
        const Weapon* weapon = m_mainCharacter->GetCurrentWeapon();
        if (final == camera || (weapon && final == weapon->GetCamera()))
        {
            view = drawing;
            // The visible height grows with the tangent of half the field of view. With 60 degrees
            // for the eyes and 30 for the sights, 0.268 / 0.577 gives about 0.46, and the arrow
            // hangs at about 15 instead of 33.
            const float eyesField = std::tan(camera->getFOV() * 0.5f);
            const float drawnField = std::tan(drawing->getFOV() * 0.5f);
            // A zero or unusable field would make the ratio meaningless, so the scale then stays
            // at 1.
            if (eyesField > 0.f && drawnField > 0.f && std::isfinite(eyesField) && std::isfinite(drawnField))
                scale = drawnField / eyesField;
        }
    }
    const korin::core::CMatrix4<float> cameraSpace = ViewSpace(view);
    // Ahead is negative Z in this space. The distance of 105 stays fixed while height and size
    // shrink together, which keeps the arrow's angle in the narrower view.
    vector3d<float> place(0.f, 33.f * scale, -105.f);
    cameraSpace.transformVect(place);
    pointer->setPosition(place);
    pointer->setScale(m_objectivePointerScale * scale);

    // Measured from the eyes and not from the drawing camera, so looking through the sights does
    // not change when the objective counts as reached.
    const vector3d<float> eye = camera->getAbsolutePosition();
    const vector3d<float> goal = target->GetPosition();
    if (eye.getDistanceFromSQ(goal) < k_objectiveReachedSQ || goal == vector3d<float>(289.f, -2228.f, -12004.f))
    {
        // Once: a completed objective that is still current is not completed again each frame.
        if (objective->GetState() == Objective::k_running)
            objective->OnObjectiveComplete();
        // Position and scale have already changed, so the transform is still brought up to date
        // before leaving; the rotation stays as it was.
        pointer->updateAbsolutePosition(false);
        return;
    }

    // Lay the arrow flat: the rotation from the camera's forward axis onto its horizontal
    // projection, then turn it about the vertical toward the target.
    vector3d<float> forward(0.f, 0.f, -1.f);
    cameraSpace.rotateVect(forward);
    korin::core::quaternion flatten;
    vector3d<float> level(forward.X, 0.f, forward.Z);
    // Looking straight up or down leaves no horizontal part to turn toward, so the flattening is
    // then left out.
    if (forward.getLengthSQ() > 0.f && level.getLengthSQ() > 0.f)
    {
        forward.normalize();
        level.normalize();
        vector3d<float> axis = forward.crossProduct(level);
        // Rounding can put the product of two unit vectors slightly above 1, for which acos gives
        // no number. For a view raised by 30 degrees the product is 0.866 and the angle 30 degrees
        // again.
        const float angle = std::acos(std::clamp(forward.dotProduct(level), -1.f, 1.f));
        if (axis.getLengthSQ() > 0.f)
            flatten.fromAngleAxis(angle, axis.normalize());
    }
    const float dx = goal.X - eye.X;
    const float dz = goal.Z - eye.Z;
    // The added quarter turn makes negative Z the zero direction: a target at dx = 0, dz = -100
    // gives 0, one along positive X gives 90 degrees. A target directly above or below has no
    // direction and gets a fixed 90 degrees.
    const float yaw = (dx == 0.f && dz == 0.f) ? korin::core::HALF_PI : std::atan2(dz, dx) + korin::core::HALF_PI;
    korin::core::quaternion turn;
    turn.fromAngleAxis(yaw, vector3d<float>(0.f, 1.f, 0.f));
    pointer->setRotation(flatten * turn);
    pointer->updateAbsolutePosition(false);
}

// Blends the surroundings of the camera's room with those behind the nearest portal. Without a
// room or camera nothing is applied, so the last values stay in force.
void World::UpdateRoomDescriptor()
{
    SceneRoom* room = m_sceneManager ? m_sceneManager->GetCameraRoom() : nullptr;
    ICameraSceneNode* camera = ActiveCamera(m_sceneManager);
    if (!room || !camera)
        return;
    const Structs::RoomDescriptor* descriptor = room->GetDescriptor();
    if (!descriptor)
        descriptor = &m_defaultRoomDescriptor;

    float distanceSQ = 0.f;
    const ScenePortal* portal = room->FindClosestPortal(camera->getAbsolutePosition(), distanceSQ);
    const SceneRoom* beyond = portal ? portal->GetDestination() : nullptr;
    if (beyond && distanceSQ < k_roomDistanceStartSQ)
    {
        const Structs::RoomDescriptor* other = beyond->GetDescriptor();
        if (!other)
            other = &m_defaultRoomDescriptor;
        // Compares pointers, so two rooms that both fall back on the default descriptor skip the
        // blending.
        if (other != descriptor)
        {
            Structs::RoomDescriptor blend;
            // The weight runs from 1 at k_roomDistanceStart down to 0.5 at the portal, with 0.75
            // halfway. At the portal both rooms count equally, so passing through, which swaps the
            // two descriptors, causes no jump in fog or light.
            const float weight = std::sqrt(distanceSQ) * 0.5f / k_roomDistanceStart + 0.5f;
            SceneRoom::InterpolateDescriptor(blend, *descriptor, *other, weight);
            ApplyRoomDescriptor(blend);
            return;
        }
    }
    ApplyRoomDescriptor(*descriptor);
}

void World::ApplyRoomDescriptor(const Structs::RoomDescriptor& descriptor)
{
    using Field = Structs::RoomDescriptor::Field;
    const std::int32_t* f = descriptor.fields;
    korin::video::IVideoDriver* driver = m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr;
    // This world flag holds back only the fog values; ambient light and weather below are still
    // set.
    if (!(m_worldFlags & GetConstant(72, 2)) && driver && driver->getGlobalMaterialParameterManager())
    {
        korin::video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
        // 0xFFFF means the driver has no fog parameter. The ids after it are reached by adding 1
        // and 2, so the three must follow each other.
        const std::uint16_t fog = driver->getFogGlobalParameterId(0);
        if (fog != 0xFFFF)
        {
            // Keeps only the low 8 bits, so a value of 256 would become 0 and not 255.
            const auto byte = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFF; };
            globals->setParameter(fog, 0,
                                  korin::video::SColor(byte(f[Field::k_fogAlpha]), byte(f[Field::k_fogRed]),
                                                       byte(f[Field::k_fogGreen]), byte(f[Field::k_fogBlue])));
            globals->setParameter(static_cast<std::uint16_t>(fog + 2), 0,
                                  korin::core::vector2d<float>(static_cast<float>(f[Field::k_fogFirstDistance]),
                                                               static_cast<float>(f[Field::k_fogSecondDistance])));
            // The factor is stored in hundredths: 50 becomes 0.5.
            globals->setParameter(static_cast<std::uint16_t>(fog + 1), 0,
                                  static_cast<float>(f[Field::k_fogFactor]) * 0.01f);
        }
    }
    if (m_sceneManager)
        m_sceneManager->setAmbientLight(korin::video::SColorf(
            static_cast<float>(f[Field::k_ambientRed]) / 255.f, static_cast<float>(f[Field::k_ambientGreen]) / 255.f,
            static_cast<float>(f[Field::k_ambientBlue]) / 255.f, static_cast<float>(f[Field::k_ambientAlpha]) / 255.f));
    // Switched only when the animation differs; this runs every frame, and an unconditional switch
    // would start the weather over each time.
    if (m_weatherBox && f[Field::k_weatherAnimation] != m_weatherBox->GetCurrentAnim())
        m_weatherBox->SwitchAnim(f[Field::k_weatherAnimation], 0, SceneObject::k_timeRestart);
}

// Chooses the track for the current state and changes over only if it differs from the one
// playing. While paused, after a failed mission or during the two closing sounds the music is left
// alone.
void World::UpdateAmbientMusic()
{
    Gameplay* gameplay = CurrentGameplay();
    if ((gameplay && gameplay->IsPaused()) || m_missionFailed)
        return;
    SoundManager* sound = SoundManager::s_instance;
    if (sound && (sound->IsPlaying(k_missionFailedSound, false) || sound->IsPlaying(k_debriefingSound, false)))
        return;

    int wanted;
    if (m_scriptedMode)
        wanted = m_scriptedMusic;
    else
    {
        const int alerted = GetAlertedCharacterCount();
        const int first = m_combatMode ? m_alertMusic : m_calmMusic;
        // Combat mode moves the pair up one step: calm and alert outside it, alert and combat
        // within it.
        const int second = m_combatMode ? m_combatMusic : m_alertMusic;
        // The music climbs at 62/2 and falls back only below 62/0.
        const bool climbed = m_currentMusic == first ? alerted >= GetConstant(62, 2) : alerted > GetConstant(62, 0);
        // Two limits keep the music from flickering. If 62/2 were 3 and 62/0 were 1, the first
        // track would give way at 3 alerted characters, the second would hold at 2, and the first
        // would return at 1.
        wanted = climbed ? second : first;
    }
    if (wanted != m_currentMusic && !IsDebriefingOnTop())
    {
        // StopAmbientMusic sets m_currentMusic to -1, so the new track must be stored after it and
        // before StartAmbientMusic, which reads it.
        StopAmbientMusic(GetConstant(62, 1));
        m_currentMusic = wanted;
        StartAmbientMusic();
    }
}

int World::GetAlertedCharacterCount() const
{
    return m_characterManager ? m_characterManager->GetNumAlertedCharacters() : 0;
}

void World::StartAmbientMusic()
{
    // A negative track number stands for silence, so nothing is started.
    if (m_currentMusic >= 0 && SoundManager::s_instance)
        SoundManager::s_instance->PlayEx(m_currentMusic, nullptr, true, 1.f, 1.f, GetConstant(62, 1), false, nullptr,
                                         -1);
}

void World::StopAmbientMusic(int fadeMs)
{
    // Checks all four tracks instead of only the current one, because m_currentMusic may have been
    // reset while a track went on playing.
    if (SoundManager* sound = SoundManager::s_instance)
        for (const int track : {m_scriptedMusic, m_combatMusic, m_alertMusic, m_calmMusic})
            if (track >= 0 && sound->IsPlaying(track, false))
                sound->Stop(track, fadeMs);
    m_currentMusic = -1;
}

// Only forgets the track and stops nothing. The next UpdateAmbientMusic that wants a real track
// then sees a difference and starts it afresh.
void World::ResetAmbientMusic() { m_currentMusic = -1; }

void World::Start()
{
    ICameraSceneNode* camera = m_mainCharacter ? m_mainCharacter->GetFirstPersonCamera() : nullptr;
    if (m_sceneManager)
    {
        if (!camera)
        {
            // Until the characters land the level is seen from where its file placed its
            // camera, or from the first room.
            if (!m_standInCamera)
            {
                vector3d<float> position(0.f, 170.f, 0.f);
                vector3d<float> target(0.f, 170.f, 100.f);
                if (m_hasStandInCamera)
                {
                    position = m_standInCameraPosition;
                    target = m_standInCameraTarget;
                }
                else if (m_sceneManager->GetNumRooms() > 0)
                {
                    // The middle of the first room, but at a fixed height of 170, looking along
                    // positive Z.
                    position = m_sceneManager->GetRooms()[0]->GetBox().getCenter();
                    position.Y = 170.f;
                    target = position + vector3d<float>(0.f, 0.f, 100.f);
                }
                // Under a rig node of its own, as the game's cameras are: the room walk then
                // takes the rig alone instead of the whole tree.
                auto* rig = new korin::scene::CEmptySceneNode();
                m_sceneManager->getRootSceneNode()->addChild(rig);
                // The parent holds its own reference after addChild, so drop gives up only the one
                // from new. From then on the scene tree keeps rig and camera alive, and
                // m_standInCamera is a plain pointer into it.
                rig->drop();
                auto* standIn = new CustomCameraSceneNode();
                standIn->setNearValue(k_standInCameraNear);
                standIn->setFarValue(k_standInCameraFar);
                standIn->setPosition(position);
                standIn->setTarget(target);
                rig->addChild(standIn);
                standIn->drop();
                // Rig first, then camera, since the camera's absolute position is worked out from
                // its parent.
                rig->updateAbsolutePosition(false);
                standIn->updateAbsolutePosition(false);
                m_standInCamera = standIn;
            }
            camera = m_standInCamera;
        }
        m_sceneManager->setActiveCamera(camera);
    }
    if (Hud* hud = CurrentHud())
        hud->PreloadGameplayGlyphs();
    if (m_multiplayer)
        StartMP();
}

bool World::IsStarted() const { return m_sceneManager && m_sceneManager->getActiveCamera(); }
// The counter must have passed 2, so the first updates of a level go by before input is accepted.
bool World::IsReallyStarted() const { return IsStarted() && m_updateCounter > 2; }
// Returns the eased speed in use now, which can lag behind the target in m_speedFactor.
float World::GetSpeedFactor() const { return m_currentSpeed; }

// The followed object is not owned; OnObjectDeleted clears the pointer when that object goes.
void World::SetCutscene(int id, GameObject* follow)
{
    m_cutsceneId = id;
    m_cutsceneFollow = follow;
}

// Leaves the sights in either case, even when failed is false and the call takes a failure back. A
// negative reason keeps the text set before.
void World::FailMission(bool failed, int reasonIndex)
{
    if (m_mainCharacter)
        m_mainCharacter->ExitIronSight(0);
    m_missionFailed = failed;
    if (reasonIndex >= 0)
        SetFailTextId(reasonIndex);
}

// Passes the request and the section flag on to Gameplay; without one nothing happens.
void World::ChangeWorld(int worldId)
{
    if (Gameplay* gameplay = CurrentGameplay())
        gameplay->ChangeWorld(worldId, m_newSection);
}

bool World::IsMissionFailed() const { return m_missionFailed; }
bool World::IsSkipping() const { return m_skipping; }
void World::SetSkipping(bool skipping) { m_skipping = skipping; }
bool World::IsInRailMode() const
{
    // Holding a turret is not enough; its gun must be attached too.
    return m_mainCharacter && m_mainCharacter->GetTurret() && m_mainCharacter->IsTurretGunAttached();
}
int World::GetPauseBlockCount() const { return 0; }
bool World::IsNoPauseMenu() const { return false; }
bool World::IsAirStrikeAvailable() const { return m_airStrike; }
bool World::GetSectionFlag() const { return m_newSection; }
ObjectiveEngine* World::GetObjectiveEngine() const
{
    // Null when no Gameplay exists, so callers have to check the result before using it.
    return Gameplay::s_instance ? Gameplay::s_instance->GetObjectiveEngine() : nullptr;
}
