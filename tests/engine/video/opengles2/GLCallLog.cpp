/*
 * Keeps one log of GL calls for the whole process and defines the functions that fill it. Under
 * the linker's symbol wrapping, a call to glEnable lands in __wrap_glEnable, while __real_glEnable
 * names the original entry point. A wrapper hands its name and its arguments, widened to double,
 * to record, which stores them only between start and stop, and then forwards the call.
 * glGetString can also answer by itself, from the version override. The log, the switch and the
 * override are static variables without a lock, so GL calls and log queries belong on one thread.
 */
#include "tests/engine/video/opengles2/GLCallLog.h"

#include <GLES2/gl2.h>

#include <cstring>

namespace tarn::test {

// The vector is built on first use, so a wrapper reached during the static initialisation of
// another source file still finds it constructed. Callers get the log itself, not a copy.
std::vector<GLCall>& GLCallLog::calls()
{
    static std::vector<GLCall> log;
    return log;
}

// Off at first, so GL calls made before start() are forwarded without being logged.
bool& GLCallLog::recording()
{
    static bool on = false;
    return on;
}

// Returns a reference to the pointer, so a test sets the override by assigning to the call's
// result. Only the pointer is kept: the text must live as long as it is set. Neither start() nor
// stop() resets it.
const char*& GLCallLog::versionOverride()
{
    static const char* text = nullptr;
    return text;
}

// Pointers obtained earlier from last() dangle after this, because the entries they point to are
// destroyed.
void GLCallLog::start()
{
    calls().clear();
    recording() = true;
}

// The entries stay, so a test can stop first and count afterwards.
void GLCallLog::stop() { recording() = false; }

std::size_t GLCallLog::count() { return calls().size(); }

// Compares the text and not the pointers, since equal literals in two source files may have
// different addresses. The whole name must match: "glEnable" does not count
// glEnableVertexAttribArray. The name must not be null.
std::size_t GLCallLog::count(const char* name)
{
    std::size_t n = 0;
    for (const GLCall& call : calls())
        if (std::strcmp(call.Name, name) == 0)
            ++n;
    return n;
}

// The result points into the vector. The next recorded call may reallocate it, so read Args before
// making more GL calls while the log records.
const GLCall* GLCallLog::last(const char* name)
{
    const std::vector<GLCall>& log = calls();
    // i stays one above the entry looked at, because an unsigned index can't go below zero to end
    // the loop. With three entries it looks at 2, 1, 0; an empty log skips the loop.
    for (std::size_t i = log.size(); i > 0; --i)
        if (std::strcmp(log[i - 1].Name, name) == 0)
            return &log[i - 1];
    return nullptr;
}

// Stores the name's pointer without copying the text, which works because the wrappers pass string
// literals. Arguments not given are 0 by the header's defaults, so an entry can't tell a passed 0
// from an absent argument. A double holds 32-bit integers and floats exactly.
void GLCallLog::record(const char* name, double a, double b, double c, double d)
{
    if (recording())
        calls().push_back(GLCall{name, {a, b, c, d}});
}

} // namespace tarn::test

using tarn::test::GLCallLog;

