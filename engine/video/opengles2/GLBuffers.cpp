// GL buffer objects of the OpenGL ES 2 driver: vertex and index buffers in GL storage, the
// other kinds (and buffers whose storage could not be had) in CPU memory only.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <EGL/egl.h>

#include <cstring>
#include <new>

#include "engine/core/os.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace korin {
namespace video {

namespace {

// The buffer-mapping entry points are not part of the core library: they are looked up once,
// and used only where the context names the extension.
struct SMapEntryPoints
{
    PFNGLMAPBUFFEROESPROC Map = nullptr;
    PFNGLUNMAPBUFFEROESPROC Unmap = nullptr;
};

const SMapEntryPoints& mapEntryPoints()
{
    static const SMapEntryPoints points = [] {
        SMapEntryPoints p;
        p.Map = reinterpret_cast<PFNGLMAPBUFFEROESPROC>(eglGetProcAddress("glMapBufferOES"));
        p.Unmap = reinterpret_cast<PFNGLUNMAPBUFFEROESPROC>(eglGetProcAddress("glUnmapBufferOES"));
        if (!p.Map || !p.Unmap)
            p.Map = nullptr, p.Unmap = nullptr;
        return p;
    }();
    return points;
}

void drainGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

} // namespace

template <class D, class F>
const std::uint32_t CCommonGLDriver<D, F>::BufferTypeMap[5] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, 0, 0, 0};
template <class D, class F>
const std::uint32_t CCommonGLDriver<D, F>::BufferUsageMap[5] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, 0, 0};
template <class D, class F>
const std::uint32_t CCommonGLDriver<D, F>::BufferAccessMap[6] = {0, 0, GL_WRITE_ONLY_OES, 0x88BA /* read-write */, 0, 0};

template const std::uint32_t COpenGLES2CommonDriver::BufferTypeMap[5];
template const std::uint32_t COpenGLES2CommonDriver::BufferUsageMap[5];
template const std::uint32_t COpenGLES2CommonDriver::BufferAccessMap[6];

// ---- The driver's side --------------------------------------------------------------------------

template <class D, class F>
boost::intrusive_ptr<IBuffer> CCommonGLDriver<D, F>::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                                  std::uint32_t size, void* data, bool ownsData)
{
    return boost::intrusive_ptr<IBuffer>(new (std::nothrow) CBuffer(this, type, usage, size, data, ownsData));
}
template boost::intrusive_ptr<IBuffer> COpenGLES2CommonDriver::createBuffer(E_BUFFER_TYPE, E_BUFFER_USAGE,
                                                                            std::uint32_t, void*, bool);

template <class D, class F> void CCommonGLDriver<D, F>::bindBuffer(E_BUFFER_TYPE type, std::uint32_t name)
{
    const unsigned index = static_cast<unsigned>(type);
    if (index >= 5 || BufferTypeMap[index] == 0 || BoundBuffers[index] == name)
        return;
    glBindBuffer(BufferTypeMap[index], name);
    BoundBuffers[index] = name;
}
template void COpenGLES2CommonDriver::bindBuffer(E_BUFFER_TYPE, std::uint32_t);

// ---- CBuffer ------------------------------------------------------------------------------------

namespace {

std::uint32_t targetOf(unsigned type) { return type < 5 ? COpenGLES2CommonDriver::BufferTypeMap[type] : 0u; }

} // namespace

template <class D, class F> CCommonGLDriver<D, F>::CBuffer::~CBuffer()
{
    // Detached: the driver already released the GL buffer and may be gone.
    if (!Driver)
        return;
    if (MappedPointer)
        unmapImpl();
    if (GLName)
        unbindImpl();
}

template <class D, class F> void CCommonGLDriver<D, F>::CBuffer::releaseForDriverEnd()
{
    if (MappedPointer)
        unmapImpl();
    if (GLName)
        unbindImpl();
    detachFromDriver();
}

