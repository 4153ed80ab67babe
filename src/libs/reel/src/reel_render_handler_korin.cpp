/*
 * Turns a movie's drawing calls into engine draws. Between begin_display and end_display the fill,
 * line and bitmap methods build coloured, transformed vertices in one scratch array, and
 * BufferedRenderer copies those of fills and bitmaps into a batch. That batch goes out through
 * flush() when the texture, primitive type, blend mode, target or mask changes or room runs out,
 * so a flush must come before the state that queued vertices depend on is altered. Masks live in
 * the depth buffer: begin_submit_mask opens a new depth with colour off, end_submit_mask switches
 * to an equal-depth test, and disable_mask returns to the enclosing mask.
 */
#include "src/libs/reel/src/reel_render_handler_korin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/collada/CColladaDatabase.h"
#include "engine/video/CMaterial.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/SRenderPass.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/texture_cache.h"

namespace reel {

using namespace korin;

namespace {

constexpr const char* kEffectFile = "reel_effects.bdae";
constexpr const char* kEffectName = "_1_-_Default-fx";
// Counted in vertices, like every capacity here; the batch starts at this size and grow() enlarges
// it on demand.
constexpr int kInitialCapacity = 1024;
// Must stay at or above kMaskChunk, because draw_mask_triangles grows the scratch to this size and
// then fills up to 255 vertices.
constexpr int kScratchVertices = 256;
// Mask triangles are drawn through the scratch vertices 85 whole triangles at a time.
constexpr int kMaskChunk = 255;

// Zeroed vertex storage of the engine's array allocation, which the buffers free with delete[].
std::uint8_t* new_array(std::size_t bytes)
{
    // The nothrow form answers null instead of throwing, which lets grow() and grow_scratch() keep
    // their old arrays when memory runs out.
    return new (std::nothrow) std::uint8_t[bytes]();
}

// Changes a pass's state, marking it to be applied again only when something differs.
template <class Edit>
void edit_pass(video::SRenderPass* pass, Edit edit)
{
    if (!pass)
        return;
    // The edit works on a copy so that the result can be compared with the state in force; setting
    // a value the pass already has costs no state change.
    video::detail::renderpass::SRenderState state = pass->renderState;
    edit(state);
    if (state != pass->renderState)
    {
        pass->renderState = state;
        pass->stateDirty = 1;
    }
}

// The coordinates come in by value, so the outputs may be the very members they were read from;
// transform_scratch relies on this to work in place.
void transform_point(const matrix& m, float x, float y, float& out_x, float& out_y)
{
    out_x = m.m_[0][0] * x + m.m_[0][1] * y + m.m_[0][2];
    out_y = m.m_[1][0] * x + m.m_[1][1] * y + m.m_[1][2];
}

// A clamped multiplier as a colour byte (NaN counts as 0).
std::uint8_t multiplier_byte(float multiplier)
{
    // The product is cut, not rounded: a multiplier of 0.5 gives 127.5 and so 127, while 1.0 and
    // above give 255.
    return multiplier >= 0.0f ? static_cast<std::uint8_t>(std::min(multiplier, 1.0f) * 255.0f) : 0;
}

// Twips to whole pixels (20 twips), halves rounded up for positive values; coordinates far
// outside any screen are held inside the integer range first.
float snap_to_pixel(float value)
{
    // NaN fails the comparison and takes the lower bound, so the integer conversion below stays
    // defined. As an example, 29 becomes 39 / 20 = 1 pixel, or 20 twips, and 30 becomes 40 / 20 =
    // 2 pixels, or 40 twips.
    const float held = value >= -1.0e9f ? std::min(value, 1.0e9f) : -1.0e9f;
    return static_cast<float>(20 * ((static_cast<std::int64_t>(held) + 10) / 20));
}

// A texture's wrap mode on both axes, each marked only when it changes.
void set_wrap(video::ITexture* texture, video::E_TEXTURE_CLAMP mode)
{
    texture->setWrapS(mode);
    texture->setWrapT(mode);
}

// Finds the interleaved Vertex records through the texture-coordinate stream, because
// make_vertex_streams places that attribute at offset 0 of the record: where its stream starts,
// the first vertex starts. Null with a count of 0 means there is nothing to read.
const Vertex* source_vertices(const boost::intrusive_ptr<video::CVertexStreams>& source, int& count)
{
    count = 0;
    if (!source)
        return nullptr;
    const video::SVertexStream* stream = source->getStream(video::EVA_TEXCOORD0);
    if (!stream || !stream->Buffer || !stream->Buffer->getData())
        return nullptr;
    // Whole vertices that the buffer really holds behind the stream's offset. The comparison comes
    // first because an unsigned subtraction would wrap for an offset beyond the end; the smaller
    // of this and the declared count is then used.
    const std::uint64_t available = stream->Buffer->getSize() > stream->Offset
                                        ? (stream->Buffer->getSize() - stream->Offset) / sizeof(Vertex)
                                        : 0;
    count = static_cast<int>(std::min<std::uint64_t>(source->getVertexCount(), available));
    return reinterpret_cast<const Vertex*>(static_cast<const std::uint8_t*>(stream->Buffer->getData()) + stream->Offset);
}

} // namespace

// Describes one interleaved buffer: two floats of texture coordinates at byte 0, four colour bytes
// at 8, three position floats at 12. These offsets must agree with the layout of Vertex, since the
// vertices are written through Vertex pointers. The buffer starts without storage, which grow() or
// grow_scratch() supplies later; without a driver the streams come back with no buffer attached.
boost::intrusive_ptr<video::CVertexStreams> make_vertex_streams(video::IVideoDriver* driver,
                                                                boost::intrusive_ptr<video::IBuffer>& buffer)
{
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(1, video::EVAM_COLOR0);
    buffer = driver ? driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true) : nullptr;
    if (!streams || !buffer)
        return streams;
    streams->setStream(video::EVA_TEXCOORD0,
                       video::SVertexStream(buffer, 0, video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2, sizeof(Vertex)));
    streams->setStream(video::EVA_COLOR0,
                       video::SVertexStream(buffer, 8, video::EVA_COLOR0, video::EVAVT_UBYTE, 4, sizeof(Vertex)));
    streams->setStream(video::EVA_POSITION,
                       video::SVertexStream(buffer, 12, video::EVA_POSITION, video::EVAVT_FLOAT, 3, sizeof(Vertex)));
    streams->updateHomogeneityInternal(false);
    streams->setVertexCount(0);
    return streams;
}

// ---- BufferedRenderer -------------------------------------------------------------------------

BufferedRenderer::BufferedRenderer(video::IVideoDriver* driver) : m_driver(driver)
{
    // Both buffers have to exist before grow() at the end, which does nothing if either is
    // missing. Without a driver the object therefore stays usable but never gets arrays to queue
    // into.
    m_streams = make_vertex_streams(driver, m_vertex_buffer);
    m_index_buffer = driver ? driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, 0, nullptr, true) : nullptr;
    m_primitives.setIndexBuffer(m_index_buffer);
    m_primitives.setIndexType(video::EIT_16BIT);
    m_primitives.setPrimitiveType(video::EPT_TRIANGLE_STRIP);
    grow(kInitialCapacity);
}

BufferedRenderer::~BufferedRenderer() = default;

int BufferedRenderer::getVertexCount() const { return m_streams ? static_cast<int>(m_streams->getVertexCount()) : 0; }

