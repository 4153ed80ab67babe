// What the HUD's roll asks on every shot: the chest and legs rectangles and the head test of 20
// soldiers standing in front of the camera, through the soldiers' own queries (bone lookups and
// the scene manager's projection), against a plain loop that projects the same bone positions
// with one view-projection matrix computed beforehand. Items are soldiers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/matrix4.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CNullDriver.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/world/CustomSceneManager.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace {

using korin::core::vector2d;
using korin::core::vector3d;
using namespace tarn::test;

constexpr int k_soldiers = 20;

class NullDevice : public HeadlessDevice
{
public:
    NullDevice()
    {
        VideoDriver = korin::video::createNullDriver(this);
        // The size fixes the numbers used further down: 512 and 300 are half of 1024 and 600, both
        // in the reticle and in project(). Change them together.
        VideoDriver->onResize(korin::core::dimension2d<std::int32_t>(1024, 600));
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
    // The cast holds because the constructor installs a CustomSceneManager and nothing here
    // replaces it.
    CustomSceneManager* Scene() const { return static_cast<CustomSceneManager*>(SceneManager); }
};

// A character without a model: its eight bones are empty nodes hung directly under the scene root
// at world positions. They are not children of the soldier, so moving it later would leave them
// behind.
class Soldier : public Character
{
public:
    Soldier(World& world, korin::scene::ISceneNode* root, float x, float z) : Character(game::ClassCharacter, nullptr, world)
    {
        m_health = 100.f;
        m_teamMask = 2;
        SetPosition(vector3d<float>(x, 0.f, z));
        const auto bone = [&](korin::scene::ISceneNode*& node, float dx, float y) {
            auto* made = new korin::scene::CEmptySceneNode();
            root->addChild(made);
            // Gives up the creator's reference once the root holds the node. The member set below
            // is therefore a borrowed pointer, good only while the scene lives.
            made->drop();
            made->setPosition(vector3d<float>(x + dx, y, z));
            // Nothing is drawn here, so the absolute transform is brought up to date by hand; the
            // plain loop reads it directly.
            made->updateAbsolutePosition(false);
            node = made;
        };
        // Offsets are across and up from the soldier's feet. For a soldier at x = -240 the right
        // upper arm lands at x = -220 and the left one at x = -260, both at height 140.
        bone(m_headNode, 0.f, 170.f);
        bone(m_rightUpperArmNode, 20.f, 140.f);
        bone(m_leftUpperArmNode, -20.f, 140.f);
        bone(m_spineNode, 0.f, 110.f);
        bone(m_rightCalfNode, 10.f, 50.f);
        bone(m_leftCalfNode, -10.f, 50.f);
        bone(m_rightFootNode, 10.f, 0.f);
        bone(m_leftFootNode, -10.f, 0.f);
    }
    korin::scene::ISceneNode* const* Bones() const { return &m_headNode; }
    using Character::m_headNode;
    using Character::m_leftCalfNode;
    using Character::m_leftFootNode;
    using Character::m_leftUpperArmNode;
    using Character::m_rightCalfNode;
    using Character::m_rightFootNode;
    using Character::m_rightUpperArmNode;
    using Character::m_spineNode;
};

struct Setup
{
    std::unique_ptr<NullDevice> Device;
    std::unique_ptr<ModelWorld> Level;
    std::unique_ptr<Soldier> Player;
    std::vector<std::unique_ptr<Soldier>> Soldiers;