template <class D, class F> void CCommonGLDriver<D, F>::CBuffer::bindImpl(bool releaseClientData)
{
    // Without a driver there is no GL to make storage in; the CPU copy stays.
    if (!Driver)
        return;
    if (GLName)
    {
        if (Flags & EF_DIRTY)
            update();
        if (releaseClientData && Data)
        {
            reset(Size, nullptr, true);
            Flags &= static_cast<std::uint8_t>(~EF_DIRTY);
        }
        return;
    }

    const std::uint32_t target = targetOf(Type);
    if (!target)
        return;
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (!name)
        return;
    GLName = name;

    if (Size != 0)
    {
        getGLDriver()->bindBuffer(static_cast<E_BUFFER_TYPE>(Type), GLName);
        drainGLErrors();
        glBufferData(target, static_cast<GLsizeiptr>(Size), Data, BufferUsageMap[Usage < 5 ? Usage : 4]);
        if (glGetError() != GL_NO_ERROR)
        {
            // No GPU storage to be had: the buffer is drawn from its CPU copy from now on.
            drainGLErrors();
            if (Flags & EF_HAS_STORAGE)
                unbindImpl();
            else
            {
                CCommonGLDriver* driver = getGLDriver();
                if (driver->BoundBuffers[Type] == GLName)
                    driver->BoundBuffers[Type] = 0;
                glDeleteBuffers(1, &name);
                GLName = 0;
            }
            if (Usage != EBU_CPU_ONLY)
            {
                Flags |= EF_STORAGE_FAILED;
                if (Data)
                    Flags |= EF_DIRTY;
                Usage = EBU_CPU_ONLY;
            }
            return;
        }
        if (releaseClientData && Data)
            reset(Size, nullptr, true);
        Flags &= static_cast<std::uint8_t>(~EF_DIRTY);
    }
    Flags |= EF_HAS_STORAGE;
}

template <class D, class F> void CCommonGLDriver<D, F>::CBuffer::update()
{
    const std::uint32_t target = targetOf(Type);
    if (!target || !GLName || !Driver)
        return;
    getGLDriver()->bindBuffer(static_cast<E_BUFFER_TYPE>(Type), GLName);
    if (Flags & EF_DIRTY)
    {
        drainGLErrors();
        glBufferData(target, static_cast<GLsizeiptr>(Size), Data, BufferUsageMap[Usage < 5 ? Usage : 4]);
        if (glGetError() != GL_NO_ERROR)
        {
            drainGLErrors();
            unbindImpl();
            if (Usage != EBU_CPU_ONLY)
            {
                Flags |= EF_STORAGE_FAILED;
                if (Data)
                    Flags |= EF_DIRTY;
                Usage = EBU_CPU_ONLY;
            }
            return;
        }
    }
    else if (Data && Size)
        glBufferSubData(target, 0, static_cast<GLsizeiptr>(Size), Data);
    Flags &= static_cast<std::uint8_t>(~EF_DIRTY);
}

template <class D, class F> void CCommonGLDriver<D, F>::CBuffer::unbindImpl()
{
    CCommonGLDriver* driver = getGLDriver();
    if (GLName && driver)
    {
        if (Type < 5 && driver->BoundBuffers[Type] == GLName)
            driver->BoundBuffers[Type] = 0;
        GLuint name = GLName;
        glDeleteBuffers(1, &name);
        GLName = 0;
    }
    Flags &= static_cast<std::uint8_t>(~(EF_HAS_STORAGE | EF_STORAGE_FAILED));
    if (Size != 0)
    {
        Flags |= EF_DIRTY;
        Flags &= static_cast<std::uint8_t>(~EF_GPU_NEWER);
    }
}

