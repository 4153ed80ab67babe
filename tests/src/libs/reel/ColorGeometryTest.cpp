// Color, Matrix, Point, Transform, ColorTransform and the flash packages: the tables of the
// natives called on a movie's clips, and scripts that reach the classes through flash.geom and
// move a clip through its transform.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_color.h"
#include "src/libs/reel/src/as_color_transform.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_flash.h"
#include "src/libs/reel/src/as_matrix.h"
#include "src/libs/reel/src/as_point.h"
#include "src/libs/reel/src/as_standard_member.h"
#include "src/libs/reel/src/as_transform.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/BuiltinClassFixture.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_value;
using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;

// Checks the colour and geometry classes mostly by calling their native constructors and methods
// directly, with an explicit "this" value and argument list, against the clip "c" of a staged
// movie. Color and Transform act on that clip, so their results are read from its colour
// transform, while Matrix and Point results are read from the objects themselves. One test instead
// assembles bytecode, runs it as a movie script and compares the traced lines. The last fixture
// needs no movie and checks the table that turns member names into numbers.
constexpr std::uint8_t NewMethod = 0x53;
constexpr std::uint8_t Enumerate2 = 0x55;

class ColorGeometryTest : public tarn::test::BuiltinClassFixture
{
protected:
    // Stages a movie with an empty script, so that its clips stay as placed until a test changes
    // them.
    void SetUp() override
    {
        BuiltinClassFixture::SetUp();
        R = Stage(Avm1Asm());
        C = Clip(R, "c");
        ASSERT_TRUE(C);
    }
    // Drops the borrowed clip pointer first, then the movie that holds the clip, and only then
    // lets the base fixture tear down.
    void TearDown() override
    {
        C = nullptr;
        R = nullptr;
        BuiltinClassFixture::TearDown();
    }

    as_value NewColor(reel::character* target) { return Native(reel::as_global_color_ctor, as_value(), {as_value(target)}); }
    as_value NewMatrix(const std::vector<as_value>& args) { return Native(reel::as_global_matrix_ctor, as_value(), args); }
    as_value NewPoint(const std::vector<as_value>& args) { return Native(reel::as_global_point_ctor, as_value(), args); }
    // Builds a plain script object. With an empty list it serves as an object of the wrong kind
    // for natives that expect a Matrix, a Point or a Color.
    as_value Object(const std::vector<std::pair<const char*, as_value>>& members)
    {
        reel::smart_ptr<reel::as_object> o = new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
        for (const auto& m : members)
            o->set_member(reel::zu_stringi(m.first), m.second);
        return as_value(o.get_ptr());
    }
    // The cast is unchecked, so pass a value known to hold a Matrix. The reference points into
    // that object: with a temporary value it is good only within the same full expression.
    static const reel::matrix& M(const as_value& v) { return static_cast<reel::as_matrix*>(v.to_object())->m_matrix; }
    // Also unchecked, but returns a copy, so the result may outlive the value it came from.
    static reel::point P(const as_value& v) { return static_cast<reel::as_point*>(v.to_object())->m_point; }
    static double N(const as_value& object, const char* name) { return MemberOf(object, name).to_number(); }

    reel::smart_ptr<reel::root> R;
    // Borrowed from the movie held by R, and valid only while that movie keeps the clip.
    reel::sprite_instance* C = nullptr;
};