// Modes outside the table and modes whose slot was not filled share slot 0. Mode 2, for instance,
// has no entry in the handler's technique table and draws as mode 0. Slot 0 can be empty too when
// the effect failed to load, so callers still test the material.
material_entry& BufferedRenderer::entryFor(int mode)
{
    if (mode >= 0 && mode < MaterialCount && m_materials[mode].material)
        return m_materials[mode];
    return m_materials[0];
}

// Gives the first pass of the technique the material currently selects. The pass belongs to the
// renderer, which all filled slots share, so an edit made through one slot shows in every other
// slot whose material selects the same technique.
video::SRenderPass* BufferedRenderer::passOf(const material_entry& entry)
{
    if (!entry.material || !entry.renderer)
        return nullptr;
    const std::uint8_t technique = entry.material->getTechnique();
    if (technique >= entry.renderer->getTechniqueCount())
        return nullptr;
    const video::STechnique& t = entry.renderer->getTechnique(technique);
    return t.passCount > 0 ? &t.passes[0] : nullptr;
}

// Replaces both arrays without copying their contents, so the batch must be empty when this is
// called. There is no return value: callers compare m_capacity with what they need to learn
// whether the memory was found.
void BufferedRenderer::grow(int need)
{
    if (!m_vertex_buffer || !m_index_buffer || need <= m_capacity)
        return;
    // Indices get twice the room of vertices: indexed triangles may name each vertex several
    // times, and a list queued behind them adds one index per vertex.
    const std::size_t index_bytes = static_cast<std::size_t>(need) * IndicesPerVertex * sizeof(std::uint16_t);
    // Both arrays are obtained before either buffer is touched. If one allocation fails, the other
    // is released and the old pair stays in use with its old capacity.
    std::uint8_t* vertices = new_array(static_cast<std::size_t>(need) * sizeof(Vertex));
    std::uint8_t* indices = new_array(index_bytes);
    if (!vertices || !indices)
    {
        delete[] vertices;
        delete[] indices;
        return;
    }
    // The buffer takes over the array, and m_vertices goes on pointing into it. A reset must
    // therefore be followed by new values for m_vertices and m_indices, or later draws would write
    // into freed memory.
    m_vertex_buffer->reset(static_cast<std::uint32_t>(need * sizeof(Vertex)), vertices, true);
    // Declared whole, so that whatever checks a draw against its buffer sees every index queued.
    m_index_buffer->reset(static_cast<std::uint32_t>(index_bytes), indices, true);
    m_vertices = reinterpret_cast<Vertex*>(vertices);
    m_indices = reinterpret_cast<std::uint16_t*>(indices);
    m_capacity = need;
    if (m_streams)
        m_streams->updateHomogeneityInternal(false);
}

// The batch only ever grows: a smaller capacity just records the mode and leaves the arrays and
// the queue alone.
void BufferedRenderer::setBufferCapacity(int mode, int capacity)
{
    m_buffer_mode = mode;
    if (capacity <= m_capacity)
        return;
    // What was queued goes with the old arrays: callers change the capacity between frames.
    clear();
    grow(std::min(capacity, MaxBatchVertices + 2));
}

// Only the counts go back to zero. The arrays, the bound texture, the blend mode and the primitive
// type stay as they are for the next draw.
void BufferedRenderer::clear()
{
    if (m_streams)
        m_streams->setVertexCount(0);
    m_primitives.setIndexCount(0);
    m_primitives.setVertexStart(0);
    m_primitives.setVertexEnd(0);
}

void BufferedRenderer::bindTexture(video::ITexture* texture)
{
    if (texture == m_texture.get())
        return;
    // flush() reads m_texture at the moment it draws, so what is queued has to go out before the
    // member changes, or it would be drawn with the new texture.
    flush();
    m_texture = texture;
}

void BufferedRenderer::releaseTexture()
{
    if (!m_texture)
        return;
    flush();
    m_texture = nullptr;
}

// Publishes what was just written to the arrays. The two counts are also the append positions that
// the next queue call reads back, so they are set only after the vertices and indices are in
// place.
void BufferedRenderer::finishQueue(int cur, int idx)
{
    m_primitives.setIndexCount(static_cast<std::uint32_t>(idx));
    m_primitives.setVertexStart(0);
    m_primitives.setVertexEnd(static_cast<std::uint32_t>(cur));
    m_streams->setVertexCount(static_cast<std::uint32_t>(cur));
}

void BufferedRenderer::queueBuffer(const boost::intrusive_ptr<video::CVertexStreams>& source,
                                   video::E_PRIMITIVE_TYPE type)
{
    int n = 0;
    const Vertex* vertices = source_vertices(source, n);
    queueVertices(vertices, n, type);
}

void BufferedRenderer::queueVertices(const Vertex* source, int n, video::E_PRIMITIVE_TYPE type)
{
    if (!source || n <= 0 || !m_streams)
        return;
    // A source that no batch can hold goes out on its own, in pieces of whole triangles: strips
    // restart two vertices back at an even vertex so that every piece keeps the winding.
    const int room = MaxBatchVertices - 2;
    if (n > room)
    {
        flush();
        const bool strip = type == video::EPT_TRIANGLE_STRIP;
        // With room for 10 vertices, a list is cut into pieces of 9, or 3 triangles, and a strip
        // into pieces of 10. A strip of 12 then goes out as vertices 0 to 9 and 8 to 11, the two
        // shared vertices carrying the strip across the cut.
        const int piece = strip ? room - (room % 2) : room - (room % 3);
        int first = 0;
        while (first < n)
        {
            const int count = std::min(piece, n - first);
            if (!strip && count < 3)
                break;
            queueChunk(source + first, count, type);
            flush();
            // This exit is what ends a strip: going on from its last piece would step to n - 2,
            // leave a piece of two vertices, and then advance by zero for ever.
            if (first + count >= n)
                break;
            first += strip ? count - 2 : count;
        }
        return;
    }
    queueChunk(source, n, type);
}

// Appends one draw to the batch. Strips are joined by repeating the last vertex of one and the
// first of the next, which yields triangles without area. A first strip of 4 takes places 0 to 4
// with its closing repeat; the next puts its opening repeat at 5, its vertices at 6 to 9 and its
// closing repeat at 10.
void BufferedRenderer::queueChunk(const Vertex* source, int n, video::E_PRIMITIVE_TYPE type)
{
    int cur = getVertexCount();
    int idx = getIndexCount();
    int need = cur + n + 2;
    // Indexed triangles before this draw may have used more indices than vertices: the indices
    // must fit as well as the vertices, or the batch goes out first.
    if (!(need < m_capacity && idx + n + 2 <= getIndexRoom() && need <= MaxBatchVertices && type == getPrimitiveType()))
    {
        // The flush comes before the type changes, because it draws the queued vertices with the
        // type they were queued under. The positions are then read again, as they have gone back
        // to zero.
        flush();
        m_primitives.setPrimitiveType(type);
        cur = getVertexCount();
        idx = getIndexCount();
        need = cur + n + 2;
    }
    if (need > m_capacity)
    {
        // A need above the capacity also failed the test above, so the batch is already flushed
        // and replacing its arrays loses nothing. If memory is short, this draw is dropped and the
        // batch stays valid.
        grow(need);
        if (need > m_capacity)
            return;
    }
    const bool strip = type == video::EPT_TRIANGLE_STRIP;
    if (cur > 0 && strip)
    {
        // The opening repeat is needed only behind an earlier strip; at the start of a batch there
        // is nothing to join to.
        m_vertices[cur] = source[0];
        m_indices[idx++] = static_cast<std::uint16_t>(cur++);
    }
    for (int i = 0; i < n; ++i)
        m_indices[idx++] = static_cast<std::uint16_t>(cur + i);
    std::memcpy(m_vertices + cur, source, static_cast<std::size_t>(n) * sizeof(Vertex));
    cur += n;
    if (strip)
    {
        m_vertices[cur] = source[n - 1];
        m_indices[idx++] = static_cast<std::uint16_t>(cur++);
    }
    finishQueue(cur, idx);
}

