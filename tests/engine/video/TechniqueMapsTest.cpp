// Technique maps: files of maps and groups whose rules redirect the techniques of renderers,
// the tables they build in the renderer manager, the technique a material draws with while a
// map is active, and the reader's reports on faulty files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

// Gives each test a fresh driver and renderer manager with three renderers that overlap in
// technique names: "Low" and "High" are known to A and B but not to C, and only A has "Extra".
class TechniqueMapsTest : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        SharedStringTestBase::SetUp();
        Driver.reset(new tarn::test::MaterialDriver());
        // One shader serves every pass. The techniques differ by name alone, which is all that
        // drawn() reports.
        Plain = Driver->addShader("Plain", {{"u_wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4}});
        A = build("A", {"Low", "High", "Extra"});
        B = build("B", {"Low", "High"});
        C = build("C", {"Only"});
    }
    void TearDown() override
    {
        // Renderers and shader are released before the driver whose manager built them.
        A = B = C = nullptr;
        Plain = nullptr;
        Driver.reset();
        SharedStringTestBase::TearDown();
    }

    CMaterialRendererManager& m() { return *Driver->Renderers; }

    // Builds a renderer with one pass per technique. The calls nest strictly: begin the renderer,
    // then begin, fill and end each technique, then end the renderer, which yields the id used to
    // fetch it.
    boost::intrusive_ptr<CMaterialRenderer> build(const char* name, std::vector<const char*> techniques)
    {
        EXPECT_TRUE(m().beginMaterialRenderer(name, true));
        for (const char* technique : techniques)
        {
            EXPECT_TRUE(m().beginTechnique(technique, true));
            m().addRenderPass(boost::intrusive_ptr<const IShader>(Plain.get()), detail::renderpass::SRenderState());
            m().endTechnique(true, 0);
        }
        return m().get(m().endMaterialRenderer());
    }

    bool load(const std::string& text)
    {
        // The file reads directly from the string's buffer, which stays the string's own. That
        // holds because the file is dropped before the caller's text can go away.
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<char*>(text.data()), static_cast<long>(text.size()), "maps.xml", false);
        const bool loaded = m().loadMaterialTechniqueMaps(file);
        file->drop();
        return loaded;
    }

    // The technique a material of the renderer draws with, asking for `base` in `group`.
    std::string drawn(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* base, std::uint8_t group = 0)
    {
        // The base technique and the group are only inputs. getTechnique() on the material answers
        // with the technique after the active map has been applied, and its name shows whether a
        // rule took effect.
        boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer);
        material->setBaseTechnique(renderer->getTechniqueID(base));
        material->setTechniqueMapGroup(group);
        return renderer->getTechnique(material->getTechnique()).name.c_str();
    }

    std::unique_ptr<tarn::test::MaterialDriver> Driver;
    boost::intrusive_ptr<tarn::test::BuiltShader> Plain;
    boost::intrusive_ptr<CMaterialRenderer> A, B, C;
};

// Ids follow the order in the file: "cheap" is map 0 and "every" is map 1. Group 0 is the built-in
// "default", so "fancy" becomes group 1. The first renderer of "every" stands outside any group,
// and its rule is the one fault in this text. In url="#A" nothing precedes the '#', so no effect
// file is named and A is looked up among the existing renderers.
const char* const Maps = R"(<?xml version="1.0"?>
<KORINTECHNIQUEMAPS>
  <group id="fancy"/>
  <map id="cheap">
    <group ref="default">
      <renderer ref="A"><rule from="High" to="Low"/></renderer>
    </group>
    <group ref="fancy">
      <renderer ref="*"><rule from="Low" to="High"/></renderer>
    </group>
  </map>
  <map id="every">
    <renderer ref="B"><rule from="Low" to="High"/></renderer>
    <group ref="default">
      <renderer url="#A"><rule from="*" to="Extra"/></renderer>
    </group>
  </map>
</KORINTECHNIQUEMAPS>
)";

} // namespace

