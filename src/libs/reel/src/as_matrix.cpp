/*
 * Implements the script Matrix as an as_object around one native matrix. The constructor installs
 * the methods on each instance, and every native first checks that its this really is an
 * as_matrix, doing nothing otherwise. translate, rotate, scale and concat build or fetch a second
 * matrix and pass it to matrix_premultiply, so each step acts after those already in the matrix.
 * clone and transformPoint leave the matrix alone and answer with a new object.
 */
#include "src/libs/reel/src/as_matrix.h"

#include <cmath>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_point.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

// Checks the type tag before the cast, and takes null, so the natives can pass their this or an
// argument straight in.
as_matrix* matrix_of(as_object* object) { return object && object->is(26) ? static_cast<as_matrix*>(object) : nullptr; }

player* player_of(const fn_call& fn) { return fn.m_env ? fn.m_env->get_player() : nullptr; }

float float_arg(const fn_call& fn, int n) { return static_cast<float>(fn.arg(n).to_number()); }

// A null object, as after a failed allocation, leaves the result as it was.
void answer(const fn_call& fn, as_object* object)
{
    if (fn.m_result && object)
        fn.m_result->set_as_object(object);
}

// Scale and rotation on an identity matrix.
matrix scale_rotation(float sx, float sy, float angle)
{
    matrix a;
    a.set_scale_rotation(sx, sy, angle);
    return a;
}

} // namespace

as_matrix::as_matrix(player* owner, const matrix* m) : as_object(owner)
{
    if (m)
        m_matrix = *m;
    // The table is static and so built once, but the loop below runs for each instance.
    static const struct
    {
        const char* name;
        as_c_function_ptr native;
    } methods[] = {{"translate", as_matrix_translate}, {"rotate", as_matrix_rotate},
                   {"scale", as_matrix_scale},         {"concat", as_matrix_concat},
                   {"clone", as_matrix_clone},         {"invert", as_matrix_invert},
                   {"transformPoint", as_matrix_transformPoint}};
    for (const auto& method : methods)
        builtin_native(method.name, method.native);
}

void matrix_premultiply(matrix* m, const matrix& a)
{
    // The product is built in a local because concatenate multiplies on the right: starting from a
    // gives a x M. Order matters: a matrix holding a move by 10 and then scaled by 2 moves by 20,
    // while scaling first and moving afterwards leaves the move at 10.
    matrix product = a;
    product.concatenate(*m);
    *m = product;
}

void as_global_matrix_ctor(const fn_call& fn)
{
    smart_ptr<as_matrix> m = new (swf::MEMHINT_DEFAULT) as_matrix(player_of(fn), nullptr);
    if (!m)
        return;
    // Argument order a, b, c, d, tx, ty.
    float* const slots[6] = {&m->m_matrix.m_[0][0], &m->m_matrix.m_[0][1], &m->m_matrix.m_[1][0],
                             &m->m_matrix.m_[1][1], &m->m_matrix.m_[0][2], &m->m_matrix.m_[1][2]};
    // Missing arguments leave the identity's values in place, so a single argument of 2 changes
    // only the first slot. Arguments past the sixth are ignored, and NaN or infinity is stored as
    // 0.
    for (int i = 0; i < fn.m_nargs && i < 6; ++i)
        *slots[i] = finite_or_zero(float_arg(fn, i));
    answer(fn, m.get_ptr());
}

void as_matrix_translate(const fn_call& fn)
{
    as_matrix* self = matrix_of(fn.m_this_ptr);
    if (!self || fn.m_nargs < 2)
        return;
    // Starts as the identity, so only the two offsets in the third column need filling.
    matrix t;
    t.m_[0][2] = float_arg(fn, 0);
    t.m_[1][2] = float_arg(fn, 1);
    matrix_premultiply(&self->m_matrix, t);
}

void as_matrix_rotate(const fn_call& fn)
{
    as_matrix* self = matrix_of(fn.m_this_ptr);
    if (!self || fn.m_nargs < 1)
        return;
    matrix_premultiply(&self->m_matrix, scale_rotation(1.0f, 1.0f, float_arg(fn, 0)));
}

void as_matrix_scale(const fn_call& fn)
{
    as_matrix* self = matrix_of(fn.m_this_ptr);
    if (!self || fn.m_nargs < 2)
        return;
    matrix_premultiply(&self->m_matrix, scale_rotation(float_arg(fn, 0), float_arg(fn, 1), 0.0f));
}

void as_matrix_concat(const fn_call& fn)
{
    as_matrix* self = matrix_of(fn.m_this_ptr);
    // A missing argument or an object of another kind gives null here, and the matrix stays
    // unchanged.
    as_matrix* other = matrix_of(fn.arg(0).to_object());
    if (!self || !other)
        return;
    // A copy, so that a matrix concatenated with itself does not serve as operand and target at
    // once.
    const matrix n = other->m_matrix;
    matrix_premultiply(&self->m_matrix, n);
}

void as_matrix_clone(const fn_call& fn)
{
    as_matrix* self = matrix_of(fn.m_this_ptr);
    if (!self)
        return;
    // Only the six matrix values are carried over; members a script added to the original are not.
    smart_ptr<as_matrix> copy = new (swf::MEMHINT_DEFAULT) as_matrix(player_of(fn), &self->m_matrix);
    answer(fn, copy.get_ptr());
}

void as_matrix_invert(const fn_call& fn)
{
    as_matrix* self = matrix_of(fn.m_this_ptr);
    if (!self)
        return;
    // The inverse is computed from a copy, since the source and the destination would otherwise be
    // the same matrix.
    const matrix m = self->m_matrix;
    self->m_matrix.set_inverse(m);
}

void as_matrix_transformPoint(const fn_call& fn)
{
    as_matrix* self = matrix_of(fn.m_this_ptr);
    as_object* arg = fn.arg(0).to_object();
    // The tag is checked before the cast to as_point, so a plain object with x and y members is
    // not accepted and the result stays untouched.
    if (!self || !arg || !arg->is(25))
        return;
    // The argument is only read; the transformed position goes into a new point.
    const point p = self->m_matrix.transform(static_cast<as_point*>(arg)->m_point);
    smart_ptr<as_point> result = new (swf::MEMHINT_DEFAULT) as_point(player_of(fn), p.m_x, p.m_y);
    answer(fn, result.get_ptr());
}

} // namespace reel