TEST_F(ColorGeometryTest, ColorTintsThroughMultipliers)
{
    const as_value color = NewColor(C);
    ASSERT_TRUE(color.to_object() && color.to_object()->is(17));
    // 16777215 is 0xFFFFFF: three colour multipliers of 1 read as white.
    EXPECT_EQ(16777215.0, Native(reel::as_color_getRGB, color, {}).to_number());
    const as_value t = Native(reel::as_color_gettransform, color, {});
    const struct
    {
        const char* name;
        // Both names of a pair show the same multiplier, first as a percentage and then on a scale
        // of 255. A multiplier of 1 therefore reads as 100 and 255, and the offset of 0 shows up
        // in neither.
        double value;
    } identity[] = {{"ra", 100}, {"rb", 255}, {"ga", 100}, {"gb", 255}, {"ba", 100}, {"bb", 255}, {"aa", 100}, {"ab", 255}};
    for (const auto& m : identity)
        EXPECT_EQ(m.value, N(t, m.name)) << m.name;

    reel::cxform offsets;
    // The first index is the channel (red, green, blue, alpha); in the second, 0 is the multiplier
    // and 1 the offset. These two values are set so that setRGB can be seen to leave offsets and
    // alpha alone.
    offsets.m_[0][1] = 10.0f;
    offsets.m_[3][0] = 0.5f;
    C->set_cxform(offsets);
    // Each byte becomes a multiplier: 0xFF gives 1, 0x80 gives 128/255 and 0x00 gives 0. Reading
    // it back gives 16744448, which is 0xFF8000 again.
    Native(reel::as_color_setRGB, color, {as_value(0xFF8000)});
    EXPECT_FLOAT_EQ(1.0f, C->get_cxform().m_[0][0]);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, C->get_cxform().m_[1][0]);
    EXPECT_EQ(0.0f, C->get_cxform().m_[2][0]);
    EXPECT_EQ(10.0f, C->get_cxform().m_[0][1]);
    EXPECT_EQ(0.5f, C->get_cxform().m_[3][0]);
    EXPECT_EQ(16744448.0, Native(reel::as_color_getRGB, color, {}).to_number());

    // setTransform starts from the transform saved at construction (the identity here).
    const struct
    {
        std::vector<std::pair<const char*, as_value>> members;
        float red, green, alpha;
        // Each multiplier is scaled by 255, rounded and cut to one byte. 0.5 gives 127.5, so 128
        // or 0x80; 1.5 gives 382.5, so 383 or 0x17F, of which 0x7F remains. The table also shows
        // that "ra" wins when "rb" is given too, and that text which is no number counts as 0.
        double rgb;
    } cases[] = {
        {{{"rb", as_value(382.5)}}, 1.5f, 1.0f, 1.0f, 0x7FFFFF},
        {{{"ra", as_value(50)}}, 0.5f, 1.0f, 1.0f, 0x80FFFF},
        {{{"ga", as_value(50)}}, 1.0f, 0.5f, 1.0f, 0xFF80FF},
        {{{"rb", as_value(128)}}, 128.0f / 255.0f, 1.0f, 1.0f, 0x80FFFF},
        {{{"ra", as_value(50)}, {"rb", as_value(10)}}, 0.5f, 1.0f, 1.0f, 0x80FFFF},
        {{{"aa", as_value("abc")}}, 1.0f, 1.0f, 0.0f, 0xFFFFFF},
    };
    // The reset must come before the new Color is made, because that object saves the clip's
    // transform at construction and every case below starts from the saved one. That is why the
    // halved red of one row does not carry over into the row for green.
    C->set_cxform(reel::cxform());
    const as_value identityColor = NewColor(C);
    for (const auto& c : cases)
    {
        Native(reel::as_color_settransform, identityColor, {Object(c.members)});
        EXPECT_FLOAT_EQ(c.red, C->get_cxform().m_[0][0]) << c.members[0].first;
        EXPECT_FLOAT_EQ(c.green, C->get_cxform().m_[1][0]) << c.members[0].first;
        EXPECT_FLOAT_EQ(c.alpha, C->get_cxform().m_[3][0]) << c.members[0].first;
        EXPECT_EQ(c.rgb, Native(reel::as_color_getRGB, identityColor, {}).to_number()) << c.members[0].first;
        // Even the rows with "rb" leave the red offset at 0, as that member goes to the
        // multiplier.
        EXPECT_EQ(0.0f, C->get_cxform().m_[0][1]);
    }
}

TEST_F(ColorGeometryTest, ColorRefusesWhatIsNoCharacter)
{
    // The string is refused although a clip of that name exists: the constructor wants the
    // character itself, and exactly one argument.
    EXPECT_TRUE(Native(reel::as_global_color_ctor, as_value(), {as_value("c")}).is_undefined());
    EXPECT_TRUE(Native(reel::as_global_color_ctor, as_value(), {}).is_undefined());
    EXPECT_TRUE(Native(reel::as_global_color_ctor, as_value(), {as_value(C), as_value(C)}).is_undefined());
    // Methods on another object, or once the character is gone, do nothing.
    EXPECT_TRUE(Native(reel::as_color_getRGB, Object({}), {}).is_undefined());
    as_value color;
    {
        // Of no player, so that nothing but this test holds it.
        reel::smart_ptr<reel::character> lone = new (swf::MEMHINT_DEFAULT) reel::character(nullptr, nullptr, -1, 3);
        color = NewColor(lone.get_ptr());
        ASSERT_TRUE(color.to_object());
        EXPECT_EQ(16777215.0, Native(reel::as_color_getRGB, color, {}).to_number());
    }
    // The Color did not keep its character alive. The block above released the last reference, so
    // every method now finds no target, and the two setters only have to return.
    EXPECT_TRUE(Native(reel::as_color_getRGB, color, {}).is_undefined());
    Native(reel::as_color_setRGB, color, {as_value(0)});
    Native(reel::as_color_settransform, color, {Object({{"ra", as_value(0)}})});
    EXPECT_TRUE(Native(reel::as_color_gettransform, color, {}).is_undefined());
}

