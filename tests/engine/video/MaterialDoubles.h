#pragma once
// Doubles for the material-system tests: a parameter block owner with its own definitions,
// textures of a chosen type, a shader whose tables a test fills, a shader manager that makes
// such shaders, and a null driver that records destroyed shaders.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/SSharedString.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributesReader.h"
#include "engine/io/CXMLAttributesWriter.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IMaterialParameters.h"
#include "engine/video/IShader.h"
#include "engine/video/IShaderManager.h"
#include "tests/engine/video/VideoDoubles.h"

namespace tarn {
namespace test {

// Tests that intern names run between the shared-string heap's start-up and shut-down.
class SharedStringTestBase : public ::testing::Test
{
protected:
    void SetUp() override { korin::core::initSharedStringHeap(true); }
    void TearDown() override { korin::core::initSharedStringHeap(false); }
};

struct SNoBase
{
};

// A parameter block over definitions given as (name, value type, array size), laid out one
// after another in a zeroed block. `Tracks` chooses a material-like owner (compares and
// counts changes) or a renderer-like one (stores at once).
template <bool Tracks>
class TestParameterBlock : public korin::video::detail::IMaterialParameters<TestParameterBlock<Tracks>, SNoBase>
{
public:
    struct SParameterLayout
    {
        const char* Name;
        korin::video::E_SHADER_PARAMETER_VALUE_TYPE ValueType;
        std::uint32_t ArraySize;
    };

    static constexpr bool TracksParameterChanges = Tracks;

    TestParameterBlock(std::initializer_list<SParameterLayout> layouts)
    {
        std::uint32_t offset = 0;
        for (const SParameterLayout& layout : layouts)
        {
            korin::video::SShaderParameterDef def;
            def.name = layout.Name;
            def.type = korin::video::ESPT_CONSTANT;
            def.valueType = static_cast<std::uint8_t>(layout.ValueType);
            def.arraySize = layout.ArraySize;
            def.offset = offset;
            offset += layout.ArraySize * korin::video::detail::SShaderParameterTypeInspection::ValueTypeSize[layout.ValueType];
            Defs.push_back(def);
        }
        Block.assign(offset + 1, 0);
    }
    ~TestParameterBlock() { this->dropParameters(); }

    const korin::video::SShaderParameterDef* getParameterDefInternal(std::uint16_t id) const
    {
        return id < Defs.size() ? &Defs[id] : nullptr;
    }
    unsigned char* getParameterBlockInternal() { return Block.data(); }
    const unsigned char* getParameterBlockInternal() const { return Block.data(); }
    void setDirtyInternal() { ++DirtyCalls; }
    template <class F>
    void forEachParameterInternal(F&& visit) const
    {
        for (std::size_t id = 0; id < Defs.size(); ++id)
            visit(static_cast<std::uint16_t>(id));
    }

    // The bytes of value `index` of parameter `id`.
    unsigned char* place(std::uint16_t id, unsigned index)
    {
        const korin::video::SShaderParameterDef& def = Defs[id];
        return Block.data() + def.offset +
               index * korin::video::detail::SShaderParameterTypeInspection::ValueTypeSize[def.valueType];
    }
    template <class P>
    P* pointerAt(std::uint16_t id, unsigned index)
    {
        return korin::video::detail::loadParameterPointer<P>(place(id, index));
    }
    template <class V>
    V valueAt(std::uint16_t id, unsigned index)
    {
        V value;
        std::memcpy(static_cast<void*>(&value), place(id, index), sizeof(V));
        return value;
    }

