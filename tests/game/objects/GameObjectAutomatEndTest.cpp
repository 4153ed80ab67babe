// An object's own automat in the frame update: entered on the first update, and the object
// unspawned once the automat reaches its end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/app/Constants.h"
#include "game/objects/GameObject.h"
#include "tests/game/app/data/AutomatFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;

namespace {

// An object that owns an automat and answers condition 20 from a switch.
class Scripted : public GameObject
{
public:
    Scripted(World& world, int automatId) : GameObject(ClassGameObject, nullptr, world)
    {
        m_automat = new StateAutomat(*this, nullptr);
        m_automat->Load(automatId);
    }
    int SA_CheckCondition(const StateAutomat::State&, int condition) override { return condition == 20 && Done; }
    bool Done = false;
};

class ObjectAutomatTest : public AutomatFixture
{
protected:
    void SetUp() override
    {
        AutomatFixture::SetUp();
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(64, 1, kRestOfPath);
        constants.set(64, 2, kResumedRestOfPath);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Level = std::make_unique<ModelWorld>();
    }
    void TearDown() override
    {
        Level.reset();
        AutomatFixture::TearDown();
    }
    std::unique_ptr<ModelWorld> Level;
};

} // namespace

TEST_F(ObjectAutomatTest, AnAutomatThatEndsUnspawnsItsObject)
{
    // A plain object state (its record carries the object's fields).
    AutomatState waiting = state(stateType(1), {{{20}, -1}});
    waiting.extra = objectStateTail({});
    const int id = add({waiting});
    index();
    {
        Scripted object(*Level, id);
        ASSERT_NE(object.GetAutomat(), nullptr);
        EXPECT_FALSE(object.GetAutomat()->IsEntered());
        object.Update(16);
        EXPECT_TRUE(object.GetAutomat()->IsEntered());
        object.Update(16);
        EXPECT_FALSE(object.IsUnspawned());
        object.Done = true;
        for (int i = 0; i < 3 && !object.IsUnspawned(); ++i)
            object.Update(16);
        EXPECT_FALSE(object.GetAutomat()->IsEntered());
        EXPECT_TRUE(object.IsUnspawned());
    }
}