void BufferedRenderer::queueIndexedTriangles(const boost::intrusive_ptr<video::CVertexStreams>& source,
                                             const std::uint16_t* indices, int count)
{
    int n = 0;
    const Vertex* vertices = source_vertices(source, n);
    queueIndexed(vertices, n, indices, count);
}

void BufferedRenderer::queueIndexed(const Vertex* source, int n, const std::uint16_t* indices, int count)
{
    if (!source || n <= 0 || !indices || count <= 0 || !m_streams)
        return;
    // Indices past the source would draw vertices of other draws (or beyond the array).
    for (int k = 0; k < count; ++k)
        if (indices[k] >= n)
            return;
    if (n > MaxBatchVertices || count > MaxBatchVertices)
    {
        // Too many vertices for one batch: the triangles go out as plain lists of whole
        // triangles, a batch at a time.
        const int triangles = count / 3;
        // Holds 85 triangles with their indices resolved. Since 255 is a multiple of 3, the buffer
        // can only fill up at the end of a triangle.
        Vertex piece[kMaskChunk];
        int filled = 0;
        for (int t = 0; t < triangles; ++t)
        {
            for (int c = 0; c < 3; ++c)
                piece[filled++] = source[indices[3 * t + c]];
            if (filled == kMaskChunk || t + 1 == triangles)
            {
                queueVertices(piece, filled, video::EPT_TRIANGLES);
                filled = 0;
            }
        }
        return;
    }
    int cur = getVertexCount();
    int idx = getIndexCount();
    // Vertices and indices are both measured against the vertex capacity here. A batch of another
    // primitive type has to go out as well, because one draw has one type.
    if (!(cur + n < m_capacity && idx + count <= m_capacity && cur + n <= MaxBatchVertices &&
          getPrimitiveType() == video::EPT_TRIANGLES))
    {
        flush();
        m_primitives.setPrimitiveType(video::EPT_TRIANGLES);
        cur = getVertexCount();
        idx = getIndexCount();
    }
    // One capacity covers both arrays, so the larger demand decides: a quad in an empty batch has
    // 4 vertices but 6 indices and needs 6.
    const int need = std::max(cur + n, idx + count);
    if (need > m_capacity)
    {
        grow(need);
        if (need > m_capacity)
            return;
    }
    // The source counts its vertices from 0, so each index is moved up by the number already
    // queued. Behind 4 queued vertices the quad 0 1 2 1 2 3 becomes 4 5 6 5 6 7.
    for (int k = 0; k < count; ++k)
        m_indices[idx + k] = static_cast<std::uint16_t>(cur + indices[k]);
    std::memcpy(m_vertices + cur, source, static_cast<std::size_t>(n) * sizeof(Vertex));
    finishQueue(cur + n, idx + count);
}

void BufferedRenderer::flush()
{
    // Draws the queue with the blend mode, texture and pass state in force now, not those at the
    // time of queueing. An empty queue returns early, which makes repeated flushes cheap.
    if (!m_driver || !m_streams || m_streams->getVertexCount() == 0)
        return;
    // Glyphs written into the atlases this frame reach their textures before they are drawn.
    texture_cache::unlock_all(m_context);
    material_entry* entry = &entryFor(m_blend_mode);
    if (m_wire_frame)
    {
        // This slot is taken directly, without the fallback of entryFor, so an unfilled slot draws
        // nothing. The edits stay in the pass after the draw.
        entry = &m_materials[WireFrameBlendMode];
        edit_pass(passOf(*entry), [](video::detail::renderpass::SRenderState& s) {
            s.setBlendEnable(false);
            s.setDepthTestEnable(false);
            s.setPolygonModeFront(video::EPM_LINE);
            s.setPolygonModeBack(video::EPM_LINE);
            s.LineWidth = 1.0f;
        });
        m_driver->setColorMask(true, true, true, true);
    }
    // Without the effect there is nothing to draw with: the batch is dropped.
    if (entry->material)
    {
        // 0xFFFF is treated as a parameter the effect does not have, and such a parameter is
        // skipped.
        if (entry->texture_parameter != 0xFFFF)
            entry->material->setParameter(entry->texture_parameter, 0, m_texture);
        if (entry->diffuse_parameter != 0xFFFF && m_texture)
        {
            // Alpha-only textures draw as white with their alpha.
            const bool alpha_only = m_texture->getPixelFormat() == video::EPF_A8;
            entry->material->setParameterCvt(entry->diffuse_parameter, 0,
                                             alpha_only ? video::SColorf(1, 1, 1, 0) : video::SColorf(0, 0, 0, 0));
        }
        m_driver->setMaterial(entry->material, entry->material->getTechnique(), nullptr);
        m_driver->draw(m_streams, m_primitives, nullptr, nullptr);
    }
    // The queue is emptied even when nothing could be drawn, so a missing effect does not let
    // vertices pile up.
    clear();
}

// Switches between no mask (0), writing a mask into the depth buffer (1) and drawing only where
// the mask was written (2). It edits the pass of the current blend mode, so the mode must be set
// first, and it acts on whatever is drawn next, so earlier vertices must already be flushed. Other
// values change nothing.
void BufferedRenderer::applyMaskState(int kind)
{
    if (!m_driver)
        return;
    video::SRenderPass* pass = passOf(entryFor(m_blend_mode));
    switch (kind)
    {
    case 0:
        edit_pass(pass, [](video::detail::renderpass::SRenderState& s) {
            s.setDepthTestEnable(false);
            s.setDepthMask(false);
        });
        m_driver->setColorMask(true, true, true, true);
        break;
    case 1:
        edit_pass(pass, [](video::detail::renderpass::SRenderState& s) {
            s.setDepthTestEnable(true);
            s.setDepthFunc(video::ECF_LEQUAL);
            s.setDepthMask(true);
            s.setBlendEnable(false);
        });
        m_driver->setColorMask(false, false, false, false);
        break;
    case 2:
        edit_pass(pass, [](video::detail::renderpass::SRenderState& s) {
            s.setDepthTestEnable(true);
            s.setDepthFunc(video::ECF_EQUAL);
            s.setDepthMask(false);
            s.setBlendEnable(true);
        });
        m_driver->setColorMask(true, true, true, true);
        break;
    default:
        break;
    }
}

// ---- render_handler_korin ---------------------------------------------------------------------

namespace {
// One byte for each pixel of a 4 by 4 bitmap. Solid fills, lines and mask triangles draw with this
// texture, so they can go through the same textured effect as bitmaps.
const std::uint8_t kWhitePixels[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                       255, 255, 255, 255, 255, 255, 255, 255};
} // namespace

