#pragma once
// The player's render handler on the engine's video driver. Every SWF draw is transformed on the
// CPU and queued in one batch (BufferedRenderer) that goes to the driver in a single call when
// the texture, the blend mode or the primitive type changes, when it is full, or at the end of
// the frame. Blend modes are techniques of one effect read from "reel_effects.bdae"; masks are
// cut with the depth buffer, nested masks intersected on the CPU.

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/matrix4.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/glu_tesselate.h"
#include "src/libs/reel/src/reel_bitmap_info_ogl.h"
#include "src/libs/reel/src/render.h"

namespace korin {
namespace video {
class CMaterial;
class CMaterialRenderer;
class CVertexStreams;
class IBuffer;
class ITexture;
struct SRenderPass;
} // namespace video
} // namespace korin

namespace reel {

// The one vertex format of SWF drawing: texture coordinates, colour, position (twips, after the
// shape's matrix; z is the mask depth).
struct Vertex
{
    float m_u;
    float m_v;
    std::uint8_t m_r;
    std::uint8_t m_g;
    std::uint8_t m_b;
    std::uint8_t m_a;
    float m_x;
    float m_y;
    float m_z;
};
static_assert(sizeof(Vertex) == 24, "a vertex is 24 bytes");
static_assert(offsetof(Vertex, m_r) == 8 && offsetof(Vertex, m_x) == 12, "texture coordinates, colour, position");

// A blend mode's material: null for a blend mode drawn with entry 0.
struct material_entry
{
    boost::intrusive_ptr<korin::video::CMaterialRenderer> renderer;
    boost::intrusive_ptr<korin::video::CMaterial> material;
    std::uint16_t texture_parameter = 0xFFFF;
    std::uint16_t diffuse_parameter = 0xFFFF;
};

class BufferedRenderer
{
public:
    // Blend modes 0 to 14 of the format, 15 while a mask is submitted, 16 the wire frame.
    static constexpr int MaterialCount = 17;
    static constexpr int MaskBlendMode = 15;
    static constexpr int WireFrameBlendMode = 16;
    // 16-bit indices address this many vertices of one batch.
    static constexpr int MaxBatchVertices = 65535;
    // The index array holds this many indices per vertex of capacity.
    static constexpr int IndicesPerVertex = 2;

    explicit BufferedRenderer(korin::video::IVideoDriver* driver);
    ~BufferedRenderer();
    BufferedRenderer(const BufferedRenderer&) = delete;
    BufferedRenderer& operator=(const BufferedRenderer&) = delete;

    // Appends every vertex of the source (the Vertex layout) as a strip or a list. Strips of one
    // batch are joined by degenerate triangles.
    void queueBuffer(const boost::intrusive_ptr<korin::video::CVertexStreams>& source,
                     korin::video::E_PRIMITIVE_TYPE type);
    // Appends the source's vertices and `count` indices into them (triangles).
    void queueIndexedTriangles(const boost::intrusive_ptr<korin::video::CVertexStreams>& source,
                               const std::uint16_t* indices, int count);
    // Draws the batch, if any, and empties it.
    void flush();
    // 0 no mask, 1 submitting a mask, 2 drawing under a mask: on the current material's pass.
    void applyMaskState(int kind);
    // Flushes when the texture changes; the batch then draws with this one.
    void bindTexture(korin::video::ITexture* texture);
    void setBufferCapacity(int mode, int capacity);
    // Forgets what is queued (the frame starts).
    void clear();
    // Lets go of the current texture, drawing what uses it first.
    void releaseTexture();

    void setWireFrame(bool on) { m_wire_frame = on; }
    bool getWireFrame() const { return m_wire_frame; }
    void setContext(player_context* context) { m_context = context; }
    void setBlendMode(int mode) { m_blend_mode = mode; }
    int getBlendMode() const { return m_blend_mode; }

    // Entry `index` as made (may be empty).
    material_entry& slot(int index) { return m_materials[index]; }
    // The entry that draws blend mode `mode`: its own, or entry 0 when it has none.
    material_entry& entryFor(int mode);
    // Pass 0 of the technique the entry's material draws with; null without a material.
    static korin::video::SRenderPass* passOf(const material_entry& entry);

