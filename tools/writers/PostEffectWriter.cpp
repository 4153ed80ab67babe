#include "tools/writers/PostEffectWriter.h"

#include <algorithm>
#include <cmath>

#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/TgaWriter.h"

namespace tarn {
namespace test {
namespace bdae {

namespace {

// The quad's corners are screen pixels under the driver's 2D projection.
const char* const QuadVertexShader = R"(attribute highp vec4 Vertex;
attribute mediump vec2 TexCoord0;
uniform highp mat4 WorldViewProjection;
varying mediump vec2 vCoord;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vCoord = TexCoord0;
}
)";

#define POST_HEADER "precision mediump float;\nvarying mediump vec2 vCoord;\nuniform sampler2D texture0;\n"

const char* const NullShader = POST_HEADER R"(void main()
{
    gl_FragColor = texture2D(texture0, vCoord);
}
)";

// The whole picture shifted: the shake of a hit. While it swings the picture flushes red, the
// more the wider the swing (which grows as the player's health falls), so that a hit shows in a
// still frame too.
const char* const PhotoShader = POST_HEADER R"(uniform float offsetX;
uniform float offsetY;
void main()
{
    vec2 offset = vec2(offsetX, offsetY);
    vec3 c = texture2D(texture0, vCoord + offset).rgb;
    float hurt = clamp(length(offset) * 60.0, 0.0, 0.6);
    gl_FragColor = vec4(mix(c, vec3(0.4 + 0.6 * c.r, 0.45 * c.g, 0.45 * c.b), hurt), 1.0);
}
)";

// What a four-tap blur finds above the threshold is added to the picture.
const char* const BloomShader = POST_HEADER R"(uniform float blurOffsetX;
uniform float blurOffsetY;
uniform vec4 threshold;
uniform vec4 bloomFactor;
void main()
{
    vec2 d = vec2(blurOffsetX, blurOffsetY);
    vec4 blurred = 0.25 * (texture2D(texture0, vCoord + d) + texture2D(texture0, vCoord - d) +
                           texture2D(texture0, vCoord + vec2(d.x, -d.y)) + texture2D(texture0, vCoord + vec2(-d.x, d.y)));
    vec4 bright = max(blurred - threshold, vec4(0.0));
    gl_FragColor = vec4((texture2D(texture0, vCoord) + bright * bloomFactor).rgb, 1.0);
}
)";

// Four taps around the pixel; the reach grows with scale (1.0 on the effect, 0.2 here, reaches
// the offsets).
const char* const BlurShader = POST_HEADER R"(uniform float blurOffsetX;
uniform float blurOffsetY;
uniform float scale;
void main()
{
    vec2 d = vec2(blurOffsetX, blurOffsetY) * scale * 5.0;
    gl_FragColor = 0.25 * (texture2D(texture0, vCoord + d) + texture2D(texture0, vCoord - d) +
                           texture2D(texture0, vCoord + vec2(d.x, -d.y)) + texture2D(texture0, vCoord + vec2(-d.x, d.y)));
}
)";

// Each output channel is one colour row applied to the (shifted) input.
const char* const FilterShader = POST_HEADER R"(uniform float offsetX;
uniform float offsetY;
uniform float offset;
uniform vec3 weight0;
uniform vec3 weight1;
uniform vec3 weight2;
void main()
{
    vec3 c = texture2D(texture0, vCoord + vec2(offsetX, offsetY) * offset).rgb;
    gl_FragColor = vec4(dot(c, weight0), dot(c, weight1), dot(c, weight2), 1.0);
}
)";

// The captured picture, lifted toward white while the threshold is below 0.
const char* const FlashShader = POST_HEADER R"(uniform vec4 threshold;
uniform float blurOffsetX;
uniform float blurOffsetY;
void main()
{
    vec2 d = vec2(blurOffsetX, blurOffsetY);
    vec4 c = 0.5 * (texture2D(texture0, vCoord + d) + texture2D(texture0, vCoord - d));
    gl_FragColor = vec4(c.rgb + max(-threshold.rgb, vec3(0.0)), 1.0);
}
)";

