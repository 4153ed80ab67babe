// The motion, rotation, deletion and texture animators.

#include <cmath>
#include <string>

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSceneNodeAnimatorDelete.h"
#include "engine/scene/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/ITexture.h"

namespace korin {
namespace scene {

namespace {

// Names carry the index as one character, so only 255 distinct names exist.
constexpr std::size_t MaxIndexedNames = 255;

// k must be 1 to 255: 65 with "Point" gives "PointA". A k of 0 would add a terminating zero, and
// c_str() would then read as the bare prefix; 256 would wrap to that same case.
std::string indexedName(const char* prefix, std::size_t k)
{
    std::string name(prefix);
    name += static_cast<char>(static_cast<unsigned char>(k));
    return name;
}

// Missing options count as not being in the editor.
bool forEditor(const io::SAttributeReadWriteOptions* options)
{
    return options && (options->Flags & io::EARWF_FOR_EDITOR) != 0;
}

} // namespace

// ---- Fly circle ---------------------------------------------------------------------------------

CSceneNodeAnimatorFlyCircle::CSceneNodeAnimatorFlyCircle(std::uint32_t startTime,
                                                         const core::vector3d<float>& centre, float radius,
                                                         float speed, const core::vector3d<float>& direction)
    : Center(centre), Direction(direction), Radius(radius), Speed(speed), StartTime(startTime)
{
    init();
}

// Builds two unit vectors at right angles to each other and to Direction, which span the circle's
// plane. Must run again whenever Direction changes.
void CSceneNodeAnimatorFlyCircle::init()
{
    Direction.normalize();
    // The helper vector must not be parallel to Direction, or the cross product is zero. A
    // Direction with a Y part cannot lie along X, and one without cannot lie along Y. For (0, 1,
    // 0) this gives VecV (0, 0, -1) and VecU (-1, 0, 0). The helper's length drops out when
    // normalizing.
    if (Direction.Y != 0)
        VecV = Direction.crossProduct(core::vector3d<float>(50, 0, 0));
    else
        VecV = Direction.crossProduct(core::vector3d<float>(0, 50, 0));
    VecV.normalize();
    VecU = Direction.crossProduct(VecV);
    VecU.normalize();
}

void CSceneNodeAnimatorFlyCircle::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (!node)
        return;
    // An angle in radians: 1000 ms at speed 0.001 is 1 radian. The position comes from the clock
    // alone, so skipped frames cause no drift.
    const float t = static_cast<float>(timeMs - StartTime) * Speed;
    node->setPosition(Center + (VecU * std::cos(t) + VecV * std::sin(t)) * Radius);
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyCircle::createClone()
{
    // The same start time keeps the clone in step with this animator.
    return new CSceneNodeAnimatorFlyCircle(StartTime, Center, Radius, Speed, Direction);
}

void CSceneNodeAnimatorFlyCircle::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addVector3d("Center", Center, false);
    out->addFloat("Radius", Radius, false);
    out->addFloat("Speed", Speed, false);
    out->addVector3d("Direction", Direction, false);
}

void CSceneNodeAnimatorFlyCircle::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    Center = in->getVector3d("Center");
    Radius = in->getFloat("Radius");
    Speed = in->getFloat("Speed");
    Direction = in->getVector3d("Direction");
    // The start time is not among the attributes written.
    StartTime = 0;
    const float e = 0.000001f;
    // Checked before init, because a zero vector has no direction to normalize.
    if (std::fabs(Direction.X) <= e && std::fabs(Direction.Y) <= e && std::fabs(Direction.Z) <= e)
        Direction.set(0, 1, 0);
    init();
}

// ---- Fly straight -------------------------------------------------------------------------------

CSceneNodeAnimatorFlyStraight::CSceneNodeAnimatorFlyStraight(const core::vector3d<float>& start,
                                                             const core::vector3d<float>& end,
                                                             std::uint32_t timeForWay, bool loop,
                                                             std::uint32_t startTime)
    : Start(start), End(end), StartTime(startTime), TimeForWay(timeForWay), Loop(loop)
{
    recalculateImidiateValues();
}

