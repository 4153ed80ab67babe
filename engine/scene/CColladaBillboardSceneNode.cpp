/*
 * Replaces the ordinary absolute transform by one that turns the subtree towards the active
 * camera. updateAbsolutePosition takes the parent's transform apart, carries the record's aim and
 * up axes into world space, computes a turn from them and the camera, and puts the parts together
 * again before the children are updated. The camera's position and view matrix are read as they
 * stand, so they should be current before this runs.
 */
#include "engine/scene/CColladaBillboardSceneNode.h"

#include <algorithm>
#include <cmath>

#include "engine/core/quaternion.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"

namespace korin {
namespace collada {

namespace {

using Vector = core::vector3d<float>;
using Matrix = core::CMatrix4<float>;

// A vector of length 0 stays as it is.
Vector normalized(Vector v) { return v.normalize(); }

Vector transformed(const Matrix& m, const Vector& v)
{
    Vector out;
    m.transformVect(out, v);
    return out;
}

// The matrix whose basis vectors (elements 0-2, 4-6, 8-10) are the three vectors, no
// translation: it carries the unit axes onto them.
Matrix basis(const Vector& a, const Vector& b, const Vector& c)
{
    Matrix m;
    float* e = m.pointer();
    const Vector r[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
    {
        e[4 * i] = r[i].X;
        e[4 * i + 1] = r[i].Y;
        e[4 * i + 2] = r[i].Z;
    }
    m.setDefinitelyIdentityMatrix(false);
    return m;
}

} // namespace

void CBillboardSceneNode::updateAbsolutePosition(bool recurse)
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    const SBillboard* block = Record ? Record->Billboard.get() : nullptr;
    if (SceneManager && (!Parent || !camera || !block))
    {
        // Outside a full scene the node is an ordinary one.
        scene::ISceneNode::updateAbsolutePosition(recurse);
        return;
    }
    if (SceneManager)
    {
        // A copy without its translation, so that it carries axes as directions; pp goes back in
        // at the end.
        Matrix parentTurn = Parent->getAbsoluteTransformation();
        const Vector pp = parentTurn.getTranslation();
        parentTurn.setTranslation(Vector(0, 0, 0));
        const Vector eye = camera->getAbsolutePosition();
        const Matrix& view = camera->getViewMatrix();

        const Vector a = normalized(transformed(parentTurn, Vector(block->AimAxis[0], block->AimAxis[1], block->AimAxis[2])));
        const Vector b = normalized(transformed(parentTurn, Vector(block->UpAxis[0], block->UpAxis[1], block->UpAxis[2])));
        // Side axis, then an up axis square to the aim: aim +z with up +y gives w = +x and e = +y.
        const Vector w = normalized(b.crossProduct(a));
        const Vector e = normalized(a.crossProduct(w));

        const bool viewAligned = block->Alignment == 2;
        // Elements 2, 6 and 10 are the camera's forward axis. View alignment uses this one
        // direction for every node, the other case the line from the parent to the eye.
        const Vector backwards = -Vector(view[2], view[6], view[10]);
        Matrix turn;
        if (block->Mode == 2)
        {
            const Vector d = viewAligned ? backwards : normalized(eye - pp);
            // Removes the part of d along b, leaving the direction to face within the plane of the
            // turn; g is the aim axis flattened the same way.
            const Vector p = normalized(b.crossProduct(d).crossProduct(b));
            const Vector g = normalized(w.crossProduct(b));
            // Rounding can push the product just past 1, where acos has no result. acos also gives
            // no side, so the triple product below supplies the sign, which belongs with the
            // transposed matrix: a transposed rotation turns the other way.
            float theta = std::acos(std::clamp(g.dotProduct(p), -1.0f, 1.0f));
            if (g.crossProduct(p).dotProduct(b) >= 0)
                theta = -theta;
            const float s = std::sin(theta * 0.5f);
            core::quaternion(b.X * s, b.Y * s, b.Z * s, std::cos(theta * 0.5f)).getMatrix_transposed(turn);
        }
        else
        {
            Vector x, y, z;
            if (viewAligned)
            {
                // A reflection: the subtree is mirrored along the camera's right axis.
                x = Vector(view[0], view[4], view[8]);
                y = Vector(view[1], view[5], view[9]);
                z = backwards;
            }
            else
            {
                z = normalized(eye - pp);
                x = normalized(Vector(view[1], view[5], view[9]).crossProduct(z));
                y = normalized(z.crossProduct(x));
            }
            // Carries w, e and a onto the target frame.
            Matrix inverse;
            // The inverse takes w, e and a to the unit axes, and the second basis takes those to
            // x, y and z.
            if (basis(w, e, a).getInverse(inverse))
                turn = basis(x, y, z) * inverse;
            else
            {
                // Parallel or empty axes: the subtree collapses onto the parent's position.
                turn = basis(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0));
            }
        }

        Matrix translation;
        translation.setTranslation(pp);
        translation.setDefinitelyIdentityMatrix(false);
        // Applies right to left, so the node's own offset turns about the parent's position. In
        // the free mode, an offset (0, 0, 2) with aim +z under an unrotated, unscaled parent lands
        // 2 units towards the eye.
        Matrix absolute = translation * turn * parentTurn * getRelativeTransformation();
        float* m = absolute.pointer();
        m[3] = m[7] = m[11] = 0.0f;
        m[15] = 1.0f;
        absolute.setDefinitelyIdentityMatrix(false);
        AbsoluteTransformation = absolute;
        // Set on every call, because the camera may have moved although the node has not.
        Flags |= EF_ABSOLUTE_CHANGED | EF_BOX_DIRTY;
        Flags &= ~(EF_RELATIVE_CHANGED | EF_PARENT_CHANGED);
    }
    // Children come last, since they build on the transform just stored.
    if (recurse)
        for (scene::ISceneNode& child : Children)
            child.updateAbsolutePosition(true);
}

} // namespace collada
} // namespace korin
