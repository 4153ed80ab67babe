/*
 * Works out from a uniform's name what the engine should feed it. The name is reduced to a key and
 * looked up in a dictionary, built on first use from a table of aliases and the engine's own type
 * names; a type, once known, picks the word after which a sub-index is read. The name functions
 * work on scratch copies from the process buffer and give their "nothing found" answer when no
 * scratch is to be had. A static object registers the step that empties the interned names at
 * shut-down, while the dictionary lives on. Parameter definitions are also partitioned here by
 * type.
 */
#include "engine/video/guessShaderParameter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <new>

#include "engine/core/korinInit.h"
#include "engine/core/korinMemory.h"
#include "engine/core/processBuffer.h"

namespace korin {
namespace video {

namespace {

// One spelling and its meaning. Text is compared with a reduced key, so an entry can be found only
// if it is written in lower case, without digits or brackets; dots and underscores stay in the key
// and have to be spelled out.
struct SAlias
{
    const char* Text;
    // A byte is enough while the types stay below 256; the braces of the table make the compiler
    // refuse an enumerator that does not fit.
    std::uint8_t Type;
};

// The aliases that shaders use for their uniforms, by meaning. Three appear twice with the
// same meaning; two end in a blank and so can never be matched by a uniform name.
const SAlias Aliases[] = {
    {"constant", ESPT_CONSTANT},
    {"texture", ESPT_TEXTURE},
    {"sampler", ESPT_TEXTURE},
    {"mattexcoord", ESPT_TEXTURE_MATRIX},
    {"texture_matrix", ESPT_TEXTURE_MATRIX},
    {"texturematrix", ESPT_TEXTURE_MATRIX},
    {"textureenvcolor", ESPT_TEXTURE_ENV_COLOR},
    {"ambientcolormaterial", ESPT_AMBIENT_COLOR},
    {"ambientcolor", ESPT_AMBIENT_COLOR},
    {"diffusecolormaterial", ESPT_DIFFUSE_COLOR},
    {"diffusecolor", ESPT_DIFFUSE_COLOR},
    {"specularcolormaterial", ESPT_SPECULAR_COLOR},
    {"specularcolor", ESPT_SPECULAR_COLOR},
    {"emissioncolormaterial", ESPT_EMISSION_COLOR},
    {"emissioncolor", ESPT_EMISSION_COLOR},
    {"shininesscolormaterial", ESPT_SHININESS},
    {"shininess", ESPT_SHININESS},
    {"specularpower", ESPT_SHININESS},
    {"alpharef", ESPT_ALPHA_REF},
    {"alpha_ref", ESPT_ALPHA_REF},
    {"bone_matrices", ESPT_BONE_MATRICES},
    {"bonematrices", ESPT_BONE_MATRICES},
    {"bone_texture", ESPT_BONE_TEXTURE},
    {"bonetexture", ESPT_BONE_TEXTURE},
    {"bone_texture_params", ESPT_BONE_TEXTURE_PARAMS},
    {"bonetextureparams", ESPT_BONE_TEXTURE_PARAMS},
    {"bone_quat", ESPT_BONE_QUATERNIONS},
    {"bonequat", ESPT_BONE_QUATERNIONS},
    {"weightmask", ESPT_WEIGHT_MASK},
    {"weight_mask", ESPT_WEIGHT_MASK},
    {"colorgencolor", ESPT_COLORGEN_CONSTANT_COLOR},
    {"lightpos", ESPT_LIGHT_POSITION},
    {"light.position", ESPT_LIGHT_POSITION},
    {"light_position", ESPT_LIGHT_POSITION},
    {"lightposition", ESPT_LIGHT_POSITION},
    {"lightpos", ESPT_LIGHT_POSITION},
    {"lightdir", ESPT_LIGHT_DIRECTION},
    {"light.direction", ESPT_LIGHT_DIRECTION},
    {"light_direction", ESPT_LIGHT_DIRECTION},
    {"lightdirection", ESPT_LIGHT_DIRECTION},
    {"lightdir", ESPT_LIGHT_DIRECTION},
    {"light.attenuation", ESPT_LIGHT_ATTENUATION},
    {"lightattenuation", ESPT_LIGHT_ATTENUATION},
    {"light_attenuation", ESPT_LIGHT_ATTENUATION},
    {"light.ambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light.ambient_color", ESPT_LIGHT_AMBIENT_COLOR},
    {"lightambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light_ambient_color", ESPT_LIGHT_AMBIENT_COLOR},
    {"lightcolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.diffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},
    {"lightdiffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light_diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.specularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light.specular_color", ESPT_LIGHT_SPECULAR_COLOR},
    {"lightspecularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light_specular_color", ESPT_LIGHT_SPECULAR_COLOR},
    {"light.spotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light.spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"lightspotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light_spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light.spotcutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"light.spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"lightspotcutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"light_spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"sceneambientlight", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient_light", ESPT_SCENE_AMBIENT_LIGHT},
    {"sceneambient", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambientlightmodel", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambient_light_model", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambientlight", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambient_light", ESPT_SCENE_AMBIENT_LIGHT},
    {"fogdensity", ESPT_FOG_DENSITY},
    {"fog_density", ESPT_FOG_DENSITY},
    {"fog.density", ESPT_FOG_DENSITY},
    {"fogstartend", ESPT_FOG_START_END},
    {"fog_startend", ESPT_FOG_START_END},
    {"fog_start_end", ESPT_FOG_START_END},
    {"fog.startend", ESPT_FOG_START_END},
    {"fog.start_end", ESPT_FOG_START_END},
    {"fogcolor", ESPT_FOG_COLOR},
    {"fog_color", ESPT_FOG_COLOR},
    {"fog.color", ESPT_FOG_COLOR},
    {"clipplane", ESPT_CLIP_PLANE},
    {"clip_plane", ESPT_CLIP_PLANE},
    {"texture_bias", ESPT_TEXTURE_BIAS},
    {"sampler_bias", ESPT_TEXTURE_BIAS},
    {"pointsize", ESPT_POINT_SIZE},
    {"matmodel", ESPT_MODEL_MATRIX},
    {"matworld", ESPT_MODEL_MATRIX},
    {"worldmatrix", ESPT_MODEL_MATRIX},
    {"world", ESPT_MODEL_MATRIX},
    {"viewmatrix", ESPT_VIEW_MATRIX},
    {"matview", ESPT_VIEW_MATRIX},
    {"view", ESPT_VIEW_MATRIX},
    {"matprojection", ESPT_PROJECTION_MATRIX},
    {"projectionmatrix", ESPT_PROJECTION_MATRIX},
    {"projection", ESPT_PROJECTION_MATRIX},
    {"matmodelview", ESPT_MODEL_VIEW_MATRIX},
    {"matworldview", ESPT_MODEL_VIEW_MATRIX},
    {"worldviewmatrix", ESPT_MODEL_VIEW_MATRIX},
    {"worldview", ESPT_MODEL_VIEW_MATRIX},
    {"modelviewmatrix", ESPT_MODEL_VIEW_MATRIX},
    {"modelview", ESPT_MODEL_VIEW_MATRIX},
    {"wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matwvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matmodelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matworldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"worldviewprojectionmatrix", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"modelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"worldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matworldi", ESPT_MODEL_MATRIX_INVERSE},
    {"matworldinv", ESPT_MODEL_MATRIX_INVERSE},
    {"matmodeli", ESPT_MODEL_MATRIX_INVERSE},
    {"matmodelinv", ESPT_MODEL_MATRIX_INVERSE},
    {"worldi", ESPT_MODEL_MATRIX_INVERSE},
    {"worldinv", ESPT_MODEL_MATRIX_INVERSE},
    {"worldinverse", ESPT_MODEL_MATRIX_INVERSE},
    {"modeli", ESPT_MODEL_MATRIX_INVERSE},
    {"modelinv", ESPT_MODEL_MATRIX_INVERSE},
    {"modelinverse", ESPT_MODEL_MATRIX_INVERSE},
    {"matviewi", ESPT_VIEW_MATRIX_INVERSE},
    {"matviewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewi", ESPT_VIEW_MATRIX_INVERSE},
    {"viewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewinverse", ESPT_VIEW_MATRIX_INVERSE},
    {"matviewprojectioni", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matviewprojectioninv", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioni", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioninv", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioninverse", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matmodelviewi", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"matmodelviewinv", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"matworldviewi", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"matworldviewinv", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"modelviewi", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"modelviewinv", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"modelviewinverse", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"worldviewi", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"worldviewinv", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"worldviewinverse", ESPT_MODEL_VIEW_MATRIX_INVERSE},
    {"matmodelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matmodelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matworldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matworldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"modelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"modelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"modelviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"worldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"worldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"worldviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matmodelit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"matworldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"modelinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"matviewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewinversetransposed ", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matviewprojectionit", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"viewprojectionit", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"viewprojectioninversetransposed ", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"matmodelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matworldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matmodelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"matworldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"matmodelt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matmodeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matworldt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matworldtrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modelt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modeltransposed", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldtrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldtransposed", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matviewt", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"matviewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"viewt", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"viewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"matmodelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matmodelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"wvpt", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"matprojectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninverse", ESPT_PROJECTION_MATRIX_INVERSE},
    {"matprojectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontransposed", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectioninversetransposed", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"camnearandfar", ESPT_CAMERA_NEAR_FAR},
    {"eyepos", ESPT_EYE_POSITION},
    {"eye_pos", ESPT_EYE_POSITION},
    {"eyeposition", ESPT_EYE_POSITION},
    {"eye_position", ESPT_EYE_POSITION},
    {"cameraposition", ESPT_EYE_POSITION},
    {"camerapos", ESPT_EYE_POSITION},
    {"camera_position", ESPT_EYE_POSITION},
    {"camera_pos", ESPT_EYE_POSITION},
    {"viewport", ESPT_VIEWPORT},
    {"viewportdimension", ESPT_VIEWPORT_DIMENSIONS},
    {"viewportsize", ESPT_VIEWPORT_DIMENSIONS},
    {"viewportdimensioni", ESPT_VIEWPORT_DIMENSIONS_INVERSE},
    {"viewportdimensioninv", ESPT_VIEWPORT_DIMENSIONS_INVERSE},
    {"time", ESPT_TIME},
    {"systemtime", ESPT_TIME},
};
static_assert(sizeof(Aliases) / sizeof(Aliases[0]) == 240, "the alias table");

// std::less<> lets a search compare a plain char pointer with the keys, so the map needs no
// stringc made for the purpose. The allocator has to name the map's own element type, const key
// included.
typedef std::map<core::stringc, std::uint8_t, std::less<>,
                 core::SAllocator<std::pair<const core::stringc, std::uint8_t>>>
    SDictionary;

// Shifts A to Z by the distance between the cases and passes other characters through, the
// terminator too, whatever the locale: 'L' becomes 'l', '_' stays.
char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Plain comparisons, since std::isdigit is undefined for negative char values, which bytes above
// 127 are where char is signed.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A scratch copy of a text for the length of a call.
class SScratchText
{
public:
    // Room for `length` characters and a terminator. The bound keeps length + 1 within the int
    // that the allocator takes; a longer text gets no buffer, so callers have to test get() for
    // null before writing.
    explicit SScratchText(std::size_t length)
        : Data(length < static_cast<std::size_t>(INT_MAX) ? static_cast<char*>(core::allocProcessBuffer(static_cast<int>(length + 1)))
                                                          : nullptr)
    {
    }
    ~SScratchText() { core::releaseProcessBuffer(Data); }
    // A second owner of the same pointer would release the buffer twice.
    SScratchText(const SScratchText&) = delete;
    SScratchText& operator=(const SScratchText&) = delete;

    char* get() const { return Data; }

private:
    char* Data;
};

} // namespace

// The interned lower-case type names, held from the dictionary's construction until the
// engine shuts down.
struct SNextType
{
    // Indexed by parameter type. The slots are filled while the dictionary is built and emptied by
    // shaderParameterNamesInit(false); they are not filled again afterwards, because the
    // dictionary is built once.
    static core::SSharedString StringsBank[ESPT_COUNT];
};

core::SSharedString SNextType::StringsBank[ESPT_COUNT];

namespace {

// The dictionary owns copies of its keys, so it stays whole when the engine's shut-down has
// let go of the interned names.
const SDictionary& getDictionary()
{
    // A function-local static: the first caller builds it, other threads arriving meanwhile wait,
    // and later calls only return the reference.
    static const SDictionary dictionary = [] {
        SDictionary made;
        // emplace leaves an existing key alone, so the order decides: a repeated alias changes
        // nothing, and an alias wins over a type name spelled the same.
        for (const SAlias& alias : Aliases)
            made.emplace(alias.Text, alias.Type);
        // The null pointer is there for its type, which picks the name table of this enum; the
        // table must hold ESPT_COUNT entries, as the loop reads that many.
        const char* const* names = getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));
        for (unsigned type = 0; type < ESPT_COUNT; ++type)
        {
            core::stringc lower(names[type]);
            for (char& c : lower)
                c = lowerCase(c);
            SNextType::StringsBank[type] = lower.c_str();
            made.emplace(lower, static_cast<std::uint8_t>(type));
        }
        return made;
    }();
    return dictionary;
}

struct SShaderParameterNamesRegistrar
{
    // Right after the shared-string heap's step, so that at shut-down the names go before it.
    SShaderParameterNamesRegistrar()
    {
        // Registering the heap's step from here fixes the order of the two, whichever source
        // file's static objects are constructed first.
        core::registerSharedStringHeapInit();
        registerInitStep(shaderParameterNamesInit);
    }
} ShaderParameterNamesRegistrar;

} // namespace

// Starting needs no work, since getDictionary fills the bank on first use.
void shaderParameterNamesInit(bool starting)
{
    if (starting)
        return;
    // Assigning the empty handle drops each reference now; the array itself lives until the
    // program ends, and its destructors then find nothing to let go.
    for (core::SSharedString& name : SNextType::StringsBank)
        name = core::SSharedString();
}

// Reduces the name to a key and looks the whole key up, so a name with an extra prefix is not
// matched by the alias inside it. Null, a missing scratch buffer and an unlisted key all give
// ESPT_UNKNOWN.
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name)
{
    if (!name)
        return ESPT_UNKNOWN;
    const SDictionary& dictionary = getDictionary();
    // Declared before the scratch and therefore destroyed after it: the buffer is both taken and
    // released while this object lives.
    const core::SScopedEnableProcessBufferHeapExcess excess;
    // Characters are only dropped or replaced one for one, so the key never outgrows the name.
    const SScratchText key(std::strlen(name));
    if (!key.get())
        return ESPT_UNKNOWN;
    char* out = key.get();
    // Bracket nesting. Only text at depth 0 reaches the key; an unmatched bracket of either kind
    // leaves the depth off 0, and what follows is dropped until the count is back at 0.
    int depth = 0;
    // From "Light[0].Position" the bracketed part goes and "light.position" remains, an alias of
    // ESPT_LIGHT_POSITION; "Texture1" becomes "texture".
    for (const char* in = name; *in; ++in)
    {
        if (*in == '[')
            ++depth;
        else if (*in == ']')
            --depth;
        else if (depth == 0 && !isDigit(*in))
            *out++ = lowerCase(*in);
    }
    *out = 0;
    SDictionary::const_iterator found = dictionary.find(key.get());
    return found == dictionary.end() ? ESPT_UNKNOWN : static_cast<E_SHADER_PARAMETER_TYPE>(found->second);
}

// Finds the word, skips ahead to the next digit and reads the run of digits there, which need not
// touch the word: "lightPos12" with "light" gives 12. Digits in front of the word do not count, so
// "tex2light" gives 255.
std::uint8_t guessSubIdFromName(const char* name, const char* word)
{
    // strstr finds an empty word at the start of every text, so it is refused along with null.
    if (!name || !word || !*word)
        return 255;
    const core::SScopedEnableProcessBufferHeapExcess excess;
    const std::size_t length = std::strlen(name);
    const SScratchText lower(length);
    if (!lower.get())
        return 255;
    // Runs to `length` inclusive to copy the terminator, on which strstr and the scans below
    // depend.
    for (std::size_t i = 0; i <= length; ++i)
        lower.get()[i] = lowerCase(name[i]);
    const char* at = std::strstr(lower.get(), word);
    if (!at)
        return 255;
    const char* p = at + std::strlen(word);
    while (*p && !isDigit(*p))
        ++p;
    if (!*p)
        return 255;
    unsigned value = 0;
    // Reducing at each digit gives the same result as reducing the whole number, and keeps long
    // runs from overflowing: "light300" goes 3, 30, then 300 & 255 = 44.
    for (; isDigit(*p); ++p)
        value = (value * 10 + static_cast<unsigned>(*p - '0')) & 0xFFu;
    return static_cast<std::uint8_t>(value);
}

// Chooses the words and the fallback by type and leaves the reading to the overload above. A null
// name ends in the type's fallback too, as each word then gives 255.
std::uint8_t guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type)
{
    // The first word that gives a number decides; otherwise the type's fallback.
    auto search = [name](std::initializer_list<const char*> words, std::uint8_t fallback) {
        for (const char* word : words)
        {
            const std::uint8_t id = guessSubIdFromName(name, word);
            if (id != 255)
                return id;
        }
        return fallback;
    };
    // A range test: it relies on the light types standing together in the enum, and a type
    // inserted between these two would be read as a light's. The fog test below depends on the
    // order in the same way.
    if (type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES)
        return search({"light"}, 0);
    // "clip_plane2" does not contain "clipplane", so the first word gives 255 and the second gives
    // 2.
    if (type == ESPT_CLIP_PLANE)
        return search({"clipplane", "clip_plane"}, 0);
    // Falls back to 255 rather than 0, so a name without a number stays distinct from one numbered
    // 0.
    if (type == ESPT_BONE_QUATERNIONS)
        return search({"bonequat", "bone_quat"}, 255);
    if (type >= ESPT_FOG_DENSITY && type <= ESPT_FOG_COLOR)
        return search({"fog"}, 0);
    // The order matters when a name holds both words: "texture1sampler2" gives 2. In
    // "texture3_sampler" no digit follows "sampler", so "texture" decides and gives 3.
    if (type == ESPT_TEXTURE || type == ESPT_TEXTURE_BIAS)
        return search({"sampler", "texture"}, 0);
    return 255;
}

// Keeps the light's digits and drops the rest, so "lightPos2" and "LightDir[2]" both become
// "light2" and lead to the same parameter. The digits are copied as text, neither reduced nor
// trimmed: "light300" stays "light300", although its sub-index is 44.
core::SSharedString getLightParameterName(const char* name)
{
    if (!name)
        return core::SSharedString();
    const core::SScopedEnableProcessBufferHeapExcess excess;
    const std::size_t length = std::strlen(name);
    const SScratchText lower(length);
    // "light" and at most every character of the name after it.
    const SScratchText result(length + 5);
    if (!lower.get() || !result.get())
        return core::SSharedString();
    for (std::size_t i = 0; i <= length; ++i)
        lower.get()[i] = lowerCase(name[i]);
    const char* at = std::strstr(lower.get(), "light");
    if (!at)
        return core::SSharedString();
    const char* p = at + 5;
    // Without a digit this stops at the terminator, the copy loop has nothing to do and the result
    // is "light".
    while (*p && !isDigit(*p))
        ++p;
    char* out = result.get();
    std::memcpy(out, "light", 5);
    out += 5;
    for (; isDigit(*p); ++p)
        *out++ = *p;
    *out = 0;
    return core::SSharedString(result.get());
}

// A stable partition through a temporary copy: types 10, 40, 5, 33 become 40, 33, 10, 5 and the
// result is 2, which is also the index of the first definition that is not driver-supplied.
std::uint16_t sortParameters(SShaderParameterDef* defs, std::uint16_t count)
{
    if (!defs || count == 0)
        return 0;
    auto automatic = [](const SShaderParameterDef& def) {
        return def.type >= ESPT_FIRST_AUTOMATIC && def.type <= ESPT_LAST_AUTOMATIC;
    };

    const core::SScopedEnableProcessBufferHeapExcess excess;
    // The product fits an int as long as a definition takes at most 32768 bytes, `count` being at
    // most 65535.
    void* scratch = core::allocProcessBuffer(static_cast<int>(count * sizeof(SShaderParameterDef)));
    if (!scratch)
    {
        // Without scratch memory the same order is reached in place.
        SShaderParameterDef* middle = std::stable_partition(defs, defs + count, automatic);
        return static_cast<std::uint16_t>(middle - defs);
    }
    SShaderParameterDef* copies = static_cast<SShaderParameterDef*>(scratch);
    // The buffer is raw memory, so each copy is constructed in place; an assignment would treat
    // the bytes as a live object.
    for (std::uint16_t i = 0; i < count; ++i)
        new (&copies[i]) SShaderParameterDef(defs[i]);

    std::uint16_t written = 0;
    // Reading from the copies lets `defs` be overwritten from the front without losing an entry
    // not yet visited; going upwards keeps each group's old order.
    for (std::uint16_t i = 0; i < count; ++i)
        if (automatic(copies[i]))
            defs[written++] = copies[i];
    // Taken between the passes, because `written` goes on to count the others and ends at `count`.
    const std::uint16_t leading = written;
    for (std::uint16_t i = 0; i < count; ++i)
        if (!automatic(copies[i]))
            defs[written++] = copies[i];

    // Objects made by placement new are not destroyed with their memory, so it is done by hand
    // before the buffer goes back.
    for (std::uint16_t i = 0; i < count; ++i)
        copies[i].~SShaderParameterDef();
    // The scratch is a raw pointer here, not an SScratchText, so a return added further up would
    // have to release it as well.
    core::releaseProcessBuffer(scratch);
    return leading;
}

} // namespace video
} // namespace korin