// Derives the unit direction and the speed in units per millisecond. Needed after each change of
// Start, End or TimeForWay.
void CSceneNodeAnimatorFlyStraight::recalculateImidiateValues()
{
    Vector = End - Start;
    // The length has to be read before Vector is normalized to 1.
    WayLength = Vector.getLength();
    Vector.normalize();
    // 100 units in 2000 ms give 0.05 per millisecond.
    TimeFactor = TimeForWay ? WayLength / static_cast<float>(TimeForWay) : 0.f;
}

void CSceneNodeAnimatorFlyStraight::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (!node)
        return;
    const std::uint32_t t = timeMs - StartTime;
    // No time for the way: the node is there at once (a remainder by 0 has no value).
    if (TimeForWay == 0 || (!Loop && t >= TimeForWay))
    {
        node->setPosition(End);
        return;
    }
    // The remainder makes a loop start over. With a way of 100 units in 2000 ms, both 500 and 2500
    // ms give 25 units; at exactly 2000 ms a looping node is back at Start.
    const float along = std::fmod(static_cast<float>(t), static_cast<float>(TimeForWay)) * TimeFactor;
    node->setPosition(Start + Vector * along);
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyStraight::createClone()
{
    return new CSceneNodeAnimatorFlyStraight(Start, End, TimeForWay, Loop, StartTime);
}

void CSceneNodeAnimatorFlyStraight::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addVector3d("Start", Start, false);
    out->addVector3d("End", End, false);
    // Stored as a signed number; reading casts it back to unsigned.
    out->addInt("TimeForWay", static_cast<int>(TimeForWay), false);
    out->addBool("Loop", Loop, false);
}

void CSceneNodeAnimatorFlyStraight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    Start = in->getVector3d("Start");
    End = in->getVector3d("End");
    TimeForWay = static_cast<std::uint32_t>(in->getInt("TimeForWay"));
    Loop = in->getBool("Loop");
    // Vector and TimeFactor are not stored, so they must follow the values just read. StartTime
    // stays as it was.
    recalculateImidiateValues();
}

// ---- Follow spline ------------------------------------------------------------------------------

CSceneNodeAnimatorFollowSpline::CSceneNodeAnimatorFollowSpline(std::uint32_t startTime,
                                                               const std::vector<core::vector3d<float>>& points,
                                                               float speed, float tightness)
    : Points(points), Speed(speed), Tightness(tightness), StartTime(startTime)
{
}

// Finds the segment from the elapsed time and blends its two end points with a tangent at each.
// Four points at speed 2 after 2750 ms give s = 5.5: segment 5 % 4 = 1, halfway from Points[1] to
// Points[2].
void CSceneNodeAnimatorFollowSpline::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (!node || Points.empty())
        return;
    const std::int64_t n = static_cast<std::int64_t>(Points.size());
    // A single point has no segment, and wrap(i + 2) would yield index 1, past the end.
    if (n == 1)
    {
        node->setPosition(Points[0]);
        return;
    }
    const float s = static_cast<float>(timeMs - StartTime) * Speed * 0.001f;
    const float whole = std::floor(s);
    const float u = s - whole;
    std::int64_t i = 0;
    // Converting a float outside this range to a 32-bit integer is undefined. The upper bound is
    // excluded because 2147483648 itself does not fit. Going through unsigned keeps the index from
    // being negative when the speed is.
    if (whole >= -2147483648.f && whole < 2147483648.f)
        i = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)) % static_cast<std::uint64_t>(n);
    else if (std::isfinite(whole))
        // Past the 32-bit range (a huge speed read from a file) there is no integer to convert.
        i = static_cast<std::int64_t>(std::fmod(std::fabs(double(whole)), double(n)));
    // One correction by n is enough: k runs from -1 to n + 1 and n is at least 2. It joins the
    // last point to the first, closing the curve.
    auto wrap = [n](std::int64_t k) { return k < 0 ? k + n : (k >= n ? k - n : k); };
    const core::vector3d<float>& p0 = Points[wrap(i - 1)];
    const core::vector3d<float>& p1 = Points[i];
    const core::vector3d<float>& p2 = Points[wrap(i + 1)];
    const core::vector3d<float>& p3 = Points[wrap(i + 2)];
    const float u2 = u * u, u3 = u2 * u;
    // Hermite weights. At u = 0 only h1 is 1, giving p1; at u = 1 only h2 is 1, giving p2. Halfway
    // they are 0.5, 0.5, 0.125 and -0.125.
    const float h1 = 2 * u3 - 3 * u2 + 1, h2 = -2 * u3 + 3 * u2, h3 = u3 - 2 * u2 + u, h4 = u3 - u2;
    // The tangent at p2 is also the starting tangent of the next segment, so the path has no kink
    // at the points. A tightness of 0 gives straight lines.
    const core::vector3d<float> t1 = (p2 - p0) * Tightness, t2 = (p3 - p1) * Tightness;
    node->setPosition(p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4);
}