render_handler_korin::render_handler_korin(video::IVideoDriver* driver)
    : m_driver(driver), m_driver_reference(driver), m_batch(driver), m_white(driver, 4, 4, kWhitePixels)
{
    m_pixel_snap = true;
    // The streams and their buffer come first, as grow_scratch does nothing without a buffer.
    m_scratch_streams = make_vertex_streams(driver, m_scratch_buffer);
    grow_scratch(kScratchVertices);

    struct technique_entry
    {
        int index;
        const char* name;
    };
    // The index is the blend mode and the slot in the batch, the name a technique of the effect.
    // Modes left out fall back to slot 0 in entryFor, so slot 0 has to be in this table.
    static const technique_entry techniques[] = {{0, "default"},  {1, "default"},  {3, "multiply"}, {4, "screen"},
                                                 {13, "overlay"}, {15, "default"}, {16, "default"}};
    boost::intrusive_ptr<video::CMaterialRenderer> renderer;
    if (m_driver)
    {
        const collada::CColladaDatabase database(kEffectFile);
        if (database.isValid())
            renderer = database.constructEffect(m_driver, kEffectName);
    }
    if (!renderer)
    {
        log_error("cannot load the effect %s of %s: SWF movies draw nothing\n", kEffectName, kEffectFile);
        return;
    }
    for (const technique_entry& t : techniques)
    {
        material_entry& entry = m_batch.slot(t.index);
        entry.material = video::CMaterial::allocate(renderer, nullptr);
        if (!entry.material)
            continue;
        entry.renderer = renderer;
        entry.texture_parameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
        entry.diffuse_parameter = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
        const std::uint8_t technique = renderer->getTechniqueID(t.name);
        // 255 is the answer for a name the effect lacks; that slot is still filled and draws with
        // technique 0.
        if (technique == 255)
            log_error("unsupported blend mode technique: %s\n", t.name);
        entry.material->setBaseTechnique(technique == 255 ? 0 : technique);
    }
}

// Members go in reverse order: the white bitmap takes its texture out of the texture manager,
// then the scratch and batch buffers and the materials go, and the driver reference last.
render_handler_korin::~render_handler_korin() = default;

// Gives the scratch array at least the wanted room without keeping its contents, so callers grow
// first and write afterwards. On failure the old array stays, and callers must compare
// m_scratch_capacity before writing. Pointers into m_scratch do not survive a call that grows it.
void render_handler_korin::grow_scratch(int need)
{
    if (need <= m_scratch_capacity || !m_scratch_buffer)
        return;
    std::uint8_t* block = new_array(static_cast<std::size_t>(need) * sizeof(Vertex));
    if (!block)
        return;
    m_scratch_buffer->reset(static_cast<std::uint32_t>(need * sizeof(Vertex)), block, true);
    m_scratch = reinterpret_cast<Vertex*>(block);
    m_scratch_capacity = need;
    if (m_scratch_streams)
        m_scratch_streams->updateHomogeneityInternal(false);
}

void render_handler_korin::set_scratch_count(int count)
{
    if (m_scratch_streams)
        m_scratch_streams->setVertexCount(static_cast<std::uint32_t>(count));
}

// Applies the current matrix in place to x and y only; z keeps the mask depth the caller wrote.
void render_handler_korin::transform_scratch(int count)
{
    for (int i = 0; i < count; ++i)
        transform_point(m_matrix, m_scratch[i].m_x, m_scratch[i].m_y, m_scratch[i].m_x, m_scratch[i].m_y);
}

// ---- bitmaps ----

bitmap_info* render_handler_korin::create_bitmap_info_empty()
{
    return new (swf::MEMHINT_DEFAULT) bitmap_info_ogl(m_driver);
}

bitmap_info* render_handler_korin::create_bitmap_info_alpha(int width, int height, std::uint8_t* data)
{
    return new (swf::MEMHINT_DEFAULT) bitmap_info_ogl(m_driver, width, height, static_cast<const std::uint8_t*>(data));
}

bitmap_info* render_handler_korin::create_bitmap_info_rgb(image_rgb* image)
{
    return new (swf::MEMHINT_DEFAULT) bitmap_info_ogl(m_driver, image);
}

bitmap_info* render_handler_korin::create_bitmap_info_rgba(image_rgba* image)
{
    return new (swf::MEMHINT_DEFAULT) bitmap_info_ogl(m_driver, image);
}

bitmap_info* render_handler_korin::create_bitmap_info_texture(video::ITexture* texture)
{
    return new (swf::MEMHINT_DEFAULT) bitmap_info_ogl(m_driver, texture);
}

bitmap_info* render_handler_korin::create_bitmap_info_native(int width, int height, const membuf* data)
{
    bitmap_info* bitmap = new (swf::MEMHINT_DEFAULT) bitmap_info_ogl(m_driver, width, height, data);
    // The data was handed over: without a bitmap to keep it, it goes now.
    if (!bitmap)
        delete_internal(data);
    return bitmap;
}

bitmap_info* render_handler_korin::create_bitmap_info_target(int width, int height)
{
    return new (swf::MEMHINT_DEFAULT) bitmap_info_ogl(m_driver, width, height);
}

// ---- the frame ----

void render_handler_korin::begin_display(rgba, int vx, int vy, int vw, int vh, float x0, float x1, float y0, float y1)
{
    // Absolute values, because either axis of the frame may run backwards. is_visible measures
    // bounds against these two sizes.
    m_world_width = std::fabs(x1 - x0);
    m_world_height = std::fabs(y1 - y0);
    if (!m_driver)
        return;
    // The host's transforms, batching option and render state are kept here and put back by
    // end_display, so the two calls belong together and a second begin_display before the end
    // would overwrite them.
    m_saved_transforms[0] = m_driver->getTransform(video::ETS_PROJECTION);
    m_saved_transforms[1] = m_driver->getTransform(video::ETS_VIEW);
    m_saved_transforms[2] = m_driver->getTransform(video::ETS_WORLD);
    m_saved_batching = (m_driver->getOptions() & video::EVDO_BATCHING) != 0;
    m_driver->getRenderState(m_saved_render_state);
    if (video::IRenderTarget* target = m_driver->getCurrentRenderTarget())
        target->setViewport(core::rect<std::int32_t>(vx, vy, vx + vw, vy + vh));
    // Anything still queued from before is discarded, not drawn, since it was meant for another
    // frame's transforms.
    m_batch.clear();

    m_driver->setColorMask(true, true, true, true);
    // Pass state outlives the draw that set it, so blending, depth testing and polygon fill are
    // put back to what unmasked drawing expects, whatever wire-frame or mask drawing left behind.
    edit_pass(BufferedRenderer::passOf(m_batch.slot(0)), [](video::detail::renderpass::SRenderState& s) {
        s.setBlendEnable(true);
        s.setDepthTestEnable(false);
        s.setPolygonModeFront(video::EPM_FILL);
        s.setPolygonModeBack(video::EPM_FILL);
    });
    m_driver->setOption(video::EVDO_BATCHING, false);
    m_driver->clearBuffers(2);

    // Each frame starts without masks and at depth 0. The lists are emptied but not removed, so a
    // later mask at the same level reuses them.
    m_mask_level = 0;
    m_depth = 0.0f;
    for (int i = 0; i < m_mask_lists.size(); ++i)
        m_mask_lists[i].resize(0);

    core::CMatrix4<float> projection(core::EM4CONST_NOTHING);
    core::CMatrix4<float> view(core::EM4CONST_NOTHING);
    // The matrices are constructed with EM4CONST_NOTHING, so all 16 elements are cleared before
    // the few that matter are set.
    for (int i = 0; i < 16; ++i)
        projection[i] = view[i] = 0.0f;
    // Turns y over and maps z from -1..1 to 0..1.
    projection[0] = 1.0f;
    projection[5] = -1.0f;
    projection[10] = 0.5f;
    projection[14] = 0.5f;
    projection[15] = 1.0f;
    // The frame rectangle onto -1..1.
    view[0] = 2.0f / (x1 - x0);
    view[5] = 2.0f / (y1 - y0);
    // Together with the projection this makes a higher vertex z come out as a smaller depth: z 0
    // gives 0.5, and z 0.001 gives -0.001 * 0.5 + 0.5 = 0.4995. A later mask, which has a higher
    // m_depth, thereby passes the less-or-equal test over earlier ones.
    view[10] = -1.0f;
    // For a frame from 0 to 8000 the scale is 2 / 8000 = 0.00025 and this offset is -1, so x = 0
    // lands on -1 and x = 8000 on 1.
    view[12] = -(x1 + x0) / (x1 - x0);
    view[13] = -(y1 + y0) / (y1 - y0);
    view[14] = -0.0f;
    view[15] = 1.0f;
    m_display_transforms[0] = projection;
    m_display_transforms[1] = view;
    m_display_transforms[2] = core::CMatrix4<float>();
    end_display_callback();
}