TEST_F(TechniqueMapsTest, AnActiveMapRedirectsTheTechniquesOfItsGroups)
{
    tarn::test::ScopedGlobalLogger log;
    ASSERT_TRUE(load(Maps));
    // The second argument picks the name table: 0 for maps, 1 for groups. An unknown name gives
    // -1.
    EXPECT_EQ(m().getNameID("cheap", 0), 0);
    EXPECT_EQ(m().getNameID("every", 0), 1);
    EXPECT_EQ(m().getNameID("default", 1), 0);
    EXPECT_EQ(m().getNameID("fancy", 1), 1);
    EXPECT_EQ(m().getNameID("nowhere", 0), -1);
    EXPECT_EQ(m().getTechniqueMapSlotCount(), 6u);

    // Nothing is active after a load: every material draws its base technique.
    EXPECT_EQ(drawn(A, "High"), "High");

    ASSERT_TRUE(m().setActiveMaterialTechniqueMap(m().getNameID("cheap", 0)));
    EXPECT_EQ(drawn(A, "High"), "Low");
    EXPECT_EQ(drawn(A, "Extra"), "Extra");
    EXPECT_EQ(drawn(B, "High"), "High") << "no rule for B in the default group";
    // The wildcard renderer: every renderer that knows both names.
    EXPECT_EQ(drawn(A, "Low", 1), "High");
    EXPECT_EQ(drawn(B, "Low", 1), "High");
    // C has neither "Low" nor "High", so the wildcard rule passes it by.
    EXPECT_EQ(drawn(C, "Only", 1), "Only");
    EXPECT_EQ(drawn(A, "High", 7), "High") << "a group the maps do not have";

    // "*" as the source: every technique of the renderer.
    ASSERT_TRUE(m().setActiveMaterialTechniqueMap(m().getNameID("every", 0)));
    EXPECT_EQ(drawn(A, "Low"), "Extra");
    EXPECT_EQ(drawn(A, "High"), "Extra");
    EXPECT_EQ(drawn(B, "Low"), "Low") << "the rule outside any group was refused";
    EXPECT_EQ(drawn(A, "Low", 1), "Low") << "the map has no entry for that group";

    // With two maps the valid ids are 0 and 1, so 2 is refused. -1 is accepted and means that no
    // map is active.
    EXPECT_FALSE(m().setActiveMaterialTechniqueMap(2));
    ASSERT_TRUE(m().setActiveMaterialTechniqueMap(-1));
    EXPECT_EQ(drawn(A, "High"), "High");

    // A renderer made after the load has no slots: its materials keep their technique.
    boost::intrusive_ptr<CMaterialRenderer> later = build("D", {"Low", "High"});
    ASSERT_TRUE(m().setActiveMaterialTechniqueMap(0));
    EXPECT_EQ(drawn(later, "Low", 1), "Low");

    // The whole file produces a single message, for the rule itself; the renderer element around
    // it is not reported.
    EXPECT_EQ(log.logger().texts(), std::vector<std::string>{"rule: presence in wrong scope"});

    // A new load replaces the maps and leaves none active.
    ASSERT_TRUE(load("<KORINTECHNIQUEMAPS><group id=\"g\"/></KORINTECHNIQUEMAPS>"));
    EXPECT_EQ(drawn(A, "High"), "High");
    EXPECT_EQ(m().getNameID("cheap", 0), -1);
    EXPECT_EQ(m().getNameID("g", 1), -1) << "without a map the group names go too";
    EXPECT_FALSE(m().setActiveMaterialTechniqueMap(0));
}