    korin::video::ITexture* getTexture() const { return m_texture.get(); }
    int getVertexCount() const;
    int getIndexCount() const { return static_cast<int>(m_primitives.getIndexCount()); }
    int getCapacity() const { return m_capacity; }
    // Indices the index array holds.
    int getIndexRoom() const { return m_capacity * IndicesPerVertex; }
    korin::video::E_PRIMITIVE_TYPE getPrimitiveType() const { return m_primitives.getPrimitiveType(); }
    const boost::intrusive_ptr<korin::video::CVertexStreams>& getStreams() const { return m_streams; }

private:
    void grow(int need);
    void queueVertices(const Vertex* source, int n, korin::video::E_PRIMITIVE_TYPE type);
    void queueChunk(const Vertex* source, int n, korin::video::E_PRIMITIVE_TYPE type);
    void queueIndexed(const Vertex* source, int n, const std::uint16_t* indices, int count);
    void finishQueue(int cur, int idx);

    int m_buffer_mode = 0;
    bool m_wire_frame = false;
    int m_capacity = 0;
    boost::intrusive_ptr<korin::video::CVertexStreams> m_streams;
    korin::video::CPrimitiveStream m_primitives;
    Vertex* m_vertices = nullptr;
    std::uint16_t* m_indices = nullptr;
    boost::intrusive_ptr<korin::video::IBuffer> m_vertex_buffer;
    boost::intrusive_ptr<korin::video::IBuffer> m_index_buffer;
    korin::video::IVideoDriver* m_driver;
    player_context* m_context = nullptr;
    material_entry m_materials[MaterialCount];
    boost::intrusive_ptr<korin::video::ITexture> m_texture;
    int m_blend_mode = 0;
};

// The streams Position, TexCoord0 and Color0 over one buffer of Vertex records.
boost::intrusive_ptr<korin::video::CVertexStreams> make_vertex_streams(korin::video::IVideoDriver* driver,
                                                                       boost::intrusive_ptr<korin::video::IBuffer>& buffer);

class render_handler_korin : public render_handler
{
public:
    struct style
    {
        enum mode
        {
            DISABLED = 0,
            COLOR = 1,
            BITMAP_WRAP = 2,
            BITMAP_CLAMP = 3
        };
        int m_mode = DISABLED;
        rgba m_color;
        bitmap_info* m_bitmap = nullptr;
        matrix m_bitmap_matrix;
        cxform m_color_transform;
        float m_width = 0.0f;
    };

    explicit render_handler_korin(korin::video::IVideoDriver* driver);
    ~render_handler_korin() override;

    bitmap_info* create_bitmap_info_empty() override;
    bitmap_info* create_bitmap_info_alpha(int width, int height, std::uint8_t* data) override;
    bitmap_info* create_bitmap_info_rgb(image_rgb* image) override;
    bitmap_info* create_bitmap_info_rgba(image_rgba* image) override;
    bitmap_info* create_bitmap_info_texture(korin::video::ITexture* texture) override;
    bitmap_info* create_bitmap_info_native(int width, int height, const membuf* data) override;
    bitmap_info* create_bitmap_info_target(int width, int height) override;
    void* create_video_handler() override { return nullptr; }

    void begin_display(rgba background, int viewport_x, int viewport_y, int viewport_width, int viewport_height,
                       float x0, float x1, float y0, float y1) override;
    void end_display() override;
    void set_blend_mode(blend_mode::id mode) override;
    void set_target(bitmap_info* bitmap) override;
    void clear_frame_buffer() override {}
    void read_frame_buffer(int, int, int, int, unsigned char*) override {}
    void set_wire_frame(bool on) override { m_batch.setWireFrame(on); }
    void set_buffer_capacity(buffer_mode mode, int capacity) override { m_batch.setBufferCapacity(mode, capacity); }
    void set_context(player_context* context) override;
    void set_render_cache(render_cache* cache) override;
    void set_matrix(const matrix& m) override { m_matrix = m; }
    void set_cxform(const cxform& cx) override { m_cxform = cx; }

    void draw_mesh_strip(const void* coords, int vertex_count) override;
    void draw_triangle_list(const void* coords, int vertex_count, const std::uint16_t* indices,
                            int index_count) override;
    void draw_line_strip(const void* coords, int vertex_count) override;
    void draw(render_cache* cache) override;

