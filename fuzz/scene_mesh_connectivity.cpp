// A connectivity file loaded for a small closed mesh; the silhouette volume of a light is then
// built from what was loaded (lit flags, silhouette edges, depth-fail caps) and the volumes
// are written as an STSV file to memory.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/io_fuzz_common.h"

using namespace korin;

namespace {

// Keeps one lit cube with a shadow volume for the whole process and swaps only the connectivity
// under test. LLVMFuzzerInitialize must run first: it builds the scene, sets g_node and g_buffer
// and makes the first volume. Each input then gets a new silhouette over g_buffer, loads its bytes
// into that and saves the node's volumes to memory. Manager and driver are not dropped, so g_node
// stays valid between inputs.
scene::CShadowVolumeSceneNode* g_node = nullptr;
boost::intrusive_ptr<scene::CMeshBuffer> g_buffer;

// A cube of eight shared corners.
boost::intrusive_ptr<scene::CMesh> cube(video::IVideoDriver* driver)
{
    static const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    // Twelve triangles, two to a face. Each edge belongs to two triangles that run along it in
    // opposite directions, as 2 to 0 in {0, 3, 2} and 0 to 2 in {0, 2, 6}, which keeps the mesh
    // closed and evenly wound.
    static const std::uint16_t indices[36] = {0, 3, 2, 0, 1, 3, 4, 7, 5, 4, 6, 7, 0, 5, 1, 0, 4, 5,
                                              2, 7, 6, 2, 3, 7, 0, 6, 4, 0, 2, 6, 1, 7, 3, 1, 5, 7};
    // Heap copies go to createBuffer and are not freed here; the constant tables themselves are
    // never handed over.
    std::uint8_t* vertexBytes = new std::uint8_t[sizeof corners];
    std::memcpy(vertexBytes, corners, sizeof corners);
    std::uint8_t* indexBytes = new std::uint8_t[sizeof indices];
    std::memcpy(indexBytes, indices, sizeof indices);
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(video::EVAM_POSITION);
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, sizeof corners, vertexBytes, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(8);
    const video::CPrimitiveStream primitives(
        driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, sizeof indices, indexBytes, true),
        video::EIT_16BIT, 0, 36, 0, 8, video::EPT_TRIANGLES);
    boost::intrusive_ptr<scene::CMesh> mesh = new scene::CMesh();
    mesh->addMeshBuffer(new scene::CMeshBuffer(streams, primitives));
    return mesh;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietStdout();
    core::initSharedStringHeap(true);
    video::CNullDriver* driver = new video::CNullDriver(nullptr);
    scene::CSceneManager* manager = new scene::CSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
    boost::intrusive_ptr<scene::CMesh> mesh = cube(driver);
    g_buffer = mesh->getMeshBuffer(0);
    g_node = new scene::CShadowVolumeSceneNode(driver, mesh, -1, scene::ESVT_SILHOUETTE_ZFAIL, 100.f);
    manager->getRootSceneNode()->addChild(g_node);
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    light->setRadius(100.f);
    core::CMatrix4<float> m;
    // Outside the cube, which spans -1 to 1, and about 7.1 from its centre, well within the radius
    // of 100.
    m.setTranslation(core::vector3d<float>(3, 4, 5));
    light->setAbsoluteTransformation(m);
    driver->addDynamicLight(light);
    // The first update makes the volume slot that each input's connectivity goes into.
    g_node->updateShadowVolumes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a volume there is no element 0 to load into.
    if (g_node->getVolumes().empty())
        return 0;
    scene::CShadowVolumeSceneNode::SShadowVolume& volume = g_node->getVolumes()[0];
    // A new silhouette for each input, so that connectivity loaded from the one before cannot
    // affect this result.
    volume.Silhouette.reset(new scene::CShadowVolumeSceneNode::SSilhouette(g_buffer));
    io::IReadFile* file = io::createMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size),
                                                   "connectivity", false);
    volume.Silhouette->Connectivity.load(file);
    file->drop();
    io::CMemoryWriteFile out;
    g_node->save(&out, true, core::CMatrix4<float>(), os::EEN_LITTLE);
    return 0;
}