// The scope. The quad's texture coordinates are screen pixels over the render texture's 1024
// (its size on every screen wider than 512 pixels); doubled they are pixels over 512, which the
// offsets move so that the scope's centre lies at 0.5. uvScale is 140 over the scope's radius in
// pixels: times 256/140 it fits the radius to the normal map's inscribed sphere. Inside it the
// normals bend the picture like a lens; the map's alpha is the scope's mask (clear inside the
// rim, dark cross hairs, dark outside, where the clamped edge of the map holds 0). The mask
// comes in and goes out with the lens, as scale runs between 0 and its full −0.125.
const char* const LensShader = POST_HEADER R"(uniform sampler2D texture1;
uniform float scale;
uniform float uvScale;
uniform float offsetX;
uniform float offsetY;
void main()
{
    vec2 fromCentre = vCoord * 2.0 + vec2(offsetX, offsetY) - 0.5;
    vec2 lens = fromCentre * uvScale * (256.0 / 140.0) + 0.5;
    vec4 sphere = texture2D(texture1, lens);
    vec2 normal = sphere.xy * 2.0 - 1.0;
    vec3 seen = texture2D(texture0, vCoord + normal * scale).rgb;
    float open = clamp(scale / -0.125, 0.0, 1.0);
    gl_FragColor = vec4(seen * mix(1.0, sphere.a, open), 1.0);
}
)";

// Sharp at the focus row of the picture, blurred away from it.
const char* const DepthOfFieldShader = POST_HEADER R"(uniform float scale;
uniform float focus;
void main()
{
    float r = scale * abs(vCoord.y - 0.3 * focus) * 4.0;
    vec2 d = vec2(r, r);
    gl_FragColor = 0.25 * (texture2D(texture0, vCoord + d) + texture2D(texture0, vCoord - d) +
                           texture2D(texture0, vCoord + vec2(d.x, -d.y)) + texture2D(texture0, vCoord + vec2(-d.x, d.y)));
}
)";

// Taps along the line to the centre: a zoom blur.
const char* const RadialBlurShader = POST_HEADER R"(uniform vec2 center;
uniform float scale;
void main()
{
    vec2 d = (vCoord - center) * scale;
    gl_FragColor = 0.25 * (texture2D(texture0, vCoord) + texture2D(texture0, vCoord + d) +
                           texture2D(texture0, vCoord + 2.0 * d) + texture2D(texture0, vCoord + 3.0 * d));
}
)";

#undef POST_HEADER

// Parameter types as the files number them.
constexpr std::int32_t FileFloat = 4, FileFloat2 = 5, FileFloat3 = 6, FileFloat4 = 7, FileSampler2D = 11;
// The meaning of a texture parameter.
constexpr std::int32_t TextureSemantic = 2;

BdaeParam param(const std::string& name, std::int32_t type, const std::vector<float>& values)
{
    BdaeParam p;
    p.name = name;
    p.type = type;
    p.values = floats(values);
    return p;
}

struct Effect
{
    const char* name;
    const char* shader;
    std::vector<BdaeParam> parameters;
};

std::vector<Effect> effects()
{
    return {
        {"Null", NullShader, {}},
        {"Photo", PhotoShader, {param("offsetX", FileFloat, {0.004f}), param("offsetY", FileFloat, {0.005f})}},
        {"Bloom",
         BloomShader,
         {param("blurOffsetX", FileFloat, {0.002f}), param("blurOffsetY", FileFloat, {0.0025f}),
          param("threshold", FileFloat4, {0.5f, 0.5f, 0.5f, 0}), param("bloomFactor", FileFloat4, {1, 1, 1, 1})}},
        {"Blur",
         BlurShader,
         {param("blurOffsetX", FileFloat, {0.002f}), param("blurOffsetY", FileFloat, {0.0025f}),
          param("scale", FileFloat, {0.2f})}},
        {"Filter",
         FilterShader,
         {param("offsetX", FileFloat, {0.008f}), param("offsetY", FileFloat, {0.01f}), param("offset", FileFloat, {0}),
          param("weight0", FileFloat3, {0, 0, 0}), param("weight1", FileFloat3, {0, 1, 0}),
          param("weight2", FileFloat3, {0, 0, 0})}},
        {"Flash",
         FlashShader,
         {param("threshold", FileFloat4, {0, 0, 0, 0}), param("blurOffsetX", FileFloat, {0.004f}),
          param("blurOffsetY", FileFloat, {0.005f})}},
        {"Lens",
         LensShader,
         {param("scale", FileFloat, {-0.25f}), param("uvScale", FileFloat, {1}), param("offsetX", FileFloat, {0.03125f}),
          param("offsetY", FileFloat, {0.1875f})}},
        {"DepthOfField", DepthOfFieldShader, {param("scale", FileFloat, {0.004f}), param("focus", FileFloat, {1})}},
        {"RadialBlur",
         RadialBlurShader,
         {param("center", FileFloat2, {0.5f, 0.293f}), param("scale", FileFloat, {-0.01f})}},
    };
}

} // namespace

