/*
 * Checks the tables that give video enum values their names, and the attribute sets and XML files
 * that store values under those names. A value indexes its table to give the text that is saved,
 * and reading searches the same table for exactly that text. The order, the spelling and the
 * closing null of a table are therefore all part of the saved format. Most of the checks on stored
 * values go through a helper that writes a set to XML in memory and parses it into a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributesReader.h"
#include "engine/io/CXMLAttributesWriter.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IXMLReader.h"
#include "engine/video/CLight.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ETextureTypes.h"
#include "engine/video/EVideoEnumNames.h"
#include "tests/engine/video/VideoDoubles.h"

using namespace korin;
using namespace korin::video;

namespace {

struct Table
{
    const char* enumeration;
    const char* const* names;
    // Number of names before the first null.
    int count;
    // Set when the enumeration has one value after its last named one. That value has a null entry
    // of its own, so the table ends with two nulls.
    bool unnamedExtraValue;
    const char* first;
    const char* last;
};

// Writes the set as XML and reads it back into a new set.
io::CAttributes* throughXML(io::IAttributes* set)
{
    // The returned set carries one reference that belongs to the caller, who must drop it. The
    // objects in between are released here.
    io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
    io::CXMLWriter* xml = new io::CXMLWriter(file);
    {
        // The inner scope destroys the attribute writer before the XML writer it works on is
        // dropped.
        io::CXMLAttributesWriter writer(xml, true, nullptr);
        EXPECT_TRUE(writer.write(set));
    }
    xml->drop();
    // The bytes are copied out because the file's buffer goes away with the file on the next line.
    std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
    file->drop();

    io::CMemoryReadFile* in =
        new io::CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "attributes.xml", false);
    io::IXMLReader* reader = io::createIXMLReader(in);
    // The reader goes on using the file after this drop, so it relies on a reference of its own.
    in->drop();
    io::CAttributes* result = new io::CAttributes();
    {
        // As above, this helper object must be gone before its reader is dropped.
        io::CXMLAttributesReader attributesReader(reader, false, nullptr);
        EXPECT_TRUE(attributesReader.read(result));
    }
    reader->drop();
    return result;
}

} // namespace

TEST(EnumNames, EveryTableEndsWithANullAfterItsLastName)
{
    // Counts and end names are written out by hand, so adding, removing or moving a name at either
    // end has to be repeated here.
    const Table tables[] = {
        {"E_BUFFER_TYPE", getStrings<E_BUFFER_TYPE>(), 5, false, "Vertex", "Texture Reference"},
        {"E_BUFFER_USAGE", getStrings<E_BUFFER_USAGE>(), 4, true, "Static", "System"},
        {"E_VERTEX_ATTRIBUTE", getStrings<E_VERTEX_ATTRIBUTE>(), 24, false, "Position", "SkinIndices"},
        {"E_VERTEX_ATTRIBUTE_VALUE_TYPE", getStrings<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(), 7, false, "Byte", "Float"},
        {"E_PRIMITIVE_TYPE", getStrings<E_PRIMITIVE_TYPE>(), 9, false, "Points", "Quads"},
        {"E_INDEX_TYPE", getStrings<E_INDEX_TYPE>(), 3, false, "u8", "u32"},
        {"E_LIGHT_TYPE", getStrings<E_LIGHT_TYPE>(), 4, false, "Point", "Ambient"},
        {"E_BLEND_FACTOR", getStrings<E_BLEND_FACTOR>(), 16, false, "Zero", "Separate"},
        {"E_BLEND_EQUATION", getStrings<E_BLEND_EQUATION>(), 6, false, "Add", "Separate"},
        {"E_FACE_SIDE", getStrings<E_FACE_SIDE>(), 3, false, "Back", "Front and Back"},
        {"E_FACE_WINDING", getStrings<E_FACE_WINDING>(), 2, false, "Counterclockwise", "Clockwise"},
        {"E_COMPARE_FUNC", getStrings<E_COMPARE_FUNC>(), 9, false, "Never", "Separate"},
        {"E_POLYGON_MODE", getStrings<E_POLYGON_MODE>(), 3, false, "Fill", "Point"},
        {"E_STENCIL_OP", getStrings<E_STENCIL_OP>(), 8, false, "Keep", "Separate"},
        {"E_SHADE_MODEL", getStrings<E_SHADE_MODEL>(), 2, false, "Flat", "Smooth"},
        {"E_FOG_MODE", getStrings<E_FOG_MODE>(), 4, false, "None", "Exp2"},
        {"E_RENDER_HINT", getStrings<E_RENDER_HINT>(), 3, false, "Fastest", "Don't Care"},
        {"E_TEXTURE_ENV_MODE", getStrings<E_TEXTURE_ENV_MODE>(), 6, false, "Modulate", "Combine"},
        {"E_TEXTURE_COMBINE_MODE", getStrings<E_TEXTURE_COMBINE_MODE>(), 7, false, "Modulate", "DOT3 RGB"},
        {"E_TEXTURE_COMBINE_SOURCE", getStrings<E_TEXTURE_COMBINE_SOURCE>(), 4, false, "Texture", "Primary Color"},
        {"E_TEXTURE_COMBINE_OPERAND", getStrings<E_TEXTURE_COMBINE_OPERAND>(), 4, false, "Source Color",
         "1 - Source Alpha"},
        {"E_TEX_GEN_TYPE", getStrings<E_TEX_GEN_TYPE>(), 3, false, "None", "Sphere Map"},
        {"E_COLOR_GEN", getStrings<E_COLOR_GEN>(), 7, true, "None", "TangentSpace Point Light "},
        {"E_PSP_TEXTURE_FUNC_MODE", getStrings<E_PSP_TEXTURE_FUNC_MODE>(), 5, false, "Modulate", "Add"},
        {"E_PSP_TEXTURE_FUNC_COLOR", getStrings<E_PSP_TEXTURE_FUNC_COLOR>(), 2, false, "RGB", "RGBA"},
        {"E_PSP_TEXTURE_MAP_MODE", getStrings<E_PSP_TEXTURE_MAP_MODE>(), 3, false, "UV Map", "Shade Map"},
        {"E_PSP_TEXTURE_PROJECTION_MAP_MODE", getStrings<E_PSP_TEXTURE_PROJECTION_MAP_MODE>(), 4, false,
         "Projection with Vertex coordinates (Vx, Vy, Vz)", "Projection with Normal coordinates (Nx, Ny, Nz)"},
        {"E_PSP_LIGHT_MODE", getStrings<E_PSP_LIGHT_MODE>(), 2, false, "single color", "Separate specular color"},
        {"E_TEXTURE_TYPE", getStrings<E_TEXTURE_TYPE>(), 4, false, "2D", "Rectangle"},
        {"E_TEXTURE_LAYOUT", getStrings<E_TEXTURE_LAYOUT>(), 4, false, "Linear", "Swizzled"},
        {"E_TEXTURE_CUBE_MAP_FACE", getStrings<E_TEXTURE_CUBE_MAP_FACE>(), 6, false, "Position X", "Negative Z"},
        {"E_TEXTURE_FILTER_TYPE", getStrings<E_TEXTURE_FILTER_TYPE>(), 6, false, "Nearest", "Linear Mipmap Linear"},
        {"E_TEXTURE_CLAMP", getStrings<E_TEXTURE_CLAMP>(), 5, false, "Repeat", "Mirror"},
        {"E_PIXEL_FORMAT", getStrings<E_PIXEL_FORMAT>(), 39, false, "L8", "STENCIL8"},
    };
    for (const Table& t : tables)
    {
        SCOPED_TRACE(t.enumeration);
        // A null found too early stops the test here, before the string comparisons use the entry.
        for (int i = 0; i < t.count; ++i)
            ASSERT_NE(t.names[i], nullptr) << "name " << i;
        EXPECT_STREQ(t.names[0], t.first);
        EXPECT_STREQ(t.names[t.count - 1], t.last);
        // A search through the table stops at this null; without it the search would run past the
        // array.
        EXPECT_EQ(t.names[t.count], nullptr);
        if (t.unnamedExtraValue)
        {
            // For E_BUFFER_USAGE, with 4 names, entry 4 belongs to the unnamed value and entry 5
            // ends the table.
            EXPECT_EQ(t.names[t.count + 1], nullptr);
        }
    }
}

TEST(EnumNames, SomeNamesInTheMiddle)
{
    // Two names swapped inside a table would pass the count and end checks, so some middle entries
    // are compared directly.
    EXPECT_STREQ(getStrings<E_BLEND_FACTOR>()[13], "1 - Constant Alpha");
    EXPECT_STREQ(getStrings<E_STENCIL_OP>()[4], "Increment Wrap");
    // This spelling is the stored key. Lookup compares exact text, so data saved with it would not
    // be found under another spelling.
    EXPECT_STREQ(getStrings<E_TEXTURE_COMBINE_MODE>()[5], "Substract");
    // Indexing with the enum constant ties the order of the names to the order of the values.
    EXPECT_STREQ(getStrings<E_VERTEX_ATTRIBUTE>()[EVA_TEXCOORD15], "TexCoord15");
    EXPECT_STREQ(getStrings<E_VERTEX_ATTRIBUTE>()[EVA_COLOR1], "Color1");
    EXPECT_STREQ(getStrings<E_VERTEX_ATTRIBUTE_VALUE_TYPE>()[EVAVT_USHORT], "Unsigned Short");
    EXPECT_STREQ(getStrings<E_PRIMITIVE_TYPE>()[EPT_TRIANGLE_STRIP], "Triangle Strip");
    EXPECT_STREQ(getStrings<E_PSP_TEXTURE_PROJECTION_MAP_MODE>()[2],
                 "Projection with Normalized normal coordinates (Nx/|N|, Ny/|N|, Nz/|N|)");
}

TEST(EnumNames, ValuesAreStoredAndReadByTheirExactName)
{
    io::CAttributes* set = new io::CAttributes();
    // The set stores the name, not the number: the value 3 is kept as "Less or Equal" and found
    // again at index 3 of the table.
    set->addEnum("depth", ECF_LEQUAL, getStrings<E_COMPARE_FUNC>());
    EXPECT_STREQ(set->getEnum("depth"), "Less or Equal");
    EXPECT_EQ(set->getEnum("depth", getStrings<E_COMPARE_FUNC>()), 3);

    // The trailing blank is part of the name, in memory and through XML.
    set->addEnum("gen", ECG_TANGENTSPACE_POINT_LIGHT, getStrings<E_COLOR_GEN>());
    // The text is given directly, so no table is needed to turn a value into a name.
    set->addEnum("gen without blank", "TangentSpace Point Light", nullptr);
    io::CAttributes* back = throughXML(set);
    // The same checks run on the original set and on the one read from XML, which shows a blank
    // lost in either place.
    for (io::CAttributes* s : {set, back})
    {
        EXPECT_STREQ(s->getEnum("gen"), "TangentSpace Point Light ");
        EXPECT_EQ(s->getEnum("gen", getStrings<E_COLOR_GEN>()), ECG_TANGENTSPACE_POINT_LIGHT);
        // Without its blank the text matches no entry, and a failed search gives -1.
        EXPECT_EQ(s->getEnum("gen without blank", getStrings<E_COLOR_GEN>()), -1);
        EXPECT_EQ(s->getEnum("depth", getStrings<E_COMPARE_FUNC>()), ECF_LEQUAL);
    }
    back->drop();
    set->drop();
}

TEST(EnumNames, LightsAndPrimitiveStreamsRoundTripThroughXML)
{
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    light->setType(ELT_SPOT);
    light->setRadius(250.f);
    light->setDiffuseColor(SColorf(0.25f, 0.5f, 0.75f, 1.f));
    io::CAttributes* lightSet = new io::CAttributes();
    light->serializeAttributes(lightSet);
    io::CAttributes* lightBack = throughXML(lightSet);
    boost::intrusive_ptr<CLight> readLight = CLight::allocate();
    readLight->deserializeAttributes(lightBack);
    EXPECT_EQ(readLight->getType(), ELT_SPOT);
    EXPECT_EQ(readLight->getRadius(), 250.f);
    EXPECT_EQ(readLight->getDiffuseColor(), SColorf(0.25f, 0.5f, 0.75f, 1.f));
    // This test sets no cone angle, so 45 is a default that has to come through the trip
    // unchanged.
    EXPECT_EQ(readLight->getOuterConeAngle(), 45.f);
    lightBack->drop();
    lightSet->drop();

    boost::intrusive_ptr<IBuffer> indices = tarn::test::makeBuffer(std::vector<std::uint8_t>(32), EBU_STATIC,
                                                                  EBT_INDEX);
    // The numbers are offset 2, index count 8, vertex start 1 and vertex end 9, as the getters
    // below confirm.
    CPrimitiveStream stream(indices, EIT_8BIT, 2, 8, 1, 9, EPT_QUAD_STRIP);
    io::CAttributes* streamSet = new io::CAttributes();
    stream.serializeAttributes(streamSet);
    io::CAttributes* streamBack = throughXML(streamSet);
    // Each starting value differs from the one in the source stream, so a field that is not
    // restored fails its check. Both streams get the buffer directly.
    CPrimitiveStream readStream(indices, EIT_32BIT, 0, 0, 0, 0, EPT_POINTS);
    readStream.deserializeAttributes(streamBack);
    EXPECT_EQ(readStream.getPrimitiveType(), EPT_QUAD_STRIP);
    EXPECT_EQ(readStream.getIndexType(), EIT_8BIT);
    EXPECT_EQ(readStream.getOffset(), 2u);
    EXPECT_EQ(readStream.getIndexCount(), 8u);
    EXPECT_EQ(readStream.getVertexStart(), 1u);
    EXPECT_EQ(readStream.getVertexEnd(), 9u);
    streamBack->drop();
    streamSet->drop();
}
