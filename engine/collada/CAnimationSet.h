#pragma once
// A set of animations taken from several Collada databases, with the bindings compiled for
// them. Released with drop; the creator holds the first reference.

#include <cstddef>
#include <vector>

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace collada {

class CColladaDatabase;
struct SAnimation;
struct SAnimationBinding;

class CAnimationSet : public IReferenceCounted
{
public:
    // An empty set: no databases, no animations, no bindings.
    CAnimationSet() = default;

    std::size_t getDatabaseCount() const { return Databases.size(); }
    std::size_t getAnimationCount() const { return Animations.size(); }
    std::size_t getBindingCount() const { return Bindings.size(); }

protected:
    ~CAnimationSet() override = default;

private:
    // The databases the animations come from (not owned).
    std::vector<CColladaDatabase*> Databases;
    std::vector<const SAnimation*> Animations;
    std::vector<const SAnimationBinding*> Bindings;
};

} // namespace collada
} // namespace korin