    Setup()
    {
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Device = std::make_unique<NullDevice>();
        CustomSceneManager* scene = Device->Scene();
        auto* camera = new korin::scene::CCameraSceneNode(-1, vector3d<float>(0.f, 150.f, -600.f),
                                                           vector3d<float>(0.f, 100.f, 0.f));
        scene->getRootSceneNode()->addChild(camera);
        camera->drop();
        scene->setActiveCamera(camera);
        // With no drawing pass to do it, the camera's position and its registration step are run
        // by hand before any projection is asked for.
        camera->updateAbsolutePosition(false);
        camera->onRegisterSceneNode();
        Level = std::make_unique<ModelWorld>();
        Level->SetSceneManager(scene);
        // The player stands at the camera's own x and z, looking for hits among the others.
        Player = std::make_unique<Soldier>(*Level, scene->getRootSceneNode(), 0.f, -600.f);
        // Four rows of five: columns 120 apart from x = -240 to 240, rows 150 apart from z = 0 to
        // 450. Soldier 7 is in column 2 of row 1, at x = 0 and z = 150.
        for (int i = 0; i < k_soldiers; ++i)
            Soldiers.push_back(std::make_unique<Soldier>(*Level, scene->getRootSceneNode(),
                                                         static_cast<float>(i % 5) * 120.f - 240.f,
                                                         static_cast<float>(i / 5) * 150.f));
    }
    // Users go before what they use: soldiers before the world they refer to, the world before the
    // device whose scene manager it was given, and the constants last.
    ~Setup()
    {
        Soldiers.clear();
        Player.reset();
        Level.reset();
        Device.reset();
        FreeConstants();
    }
};

Setup& setup()
{
    // Built on the first call, which both benchmarks make outside their timed loops, and then
    // shared, so both measure the same soldiers and camera.
    static Setup s;
    return s;
}

void BM_HitZones(benchmark::State& state)
{
    Setup& s = setup();
    const vector2d<float> reticle(512.f, 300.f);
    for (auto _ : state)
        for (const auto& soldier : s.Soldiers)
        {
            GameObject::ScreenRect chest, legs;
            soldier->GetChestScreenRect(chest);
            soldier->GetLegsScreenRect(legs);
            const bool head = s.Player->CheckHeadShotHit(soldier.get(), reticle);
            // The results are otherwise unused; these calls keep the compiler from discarding the
            // queries.
            benchmark::DoNotOptimize(chest);
            benchmark::DoNotOptimize(legs);
            benchmark::DoNotOptimize(head);
        }
    state.SetItemsProcessed(state.iterations() * k_soldiers);
}
BENCHMARK(BM_HitZones);

// Transforms to clip space, divides by w and maps -1..1 to pixels, with y turned over because
// screen y grows downwards. Clip x = 0.5, y = 0.5 and w = 2 give f = 0.5 and the pixel (640, 225).
// Points are expected in front of the camera, as the sign of w is not looked at.
vector2d<float> project(const korin::core::CMatrix4<float>& m, const vector3d<float>& p)
{
    float clip[4];
    m.transformVect(clip, p);
    // A w of zero leaves the coordinates undivided instead of dividing by zero.
    const float f = clip[3] == 0.f ? 1.f : 1.f / clip[3];
    return vector2d<float>(512.f + 512.f * clip[0] * f, 300.f - 300.f * clip[1] * f);
}

// Needs at least one point, since p[0] seeds all four edges. Points (3, 8) and (7, 2) give x from
// 3 to 7 and y from 2 to 8; a single point gives a rectangle of no size.
void bound(const vector2d<float>* p, int n, GameObject::ScreenRect& r)
{
    r.x0 = r.x1 = p[0].X;
    r.y0 = r.y1 = p[0].Y;
    for (int i = 1; i < n; ++i)
    {
        r.x0 = std::min(r.x0, p[i].X);
        r.x1 = std::max(r.x1, p[i].X);
        r.y0 = std::min(r.y0, p[i].Y);
        r.y1 = std::max(r.y1, p[i].Y);
    }
    r.valid = true;
}

void BM_PlainProjection(benchmark::State& state)
{
    Setup& s = setup();
    // Copied once before timing, which is right only because the camera stays still. The loop thus
    // pays for projecting the points but not for obtaining the matrix.
    const korin::core::CMatrix4<float> viewProjection = *s.Level->GetSceneManager()->GetCameraViewProjection();
    const vector2d<float> reticle(512.f, 300.f);
    const auto at = [](const korin::scene::ISceneNode* n) { return n->getAbsoluteTransformation().getTranslation(); };
    for (auto _ : state)
        for (const auto& soldier : s.Soldiers)
        {
            const Soldier& c = *soldier;
            const vector3d<float> head = at(c.m_headNode);
            // The spine is projected three times here; the repeats leave the rectangle as it is
            // but count as work. With the five leg points and the two for the head test, each
            // soldier costs thirteen projections.
            const vector2d<float> chestPoints[6] = {project(viewProjection, head),
                                                    project(viewProjection, at(c.m_rightUpperArmNode)),
                                                    project(viewProjection, at(c.m_leftUpperArmNode)),
                                                    project(viewProjection, at(c.m_spineNode)),
                                                    project(viewProjection, at(c.m_spineNode)),
                                                    project(viewProjection, at(c.m_spineNode))};
            // The spine bounds the legs as well, so the two rectangles meet at its projected
            // point.
            const vector2d<float> legPoints[5] = {project(viewProjection, at(c.m_spineNode)),
                                                  project(viewProjection, at(c.m_rightFootNode)),
                                                  project(viewProjection, at(c.m_leftFootNode)),
                                                  project(viewProjection, at(c.m_rightCalfNode)),
                                                  project(viewProjection, at(c.m_leftCalfNode))};
            GameObject::ScreenRect chest, legs;
            bound(chestPoints, 6, chest);
            bound(legPoints, 5, legs);
            const vector2d<float> centre = project(viewProjection, head);
            // The head's radius in pixels is the screen distance between its centre and a point 15
            // units to the side along x, so it shrinks for soldiers in the rows farther back.
            const float radius = centre.getDistanceFrom(project(viewProjection, head + vector3d<float>(15.f, 0.f, 0.f)));
            // A reticle exactly on the circle counts as a hit.
            const bool hit = reticle.getDistanceFrom(centre) <= radius;
            benchmark::DoNotOptimize(chest);
            benchmark::DoNotOptimize(legs);
            benchmark::DoNotOptimize(hit);
        }
    state.SetItemsProcessed(state.iterations() * k_soldiers);
}
BENCHMARK(BM_PlainProjection);

} // namespace

BENCHMARK_MAIN();