    void fill_style_disable(int fill_side) override;
    void fill_style_color(int fill_side, const rgba& color) override;
    void fill_style_bitmap(int fill_side, bitmap_info* bitmap, const matrix& m, bitmap_wrap_mode wrap) override;
    void line_style_disable() override { m_line_style.m_mode = style::DISABLED; }
    void line_style_color(rgba color) override;
    void line_style_width(float width) override { m_line_style.m_width = width; }

    void draw_bitmap(const matrix& m, bitmap_info* bitmap, const rect& coords, const rect& uv, rgba color) override;
    void set_antialiased(bool) override {}

    void begin_submit_mask() override;
    void end_submit_mask() override;
    void disable_mask() override;

    void flush() override { m_batch.flush(); }
    bool is_visible(const rect& bound) override;
    void open() override {}
    void reset() override;
    orientation_mode get_orientation() const override { return 0; }
    void begin_display_callback() override;
    void end_display_callback() override;

    // Takes the draw as mask geometry (true: not to be queued) while a mask is submitted.
    bool process_mask_intersection(Vertex* vertices, int vertex_count, const std::uint16_t* indices,
                                   int index_count, korin::video::E_PRIMITIVE_TYPE type);

    BufferedRenderer& batch() { return m_batch; }
    int get_mask_level() const { return m_mask_level; }
    float get_depth() const { return m_depth; }
    const array<point>& get_mask_triangles(int level) const { return m_mask_lists[level]; }
    bitmap_info_ogl& white_bitmap() { return m_white; }
    const style& get_fill_style(int index) const { return m_fill_styles[index]; }
    const style& get_line_style() const { return m_line_style; }
    // The vertices the last draw built (positions after the matrix).
    const Vertex* scratch() const { return m_scratch; }
    int target_pushes() const { return m_target_pushes; }

private:
    render_handler_korin(const render_handler_korin&) = delete;
    render_handler_korin& operator=(const render_handler_korin&) = delete;

    void grow_scratch(int need);
    void set_scratch_count(int count);
    void transform_scratch(int count);
    // Shared by strips and lists: builds the scratch vertices of fill slot 0; false when nothing
    // is to be drawn.
    bool build_fill(const void* coords, int n);
    // Draws a level's mask triangles into the depth buffer with the white texture.
    void draw_mask_triangles(const array<point>& triangles);
    void set_pass_state(korin::video::SRenderPass* pass, bool depth_test, int depth_func, bool depth_mask,
                        bool blend);

    player_context* m_context = nullptr;
    render_cache* m_render_cache = nullptr;
    korin::video::IVideoDriver* m_driver;
    // The handler's reference to the driver, let go of after every member that uses the driver.
    boost::intrusive_ptr<korin::video::IVideoDriver> m_driver_reference;
    korin::video::detail::driver::SRenderState m_saved_render_state;
    korin::core::CMatrix4<float> m_saved_transforms[3];
    korin::core::CMatrix4<float> m_display_transforms[3];
    BufferedRenderer m_batch;
    bool m_saved_batching = false;
    float m_world_width = 0.0f;
    float m_world_height = 0.0f;
    matrix m_matrix;
    cxform m_cxform;
    int m_mask_level = 0;
    float m_depth = 0.0f;
    array<array<point>> m_mask_lists;
    array<point> m_triangle_points;
    array<point> m_intersection;
    triangle_intersector m_intersector;
    int m_scratch_capacity = 0;
    Vertex* m_scratch = nullptr;
    boost::intrusive_ptr<korin::video::IBuffer> m_scratch_buffer;
    boost::intrusive_ptr<korin::video::CVertexStreams> m_scratch_streams;
    bitmap_info_ogl m_white;
    style m_fill_styles[2];
    style m_line_style;
    // Render targets pushed by set_target and not yet popped.
    int m_target_pushes = 0;
};

// Allocates the handler through the player's allocator on the IVideoDriver* given.
render_handler_korin* create_render_handler_korin(void* driver);
// Destroys a handler made by create_render_handler_korin.
void destroy_render_handler_korin(render_handler_korin* handler);

} // namespace reel
