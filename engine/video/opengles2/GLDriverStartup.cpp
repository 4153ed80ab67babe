// Construction, start-up, context-loss recovery and destruction of the OpenGL ES 2 driver.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/IDevice.h"
#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/video/CLight.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace korin {
namespace video {

// ---- CCommonGLDriverBase ----------------------------------------------------------------------

CCommonGLDriverBase::CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager)
    : IVideoDriver(device, shaderManager, nullptr, nullptr, nullptr, boost::intrusive_ptr<CLight>())
{
    // The cache, the transforms, the pixel-format table and the extension set start in their
    // declared initial states.
}

CCommonGLDriverBase::~CCommonGLDriverBase() {}

const core::CMatrix4<float>& CCommonGLDriverBase::getTransform(E_TRANSFORMATION_STATE state) const
{
    static const core::CMatrix4<float> identity;
    return static_cast<unsigned>(state) < ETS_COUNT ? Matrices[state] : identity;
}

bool CCommonGLDriverBase::queryExtension(E_GL_EXTENSION extension) const
{
    // Numbers past the table name no extension the device could have.
    return static_cast<unsigned>(extension) < EGLE_COUNT && Extensions.test(extension);
}

void CCommonGLDriverBase::initExtensions(const unsigned char* extensionString)
{
    if (!extensionString)
        return;

    const char* text = reinterpret_cast<const char*>(extensionString);
    const std::size_t length = std::strlen(text);
    // The scratch heap counts in int.
    if (length >= static_cast<std::size_t>(INT_MAX))
    {
        os::Printer::log("extension string too long", ELL_ERROR);
        return;
    }
    char* token = static_cast<char*>(core::allocProcessBuffer(static_cast<int>(length + 1)));
    if (!token)
        return;
    os::Printer::log("Available OpenGL extensions:", ELL_INFORMATION);

    const char* const* names = getStringsInternal(static_cast<E_GL_EXTENSION*>(nullptr));
    std::size_t tokenLength = 0;
    // A space ends a token; the text after the last space ends no token and is not looked at
    // (the device's string ends with a space after its last name).
    for (std::size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c != ' ')
        {
            token[tokenLength++] = c;
            continue;
        }
        token[tokenLength] = '\0';
        for (unsigned e = 0; e < EGLE_COUNT; ++e)
        {
            if (std::strcmp(names[e], token) == 0)
            {
                Extensions.set(e);
                break;
            }
        }
        char line[512];
        std::snprintf(line, sizeof(line), "\t%s", token);
        os::Printer::log(line, ELL_INFORMATION);
        tokenLength = 0;
    }

    core::releaseProcessBuffer(token);
}

// ---- CCommonGLDriver --------------------------------------------------------------------------

template <class D, class F>
CCommonGLDriver<D, F>::CCommonGLDriver(IDevice* device, IShaderManager* shaderManager)
    : CCommonGLDriverBase(device, shaderManager)
{
}

template <class D, class F> CCommonGLDriver<D, F>::~CCommonGLDriver() {}

template <class D, class F> bool CCommonGLDriver<D, F>::initDriver()
{
    os::Printer::print("init opengles driver()");
    core::dimension2d<std::int32_t> size(0, 0);
    bool flag = false;
    if (Device)
    {
        size = Device->getCreationParameters().WindowSize;
        flag = Device->getCreationParameters().StencilBuffer;
    }
    if (!genericDriverInit(size, flag))
    {
        os::Printer::print("genericDriverInit false");
        return false;
    }
    return true;
}