extern "C" {

// The linker supplies these names, so an entry point needs its wrap option as well as its pair of
// functions here. C linkage carries no parameter types: a signature that differs from gl2.h would
// still link.
void __real_glEnable(GLenum cap);
void __real_glDisable(GLenum cap);
void __real_glBlendFunc(GLenum s, GLenum d);
void __real_glBlendEquation(GLenum m);
void __real_glBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void __real_glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void __real_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void __real_glCullFace(GLenum m);
void __real_glFrontFace(GLenum m);
void __real_glDepthFunc(GLenum f);
void __real_glDepthMask(GLboolean f);
void __real_glClearDepthf(GLfloat d);
void __real_glDepthRangef(GLfloat n, GLfloat f);
void __real_glLineWidth(GLfloat w);
void __real_glPolygonOffset(GLfloat f, GLfloat u);
void __real_glSampleCoverage(GLfloat v, GLboolean i);
void __real_glStencilFunc(GLenum f, GLint r, GLuint m);
void __real_glStencilOp(GLenum a, GLenum b, GLenum c);
void __real_glStencilMask(GLuint m);
void __real_glClearStencil(GLint s);
void __real_glScissor(GLint x, GLint y, GLsizei w, GLsizei h);
void __real_glViewport(GLint x, GLint y, GLsizei w, GLsizei h);
void __real_glClear(GLbitfield m);
void __real_glUseProgram(GLuint p);
void __real_glEnableVertexAttribArray(GLuint i);
void __real_glDisableVertexAttribArray(GLuint i);
void __real_glPixelStorei(GLenum p, GLint v);
void __real_glBindBuffer(GLenum t, GLuint b);
const GLubyte* __real_glGetString(GLenum name);
void __real_glGetIntegerv(GLenum name, GLint* data);
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

// Logs before forwarding, so a call that GL rejects with an error is counted too.
// glEnable(GL_BLEND) leaves Args[0] at 3042, the value of the enum.
void __wrap_glEnable(GLenum cap)
{
    GLCallLog::record("glEnable", static_cast<double>(cap));
    __real_glEnable(cap);
}

void __wrap_glDisable(GLenum cap)
{
    GLCallLog::record("glDisable", static_cast<double>(cap));
    __real_glDisable(cap);
}

void __wrap_glBlendFunc(GLenum s, GLenum d)
{
    GLCallLog::record("glBlendFunc", static_cast<double>(s), static_cast<double>(d));
    __real_glBlendFunc(s, d);
}

void __wrap_glBlendEquation(GLenum m)
{
    GLCallLog::record("glBlendEquation", static_cast<double>(m));
    __real_glBlendEquation(m);
}

void __wrap_glBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    // Widening doesn't round: 0.1f is logged as the float's own value, which differs from the
    // double 0.1. Compare against float literals.
    GLCallLog::record("glBlendColor", static_cast<double>(r), static_cast<double>(g), static_cast<double>(b), static_cast<double>(a));
    __real_glBlendColor(r, g, b, a);
}

void __wrap_glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    GLCallLog::record("glColorMask", static_cast<double>(r), static_cast<double>(g), static_cast<double>(b), static_cast<double>(a));
    __real_glColorMask(r, g, b, a);
}

void __wrap_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    GLCallLog::record("glClearColor", static_cast<double>(r), static_cast<double>(g), static_cast<double>(b), static_cast<double>(a));
    __real_glClearColor(r, g, b, a);
}

void __wrap_glCullFace(GLenum m)
{
    GLCallLog::record("glCullFace", static_cast<double>(m));
    __real_glCullFace(m);
}

void __wrap_glFrontFace(GLenum m)
{
    GLCallLog::record("glFrontFace", static_cast<double>(m));
    __real_glFrontFace(m);
}

void __wrap_glDepthFunc(GLenum f)
{
    GLCallLog::record("glDepthFunc", static_cast<double>(f));
    __real_glDepthFunc(f);
}

void __wrap_glDepthMask(GLboolean f)
{
    GLCallLog::record("glDepthMask", static_cast<double>(f));
    __real_glDepthMask(f);
}

void __wrap_glClearDepthf(GLfloat d)
{
    GLCallLog::record("glClearDepthf", static_cast<double>(d));
    __real_glClearDepthf(d);
}

void __wrap_glDepthRangef(GLfloat n, GLfloat f)
{
    GLCallLog::record("glDepthRangef", static_cast<double>(n), static_cast<double>(f));
    __real_glDepthRangef(n, f);
}

void __wrap_glLineWidth(GLfloat w)
{
    GLCallLog::record("glLineWidth", static_cast<double>(w));
    __real_glLineWidth(w);
}