TEST_F(ColorGeometryTest, MatrixMethods)
{
    EXPECT_EQ(reel::matrix().m_[0][0], M(NewMatrix({})).m_[0][0]);
    // Arguments that are left out keep their identity values: only the first element becomes 2.
    // NaN, in contrast, is stored as 0.
    EXPECT_EQ(2.0f, M(NewMatrix({as_value(2)})).m_[0][0]);
    EXPECT_EQ(1.0f, M(NewMatrix({as_value(2)})).m_[1][1]);
    EXPECT_EQ(0.0f, M(NewMatrix({as_value(std::nan(""))})).m_[0][0]);

    // The first four values fill the matrix row by row, and the next two are the translation.
    // Point (1, 1) thus maps to x = 1 + 2 + 5 = 8 and y = 3 + 4 + 6 = 13; the seventh value plays
    // no part.
    const as_value m = NewMatrix({as_value(1), as_value(2), as_value(3), as_value(4), as_value(5), as_value(6), as_value(7)});
    const as_value p = Native(reel::as_matrix_transformPoint, m, {NewPoint({as_value(1), as_value(1)})});
    EXPECT_EQ(8.0f, P(p).m_x);
    EXPECT_EQ(13.0f, P(p).m_y);
    // A plain object is no Point and no Matrix.
    EXPECT_TRUE(Native(reel::as_matrix_transformPoint, m, {Object({{"x", as_value(1)}})}).is_undefined());
    Native(reel::as_matrix_concat, m, {Object({})});
    EXPECT_EQ(5.0f, M(m).m_[0][2]);

    const as_value t = NewMatrix({});
    Native(reel::as_matrix_translate, t, {as_value(10), as_value(20)});
    // Scaling after translating also scales the translation, from (10, 20) to (20, 40). In the
    // opposite order it would stay at (10, 20).
    Native(reel::as_matrix_scale, t, {as_value(2), as_value(2)});
    EXPECT_EQ(20.0f, M(t).m_[0][2]);
    EXPECT_EQ(40.0f, M(t).m_[1][2]);
    const as_value copy = Native(reel::as_matrix_clone, t, {});
    ASSERT_NE(copy.to_object(), t.to_object());
    EXPECT_EQ(40.0f, M(copy).m_[1][2]);
    // The scales multiply to 2 * 2 = 4, and the copy's y translation is scaled before the other is
    // added: 40 * 2 + 40 = 120.
    Native(reel::as_matrix_concat, copy, {t});
    EXPECT_EQ(4.0f, M(copy).m_[0][0]);
    EXPECT_EQ(120.0f, M(copy).m_[1][2]);

    const as_value r = NewMatrix({});
    Native(reel::as_matrix_rotate, r, {as_value(3.14159265358979 / 2)});
    const reel::point q = P(Native(reel::as_matrix_transformPoint, r, {NewPoint({as_value(1), as_value(0)})}));
    // A quarter turn takes (1, 0) to (0, 1). The x value is compared with a tolerance because the
    // rounded angle leaves a tiny remainder.
    EXPECT_NEAR(0.0f, q.m_x, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, q.m_y);

    const as_value singular = NewMatrix({as_value(0), as_value(0), as_value(0), as_value(0), as_value(3), as_value(4)});
    // With a determinant of 0 there is no inverse. The scale falls back to the identity and the
    // translation is negated, from (3, 4) to (-3, -4).
    Native(reel::as_matrix_invert, singular, {});
    EXPECT_EQ(1.0f, M(singular).m_[0][0]);
    EXPECT_EQ(-3.0f, M(singular).m_[0][2]);
    EXPECT_EQ(-4.0f, M(singular).m_[1][2]);
    // The six values are no members.
    EXPECT_TRUE(MemberOf(m, "tx").is_undefined());
}