TEST_F(TechniqueMapsTest, FaultyFilesAreReportedAndTheirFaultyElementsSkipped)
{
    struct Case
    {
        // A file, whether it counts as loaded, and the exact messages in the order they are
        // logged.
        const char* text;
        bool loaded;
        std::vector<std::string> lines;
    };
    // Only an empty document or a wrong root element makes the load fail; faults further down are
    // logged and the load still succeeds. One element can cause two messages: <renderer/> lacks
    // both attributes, and a missing effect file is followed by the failed search for its
    // renderer. In the last two cases the final <map/> has no id, yet no message about it appears,
    // because reading stops at the faulty default_group.
    const Case cases[] = {
        {"", false, {"empty document"}},
        {"<other><map id=\"m\"/></other>", false, {"not a Korin Technique Maps file"}},
        {"<KORINTECHNIQUEMAPS><map/><map id=\"\"/></KORINTECHNIQUEMAPS>", true,
         {"map: missing id attribute", "map: empty id attribute"}},
        // The nested map's end also ends the outer map: the group after it stands at the top.
        {"<KORINTECHNIQUEMAPS><map id=\"m\"><map ref=\"n\"/><group ref=\"default\"/></map></KORINTECHNIQUEMAPS>",
         true,
         {"map: presence in wrong scope", "group: missing id attribute"}},
        {"<KORINTECHNIQUEMAPS><map id=\"m\"><group ref=\"default\"><renderer ref=\"A\">"
         "<rule from=\"Low\"/><rule from=\"Nope\" to=\"Low\"/></renderer></group></map></KORINTECHNIQUEMAPS>",
         true,
         {"rule: missing rule attribute:to", "rule: unknown technique name:Nope in renderer A"}},
        {"<KORINTECHNIQUEMAPS><map id=\"m\"><group ref=\"default\"><renderer ref=\"Z\"/><renderer/>"
         "<renderer url=\"missing.bdae#Effect\"/></group></map></KORINTECHNIQUEMAPS>",
         true,
         {"renderer: renderer not found:Z", "renderer: missing ref attribute",
          "renderer: missing url or ref attribute", "renderer: effect file not found:missing.bdae",
          "renderer: renderer not found:Effect"}},
        {"<KORINTECHNIQUEMAPS><map id=\"m\"/><default_group id=\"d\"/><map/></KORINTECHNIQUEMAPS>", true,
         {"default_group: misplaced default_group"}},
        {"<KORINTECHNIQUEMAPS><default_group id=\"*\"/><map/></KORINTECHNIQUEMAPS>", true,
         {"default_group: wildcard not allowed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new logger for each case keeps the messages of one file out of the next comparison.
        tarn::test::ScopedGlobalLogger log;
        EXPECT_EQ(load(c.text), c.loaded);
        EXPECT_EQ(log.logger().texts(), c.lines);
        for (const auto& line : log.logger().Lines)
            EXPECT_EQ(line.level, ELL_ERROR);
    }
}

TEST_F(TechniqueMapsTest, ADefaultGroupRenamesGroupZeroAndAMissingFileIsRefused)
{
    ASSERT_TRUE(load("<KORINTECHNIQUEMAPS><default_group id=\"base\"/><map id=\"m\"><group ref=\"base\">"
                     "<renderer ref=\"B\"><rule from=\"High\" to=\"Low\"/></renderer></group></map>"
                     "</KORINTECHNIQUEMAPS>"));
    // The group keeps id 0 and changes only its name, so materials in group 0 still follow it,
    // while the name "default" is no longer known.
    EXPECT_EQ(m().getNameID("base", 1), 0);
    EXPECT_EQ(m().getNameID("default", 1), -1);
    ASSERT_TRUE(m().setActiveMaterialTechniqueMap(0));
    EXPECT_EQ(drawn(B, "High"), "Low");

    EXPECT_FALSE(m().loadMaterialTechniqueMaps("no-such-maps.xml"));
    EXPECT_FALSE(m().loadMaterialTechniqueMaps(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_EQ(drawn(B, "High"), "Low") << "a failed open changes nothing";
}

TEST_F(TechniqueMapsTest, TheLoadedMapsNameTheirMapsAndGroupsById)
{
    ASSERT_TRUE(load(Maps));
    const struct
    {
        // Table 0 holds the maps, table 1 the groups, and there is no table 2. An id below zero or
        // past the end of its table gives null.
        int table;
        int id;
        const char* name;
    } cases[] = {
        {0, 0, "cheap"}, {0, 1, "every"}, {0, 2, nullptr}, {0, -1, nullptr},
        {1, 0, "default"}, {1, 1, "fancy"}, {1, 2, nullptr}, {2, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        const char* name = m().getNameByID(c.id, c.table);
        if (c.name)
        {
            ASSERT_NE(name, nullptr) << c.table << "/" << c.id;
            EXPECT_STREQ(name, c.name) << c.table << "/" << c.id;
        }
        else
            EXPECT_EQ(name, nullptr) << c.table << "/" << c.id;
    }

    // A load without a map leaves no names by id.
    ASSERT_TRUE(load("<KORINTECHNIQUEMAPS><group id=\"g\"/></KORINTECHNIQUEMAPS>"));
    // Group "g" was read, but without any map its name is discarded as well.
    EXPECT_EQ(m().getNameByID(0, 0), nullptr);
    EXPECT_EQ(m().getNameByID(0, 1), nullptr);
}

TEST_F(TechniqueMapsTest, AnEscapedStarIsTheTechniqueNamedStarOnEitherSide)
{
    // One of the techniques is literally called "*". A bare star in a rule would be the wildcard,
    // so the file writes it as \*, which the C++ string spells with two backslashes.
    boost::intrusive_ptr<CMaterialRenderer> star = build("Star", {"*", "Low", "High"});
    tarn::test::ScopedGlobalLogger log;
    ASSERT_TRUE(load("<KORINTECHNIQUEMAPS><map id=\"m\"><group ref=\"default\"><renderer ref=\"Star\">"
                     "<rule from=\"Low\" to=\"\\*\"/><rule from=\"\\*\" to=\"High\"/>"
                     "</renderer></group></map></KORINTECHNIQUEMAPS>"));
    EXPECT_EQ(log.logger().texts(), std::vector<std::string>{});
    ASSERT_TRUE(m().setActiveMaterialTechniqueMap(0));
    // Rules are applied once and not chained: "Low" becomes "*", and although "*" has a rule of
    // its own leading to "High", the result stays "*".
    EXPECT_EQ(drawn(star, "Low"), "*");
    EXPECT_EQ(drawn(star, "*"), "High");
    EXPECT_EQ(drawn(star, "High"), "High");
}
