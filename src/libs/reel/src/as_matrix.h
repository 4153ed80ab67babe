#pragma once
// flash.geom.Matrix: a 2 x 3 affine matrix with translate, rotate, scale, concat, clone, invert
// and transformPoint, in single precision and without units (a Matrix read from a Transform
// carries twips). The six values are no script members.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class player;
struct fn_call;

class as_matrix : public as_object
{
public:
    // The identity for a null matrix.
    as_matrix(player* owner, const matrix* m);

    bool is(int code) const override { return code == 26 || code == 0; }

    matrix m_matrix;
};

// M := a x M (a applied after M); values that come out NaN or infinite become 0.
void matrix_premultiply(matrix* m, const matrix& a);

void as_global_matrix_ctor(const fn_call& fn);
void as_matrix_translate(const fn_call& fn);
void as_matrix_rotate(const fn_call& fn);
void as_matrix_scale(const fn_call& fn);
void as_matrix_concat(const fn_call& fn);
void as_matrix_clone(const fn_call& fn);
void as_matrix_invert(const fn_call& fn);
void as_matrix_transformPoint(const fn_call& fn);

} // namespace reel