void __wrap_glPolygonOffset(GLfloat f, GLfloat u)
{
    GLCallLog::record("glPolygonOffset", static_cast<double>(f), static_cast<double>(u));
    __real_glPolygonOffset(f, u);
}

void __wrap_glSampleCoverage(GLfloat v, GLboolean i)
{
    GLCallLog::record("glSampleCoverage", static_cast<double>(v), static_cast<double>(i));
    __real_glSampleCoverage(v, i);
}

void __wrap_glStencilFunc(GLenum f, GLint r, GLuint m)
{
    // The reference keeps its sign, while the mask is unsigned: all bits set is logged as
    // 4294967295, not -1.
    GLCallLog::record("glStencilFunc", static_cast<double>(f), static_cast<double>(r), static_cast<double>(m));
    __real_glStencilFunc(f, r, m);
}

void __wrap_glStencilOp(GLenum a, GLenum b, GLenum c)
{
    GLCallLog::record("glStencilOp", static_cast<double>(a), static_cast<double>(b), static_cast<double>(c));
    __real_glStencilOp(a, b, c);
}

void __wrap_glStencilMask(GLuint m)
{
    GLCallLog::record("glStencilMask", static_cast<double>(m));
    __real_glStencilMask(m);
}

void __wrap_glClearStencil(GLint s)
{
    GLCallLog::record("glClearStencil", static_cast<double>(s));
    __real_glClearStencil(s);
}

void __wrap_glScissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    GLCallLog::record("glScissor", static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h));
    __real_glScissor(x, y, w, h);
}

void __wrap_glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    GLCallLog::record("glViewport", static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h));
    __real_glViewport(x, y, w, h);
}

void __wrap_glClear(GLbitfield m)
{
    GLCallLog::record("glClear", static_cast<double>(m));
    __real_glClear(m);
}

void __wrap_glUseProgram(GLuint p)
{
    GLCallLog::record("glUseProgram", static_cast<double>(p));
    __real_glUseProgram(p);
}

void __wrap_glEnableVertexAttribArray(GLuint i)
{
    GLCallLog::record("glEnableVertexAttribArray", static_cast<double>(i));
    __real_glEnableVertexAttribArray(i);
}

void __wrap_glDisableVertexAttribArray(GLuint i)
{
    GLCallLog::record("glDisableVertexAttribArray", static_cast<double>(i));
    __real_glDisableVertexAttribArray(i);
}

void __wrap_glPixelStorei(GLenum p, GLint v)
{
    GLCallLog::record("glPixelStorei", static_cast<double>(p), static_cast<double>(v));
    __real_glPixelStorei(p, v);
}

void __wrap_glBindBuffer(GLenum t, GLuint b)
{
    GLCallLog::record("glBindBuffer", static_cast<double>(t), static_cast<double>(b));
    __real_glBindBuffer(t, b);
}

const GLubyte* __wrap_glGetString(GLenum name)
{
    GLCallLog::record("glGetString", static_cast<double>(name));
    // Only the version query is replaced, and it has been logged by then. Other names, such as
    // GL_EXTENSIONS, still get the real answer.
    if (name == GL_VERSION && GLCallLog::versionOverride())
        return reinterpret_cast<const GLubyte*>(GLCallLog::versionOverride());
    return __real_glGetString(name);
}

void __wrap_glGetIntegerv(GLenum name, GLint* data)
{
    // Only the queried name is logged; the values GL writes to data are not.
    GLCallLog::record("glGetIntegerv", static_cast<double>(name));
    __real_glGetIntegerv(name, data);
}

void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    GLCallLog::record("glDrawArrays", static_cast<double>(mode), first, count);
    __real_glDrawArrays(mode, first, count);
}

void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    // Args holds mode, count and type, in that order. The indices pointer is left out, so two
    // draws that differ only in their offset look alike in the log.
    GLCallLog::record("glDrawElements", static_cast<double>(mode), count, static_cast<double>(type));
    __real_glDrawElements(mode, count, type, indices);
}

} // extern "C"