    std::vector<korin::video::SShaderParameterDef> Defs;
    std::vector<unsigned char> Block;
    int DirtyCalls = 0;
};

// The set written as an XML document into memory and read back into a new set (one reference
// for the caller).
inline korin::io::CAttributes* roundTripThroughXML(korin::io::IAttributes* set)
{
    korin::io::CMemoryWriteFile* file = new korin::io::CMemoryWriteFile();
    korin::io::CXMLWriter* xml = new korin::io::CXMLWriter(file);
    {
        korin::io::CXMLAttributesWriter writer(xml, true);
        EXPECT_TRUE(writer.write(set));
    }
    xml->drop();
    std::string bytes(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
    file->drop();

    korin::io::CMemoryReadFile* input = new korin::io::CMemoryReadFile(const_cast<char*>(bytes.data()),
                                                                       static_cast<long>(bytes.size()), "set.xml", false);
    korin::io::IXMLReader* reader = korin::io::createIXMLReader(input);
    input->drop();
    korin::io::CAttributes* copy = new korin::io::CAttributes();
    {
        korin::io::CXMLAttributesReader attributesReader(reader, false);
        EXPECT_TRUE(attributesReader.read(copy));
    }
    reader->drop();
    return copy;
}

inline boost::intrusive_ptr<FakeTexture> makeTexture(korin::video::E_TEXTURE_TYPE type, const char* name = "tex")
{
    korin::video::STextureDesc description;
    description.Type = type;
    return new FakeTexture(name, description);
}

// A shader whose tables a test fills; the tables belong to it.
class TestShader : public korin::video::IShader
{
public:
    TestShader(std::uint16_t id, const char* name, korin::video::IVideoDriver* driver) : IShader(id, name, driver) {}

    // Stage `stage` gets one definition per (name, type), value type float, put in order.
    void setParameters(korin::video::E_SHADER_STAGE stage,
                       std::initializer_list<std::pair<const char*, korin::video::E_SHADER_PARAMETER_TYPE>> params)
    {
        std::vector<korin::video::SShaderParameterDef>& defs = Owned[stage];
        defs.clear();
        std::uint32_t location = 0;
        for (const auto& param : params)
        {
            korin::video::SShaderParameterDef def;
            def.name = param.first;
            def.type = static_cast<std::uint16_t>(param.second);
            def.valueType = korin::video::ESPVT_FLOAT;
            def.arraySize = 1;
            def.offset = location++;
            defs.push_back(def);
        }
        Parameters[stage].Defs = defs.empty() ? nullptr : defs.data();
        Parameters[stage].Count = static_cast<std::uint16_t>(defs.size());
    }

    void setVertexAttributes(std::initializer_list<std::pair<const char*, korin::video::E_VERTEX_ATTRIBUTE>> attributes)
    {
        OwnedAttributes.clear();
        std::uint16_t location = 0;
        VertexAttributeMask = 0;
        for (const auto& attribute : attributes)
        {
            korin::video::SShaderVertexAttributeDef def;
            def.name = attribute.first;
            def.attribute = static_cast<std::uint16_t>(attribute.second);
            def.index = location++;
            OwnedAttributes.push_back(def);
            VertexAttributeMask |= 1u << attribute.second;
        }
        VertexAttributeDefs = OwnedAttributes.empty() ? nullptr : OwnedAttributes.data();
        VertexAttributeCount = static_cast<std::uint8_t>(OwnedAttributes.size());
    }

    void releaseDriverSpecificResources() override { ++ReleaseCalls; }
    std::uint32_t getHashValue() const override { return 0; }
    std::uint32_t getShaderSize() const override { return 0; }

    int ReleaseCalls = 0;

private:
    std::vector<korin::video::SShaderParameterDef> Owned[korin::video::ESS_COUNT];
    std::vector<korin::video::SShaderVertexAttributeDef> OwnedAttributes;
};

// The null driver with a record of the shaders that went. A test may give it a device, through
// which it reaches the device's file system as any driver does, and a shader manager of its own
// to answer with in place of the driver's.
class TestShaderDriver : public korin::video::CNullDriver
{
public:
    TestShaderDriver() : CNullDriver(nullptr) {}
    ~TestShaderDriver() override
    {
        useShaderManager(nullptr);
        Device = nullptr;
    }

    // The device stays the test's; null takes it away again.
    void setDevice(korin::IDevice* device) { Device = device; }
    // The manager stays the test's; null gives the driver's own back, which it deletes.
    void useShaderManager(korin::video::IShaderManager* manager)
    {
        if (!OwnShaderManager)
            OwnShaderManager = ShaderManager;
        ShaderManager = manager ? manager : OwnShaderManager;
    }

    void onShaderDestroyed(korin::video::IShader* shader) override
    {
        Destroyed.push_back(shader);
        BakersHeld.push_back(shader->getBatchBaker().get());
    }

    std::vector<korin::video::IShader*> Destroyed;
    // The batch baker each shader still held when the driver heard of it.
    std::vector<const korin::video::IBatchBaker*> BakersHeld;

private:
    korin::video::IShaderManager* OwnShaderManager = nullptr;
};

// Makes TestShaders; its empty shaders have id 0 and no name, like the drivers' own.
class TestShaderManager : public korin::video::IShaderManager
{
public:
    boost::intrusive_ptr<korin::video::IShader> createEmptyShader(const char*) override
    {
        ++EmptyShadersMade;
        return new TestShader(0, "", Driver);
    }

    using IShaderManager::SearchDirectories;
    using IShaderManager::ShaderDirectory;
    int EmptyShadersMade = 0;
};

} // namespace test
} // namespace tarn