TEST_F(ColorGeometryTest, PointMembersAndMethods)
{
    const as_value p = NewPoint({as_value(3), as_value(4)});
    EXPECT_EQ(5.0, N(p, "length"));
    EXPECT_EQ(3.0, N(p, "X"));
    // A single argument is not enough to set x: the point stays at the origin.
    EXPECT_EQ(0.0, N(NewPoint({as_value(5)}), "x"));
    // Writing x converts the value to a number, so the string "7" is stored as 7.
    p.to_object()->set_member(reel::zu_stringi("x"), as_value("7"));
    EXPECT_EQ(7.0f, P(p).m_x);
    // The length is computed from x and y, so this write does not stick.
    p.to_object()->set_member(reel::zu_stringi("length"), as_value(1));
    EXPECT_NE(1.0, N(p, "length"));
    // Puts back the 3, 4, 5 triangle that the sums below count on.
    p.to_object()->set_member(reel::zu_stringi("x"), as_value(3));

    const as_value sum = Native(reel::as_point_add, p, {NewPoint({as_value(1), as_value(2)})});
    EXPECT_EQ(4.0f, P(sum).m_x);
    EXPECT_EQ(6.0f, P(sum).m_y);
    const as_value diff = Native(reel::as_point_subtract, p, {NewPoint({as_value(1), as_value(2)})});
    EXPECT_EQ(2.0f, P(diff).m_x);
    EXPECT_TRUE(Native(reel::as_point_add, p, {as_value(1)}).is_undefined());

    // Scales the point to the given length: from 5 to 10 doubles (3, 4) to (6, 8). A requested
    // length of 0 leaves the point as it is.
    Native(reel::as_point_normalize, p, {as_value(10)});
    EXPECT_FLOAT_EQ(6.0f, P(p).m_x);
    EXPECT_FLOAT_EQ(8.0f, P(p).m_y);
    Native(reel::as_point_normalize, p, {as_value(0)});
    EXPECT_FLOAT_EQ(6.0f, P(p).m_x);
    const as_value zero = NewPoint({});
    // The origin has no direction to scale, and the result is NaN rather than an unchanged point.
    Native(reel::as_point_normalize, zero, {as_value(1)});
    EXPECT_TRUE(std::isnan(P(zero).m_x));
}

TEST_F(ColorGeometryTest, TransformShowsAndChangesTheCharacter)
{
    const as_value t = Native(reel::as_global_transform_ctor, as_value(), {as_value(C)});
    ASSERT_TRUE(t.to_object() && t.to_object()->is(27));
    // The four members are hidden from for-in.
    reel::as_environment env(Player.get_ptr());
    // Enumeration pushes the names it finds on the environment's stack, so an empty stack means
    // that none were offered.
    t.to_object()->enumerate(&env);
    EXPECT_EQ(0, env.get_stack_size());
    EXPECT_TRUE(Native(reel::as_global_transform_ctor, as_value(), {as_value("c")}).is_object());
    // The refusal differs from that of Color: the result has the object type but holds a null
    // pointer, where Color gives undefined.
    EXPECT_EQ(nullptr, Native(reel::as_global_transform_ctor, as_value(), {as_value("c")}).to_object());

    // A half-transparent colour transform assigned reaches the clip and reads back.
    const as_value ct = Native(reel::as_global_color_transform_ctor, as_value(),
                               {as_value(1), as_value(1), as_value(1), as_value(0.5)});
    t.to_object()->set_member(reel::zu_stringi("colorTransform"), ct);
    EXPECT_EQ(0.5f, C->get_cxform().m_[3][0]);
    EXPECT_EQ(0.5, N(MemberOf(t, "colorTransform"), "alphaMultiplier"));

    // Wrong kinds are ignored, so are the concatenated members.
    const as_value m = MemberOf(t, "matrix");
    t.to_object()->set_member(reel::zu_stringi("matrix"), as_value(5));
    t.to_object()->set_member(reel::zu_stringi("colorTransform"), NewMatrix({}));
    t.to_object()->set_member(reel::zu_stringi("concatenatedMatrix"), NewMatrix({as_value(9)}));
    EXPECT_EQ(m.to_object(), MemberOf(t, "matrix").to_object());
    EXPECT_EQ(ct.to_object(), MemberOf(t, "colorTransform").to_object());
    EXPECT_NE(9.0f, M(MemberOf(t, "concatenatedMatrix")).m_[0][0]);

    // The concatenated colour transform follows the parent at every read.
    reel::character* k = static_cast<reel::character*>(reel::object_to_character(MemberOf(as_value(C), "k").to_object()));
    ASSERT_TRUE(k);
    const as_value kt = Native(reel::as_global_transform_ctor, as_value(), {as_value(k)});
    // The child adds no fade of its own, so its concatenated alpha is the 0.5 of its parent.
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(N(MemberOf(kt, "concatenatedColorTransform"), "alphaMultiplier")));
    // Changes the parent without going through any Transform, so a result stored in the child's
    // Transform would still read 0.5.
    C->set_alpha(25);
    EXPECT_FLOAT_EQ(0.25f, static_cast<float>(N(MemberOf(kt, "concatenatedColorTransform"), "alphaMultiplier")));
}