namespace {

const char* glText(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

// Major * 100 + minor of a version string, read from its first decimal digit on.
std::uint32_t parseGLVersion(const char* version)
{
    if (!version)
        return 0;
    while (*version && (*version < '0' || *version > '9'))
        ++version;
    unsigned major = 0;
    unsigned minor = 0;
    const int read = std::sscanf(version, "%u.%u", &major, &minor);
    if (read <= 0)
        return 0;
    return read == 1 ? major * 100 : major * 100 + minor;
}

} // namespace

template <class D, class F>
bool CCommonGLDriver<D, F>::genericDriverInit(const core::dimension2d<std::int32_t>& screenSize, bool)
{
    const char* version = glText(GL_VERSION);
    GLVersion = parseGLVersion(version);
    os::Printer::logf(ELL_INFORMATION, "OpenGL|ES driver version = %d", static_cast<int>(GLVersion));
    if (GLVersion < 101)
        os::Printer::log("    Warning: OpenGL|ES driver version is not 1.1 or better.", ELL_WARNING);
    else
        os::Printer::log("    OpenGL|ES driver version is 1.1 or better.", ELL_INFORMATION);

    if (!derived()->doVersionCheck())
        return false;

    initExtensions(glGetString(GL_EXTENSIONS));

    if (queryExtension(EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC))
    {
        GLfloat anisotropy = 0.f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        MaxAnisotropy = anisotropy;
    }

    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    TextureUnitCount = units < 0 ? 0u : (units > 8 ? 8u : static_cast<std::uint32_t>(units));
    setFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(0), true);
    if (TextureUnitCount > 1)
        setFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(1), true);

    setFeature(EVDF_MIPMAP_GENERATION, true);
    setFeature(EVDF_FRAMEBUFFER_OBJECT, true);

    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);

    setFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(3), true);
    setFeature(EVDF_TEXTURE_NON_SQUARE, true);
    if (queryExtension(EGLE_ARB_TEXTURE_NON_POWER_OF_TWO) || queryExtension(EGLE_OES_TEXTURE_NPOT) ||
        queryExtension(EGLE_APPLE_TEXTURE_2D_LIMITED_NPOT))
        setFeature(EVDF_TEXTURE_NON_POWER_OF_TWO, true);
    if (queryExtension(EGLE_EXT_TEXTURE3D) || queryExtension(EGLE_OES_TEXTURE_3D))
        setFeature(EVDF_TEXTURE_3D, true);
    setFeature(EVDF_TEXTURE_CUBE_MAP, true);
    if (queryExtension(EGLE_ARB_TEXTURE_RECTANGLE) || queryExtension(EGLE_NV_TEXTURE_RECTANGLE))
        setFeature(EVDF_TEXTURE_RECTANGLE, true);
    setFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(12), true);
    if (queryExtension(EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC))
        setFeature(EVDF_TEXTURE_ANISOTROPY, true);
    setFeature(EVDF_BLEND_EQUATION, true);
    setFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(19), true);
    setFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(21), true);
    setFeature(EVDF_POINT_SOURCE, true);

    MaxColorAttachments = 1;
    initPixelFormatTable();

    os::Printer::log("Driver informations:", ELL_INFORMATION);
    Name = "";
    if (version && !std::strstr(version, "OpenGL "))
        Name = "OpenGL ";
    if (version)
        Name += version;
    os::Printer::log("    Driver ", Name.c_str(), ELL_INFORMATION);
    const char* renderer = glText(GL_RENDERER);
    const char* vendor = glText(GL_VENDOR);
    if (renderer && vendor)
    {
        os::Printer::log("    Renderer ", renderer, ELL_INFORMATION);
        os::Printer::log("    Vendor ", vendor, ELL_INFORMATION);
        VendorInfo = vendor;
    }

    const std::uint16_t lights = D::queryMaxLightCount();
    init(lights, lights < 8 ? lights : 8, static_cast<std::uint8_t>(stencilBits & 0xFF));

    boost::intrusive_ptr<CFramebuffer> framebuffer(new (std::nothrow) CFramebuffer(this, screenSize));
    if (!framebuffer)
        return false;
    if (queryFeature(EVDF_FRAMEBUFFER_OBJECT))
    {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        framebuffer->setGLName(static_cast<std::uint32_t>(bound));
    }
    pushRenderTarget(framebuffer);

    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    if (!derived()->driverInit(screenSize))
        return false;

    // Only the vertex and index types have a GL target.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (std::uint32_t& name : BoundBuffers)
        name = 0;
    restoreShadowState();
    clearBuffers(1);
    initImplementationDependentData();
    return true;
}

template <class D, class F> bool CCommonGLDriver<D, F>::swapBuffers(std::uint32_t flags)
{
    return derived()->swapBuffersImpl(static_cast<int>(flags));
}

template <class D, class F> bool CCommonGLDriver<D, F>::reinitDriver()
{
    os::Printer::print("reinit opengles driver()");
    // In a re-created context the names the binding caches hold belong to the lost context, and
    // the same small numbers come back for new objects: a cache that still held them would skip
    // a bind that GL needs. Every binding cache is set to what GL is made to hold here.
    forgetBindings();
    derived()->forgetProgramBinding();
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(UnpackAlignment));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    restoreShadowState();
    // The off-screen targets' framebuffers were lost with the context: each is built again on
    // its next bind.
    for (CRenderTargetBase* target = LiveRenderTargets.First; target; target = target->NextLive)
        target->forgetGLName();

    rebuildPrograms();

    // The relinked programs hold none of the uniform values sent before: the committed
    // material is forgotten, so that the next setMaterial commits whatever it is given, and
    // the current one is sent again at once for draws that follow without a setMaterial.
    CommittedMaterial = nullptr;
    CommittedTechnique = 0xFF;
    if (CurrentMaterial)
        makeCurrent(CurrentMaterial, CurrentTechnique);

    os::Printer::print("end reinit opengles driver()");
    return true;
}