ISceneNodeAnimator* CSceneNodeAnimatorFollowSpline::createClone()
{
    return new CSceneNodeAnimatorFollowSpline(StartTime, Points, Speed, Tightness);
}

void CSceneNodeAnimatorFollowSpline::serializeAttributes(io::IAttributes* out,
                                                         io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->addFloat("Speed", Speed, false);
    out->addFloat("Tightness", Tightness, false);
    std::size_t count = Points.size();
    if (count > MaxIndexedNames)
    {
        os::Printer::log("Spline points past the 255th cannot be named and are not written", ELL_WARNING);
        count = MaxIndexedNames;
    }
    // Numbering starts at 1 because a code of 0 would end the name.
    for (std::size_t k = 1; k <= count; ++k)
        out->addVector3d(indexedName("Point", k).c_str(), Points[k - 1], false);
    // The editor shows one empty point more for the user to fill in.
    if (forEditor(options) && count < MaxIndexedNames)
        out->addVector3d(indexedName("Point", count + 1).c_str(), core::vector3d<float>(0, 0, 0), false);
}

void CSceneNodeAnimatorFollowSpline::deserializeAttributes(io::IAttributes* in,
                                                           io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    Speed = in->getFloat("Speed");
    Tightness = in->getFloat("Tightness");
    Points.clear();
    // Reading stops at the first missing number, so points after a gap are not found.
    for (std::size_t k = 1; k <= MaxIndexedNames; ++k)
    {
        const std::string name = indexedName("Point", k);
        if (!in->existsAttribute(name.c_str()))
            break;
        Points.push_back(in->getVector3d(name.c_str()));
    }
    // Drops up to two trailing points at the origin, taken as the editor's empty entries. The size
    // test leaves at least two points.
    if (forEditor(options))
        for (int pass = 0; pass < 2; ++pass)
            if (Points.size() >= 3 && Points.back() == core::vector3d<float>(0, 0, 0))
                Points.pop_back();
}

// ---- Rotation -----------------------------------------------------------------------------------

CSceneNodeAnimatorRotation::CSceneNodeAnimatorRotation(std::uint32_t startTime, const core::quaternion& rotation)
    : Rotation(rotation), StartTime(startTime)
{
}

// Works in steps: StartTime holds the time of the previous step, and each call adds the share for
// the time since then.
void CSceneNodeAnimatorRotation::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (!node || timeMs == StartTime)
        return;
    // Counts units of 10 ms: 25 ms give 2.5, so a Rotation.Y of 0.01 adds 0.025.
    const float f = static_cast<float>(timeMs - StartTime) / 10.f;
    core::quaternion r = node->getRotation();
    r.X += f * Rotation.X;
    r.Y += f * Rotation.Y;
    r.Z += f * Rotation.Z;
    r.W += f * Rotation.W;
    node->setRotation(r);
    // Without this the time already applied would be added again in the next frame.
    StartTime = timeMs;
}

ISceneNodeAnimator* CSceneNodeAnimatorRotation::createClone()
{
    // Passes the time of the latest step, so the clone does not repeat rotation already applied.
    return new CSceneNodeAnimatorRotation(StartTime, Rotation);
}

void CSceneNodeAnimatorRotation::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (out)
        out->addQuaternion("Rotation", Rotation, false);
}

void CSceneNodeAnimatorRotation::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (in)
        Rotation = in->getQuaternion("Rotation");
}

// ---- Deletion -----------------------------------------------------------------------------------

CSceneNodeAnimatorDelete::CSceneNodeAnimatorDelete(CSceneManager* manager, std::uint32_t finishTime)
    : FinishTime(finishTime), SceneManager(manager)
{
}