TEST_F(ColorGeometryTest, ColorTransformMembers)
{
    const as_value ct = Native(reel::as_global_color_transform_ctor, as_value(), {});
    reel::as_object* o = ct.to_object();
    ASSERT_TRUE(o && o->is(28));
    // Writing rgb sets all four multipliers to 0 and moves the colour into the offsets: 0xFF0000
    // gives 255, 0, 0. The alpha offset becomes 255, since with a multiplier of 0 the alpha would
    // otherwise vanish.
    o->set_member(reel::zu_stringi("rgb"), as_value(0xFF0000));
    const struct
    {
        const char* name;
        double value;
    } after_rgb[] = {{"redMultiplier", 0},   {"greenMultiplier", 0}, {"blueMultiplier", 0}, {"alphaMultiplier", 0},
                     {"redOffset", 255},     {"greenOffset", 0},     {"blueOffset", 0},      {"alphaOffset", 255}};
    for (const auto& m : after_rgb)
        EXPECT_EQ(m.value, N(ct, m.name)) << m.name;
    // The name can only be written; reading it back gives undefined.
    EXPECT_TRUE(MemberOf(ct, "rgb").is_undefined());
    o->set_member(reel::zu_stringi("REDMULTIPLIER"), as_value(2));
    EXPECT_EQ(2.0, N(ct, "redMultiplier"));
    // Text that is no number replaces the 255 with 0 instead of being ignored.
    o->set_member(reel::zu_stringi("redOffset"), as_value("no number"));
    EXPECT_EQ(0.0, N(ct, "redOffset"));
    // Unknown names are kept as ordinary members.
    o->set_member(reel::zu_stringi("other"), as_value(3));
    EXPECT_EQ(3.0, N(ct, "other"));

    EXPECT_EQ(0.5, N(Native(reel::as_global_color_transform_ctor, as_value(), {as_value(0.5)}), "redMultiplier"));
    EXPECT_EQ(1.0, N(Native(reel::as_global_color_transform_ctor, as_value(), {as_value(0.5)}), "greenMultiplier"));
    // One more than the eight values the class holds: the whole list is then ignored, and the
    // multiplier is 1 instead of 0.5.
    std::vector<as_value> nine(9, as_value(0.5));
    EXPECT_EQ(1.0, N(Native(reel::as_global_color_transform_ctor, as_value(), nine), "redMultiplier"));
}

