#pragma once
// The shared base of the particle models and the assembled particle system.
//
// A particle system is one class deriving from IParticleSystem and from nine models at once;
// every model derives virtually from IParticleContext, holds its own settings as named
// parameters and reaches the other models only through the context's virtual operations. The
// owner fills the parameters by name, calls init() and then update() with absolute times.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/core/matrix4.h"
#include "engine/ps/SParticle.h"

namespace korin {
namespace video {
class CVertexStreams;
}
namespace ps {

template <class P>
class PForce;
class PRenderData;

template <class P>
class IParticleContext
{
public:
    typedef std::vector<P, core::SAllocator<P>> ParticleArray;
    typedef typename ParticleArray::iterator iterator;
    typedef std::map<std::uint32_t, void*, std::less<std::uint32_t>,
                     core::SAllocator<std::pair<const std::uint32_t, void*>>>
        ParameterMap;

    IParticleContext() { registerParameter("AnimationDatabase", &animationDatabase); }
    virtual ~IParticleContext() = default;
    IParticleContext(const IParticleContext&) = delete;
    IParticleContext& operator=(const IParticleContext&) = delete;

    virtual PRenderData* getRenderData(int frame) = 0;
    virtual const boost::intrusive_ptr<video::CVertexStreams>& getRenderVertexStreams() = 0;
    virtual std::uint32_t getRenderBufferSizeNeeded() const = 0;
    virtual void setRenderBuffer(void* memory, unsigned int bytes) = 0;
    virtual PSRandom& getPRand() = 0;
    virtual bool hasColorAnimationTrack() = 0;
    virtual const core::CMatrix4<float>* getWorldMatrixPtr() const = 0;
    virtual void initGenerationModel() = 0;
    virtual iterator generateParticles() = 0;
    virtual void initPSizeModel() = 0;
    virtual void initPSize(iterator first, iterator last) = 0;
    virtual void applyPSize(iterator first, iterator last) = 0;
    virtual void initPColorModel() = 0;
    virtual void initPColor(iterator first, iterator last) = 0;
    virtual void applyPColor(iterator first, iterator last) = 0;
    virtual void initPEmitterModel() = 0;
    virtual void initPPosition(iterator first, iterator last) = 0;
    virtual void initPMotionModel() = 0;
    virtual void initPMotion(iterator first, iterator last) = 0;
    virtual void applyPMotion(iterator first, iterator last) = 0;
    virtual void addPForce(PForce<P>* force) = 0;
    virtual void removePForce(PForce<P>* force) = 0;
    virtual void removePForce(int index) = 0;
    virtual void initPForcesModel() = 0;
    virtual void initPForces(iterator first, iterator last) = 0;
    virtual void applyPForces(iterator first, iterator last) = 0;
    virtual void initPSpinModel() = 0;
    virtual void initPSpin(iterator first, iterator last) = 0;
    virtual void applyPSpin(iterator first, iterator last) = 0;
    virtual void initPLifeModel() = 0;
    virtual void initPLife(iterator first, iterator last) = 0;
    virtual void applyPLife(iterator first, iterator last) = 0;
    virtual void initPRenderDataModel() = 0;
    virtual void initPRenderData(iterator first, iterator last) = 0;
    virtual void applyPRenderData(iterator first, iterator last) = 0;

    // h ^= c + 0x9E3779B9 + (h << 6) + (h >> 2) over the name's bytes taken as signed.
    static std::uint32_t hashString(const char* name)
    {
        std::uint32_t h = 0;
        for (const char* c = name; c && *c; ++c)
            h ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c))) + 0x9E3779B9u +
                 (h << 6) + (h >> 2);
        return h;
    }
    // The storage registered under the name; a name never registered reads as null (and
    // leaves an empty entry behind).
    void* getParameter(const char* name) { return parameters[hashString(name)]; }
    template <class T>
    void setParameter(const char* name, T value)
    {
        if (void* at = getParameter(name))
            *static_cast<T*>(at) = value;
    }
    // The first registration of a hash wins.
    void registerParameter(const char* name, void* storage) { parameters.emplace(hashString(name), storage); }

    // Billboard orientation, read by the billboard bakers only.
    bool lockRightAxis = false;
    core::vector3d<float> rightAxis = core::vector3d<float>(0.5f, 0, 0);
    bool lockUpAxis = false;
    core::vector3d<float> upAxis = core::vector3d<float>(0, 0.5f, 0);
    bool alignToVelocity = false;

    ParticleArray particles;
    ParameterMap parameters;
    // Seconds.
    float time = 0;
    float lastTime = 0;
    float deltaTime = 0;
    // The animation data the colour and texture tracks read.
    void* animationDatabase = nullptr;
    // False while the emitter has no shape to sample: nothing is born then.
    bool canEmit = true;
};

template <class P>
class IParticleSystem : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PSRandom& getPRand() override { return random; }
    ~IParticleSystem() override = default;

    // (Re)starts: the seed, the clock at 0, then every model's initialiser; no particles.
    virtual void init()
    {
        random = PSRandom(seed);
        this->lastTime = 0;
        this->time = 0;
        this->deltaTime = 0;
        this->initGenerationModel();
        this->initPSizeModel();
        this->initPColorModel();
        this->initPEmitterModel();
        this->initPMotionModel();
        this->initPForcesModel();
        this->initPSpinModel();
        this->initPLifeModel();
        this->initPRenderDataModel();
    }

    // Advances to the absolute time in seconds; a time below the last one restarts first.
    virtual void update(float t)
    {
        if (t - this->time < 0)
            init();
        this->lastTime = this->time;
        this->time = t;
        this->deltaTime = this->time - this->lastTime;
        auto& array = this->particles;
        // The array may have moved while growing: the position is taken after.
        const iterator first = this->generateParticles();
        this->initPColor(first, array.end());
        this->initPSize(first, array.end());
        this->initPPosition(first, array.end());
        this->initPForces(first, array.end());
        this->initPMotion(first, array.end());
        this->initPSpin(first, array.end());
        this->initPLife(first, array.end());
        this->initPRenderData(first, array.end());
        this->applyPLife(array.begin(), array.end());
        removeDead();
        this->applyPColor(array.begin(), array.end());
        this->applyPSize(array.begin(), array.end());
        this->applyPForces(array.begin(), array.end());
        this->applyPMotion(array.begin(), array.end());
        this->applyPSpin(array.begin(), array.end());
        this->applyPRenderData(array.begin(), array.end());
    }

    const core::CMatrix4<float>* getWorldMatrixPtr() const override { return worldMatrix; }

    PSRandom random;
    std::int32_t seed = 123456789;
    // The owning node's absolute transformation.
    core::CMatrix4<float>* worldMatrix = nullptr;

private:
    // Dead particles are swapped with live ones from the tail, never shifted.
    void removeDead()
    {
        auto& array = this->particles;
        std::size_t front = 0, back = array.size();
        while (front < back)
        {
            if (array[front].isAlive())
            {
                ++front;
                continue;
            }
            while (back > front && !array[back - 1].isAlive())
                --back;
            if (back <= front)
                break;
            --back;
            std::swap(array[front], array[back]);
            ++front;
        }
        array.resize(front);
    }
};

} // namespace ps
} // namespace korin