std::string postEffects(const std::string& shaderFolder)
{
    const std::vector<Effect> list = effects();
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    const BdaeLoc library = db.library(Effects, static_cast<std::int32_t>(list.size()));
    // The quad covers the screen once: no depth, no culling, no blending.
    RenderState state;
    state.cull = false;
    state.depthTest = false;
    state.depthMask = false;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        // The samplers first, then the values; each is bound to the uniform of its name.
        std::vector<BdaeParam> parameters;
        for (const char* sampler : {"texture0", "texture1"})
            if (std::string(list[i].shader).find(std::string("uniform sampler2D ") + sampler) != std::string::npos)
            {
                BdaeParam texture;
                texture.name = sampler;
                texture.type = FileSampler2D;
                texture.semantic = TextureSemantic;
                texture.samplerImages = {-1};
                parameters.push_back(texture);
            }
        parameters.insert(parameters.end(), list[i].parameters.begin(), list[i].parameters.end());
        onePassEffect(db, library + static_cast<std::uint32_t>(i * EffectSize), list[i].name,
                      shaderFolder + "PostQuad.vsh", shaderFolder + "Post" + list[i].name + ".fsh", state, parameters,
                      true);
    }
    return file.finish();
}

std::vector<std::pair<std::string, std::string>> postEffectShaders()
{
    std::vector<std::pair<std::string, std::string>> out = {{"PostQuad.vsh", QuadVertexShader}};
    for (const Effect& effect : effects())
        out.push_back({std::string("Post") + effect.name + ".fsh", effect.shader});
    return out;
}

} // namespace bdae

namespace {

constexpr unsigned ImageSize = 64;

std::vector<std::uint8_t> tgaOf(const std::vector<std::uint8_t>& pixels, std::uint8_t depth)
{
    TgaLayout layout;
    layout.width = layout.height = ImageSize;
    layout.depth = depth;
    layout.descriptor = depth == 32 ? 0x28 : 0x20;
    layout.pixelData = pixels;
    return TgaBytes(layout);
}

// Distance of the pixel's centre from the picture's centre, 1 at the inscribed circle.
float radius(unsigned x, unsigned y, float& dx, float& dy)
{
    const float half = ImageSize * 0.5f;
    dx = (static_cast<float>(x) + 0.5f - half) / half;
    dy = (static_cast<float>(y) + 0.5f - half) / half;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

std::vector<std::uint8_t> shadowTga()
{
    std::vector<std::uint8_t> pixels;
    for (unsigned y = 0; y < ImageSize; ++y)
        for (unsigned x = 0; x < ImageSize; ++x)
        {
            float dx, dy;
            const float r = radius(x, y, dx, dy);
            const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
            // Stored blue, green, red, alpha.
            pixels.insert(pixels.end(), {0, 0, 0, static_cast<std::uint8_t>(std::lround(a * 255.0f))});
        }
    return tgaOf(pixels, 32);
}

std::vector<std::uint8_t> sphereNormalTga()
{
    // Finer than the other maps: the cross hairs are a texel or two wide over a scope about 500
    // pixels across.
    constexpr unsigned size = 256;
    const float half = size * 0.5f;
    // In units of the sphere's radius: the thin hairs, the thick posts that run in from the rim
    // to `postStart`, and the soft inside of the rim.
    const float hair = 0.6f / half, post = 2.5f / half, postStart = 0.55f, rimSoftness = 2.0f / half;
    const float curvature = 0.25f;
    std::vector<std::uint8_t> pixels;
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x)
        {
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            float nx = 0, ny = 0, nz = 1, clear = 0;
            if (r < 1.0f)
            {
                // A shallow cap of a sphere `curvature` times the picture's radius: the scope's
                // glass bends the view gently toward its rim.
                nx = dx * curvature;
                // Rows run top first: up in the picture is +y of the normal.
                ny = -dy * curvature;
                nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
                clear = std::clamp((1.0f - r) / rimSoftness, 0.0f, 1.0f);
                const float across = std::min(std::fabs(dx), std::fabs(dy));
                if (across < hair || (across < post && r > postStart))
                    clear = 0;
            }
            // The sphere touches the picture's sides; its border stays dark all round, since the
            // lens clamps to it everywhere outside the scope.
            if (x == 0 || y == 0 || x == size - 1 || y == size - 1)
                clear = 0;
            // Stored blue, green, red, alpha.
            pixels.insert(pixels.end(), {byte(nz), byte(ny), byte(nx), static_cast<std::uint8_t>(std::lround(clear * 255.0f))});
        }
    TgaLayout layout;
    layout.width = layout.height = size;
    layout.depth = 32;
    layout.descriptor = 0x28;
    layout.pixelData = pixels;
    return TgaBytes(layout);
}

} // namespace test
} // namespace tarn