TEST_F(ColorGeometryTest, ScriptsReachTheClassesThroughFlashPackages)
{
    // p = new flash.geom.Point(3, 4); trace(p.length)
    Avm1Asm code;
    // The stack is filled backwards. The variable's name lies at the bottom for SetVariable, then
    // come the arguments from last to first and their count; the object and the method's name go
    // on top, where NewMethod takes them first.
    code.push({Avm1Item::String("p"), Avm1Item::Int(4), Avm1Item::Int(3), Avm1Item::Int(2)});
    Get(code, "flash").push({Avm1Item::String("geom")}).op(Avm1Asm::GetMember);
    code.push({Avm1Item::String("Point")}).op(NewMethod).op(Avm1Asm::SetVariable);
    Get(code, "p.length").op(Avm1Asm::Trace);
    Get(code, "flash.events.mouseevent.click").op(Avm1Asm::Trace);
    // var t = c.transform; var m = t.matrix; m.translate(100, 0); t.matrix = m
    code.push({Avm1Item::String("t")});
    Get(code, "c.transform").op(Avm1Asm::SetVariable);
    code.push({Avm1Item::String("m")});
    Get(code, "t.matrix").op(Avm1Asm::SetVariable);
    // A method call leaves its result on the stack even when nobody wants it, so it is popped.
    Call(code, "m", "translate", {Avm1Item::Int(100), Avm1Item::Int(0)}).op(Avm1Asm::Pop);
    Get(code, "t").push({Avm1Item::String("matrix")});
    Get(code, "m").op(Avm1Asm::SetMember);
    // The matrix translation is in twips while _x is in pixels: 100 / 20 gives the traced 5.
    Get(code, "c._x").op(Avm1Asm::Trace);
    // Writing a Transform to the property hands its matrix to the clip.
    code.push({Avm1Item::String("t2")});
    Get(code, "c").push({Avm1Item::Int(1)});
    Get(code, "flash.geom").push({Avm1Item::String("Transform")}).op(NewMethod).op(Avm1Asm::SetVariable);
    // The new Transform starts from the clip's current translation of 100, so adding 200 makes 300
    // twips, which is traced as 15 pixels once the Transform is assigned.
    Call(code, "t2.matrix", "translate", {Avm1Item::Int(200), Avm1Item::Int(0)}).op(Avm1Asm::Pop);
    Get(code, "c").push({Avm1Item::String("transform")});
    Get(code, "t2").op(Avm1Asm::SetMember);
    Get(code, "c._x").op(Avm1Asm::Trace);
    // Nothing in the package is enumerable.
    Get(code, "flash").op(Enumerate2);
    code.op(Avm1Asm::Trace);
    auto r = Stage(code);
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"5", "click", "5", "15", "null"}), Traced());

    // The same constructors and the same permanent string on every read.
    const as_value geom = MemberOf(GlobalMember("flash"), "geom");
    const as_value point = MemberOf(geom, "Point");
    ASSERT_TRUE(point.to_function());
    // Compares the native function behind the member, so a different function object around the
    // same constructor would also pass.
    EXPECT_EQ(reel::as_global_point_ctor, static_cast<reel::as_c_function*>(point.to_function())->get_native());
    const as_value events = MemberOf(GlobalMember("flash"), "Events");
    EXPECT_TRUE(events.to_object() && events.to_object()->is(39));
    const as_value mouse = MemberOf(events, "MouseEvent");
    EXPECT_TRUE(mouse.to_object()->is(40));
    EXPECT_FALSE(mouse.to_object()->is(39));
    // Compares addresses, not text: both spellings must lead to the one stored string.
    EXPECT_EQ(&MemberOf(mouse, "CLICK").to_zu_string(), &MemberOf(mouse, "click").to_zu_string());
}

// Uses the allocator fixture alone, because the name table is reached through free functions and
// needs no player.
class StandardMemberTest : public tarn::test::ReelAllocatorTest
{
};

// The table is built at the first lookup and again at the first lookup after it was cleared.
TEST_F(StandardMemberTest, NumbersOfNamesInAnyCase)
{
    // Empties whatever an earlier lookup may have left; asking for the map afterwards does not
    // fill it, which the size of 0 shows.
    reel::clear_standard_property_map();
    EXPECT_EQ(0, reel::get_standard_property_map().size());
    const struct
    {
        const char* name;
        int number;
    } cases[] = {{"_x", 0},          {"_X", 0},           {"_parent", 21},      {"text", 22},
                 {"this", 33},       {"..", 36},          {"transform", 41},    {"MATRIX", 42},
                 {"concatenatedMatrix", 43}, {"colorTransform", 44}, {"concatenatedColorTransform", 45},
                 {"@@ mystery", -1}, {"", -1},            {"_xx", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.number, reel::get_standard_member(reel::zu_stringi(c.name))) << c.name;
    // The numbers run from 0 to 45, one for each of the 46 names. The failed lookups above
    // returned -1 and added no entry.
    EXPECT_EQ(46, reel::get_standard_property_map().size());
    reel::clear_standard_property_map();
    EXPECT_EQ(0, reel::get_standard_property_map().size());
    EXPECT_EQ(34, reel::get_standard_member(reel::zu_stringi("_ROOT")));
    EXPECT_EQ(46, reel::get_standard_property_map().size());
}

} // namespace