// Installs the movie's three transforms. begin_display uses it for the first setting, and it can
// be called again after other drawing has changed them.
void render_handler_korin::end_display_callback()
{
    if (!m_driver)
        return;
    m_driver->setTransform(video::ETS_PROJECTION, m_display_transforms[0]);
    m_driver->setTransform(video::ETS_VIEW, m_display_transforms[1]);
    m_driver->setTransform(video::ETS_WORLD, m_display_transforms[2]);
}

// Draws what the movie has queued so far, so that it lies beneath anything drawn directly
// afterwards and still uses the movie's transforms.
void render_handler_korin::begin_display_callback() { m_batch.flush(); }

void render_handler_korin::end_display()
{
    // The last batch needs the movie's transforms and state, so it goes out before the host's are
    // restored.
    m_batch.flush();
    if (!m_driver)
        return;
    m_driver->setTransform(video::ETS_PROJECTION, m_saved_transforms[0]);
    m_driver->setTransform(video::ETS_VIEW, m_saved_transforms[1]);
    m_driver->setTransform(video::ETS_WORLD, m_saved_transforms[2]);
    m_driver->setOption(video::EVDO_BATCHING, m_saved_batching);
    m_driver->setRenderState(m_saved_render_state);
}

void render_handler_korin::set_context(player_context* context)
{
    m_context = context;
    // The batch keeps its own copy of the pointer because flush() hands it to the texture cache.
    m_batch.setContext(context);
}

void render_handler_korin::set_blend_mode(blend_mode::id mode)
{
    // While a mask is being submitted the mask mode stays in force, whatever the mask's shapes ask
    // for; process_mask_intersection recognises a submission by this mode, and end_submit_mask
    // leaves it.
    if (m_batch.getBlendMode() == BufferedRenderer::MaskBlendMode)
        return;
    if (mode < 0 || mode >= BufferedRenderer::MaterialCount)
        mode = 0;
    // Under a mask the depth settings sit in the pass of the current mode. They are taken off the
    // old mode's pass here and put on the new one below, after the vertices queued under the old
    // settings have been drawn.
    if (m_mask_level > 0)
    {
        m_batch.flush();
        m_batch.applyMaskState(0);
    }
    if (mode != m_batch.getBlendMode())
        m_batch.flush();
    m_batch.setBlendMode(mode);
    if (m_mask_level > 0)
        m_batch.applyMaskState(2);
}

void render_handler_korin::set_target(bitmap_info* bitmap)
{
    if (!m_driver)
        return;
    if (!bitmap)
    {
        // Only what set_target pushed comes off: the host's own targets stay.
        if (m_target_pushes > 0)
        {
            m_batch.flush();
            m_driver->popRenderTarget();
            --m_target_pushes;
        }
        return;
    }
    bitmap_info_ogl* ogl = dynamic_cast<bitmap_info_ogl*>(bitmap);
    if (!ogl || !ogl->get_render_target())
        return;
    // Queued vertices belong to the target that was current when they were queued. Only a push
    // that succeeded is counted, which keeps later pops matched to it.
    m_batch.flush();
    if (m_driver->pushRenderTarget(boost::intrusive_ptr<video::IRenderTarget>(ogl->get_render_target())))
        ++m_target_pushes;
}

bool render_handler_korin::is_visible(const rect& bound)
{
    // Tests the bound against the area from 0 to the world size on both axes, using its
    // coordinates as given without applying the matrix. The comparisons are strict, so a bound
    // that merely touches an edge counts as visible.
    return !(m_world_width < bound.m_x_min || bound.m_x_max < 0.0f || bound.m_y_max < 0.0f ||
             m_world_height < bound.m_y_min);
}

void render_handler_korin::reset()
{
    if (m_driver)
        m_driver->setMaterial(nullptr, 255, nullptr);
    m_batch.releaseTexture();
    // Runs after releaseTexture, whose flush may set the texture in a material once more; clearing
    // the parameters earlier could leave that reference behind.
    for (int i = 0; i < BufferedRenderer::MaterialCount; ++i)
    {
        material_entry& entry = m_batch.slot(i);
        if (entry.material && entry.texture_parameter != 0xFFFF)
            entry.material->setParameter(entry.texture_parameter, 0, boost::intrusive_ptr<video::ITexture>());
    }
}

// ---- styles ----

void render_handler_korin::fill_style_disable(int fill_side)
{
    if (fill_side >= 0 && fill_side < 2)
        m_fill_styles[fill_side].m_mode = style::DISABLED;
}

void render_handler_korin::fill_style_color(int fill_side, const rgba& color)
{
    if (fill_side < 0 || fill_side >= 2)
        return;
    style& s = m_fill_styles[fill_side];
    s.m_bitmap = &m_white;
    s.m_bitmap_matrix = matrix();
    s.m_color_transform = m_cxform;
    s.m_color_transform.clamp();
    // The colour transform is applied when the style is set, so changing m_cxform later does not
    // affect a style already chosen. The same holds for bitmap fills and lines.
    s.m_color = m_cxform.transform(color);
    s.m_mode = style::COLOR;
}

void render_handler_korin::fill_style_bitmap(int fill_side, bitmap_info* bitmap, const matrix& m, bitmap_wrap_mode wrap)
{
    if (fill_side < 0 || fill_side >= 2)
        return;
    style& s = m_fill_styles[fill_side];
    s.m_mode = wrap == 0 ? style::BITMAP_WRAP : style::BITMAP_CLAMP;
    s.m_bitmap = bitmap;
    s.m_bitmap_matrix = m;
    s.m_color_transform = m_cxform;
    s.m_color_transform.clamp();
    // Bitmaps are tinted by the multipliers alone; offsets never brighten them.
    const cxform& c = s.m_color_transform;
    s.m_color = rgba(multiplier_byte(c.m_[0][0]), multiplier_byte(c.m_[1][0]), multiplier_byte(c.m_[2][0]),
                     multiplier_byte(c.m_[3][0]));
}

void render_handler_korin::line_style_color(rgba color)
{
    m_line_style.m_mode = style::COLOR;
    m_line_style.m_color = m_cxform.transform(color);
}

// ---- drawing ----