// Acts strictly after FinishTime. The node is queued rather than destroyed here, as it is still
// being animated. Nothing is remembered, so the request is repeated for as long as the node keeps
// being animated.
void CSceneNodeAnimatorDelete::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (!node || timeMs <= FinishTime || !SceneManager)
        return;
    io::CAttributes* parameters = SceneManager->getParameters();
    // Without a parameter set the scene counts as running outside the editor.
    if (parameters && parameters->getBool("KORIN_Editor"))
        return;
    SceneManager->addToDeletionQueue(node);
}

ISceneNodeAnimator* CSceneNodeAnimatorDelete::createClone()
{
    // The finish time is a point on the clock, not a delay, so the clone's node is due at the same
    // moment.
    return new CSceneNodeAnimatorDelete(SceneManager, FinishTime);
}

// ---- Texture ------------------------------------------------------------------------------------

CSceneNodeAnimatorTexture::CSceneNodeAnimatorTexture(
    const std::vector<boost::intrusive_ptr<video::ITexture>>& textures, std::int32_t timePerFrame, bool loop,
    std::uint32_t startTime)
    : Textures(textures), TimePerFrame(timePerFrame), StartTime(startTime), Loop(loop)
{
    computeEndTime();
}

CSceneNodeAnimatorTexture::~CSceneNodeAnimatorTexture() { clearTextures(); }

void CSceneNodeAnimatorTexture::clearTextures() { Textures.clear(); }

// Must follow each change of the textures, the time per frame or the start. Three textures of 100
// ms from 1000 end at 1300. The product is formed in 64 bits so that it cannot overflow before
// being cut to 32.
void CSceneNodeAnimatorTexture::computeEndTime()
{
    EndTime = StartTime + static_cast<std::uint32_t>(static_cast<std::int64_t>(TimePerFrame) *
                                                     static_cast<std::int64_t>(Textures.size()));
}

void CSceneNodeAnimatorTexture::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (!node || Textures.empty())
        return;
    const std::uint32_t n = static_cast<std::uint32_t>(Textures.size());
    // The last texture is the choice for a finished run without a loop.
    std::uint32_t i = n - 1;
    // The time per frame divides as an unsigned number; 0 has no quotient and shows the first.
    if (Loop || timeMs < EndTime)
        i = TimePerFrame == 0 ? 0 : ((timeMs - StartTime) / static_cast<std::uint32_t>(TimePerFrame)) % n;
    const boost::intrusive_ptr<video::CMaterial> material = node->getMaterial(0);
    // The renderer is needed to look up the parameter, so without one the material stays
    // unchanged.
    if (!material || !material->getMaterialRenderer())
        return;
    const std::uint16_t id = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    // This id is treated as no texture parameter, leaving nothing to set.
    if (id == 0xFFFF)
        return;
    material->setParameter(id, 0, Textures[i]);
}

ISceneNodeAnimator* CSceneNodeAnimatorTexture::createClone()
{
    return new CSceneNodeAnimatorTexture(Textures, TimePerFrame, Loop, StartTime);
}

void CSceneNodeAnimatorTexture::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->addInt("TimePerFrame", TimePerFrame, false);
    out->addBool("Loop", Loop, false);
    std::size_t count = Textures.size();
    if (count > MaxIndexedNames)
    {
        os::Printer::log("Textures past the 255th cannot be named and are not written", ELL_WARNING);
        count = MaxIndexedNames;
    }
    for (std::size_t k = 1; k <= count; ++k)
        out->addTexture(indexedName("Texture", k).c_str(), Textures[k - 1], false);
    // An empty slot for the editor's user to fill; it holds a null texture, which reading skips.
    if (forEditor(options) && count < MaxIndexedNames)
        out->addTexture(indexedName("Texture", count + 1).c_str(), nullptr, false);
}

void CSceneNodeAnimatorTexture::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    TimePerFrame = in->getInt("TimePerFrame");
    Loop = in->getBool("Loop");
    // The loop below appends, so the old list has to go first.
    clearTextures();
    for (std::size_t k = 1; k <= MaxIndexedNames; ++k)
    {
        const std::string name = indexedName("Texture", k);
        if (!in->existsAttribute(name.c_str()))
            break;
        // A name without a texture is passed over and the search goes on; later textures move up
        // one index.
        if (boost::intrusive_ptr<video::ITexture> texture = in->getTexture(name.c_str()))
            Textures.push_back(texture);
    }
    // Runs last because it needs both the new time per frame and the final number of textures.
    computeEndTime();
}

} // namespace scene
} // namespace korin
