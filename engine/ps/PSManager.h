#pragma once
// Assembles particle systems from their models.

#include <cstdlib>
#include <new>

#include "engine/core/korinMemory.h"
#include "engine/ps/IParticleContext.h"
#include "engine/ps/PModels.h"
#include "engine/ps/PRenderData.h"

namespace korin {
namespace ps {

// Memory of the particle code, through the engine's allocator.
inline void* PS_NEW(std::size_t size) { return KorinAlloc(size, memory::EMH_DEFAULT); }
inline void PS_FREE(void* p) { KorinFree(p); }

class PSManager
{
public:
    static PSManager& getInstance()
    {
        static PSManager instance;
        return instance;
    }

    // A new system deriving from every model at once, value-initialised; owned by the caller
    // and deleted through its virtual destructor.
    template <class P, class Generation, class Size, class Color, class Emitter, class Motion, class Forces, class Spin,
              class Life, class RenderData>
    IParticleSystem<P>* createParticleSystem()
    {
        class Mixin : public IParticleSystem<P>,
                      public Generation,
                      public Size,
                      public Color,
                      public Emitter,
                      public Motion,
                      public Forces,
                      public Spin,
                      public Life,
                      public RenderData
        {
        };
        return new (std::nothrow) Mixin();
    }

    // The two systems the Collada particle node builds.
    template <class P>
    IParticleSystem<P>* createBillboardSystem()
    {
        return createParticleSystem<P, PGenerationModel<P>, PSizeModel<P>, PColorModel<P>, PEmitterModel<P>,
                                    PMotionModel<P>, PForcesModel<P>, PSpinModel<P>, PLifeModel<P>,
                                    PRenderDataBillboardSet<P>>();
    }
    template <class P>
    IParticleSystem<P>* createGenericSystem()
    {
        return createParticleSystem<P, PGenerationModel<P>, PSizeModel<P>, PColorModel<P>, PEmitterModel<P>,
                                    PMotionModel<P>, PForcesModel<P>, PSpinModel<P>, PLifeModel<P>,
                                    PRenderDataGenericSet<P>>();
    }

private:
    PSManager() = default;
};

} // namespace ps
} // namespace korin