bool render_handler_korin::build_fill(const void* coords, int n)
{
    // Fills the scratch array for the mesh methods: position, mask depth, texture coordinates and
    // colour, with the style of side 0. False means there is nothing to draw, which includes a
    // fully transparent colour. Binding the texture may flush the batch, but the new vertices are
    // not queued yet.
    const style& s = m_fill_styles[0];
    if (!coords || n <= 0 || s.m_color.m_a == 0)
        return false;
    grow_scratch(n + 2);
    if (n + 2 > m_scratch_capacity)
        return false;
    const float* xy = static_cast<const float*>(coords);
    for (int i = 0; i < n; ++i)
    {
        m_scratch[i].m_x = xy[2 * i];
        m_scratch[i].m_y = xy[2 * i + 1];
        m_scratch[i].m_z = m_depth;
    }
    if (s.m_mode == style::COLOR)
    {
        m_white.layout();
        m_batch.bindTexture(m_white.get_texture());
        for (int i = 0; i < n; ++i)
            m_scratch[i].m_u = m_scratch[i].m_v = 0.0f;
    }
    else if (s.m_mode == style::BITMAP_WRAP || s.m_mode == style::BITMAP_CLAMP)
    {
        bitmap_info_ogl* bitmap = dynamic_cast<bitmap_info_ogl*>(s.m_bitmap);
        video::ITexture* texture = nullptr;
        if (bitmap)
        {
            bitmap->layout();
            texture = bitmap->get_texture();
        }
        // A fill whose bitmap has no texture binds null, which still sends out what was queued
        // with the previous texture.
        m_batch.bindTexture(texture);
        if (texture)
            set_wrap(texture, s.m_mode == style::BITMAP_WRAP ? video::ETC_REPEAT : video::ETC_CLAMP_TO_EDGE);
        const float w = s.m_bitmap ? static_cast<float>(s.m_bitmap->get_width()) : 0.0f;
        const float h = s.m_bitmap ? static_cast<float>(s.m_bitmap->get_height()) : 0.0f;
        const matrix& b = s.m_bitmap_matrix;
        for (int i = 0; i < n; ++i)
        {
            float u = 0.0f, v = 0.0f;
            // The bitmap matrix takes the shape's own coordinates, before m_matrix is applied, to
            // bitmap pixels, and the division turns them into fractions: pixel 32 of a 128 wide
            // bitmap gives 0.25. A bitmap without size gives 0 instead of a division by zero.
            transform_point(b, xy[2 * i], xy[2 * i + 1], u, v);
            m_scratch[i].m_u = w > 0.0f ? u / w : 0.0f;
            m_scratch[i].m_v = h > 0.0f ? v / h : 0.0f;
        }
    }
    for (int i = 0; i < n; ++i)
    {
        m_scratch[i].m_r = s.m_color.m_r;
        m_scratch[i].m_g = s.m_color.m_g;
        m_scratch[i].m_b = s.m_color.m_b;
        m_scratch[i].m_a = s.m_color.m_a;
    }
    transform_scratch(n);
    set_scratch_count(n);
    return true;
}

void render_handler_korin::draw_mesh_strip(const void* coords, int vertex_count)
{
    if (!build_fill(coords, vertex_count))
        return;
    // True means that the triangles have been dealt with as part of a nested mask and must not be
    // queued. Outside mask submission the answer is false and the strip is drawn normally.
    if (process_mask_intersection(m_scratch, vertex_count, nullptr, 0, video::EPT_TRIANGLE_STRIP))
        return;
    m_batch.queueBuffer(m_scratch_streams, video::EPT_TRIANGLE_STRIP);
}

void render_handler_korin::draw_triangle_list(const void* coords, int vertex_count, const std::uint16_t* indices,
                                              int index_count)
{
    if (indices && index_count > 0)
    {
        // Whole triangles only, each naming vertices of this draw.
        index_count -= index_count % 3;
        for (int k = 0; k < index_count; ++k)
            if (indices[k] >= vertex_count)
                return;
        // Ends a draw that came with only one or two indices. A draw without indices does not get
        // here and goes on as a plain list of its vertices.
        if (index_count == 0)
            return;
    }
    if (!build_fill(coords, vertex_count))
        return;
    if (process_mask_intersection(m_scratch, vertex_count, indices, index_count, video::EPT_TRIANGLES))
        return;
    if (indices && index_count > 0)
        m_batch.queueIndexedTriangles(m_scratch_streams, indices, index_count);
    else
        m_batch.queueBuffer(m_scratch_streams, video::EPT_TRIANGLES);
}

void render_handler_korin::draw_line_strip(const void* coords, int vertex_count)
{
    if (!coords || vertex_count <= 0 || !m_driver)
        return;
    // Lines are drawn at once rather than batched, so earlier fills have to go out first to stay
    // beneath them.
    m_batch.flush();
    const float a = m_matrix.m_[0][0], b = m_matrix.m_[0][1], c = m_matrix.m_[1][0], d = m_matrix.m_[1][1];
    // The mean of the matrix's two row lengths scales the line width, and 20 turns twips into
    // pixels: with a scale of 2 and a width of 40 this is (2 + 2) * 40 * 0.5 / 20 = 4 pixels. The
    // test below raises thinner lines, and NaN, to 1.
    float width = (std::fabs(std::sqrt(a * a + b * b)) + std::fabs(std::sqrt(c * c + d * d))) * m_line_style.m_width *
                  0.5f / 20.0f;
    if (!(width > 1.0f))
        width = 1.0f;
    material_entry& entry = m_batch.entryFor(m_batch.getBlendMode());
    if (!entry.material)
        return;
    edit_pass(BufferedRenderer::passOf(entry), [width](video::detail::renderpass::SRenderState& s) { s.LineWidth = width; });
    m_white.layout();
    // The texture goes straight into the material and the batch's own bound texture stays
    // unchanged; the next flush sets the parameter again from that.
    if (entry.texture_parameter != 0xFFFF)
        entry.material->setParameter(entry.texture_parameter, 0,
                                     boost::intrusive_ptr<video::ITexture>(m_white.get_texture()));
    if (entry.diffuse_parameter != 0xFFFF && m_white.get_texture())
        entry.material->setParameterCvt(entry.diffuse_parameter, 0, video::SColorf(0, 0, 0, 0));
    m_driver->setMaterial(entry.material, entry.material->getTechnique(), nullptr);
    grow_scratch(vertex_count);
    if (vertex_count > m_scratch_capacity)
        return;
    const float* xy = static_cast<const float*>(coords);
    for (int i = 0; i < vertex_count; ++i)
    {
        Vertex& v = m_scratch[i];
        v.m_u = v.m_v = 0.0f;
        v.m_r = m_line_style.m_color.m_r;
        v.m_g = m_line_style.m_color.m_g;
        v.m_b = m_line_style.m_color.m_b;
        v.m_a = m_line_style.m_color.m_a;
        transform_point(m_matrix, xy[2 * i], xy[2 * i + 1], v.m_x, v.m_y);
        v.m_z = m_depth;
    }
    set_scratch_count(vertex_count);
    // There is no index buffer: the vertices are taken in order from the scratch streams, each one
    // after the first adding a segment.
    const video::CPrimitiveStream lines(nullptr, video::EIT_NONE, 0, static_cast<std::uint32_t>(vertex_count), 0,
                                        static_cast<std::uint32_t>(vertex_count), video::EPT_LINE_STRIP);
    m_driver->draw(m_scratch_streams, lines, nullptr, nullptr);
}

