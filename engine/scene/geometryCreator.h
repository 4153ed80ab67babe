#pragma once
// Procedural meshes: plane, cube, sphere, cone, cylinder, arrow and hill plane, each a new
// CMesh of one buffer (two for the arrow) of triangles with 16-bit indices over one
// interleaved vertex buffer. The attribute mask chooses the vertex attributes (Position is
// always there); Position, TexCoord0, Normal and Color0 are written when present, any other
// attribute keeps zero data. Arguments that would need more vertices than 16-bit indices
// reach, or a tesselation of 0, give null and an error line.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/dimension2d.h"
#include "engine/scene/CMesh.h"
#include "engine/video/SColor.h"

namespace korin {
namespace video {
class CImage;
class IVideoDriver;
} // namespace video
namespace scene {

boost::intrusive_ptr<CMesh> createPlaneMesh(std::uint32_t mask, video::IVideoDriver* driver, float size,
                                            const video::SColor& colour);
boost::intrusive_ptr<CMesh> createCubeMesh(std::uint32_t mask, video::IVideoDriver* driver, float size);
// Counts below 2 become 2; counts whose product reaches 0x8000 are cut so that the vertices
// stay addressable.
boost::intrusive_ptr<CMesh> createSphereMesh(std::uint32_t mask, video::IVideoDriver* driver, float radius,
                                             std::uint32_t polyCountX, std::uint32_t polyCountY);
boost::intrusive_ptr<CMesh> createConeMesh(std::uint32_t mask, video::IVideoDriver* driver, float radius, float length,
                                           std::uint32_t tesselation, const video::SColor& colorTop,
                                           const video::SColor& colorBottom, float oblique);
boost::intrusive_ptr<CMesh> createCylinderMesh(std::uint32_t mask, video::IVideoDriver* driver, float radius,
                                               float length, std::uint32_t tesselation, const video::SColor& colour,
                                               bool closeTop, float oblique);
boost::intrusive_ptr<CMesh> createArrowMesh(std::uint32_t mask, video::IVideoDriver* driver,
                                            std::uint32_t tesselationCylinder, std::uint32_t tesselationCone,
                                            float height, float cylinderHeight, float widthCylinder, float widthCone,
                                            video::SColor colorCylinder, video::SColor colorCone);
boost::intrusive_ptr<CMesh> createHillPlaneMesh(std::uint32_t mask, video::IVideoDriver* driver,
                                                const core::dimension2d<float>& tileSize,
                                                const core::dimension2d<std::uint32_t>& tileCount,
                                                const boost::intrusive_ptr<video::CMaterial>& material,
                                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                                                float hillHeight, const core::dimension2d<float>& countHills,
                                                const core::dimension2d<float>& textureRepeatCount);
// Terrain meshes are not made by this creator: always null.
boost::intrusive_ptr<CMesh> createTerrainMesh(const boost::intrusive_ptr<video::CImage>& texture,
                                              const boost::intrusive_ptr<video::CImage>& heightmap,
                                              const core::dimension2d<float>& stretchSize, float maxHeight,
                                              video::IVideoDriver* driver,
                                              const core::dimension2d<std::int32_t>& defaultVertexBlockSize,
                                              bool debugBorders);

} // namespace scene
} // namespace korin
