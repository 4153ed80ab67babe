/*
 * Keeps a node from passing through the world's triangles and makes it fall. Other code moves the
 * node freely between frames; animateNode takes the difference from LastPosition as the wanted
 * movement, adds gravity and lets the collision manager decide where the node ends up. The result
 * becomes the next LastPosition, so each frame starts from a resolved place.
 */
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"

#include "engine/core/os.h"
#include "engine/core/triangle3d.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/ITriangleSelector.h"

namespace korin {
namespace scene {

CSceneNodeAnimatorCollisionResponse::CSceneNodeAnimatorCollisionResponse(
    CSceneManager* manager, ITriangleSelector* world, ISceneNode* node, const core::vector3d<float>& ellipsoidRadius,
    const core::vector3d<float>& gravityPerSecond, const core::vector3d<float>& ellipsoidTranslation,
    float slidingSpeed)
    : Radius(ellipsoidRadius), Gravity(gravityPerSecond * 0.001f), Translation(ellipsoidTranslation), World(world),
      SceneManager(manager), SlidingSpeed(slidingSpeed)
{
    if (World)
        World->grab();
    setNode(node);
}

CSceneNodeAnimatorCollisionResponse::~CSceneNodeAnimatorCollisionResponse()
{
    if (World)
        World->drop();
}

// Starts afresh from where the node stands, so its earlier path is not taken for movement. A null
// node leaves the old position and camera flag, which animateNode does not reach without an
// object.
void CSceneNodeAnimatorCollisionResponse::setNode(ISceneNode* node)
{
    Object = node;
    if (node)
    {
        LastPosition = node->getPosition();
        IsCamera = node->getType() == ESNT_CAMERA;
    }
    LastTime = os::Timer::getTime();
    FallingStartTime = LastTime;
}

void CSceneNodeAnimatorCollisionResponse::setWorld(ITriangleSelector* world)
{
    // Restarting both times keeps the time spent in the old world out of the next fall step.
    Falling = false;
    LastTime = os::Timer::getTime();
    FallingStartTime = LastTime;
    // The new selector first: setting the held one again must not release it.
    if (world)
        world->grab();
    if (World)
        World->drop();
    World = world;
}

void CSceneNodeAnimatorCollisionResponse::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    // A new node is adopted in this call and first checked against the world in the next one.
    if (node != Object)
    {
        setNode(node);
        return;
    }
    if (!World || !Object)
        return;
    const std::uint32_t dt = timeMs - LastTime;
    LastTime = timeMs;

    core::vector3d<float> pos = Object->getPosition();
    const core::vector3d<float> vel = pos - LastPosition;
    // The fall speeds up with the time already spent falling (an unsigned product, as stored).
    core::vector3d<float> gravity = Gravity;
    // With a gravity of -10 per second stored as -0.01, a 16 ms frame after 100 ms of falling
    // gives -0.01 * 1600 = -16 units. A node at rest gets the bare Gravity, a small push that lets
    // the check notice missing ground.
    if (Falling)
        gravity = Gravity * static_cast<float>(dt * (timeMs - FallingStartTime));

    const core::vector3d<float> motion = vel + gravity;
    if (motion.X != 0 || motion.Y != 0 || motion.Z != 0)
    {
        ISceneCollisionManager* collisions = SceneManager ? SceneManager->getSceneCollisionManager() : nullptr;
        if (collisions)
        {
            core::triangle3d<float> touched;
            bool hitFalling = false;
            // The check works on the ellipsoid's centre, so Translation is taken off before and
            // put back after. It starts at LastPosition because vel is passed separately.
            pos = collisions->getCollisionResultPosition(World, LastPosition - Translation, Radius, vel, touched,
                                                         hitFalling, SlidingSpeed, gravity) +
                  Translation;
            if (hitFalling)
            {
                // Set when a fall begins and kept while it lasts, as the speed grows from this
                // moment.
                if (!Falling)
                    FallingStartTime = timeMs;
                Falling = true;
            }
            else
                Falling = false;
            Object->setPosition(pos);
        }
    }

    if (AnimateCameraTarget && IsCamera)
    {
        // What the collision changed about the wanted move: going from 0 to 10 but stopped at 7
        // gives -3. Shifting the target equally keeps the camera's line of sight.
        const core::vector3d<float> correction = Object->getPosition() - LastPosition - vel;
        ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(Object);
        camera->setTarget(camera->getTarget() + correction);
    }
    LastPosition = Object->getPosition();
}

void CSceneNodeAnimatorCollisionResponse::serializeAttributes(io::IAttributes* out,
                                                              io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    // Gravity is written in its stored per-millisecond form and read back without scaling.
    out->addVector3d("Radius", Radius, false);
    out->addVector3d("Gravity", Gravity, false);
    out->addVector3d("Translation", Translation, false);
    out->addBool("AnimateCameraTarget", AnimateCameraTarget, false);
}

void CSceneNodeAnimatorCollisionResponse::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    Radius = in->getVector3d("Radius");
    Gravity = in->getVector3d("Gravity");
    Translation = in->getVector3d("Translation");
    AnimateCameraTarget = in->getBool("AnimateCameraTarget");
}

ISceneNodeAnimator* CSceneNodeAnimatorCollisionResponse::createClone()
{
    // The constructor multiplies gravity by 0.001, so it is scaled back up here.
    return new CSceneNodeAnimatorCollisionResponse(SceneManager, World, Object, Radius, Gravity * 1000.f,
                                                   Translation, SlidingSpeed);
}

} // namespace scene
} // namespace korin