void render_handler_korin::draw_bitmap(const matrix& m, bitmap_info* bitmap, const rect& coords, const rect& uv,
                                       rgba color)
{
    if (color.m_a == 0)
        return;
    point p[4];
    transform_point(m, coords.m_x_min, coords.m_y_min, p[0].m_x, p[0].m_y);
    transform_point(m, coords.m_x_max, coords.m_y_min, p[1].m_x, p[1].m_y);
    transform_point(m, coords.m_x_min, coords.m_y_max, p[2].m_x, p[2].m_y);
    // The matrix keeps parallels, so the fourth corner follows from the other three: (0, 0), (10,
    // 0) and (0, 5) give (10, 5).
    p[3].m_x = p[1].m_x + p[2].m_x - p[0].m_x;
    p[3].m_y = p[1].m_y + p[2].m_y - p[0].m_y;

    bitmap_info_ogl* ogl = dynamic_cast<bitmap_info_ogl*>(bitmap);
    video::ITexture* texture = nullptr;
    if (ogl)
    {
        ogl->layout();
        texture = ogl->get_texture();
    }
    if (texture)
        set_wrap(texture, video::ETC_CLAMP);
    m_batch.bindTexture(texture);

    grow_scratch(4);
    if (m_scratch_capacity < 4)
        return;
    const float us[4] = {uv.m_x_min, uv.m_x_max, uv.m_x_min, uv.m_x_max};
    const float vs[4] = {uv.m_y_min, uv.m_y_min, uv.m_y_max, uv.m_y_max};
    for (int i = 0; i < 4; ++i)
    {
        Vertex& v = m_scratch[i];
        v.m_x = p[i].m_x;
        v.m_y = p[i].m_y;
        v.m_z = m_depth;
        v.m_u = us[i];
        v.m_v = vs[i];
        v.m_r = color.m_r;
        v.m_g = color.m_g;
        v.m_b = color.m_b;
        v.m_a = color.m_a;
        // Each corner is rounded on its own after the transform, so two bitmaps sharing an edge
        // still share it. A rotated bitmap can be distorted slightly by this.
        if (m_pixel_snap)
        {
            v.m_x = snap_to_pixel(v.m_x);
            v.m_y = snap_to_pixel(v.m_y);
        }
    }
    set_scratch_count(4);
    static const std::uint16_t quad[6] = {0, 1, 2, 1, 2, 3};
    if (!process_mask_intersection(m_scratch, 4, quad, 6, video::EPT_TRIANGLES))
        m_batch.queueIndexedTriangles(m_scratch_streams, quad, 6);

    if (m_render_cache)
    {
        // Records the quad as it was drawn, after transform and snapping, so the replay in draw()
        // does not apply the matrix again. The scratch vertices are still intact here because
        // queueing copied them.
        render_cache::entry e;
        e.bitmap = bitmap;
        // Red goes into the lowest byte and alpha into the highest: 0x11, 0x22, 0x33, 0x44 pack to
        // 0x44332211. draw() unpacks in the same order.
        e.color_byte = static_cast<std::uint32_t>(color.m_r) | (static_cast<std::uint32_t>(color.m_g) << 8) |
                       (static_cast<std::uint32_t>(color.m_b) << 16) | (static_cast<std::uint32_t>(color.m_a) << 24);
        // The starts are taken before this quad is appended. The indices stay relative to the
        // entry's own first vertex, so the second quad begins at vertex 4 and index 6 but again
        // stores 0 1 2 1 2 3.
        e.first_vertex = static_cast<std::uint32_t>(m_render_cache->positions.size());
        e.vertex_count = 4;
        e.first_index = static_cast<std::uint32_t>(m_render_cache->indices.size());
        e.index_count = 6;
        m_render_cache->entries.push_back(e);
        for (std::uint16_t index : quad)
            m_render_cache->indices.push_back(index);
        for (int i = 0; i < 4; ++i)
        {
            vector3df position;
            position.x = m_scratch[i].m_x;
            position.y = m_scratch[i].m_y;
            position.z = m_scratch[i].m_z;
            m_render_cache->positions.push_back(position);
            vector2df coord;
            coord.x = m_scratch[i].m_u;
            coord.y = m_scratch[i].m_v;
            m_render_cache->tex_coords.push_back(coord);
        }
    }
}

void render_handler_korin::set_render_cache(render_cache* cache)
{
    // From here draw_bitmap records into this cache as well as drawing, until another cache or
    // null is set. A new recording starts empty; null ends recording and leaves the old cache's
    // contents alone.
    m_render_cache = cache;
    if (!cache)
        return;
    cache->entries.resize(0);
    cache->positions.resize(0);
    cache->tex_coords.resize(0);
    cache->indices.resize(0);
}

void render_handler_korin::draw(render_cache* cache)
{
    if (!cache)
        return;
    for (int k = 0; k < cache->entries.size(); ++k)
    {
        const render_cache::entry& e = cache->entries[k];
        // A recording is the player's data: entries outside the arrays are skipped.
        const std::uint64_t vertex_end = static_cast<std::uint64_t>(e.first_vertex) + e.vertex_count;
        // The sums are formed in 64 bits, because a large start plus a count could wrap in 32 bits
        // and pass the range tests below.
        const std::uint64_t index_end = static_cast<std::uint64_t>(e.first_index) + e.index_count;
        if (e.vertex_count == 0 || vertex_end > static_cast<std::uint64_t>(cache->positions.size()) ||
            vertex_end > static_cast<std::uint64_t>(cache->tex_coords.size()) ||
            index_end > static_cast<std::uint64_t>(cache->indices.size()) || e.vertex_count > 0xFFFF)
            continue;
        const std::uint16_t* indices = cache->indices.data() + e.first_index;
        bool inside = true;
        // Indices count from the entry's first vertex, so they are held against its own vertex
        // count, not the size of the whole array.
        for (std::uint32_t i = 0; i < e.index_count; ++i)
            inside = inside && indices[i] < e.vertex_count;
        if (!inside)
            continue;
        bitmap_info_ogl* ogl = dynamic_cast<bitmap_info_ogl*>(e.bitmap);
        m_batch.bindTexture(ogl ? ogl->get_texture() : nullptr);
        const int n = static_cast<int>(e.vertex_count);
        grow_scratch(n);
        if (n > m_scratch_capacity)
            return;
        for (int i = 0; i < n; ++i)
        {
            const vector3df& position = cache->positions[static_cast<int>(e.first_vertex) + i];
            const vector2df& coord = cache->tex_coords[static_cast<int>(e.first_vertex) + i];
            Vertex& v = m_scratch[i];
            v.m_x = position.x;
            v.m_y = position.y;
            // Under a mask only vertices at the mask's exact depth pass the equal test, so the
            // depth in force now replaces the recorded one, which may come from another mask or
            // none.
            v.m_z = m_mask_level > 0 ? m_depth : position.z;
            v.m_u = coord.x;
            v.m_v = coord.y;
            v.m_r = static_cast<std::uint8_t>(e.color_byte);
            v.m_g = static_cast<std::uint8_t>(e.color_byte >> 8);
            v.m_b = static_cast<std::uint8_t>(e.color_byte >> 16);
            v.m_a = static_cast<std::uint8_t>(e.color_byte >> 24);
        }
        set_scratch_count(n);
        if (!process_mask_intersection(m_scratch, n, indices, static_cast<int>(e.index_count), video::EPT_TRIANGLES))
            m_batch.queueIndexedTriangles(m_scratch_streams, indices, static_cast<int>(e.index_count));
    }
}

// ---- masks ----

void render_handler_korin::begin_submit_mask()
{
    // Opens a mask. The calls go in this order: begin_submit_mask, the mask's shapes,
    // end_submit_mask, the content to be clipped, disable_mask. Content queued earlier is drawn
    // first, before the depth and colour settings change.
    m_batch.flush();
    // The depth rises with each mask and is not lowered when one ends, so every mask in a frame
    // has its own value and the traces of earlier masks fail the equal test.
    m_depth += 0.001f;
    ++m_mask_level;
    m_batch.setBlendMode(BufferedRenderer::MaskBlendMode);
    // Level 1 uses list 0, level 2 list 1 and so on; the lists are added the first time a level is
    // reached.
    while (m_mask_lists.size() < m_mask_level)
        m_mask_lists.push_back(array<point>());
    m_batch.applyMaskState(1);
}