template <class D, class F> void CCommonGLDriver<D, F>::rebuildPrograms()
{
    IShaderManager* manager = ShaderManager;
    if (!manager || manager->size() == 0)
        return;
    // Every stored id, not only as many as the collection counts: removed shaders leave holes,
    // and a shader past a hole must be rebuilt too.
    const std::uint32_t last = manager->getMaxID();
    // A stage shared by several programs is rebuilt once: every rebuild makes a new GL shader
    // object, and all but the last would be lost.
    std::vector<const CGLSLShaderCode*> rebuilt;
    for (std::uint32_t id = 0; id <= last; ++id)
    {
        const boost::intrusive_ptr<IShader> shader = manager->get(static_cast<std::uint16_t>(id));
        CGLSLShader* program = dynamic_cast<CGLSLShader*>(shader.get());
        if (!program)
            continue;
        program->createProgram();
        const boost::intrusive_ptr<CGLSLShaderCode> stages[2] = {program->getVertexCode(), program->getFragmentCode()};
        for (const boost::intrusive_ptr<CGLSLShaderCode>& code : stages)
        {
            if (!code)
                continue;
            if (std::find(rebuilt.begin(), rebuilt.end(), code.get()) == rebuilt.end())
            {
                // A new GL shader object from the kept texts.
                code->deserializeAttributes(nullptr);
                code->compileShader();
                rebuilt.push_back(code.get());
            }
            program->attachShaderCode(code.get());
        }
        program->compileAndLink();
    }
}

template CCommonGLDriver<COpenGLES2ProgrammableDriver, detail::CProgrammableGLFunctionPointerSet>::CCommonGLDriver(
    IDevice*, IShaderManager*);
template CCommonGLDriver<COpenGLES2ProgrammableDriver, detail::CProgrammableGLFunctionPointerSet>::~CCommonGLDriver();
template bool COpenGLES2CommonDriver::initDriver();
template bool COpenGLES2CommonDriver::genericDriverInit(const core::dimension2d<std::int32_t>&, bool);
template bool COpenGLES2CommonDriver::swapBuffers(std::uint32_t);
template bool COpenGLES2CommonDriver::reinitDriver();
template void COpenGLES2CommonDriver::rebuildPrograms();

// ---- CProgrammableGLDriver --------------------------------------------------------------------

template <class H>
CProgrammableGLDriver<H>::CProgrammableGLDriver(IDevice* device) : CommonDriver(device, new CGLSLShaderManager())
{
    // The shader-side matrices start as identities, all of them to be derived anew.
    ShaderMatricesDirty = 0xFFFFFFFFu;
}

template <class H> CProgrammableGLDriver<H>::~CProgrammableGLDriver() {}

template <class H> bool CProgrammableGLDriver<H>::driverInit(const core::dimension2d<std::int32_t>&)
{
    os::Printer::print("init shader");
    ShaderHandler.initShaderHandler(this->ShaderManager);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    MaxVertexAttributes = attributes;
    this->DrawMode = 2;
    onSet3DMode();
    return true;
}

template <class H> bool CProgrammableGLDriver<H>::swapBuffersImpl(int flags)
{
    if (flags != 0)
        this->clearBuffers(static_cast<std::uint32_t>(flags));
    return true;
}

template CProgrammableGLDriver<CGLSLShaderHandler>::CProgrammableGLDriver(IDevice*);
template CProgrammableGLDriver<CGLSLShaderHandler>::~CProgrammableGLDriver();
template bool COpenGLES2ProgrammableDriver::driverInit(const core::dimension2d<std::int32_t>&);
template bool COpenGLES2ProgrammableDriver::swapBuffersImpl(int);

// ---- COpenGLES2Driver -------------------------------------------------------------------------

COpenGLES2Driver::COpenGLES2Driver(IDevice* device) : CProgrammableGLDriver<CGLSLShaderHandler>(device) {}

COpenGLES2Driver::~COpenGLES2Driver()
{
    // The batching and immediate-primitive data go while every level of the driver still
    // exists: releasing them reaches the driver's buffers.
    clearImplementationDependentData();
    // Textures and buffers may outlive the driver (the texture manager lets go of its own only
    // at the very end): their GL objects go now and they forget the driver, so that none reaches
    // a driver that is partly or wholly destroyed.
    releaseDriverObjects();
}

IVideoDriver* createOpenGLES2Driver(IDevice* device)
{
    COpenGLES2Driver* driver = new (std::nothrow) COpenGLES2Driver(device);
    if (!driver)
        return nullptr;
    if (!driver->initDriver())
    {
        driver->drop();
        return nullptr;
    }
    return driver;
}

} // namespace video
} // namespace korin