template <class D, class F> void* CCommonGLDriver<D, F>::CBuffer::mapImpl(unsigned int access) const
{
    const std::uint32_t target = targetOf(Type);
    const bool gpuAccess = access == 2 || (access == 3 && !Data);
    CCommonGLDriver* driver = getGLDriver();
    if (gpuAccess && target && GLName && driver && driver->queryExtension(EGLE_OES_MAPBUFFER) && mapEntryPoints().Map)
    {
        driver->bindBuffer(static_cast<E_BUFFER_TYPE>(Type), GLName);
        void* pointer = mapEntryPoints().Map(target, BufferAccessMap[access]);
        if (pointer)
        {
            MappedPointer = pointer;
            MapState = static_cast<std::uint8_t>((access << 5) | 1u);
            Flags |= EF_DRIVER_MAPPED;
            // The GPU copy is being written: the CPU copy is older from now on.
            if (Data)
                Flags |= EF_GPU_NEWER;
            return pointer;
        }
        // The device refused this access (read-write mapping is optional): the CPU copy
        // stands in, and the refusal must not show as a later call's error.
        drainGLErrors();
    }

    if (!Data)
        return nullptr;
    if (access <= 1)
    {
        MapState = static_cast<std::uint8_t>((1u << 5) | 1u);
        return Data;
    }
    // Every other access writes: the CPU copy must reach the GPU again.
    if (Usage != EBU_CPU_ONLY)
        Flags |= EF_DIRTY;
    MapState = static_cast<std::uint8_t>((access << 5) | 1u);
    return Data;
}

template <class D, class F> void CCommonGLDriver<D, F>::CBuffer::unmapImpl() const
{
    const std::uint32_t target = targetOf(Type);
    if (target && GLName && Driver && mapEntryPoints().Unmap && MappedPointer)
    {
        getGLDriver()->bindBuffer(static_cast<E_BUFFER_TYPE>(Type), GLName);
        mapEntryPoints().Unmap(target);
    }
    MappedPointer = nullptr;
    Flags &= static_cast<std::uint8_t>(~EF_DRIVER_MAPPED);
}

template <class D, class F> boost::intrusive_ptr<IBuffer> CCommonGLDriver<D, F>::CBuffer::cloneImpl() const
{
    CCommonGLDriver* driver = getGLDriver();
    if (Data)
        return boost::intrusive_ptr<IBuffer>(new (std::nothrow)
                                                 CBuffer(driver, static_cast<E_BUFFER_TYPE>(Type),
                                                         static_cast<E_BUFFER_USAGE>(Usage), Size, Data, false));

    // The data lives only on the GPU: read it back into a copy the clone owns.
    const void* source = map(EBRMA_READ);
    if (!source)
    {
        // OpenGL ES 2 cannot read a buffer back unless a mapping extension allows it.
        os::Printer::logf(ELL_ERROR, "cloning buffer: its %u bytes are kept only on the GPU and cannot be read back",
                          Size);
        return boost::intrusive_ptr<IBuffer>();
    }
    std::uint8_t* copy = Size ? new (std::nothrow) std::uint8_t[Size] : nullptr;
    if (copy)
        std::memcpy(copy, source, Size);
    unmap();
    if (!copy)
    {
        os::Printer::logf(ELL_ERROR, "cloning buffer: out of memory for a copy of %u bytes", Size);
        return boost::intrusive_ptr<IBuffer>();
    }
    boost::intrusive_ptr<IBuffer> clone(new (std::nothrow) CBuffer(driver, static_cast<E_BUFFER_TYPE>(Type),
                                                                   static_cast<E_BUFFER_USAGE>(Usage), Size, copy,
                                                                   true));
    if (!clone)
        delete[] copy;
    return clone;
}

template class COpenGLES2CommonDriver::CBuffer;

template <class D, class F> void CCommonGLDriver<D, F>::releaseDriverObjects()
{
    while (LiveTextures.First)
        static_cast<CTexture*>(LiveTextures.First)->releaseForDriverEnd();
    while (LiveBuffers.First)
        static_cast<CBuffer*>(LiveBuffers.First)->releaseForDriverEnd();
    while (LiveRenderTargets.First)
        static_cast<CRenderTarget*>(LiveRenderTargets.First)->releaseForDriverEnd();
    // Only createRenderBuffer fills the list, with this driver's own kind.
    for (IRenderBuffer* buffer : getRenderBuffers())
        static_cast<CRenderBuffer*>(buffer)->releaseForDriverEnd();
    getRenderBuffers().clear();
}
template void COpenGLES2CommonDriver::releaseDriverObjects();

} // namespace video
} // namespace korin