// Collects the triangles of a mask shape, in transformed coordinates. At level 1 they are
// remembered for masks nested inside and the caller draws them, hence false. Deeper down they are
// cut against the enclosing mask and only the result is stored, for end_submit_mask to draw, hence
// true.
bool render_handler_korin::process_mask_intersection(Vertex* v, int vertex_count, const std::uint16_t* indices,
                                                     int index_count, video::E_PRIMITIVE_TYPE type)
{
    if (m_mask_level <= 0 || m_batch.getBlendMode() != BufferedRenderer::MaskBlendMode || vertex_count <= 2 ||
        m_mask_lists.size() < m_mask_level)
        return false;
    m_triangle_points.resize(0);
    if (type == video::EPT_TRIANGLE_STRIP)
    {
        // Unrolls the strip into separate triangles: 4 vertices give 0 1 2 and 1 2 3, six points
        // in all.
        for (int i = 2; i < vertex_count; ++i)
            for (int k = i - 2; k <= i; ++k)
                m_triangle_points.push_back(point(v[k].m_x, v[k].m_y));
    }
    else if (indices && index_count > 0)
    {
        const int count = index_count - index_count % 3;
        for (int k = 0; k < count; ++k)
        {
            // Answering true makes the caller drop the whole draw, and nothing of it has reached a
            // mask list yet.
            if (indices[k] >= vertex_count)
                return true;
            m_triangle_points.push_back(point(v[indices[k]].m_x, v[indices[k]].m_y));
        }
    }
    else
    {
        const int count = vertex_count - vertex_count % 3;
        for (int k = 0; k < count; ++k)
            m_triangle_points.push_back(point(v[k].m_x, v[k].m_y));
    }
    if (m_mask_level == 1)
    {
        array<point>& list = m_mask_lists[0];
        for (int i = 0; i < m_triangle_points.size(); ++i)
            list.push_back(m_triangle_points[i]);
        return false;
    }
    // The enclosing mask's list already holds its own intersection with the levels outside it, so
    // cutting against this one list clips to all of them. At level 2 the outer list is 0 and the
    // inner one 1.
    const array<point>& outer = m_mask_lists[m_mask_level - 2];
    array<point>& inner = m_mask_lists[m_mask_level - 1];
    for (int t = 0; t + 2 < m_triangle_points.size(); t += 3)
    {
        for (int m = 0; m + 2 < outer.size(); m += 3)
        {
            m_intersection.resize(0);
            m_intersector.process(&m_triangle_points[t], &outer[m], m_intersection);
            // The intersection's points are read as a strip: 4 points add two triangles, and fewer
            // than 3, as when the triangles do not overlap, add none.
            for (int k = 2; k < m_intersection.size(); ++k)
            {
                inner.push_back(m_intersection[k - 2]);
                inner.push_back(m_intersection[k - 1]);
                inner.push_back(m_intersection[k]);
            }
        }
    }
    return true;
}

// Draws a stored mask list at the current depth with whatever pass state the caller has set. The
// points were transformed when they were collected, so the matrix is not applied again. The flush
// at the end makes sure they go out before the caller changes that state.
void render_handler_korin::draw_mask_triangles(const array<point>& triangles)
{
    m_white.layout();
    m_batch.bindTexture(m_white.get_texture());
    grow_scratch(kScratchVertices);
    if (m_scratch_capacity < kMaskChunk)
        return;
    int filled = 0;
    const int count = triangles.size() - triangles.size() % 3;
    for (int i = 0; i < count; ++i)
    {
        Vertex& v = m_scratch[filled++];
        v.m_r = v.m_g = v.m_b = v.m_a = 255;
        v.m_x = triangles[i].m_x;
        v.m_y = triangles[i].m_y;
        v.m_z = m_depth;
        // Sends a full chunk or the remainder: 300 points go out as 255 and 45, both whole
        // triangles.
        if (filled == kMaskChunk || i + 1 == count)
        {
            set_scratch_count(filled);
            m_batch.queueBuffer(m_scratch_streams, video::EPT_TRIANGLES);
            filled = 0;
        }
    }
    m_batch.flush();
}

void render_handler_korin::end_submit_mask()
{
    // A level 1 mask was drawn while its shapes came in; a nested one has only been collected, so
    // its intersection is written to the depth buffer now.
    if (m_mask_level > 1 && m_mask_level <= m_mask_lists.size())
        draw_mask_triangles(m_mask_lists[m_mask_level - 1]);
    m_batch.flush();
    // The mode changes only after the flush, as the mask's vertices need the mask state. It must
    // change before applyMaskState, which edits the pass of the current mode and would otherwise
    // set up the mask's slot instead of the content's.
    m_batch.setBlendMode(0);
    m_batch.applyMaskState(2);
}

void render_handler_korin::set_pass_state(video::SRenderPass* pass, bool depth_test, int depth_func, bool depth_mask,
                                          bool blend)
{
    edit_pass(pass, [=](video::detail::renderpass::SRenderState& s) {
        s.setDepthTestEnable(depth_test);
        s.setDepthFunc(static_cast<video::E_COMPARE_FUNC>(depth_func));
        s.setDepthMask(depth_mask);
        s.setBlendEnable(blend);
    });
}

void render_handler_korin::disable_mask()
{
    // Without a mask in force there is nothing to end.
    if (m_mask_level <= 0)
        return;
    // The clipped content still needs the equal-depth test, so it is drawn before that state is
    // taken off.
    m_batch.flush();
    --m_mask_level;
    m_batch.applyMaskState(0);
    // With the level already lowered, this index is the list of the mask that just ended: going
    // from level 2 to 1 empties list 1 and keeps the outer mask in list 0.
    if (m_mask_level < m_mask_lists.size())
        m_mask_lists[m_mask_level].resize(0);
    if (m_mask_level == 0 || !m_driver)
        return;
    // The enclosing mask is the clip again: its triangles are drawn once more at the current
    // (deepest) depth.
    video::SRenderPass* pass = BufferedRenderer::passOf(m_batch.entryFor(m_batch.getBlendMode()));
    // Content drawn from now on carries the current m_depth, while the outer mask was written at a
    // smaller one. If the outer mask was at 0.001 and the inner at 0.002, the outer triangles are
    // written again at 0.002, so that content at 0.002 passes the equal test across the whole
    // outer mask.
    set_pass_state(pass, true, video::ECF_LEQUAL, true, false);
    m_driver->setColorMask(false, false, false, false);
    draw_mask_triangles(m_mask_lists[m_mask_level - 1]);
    // Set only after draw_mask_triangles has flushed; otherwise the mask triangles themselves
    // would be drawn with colour.
    set_pass_state(pass, true, video::ECF_EQUAL, false, true);
    m_driver->setColorMask(true, true, true, true);
}

// The pointer must really be a video::IVideoDriver, as the cast cannot check it. Null is accepted
// and gives a handler that draws nothing.
render_handler_korin* create_render_handler_korin(void* driver)
{
    return new (swf::MEMHINT_DEFAULT) render_handler_korin(static_cast<video::IVideoDriver*>(driver));
}

void destroy_render_handler_korin(render_handler_korin* handler)
{
    // Matches the allocation in create_render_handler_korin, so a handler from there has to be
    // released here and not with a plain delete.
    if (handler)
        delete_internal(handler);
}

} // namespace reel
