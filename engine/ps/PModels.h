/*
 * Runs the simulation half of a particle system: births, then per-particle set-up, then a change
 * per frame. The models inherit the context virtually, so a class that combines them has one
 * particle array, clock, random source and parameter table between them. Generation appends
 * particles and returns the first newborn; the init methods fill such a range, and the apply
 * methods advance a range by the frame's time. Order matters between them: a spin axis can be
 * taken from the velocity motion has set, and size and colour read the age and lifetime that life
 * writes.
 */
#pragma once
// The eight simulating models of a particle system: generation (how many are born), size,
// colour, emitter (where they are born), motion, forces, spin and life. Each registers its
// settings under their names and implements the context's slots that carry its name.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/core/os.h"
#include "engine/ps/IParticleContext.h"
#include "engine/ps/PDomain.h"
#include "engine/ps/PForce.h"

namespace korin {
namespace ps {

// The most particles one system reserves or holds, whatever "MaxParticles" asks for: a bound
// against time and memory only. Every particle of a system is simulated, depth-sorted and baked
// every frame, while no system draws more than 16-bit indices reach: 16,384 quads of billboards,
// fewer copies of any mesh. More would cost a frame's time and draw nothing more.
constexpr std::int32_t MaxReservableParticles = 1 << 14;

namespace detail {

// b + b·v·(r − 0.5), drawing only when b·v is not 0.
inline float vary(float base, float variation, PSRandom& random)
{
    // The variation is a fraction of the base, so a base of 0 is never varied. With base 10,
    // variation 0.4 and a draw of 0.25, bv is 4 and the result is -2 + 1 + 10 = 9.
    const float bv = base * variation;
    // Returning before the draw leaves the random sequence untouched, so switching a variation on
    // or off shifts every later draw from the same source.
    if (bv == 0)
        return base;
    return bv * -0.5f + bv * random.Randf() + base;
}

// The three draws go into locals first because C++ does not fix the order in which constructor
// arguments are evaluated; this way X, Y and Z take them in a set order.
inline pVec randomUnit(PSRandom& random)
{
    const float r1 = random.Randf();
    const float r2 = random.Randf();
    const float r3 = random.Randf();
    pVec v(r1 - 0.5f, r2 - 0.5f, r3 - 0.5f);
    return v.normalize();
}

} // namespace detail

// Turns a birth rate into whole particles per frame and keeps the fraction for the next frame. It
// is the model that empties the array at the start of a run and grows it afterwards.
template <class P>
class PGenerationModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PGenerationModel()
    {
        this->registerParameter("BirthRate", &BirthRate);
        // The render-data model looks this setting up by the same string and reads it as a 32-bit
        // integer, so the name and the type must change in both places together.
        this->registerParameter("MaxParticles", &MaxParticles);
    }

    // Starts a run afresh: no carried fraction, no living particles, and the log line allowed once
    // more.
    void initGenerationModel() override
    {
        carry = 0;
        heldLogged = false;
        // Swapping with an empty temporary gives the old storage back, which clear() would not do.
        typename IParticleContext<P>::ParticleArray().swap(this->particles);
        // "MaxParticles" is reserved as given, up to what one system holds (more is held at that,
        // with a line). A negative cap cannot be reserved: nothing is. The parameter keeps its
        // value either way.
        if (MaxParticles < 0)
        {
            char line[96];
            std::snprintf(line, sizeof line, "particle count cap %d cannot be reserved: nothing reserved", MaxParticles);
            os::Printer::log(line, ELL_WARNING);
            return;
        }
        if (MaxParticles > MaxReservableParticles)
        {
            char line[112];
            std::snprintf(line, sizeof line, "particle count cap %d is more than one system holds: held at %d",
                          MaxParticles, MaxReservableParticles);
            os::Printer::log(line, ELL_WARNING);
            // The run has had its line about the limit, so generateParticles does not log a second
            // one.
            heldLogged = true;
        }
        // Reserving up front lets the array grow to the cap without moving its elements. A cap of
        // 0 reserves nothing, although it means "no cap" at birth, so such an array grows by
        // reallocation.
        this->particles.reserve(static_cast<std::size_t>(std::min(MaxParticles, MaxReservableParticles)));
    }

    // Returns the first newborn, so that it and the array's end bound the range to initialise, or
    // end() when nobody is born. The context's time and lastTime must already stand at this frame.
    iterator generateParticles() override
    {
        auto& array = this->particles;
        lastStep = this->time - this->lastTime;
        // With BirthRate 6 and steps of 0.125, the first frame gives 0.75 and bears nobody; the
        // next gives 0.75 + 0.75 = 1.5, bears one and carries 0.5.
        const float acc = carry + lastStep * BirthRate;
        // An infinite or NaN sum kept in carry would spoil every later frame, so it is dropped and
        // births can start again at the next one.
        if (!std::isfinite(acc))
        {
            carry = 0;
            return array.end();
        }
        // The clamp keeps the later integer conversion in range; it is done in double because a
        // float cannot hold 2147483647 exactly. trunc rounds towards zero, so a negative sum gives
        // no births.
        const double whole = std::trunc(std::clamp(static_cast<double>(acc), -2147483648.0, 2147483647.0));
        carry = acc - static_cast<float>(whole);
        // The carry has been reduced already, so whole births that fall due while canEmit is false
        // are lost rather than saved up. The same goes for births cut off by a cap below: no burst
        // follows when room appears.
        if (whole <= 0 || !this->canEmit)
            return array.end();
        // "MaxParticles" 0 sets no cap. A cap lowered below the population (or a negative one)
        // lets nobody be born until the population is under it again; the living stay.
        const std::int64_t count = static_cast<std::int64_t>(array.size());
        // Summed in 64 bits, as the population plus a clamped birth count can pass the 32-bit
        // range.
        std::int64_t target = count + static_cast<std::int64_t>(whole);
        if (MaxParticles != 0)
            target = std::min<std::int64_t>(target, MaxParticles);
        if (target > MaxReservableParticles)
        {
            // Said once a run, not every frame the dying make room again.
            if (!heldLogged)
            {
                char line[96];
                std::snprintf(line, sizeof line, "particle count held at %d: no more can be held", MaxReservableParticles);
                os::Printer::log(line, ELL_WARNING);
                heldLogged = true;
            }
            target = MaxReservableParticles;
        }
        // Without this return a target below the population would make resize cut off living
        // particles. With 95 alive and 8 due, a cap of 100 gives a target of 100 and five births;
        // a cap of 50 gives 50, and the 95 stay.
        if (target <= count)
            return array.end();
        // Only the new tail gets the P::appended() value. Growth past the reserved room moves the
        // array, so iterators taken before this call must not be used after it, and the returned
        // one is built from a fresh begin().
        array.resize(static_cast<std::size_t>(target), P::appended());
        return array.begin() + static_cast<std::ptrdiff_t>(count);
    }

    // Births per unit of the context's time.
    float BirthRate = 1.0f;
    std::int32_t MaxParticles = 1;

private:
    float lastStep = 0;
    // The part of a birth still owed, brought into the next frame's sum.
    float carry = 0;
    bool heldLogged = false;
};

// Picks a full size at birth and derives the current size from it on each apply, with an optional
// ramp up after birth and down before death.
template <class P>
class PSizeModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PSizeModel()
    {
        this->registerParameter("TargetSize", &TargetSize);
        this->registerParameter("SizeVariation", &SizeVariation);
        this->registerParameter("SizeGrowthTime", &SizeGrowthTime);
        this->registerParameter("SizeFadeTime", &SizeFadeTime);
    }

    void initPSizeModel() override {}
    void initPSize(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        for (iterator it = first; it != last; ++it)
        {
            // One number is drawn per particle even when SizeVariation is 0, unlike the shared
            // vary helper, so the variation setting does not shift the random sequence.
            const float r = random.Randf();
            // TargetSize 2, SizeVariation 0.5 and a draw of 0.75 give 2 · 0.5 · 0.25 + 2 = 2.25.
            const float base = TargetSize * SizeVariation * (r - 0.5f) + TargetSize;
            it->baseSize = base;
            // A growing particle starts at 0, so it does not show at full size before its first
            // apply.
            it->size = SizeGrowthTime > 0 ? 0.0f : base;
        }
    }
    void applyPSize(iterator first, iterator last) override
    {
        for (iterator it = first; it != last; ++it)
        {
            // Each apply starts again from baseSize, so the ramps do not compound from frame to
            // frame.
            it->size = it->baseSize;
            // With baseSize 2, a growth time of 4 and age 1, the size is 2 · 1 / 4 = 0.5. The test
            // for a positive time also keeps the division away from 0.
            if (SizeGrowthTime > 0 && SizeGrowthTime > it->age)
                it->size = it->baseSize * it->age / SizeGrowthTime;
            // Fading overwrites growth instead of multiplying it, so it wins where the two spans
            // overlap. With baseSize 2, lifetime 10, age 9 and a fade time of 4, the size is 2 · 1
            // / 4 = 0.5.
            if (SizeFadeTime > 0 && SizeFadeTime > it->lifeTime - it->age)
                it->size = it->baseSize * (it->lifeTime - it->age) / SizeFadeTime;
        }
    }

    float TargetSize = 1.0f;
    // A fraction of TargetSize, not an absolute amount.
    float SizeVariation = 0;
    float SizeGrowthTime = 0;
    float SizeFadeTime = 0;
};

// Samples up to two animation tracks at a time worked out per particle: one gives the texture
// matrix, the other the colour. With no track set, both per-particle steps leave the particles
// alone.
template <class P>
class PColorModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PColorModel()
    {
        this->registerParameter("TextureTransformTrack", &TextureTransformTrack);
        this->registerParameter("DiffuseColorTrack", &DiffuseColorTrack);
        this->registerParameter("AnimKeyMappingType", &AnimKeyMappingType);
        this->registerParameter("AnimOffset", &AnimOffset);
        this->registerParameter("AnimOffsetVariation", &AnimOffsetVariation);
        this->registerParameter("AnimLength", &AnimLength);
        this->registerParameter("AnimLengthVariation", &AnimLengthVariation);
        this->registerParameter("AnimScaleMultiplier", &AnimScaleMultiplier);
        this->registerParameter("AnimScaleMultiplierVariation", &AnimScaleMultiplierVariation);
    }

    // Answers for the colour track alone; a texture track by itself does not count.
    bool hasColorAnimationTrack() override { return DiffuseColorTrack != nullptr; }
    void initPColorModel() override {}
    void initPColor(iterator first, iterator last) override
    {
        if (!TextureTransformTrack && !DiffuseColorTrack)
            return;
        PSRandom& random = this->getPRand();
        for (iterator it = first; it != last; ++it)
        {
            it->animOffset = detail::vary(AnimOffset, AnimOffsetVariation, random);
            it->animLength = detail::vary(AnimLength, AnimLengthVariation, random);
        }
    }
    void applyPColor(iterator first, iterator last) override
    {
        if (!TextureTransformTrack && !DiffuseColorTrack)
            return;
        // The tracks can only be read together with the database they belong to; without it colour
        // and texture matrix stay as they are.
        const collada::SAnimationData* data = static_cast<const collada::SAnimationData*>(this->animationDatabase);
        if (!data)
            return;
        int textureHint = 0;
        // A track writes values of its own kind: they land in scratch room wide enough for any,
        // and only what the particle holds is taken.
        alignas(16) float scratch[32];
        for (iterator it = first; it != last; ++it)
        {
            // Mapping type 1 spreads animLength over the whole life: offset 0, age 1, lifetime 4,
            // length 2 and multiplier 1 give 0.5 s. Any other type plays at the particle's own age
            // and ignores length and multiplier.
            const float seconds = AnimKeyMappingType == 1
                                      ? it->animOffset + it->age * it->animLength / it->lifeTime * AnimScaleMultiplier
                                      : it->animOffset + it->age;
            const float ms = seconds * 1000.0f;
            // A time no int holds reads the nearest end of the track.
            const int t = static_cast<int>(std::clamp(ms, -2147483520.0f, 2147483520.0f));
            if (TextureTransformTrack)
            {
                // Neutral values for offset, angle and the two scales. Whatever the track leaves
                // unwritten keeps them, and untouched they yield a matrix that changes nothing.
                const float preset[5] = {0, 0, 0, 1, 1};
                // Cleared per particle, because the buffer may still hold the colour or the
                // texture values of the one before.
                std::fill(std::begin(scratch), std::end(scratch), 0.0f);
                std::copy(std::begin(preset), std::end(preset), scratch);
                collada::SAnimationAccessor(TextureTransformTrack, data).getValue(t, scratch, textureHint, false);
                const float* values = scratch;
                const float c = std::cos(values[2]), s = std::sin(values[2]);
                // Fills two rows of three: each row is one scale times its part of the rotation,
                // followed by that axis's offset. The angle is in radians.
                it->texMatrix[0] = values[3] * c;
                it->texMatrix[1] = -values[3] * s;
                it->texMatrix[2] = values[0];
                it->texMatrix[3] = values[4] * s;
                it->texMatrix[4] = values[4] * c;
                it->texMatrix[5] = values[1];
            }
            if (DiffuseColorTrack)
            {
                // The starting hint comes from the time itself, one step per 33.33 ms: 1000 ms
                // gives 30. Negative times start at 0.
                int hint = static_cast<int>(std::clamp(static_cast<float>(t) / 33.333332f, 0.0f, 2147483520.0f));
                // The current colour goes in first, so any part of it that the track does not
                // write survives the copy back.
                std::memcpy(scratch, &it->color, sizeof it->color);
                collada::SAnimationAccessor(DiffuseColorTrack, data).getValue(t, scratch, hint, true);
                std::memcpy(&it->color, scratch, sizeof it->color);
            }
        }
    }

    // Both tracks are borrowed; this model never deletes them.
    const collada::SAnimation* TextureTransformTrack = nullptr;
    const collada::SAnimation* DiffuseColorTrack = nullptr;
    std::int32_t AnimKeyMappingType = 0;
    float AnimOffset = 0;
    float AnimOffsetVariation = 0;
    float AnimLength = 0;
    float AnimLengthVariation = 0;
    float AnimScaleMultiplier = 0;
    float AnimScaleMultiplierVariation = 0;
};

// Owns one shape and samples a birth position from it for each newborn. The shape is built from
// the settings in initPEmitterModel, so a later change of type or dimensions has no effect until
// that runs again.
template <class P>
class PEmitterModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PEmitterModel() : domain(new PDBox(pVec(-1, -1, -1), pVec(1, 1, 1)))
    {
        this->registerParameter("EmitterType", &EmitterType);
        this->registerParameter("RadiusLength", &RadiusLength);
        this->registerParameter("Width", &Width);
        this->registerParameter("Height", &Height);
    }
    ~PEmitterModel() override { delete domain; }

    void initPEmitterModel() override
    {
        delete domain;
        // Cleared because an unknown type assigns nothing below; the destructor would otherwise
        // delete the old shape twice.
        domain = nullptr;
        switch (EmitterType)
        {
        case 0:
            domain = new PDBox(Width, Height, RadiusLength);
            break;
        case 1:
            domain = new PDSphere(pVec(0, 0, 0), RadiusLength, 0);
            break;
        case 2:
            domain = new PDCylinder(Height, RadiusLength);
            break;
        default:
            // Any other type has no shape to sample: the system bears nothing.
            break;
        }
        // generateParticles reads this flag, so a system without a shape stops at birth rather
        // than placing particles nowhere.
        this->canEmit = domain != nullptr;
    }
    void initPPosition(iterator first, iterator last) override
    {
        if (!domain || first == last)
            return;
        // The shape is moved once per batch, before any sampling, so newborns appear where the
        // emitter stands now. Particles already alive are not touched here and do not follow it.
        if (const core::CMatrix4<float>* m = this->getWorldMatrixPtr())
            domain->transform(*m);
        PSRandom& random = this->getPRand();
        for (iterator it = first; it != last; ++it)
            it->position = domain->generate(random);
    }

    // Null when the type has no shape. The next initPEmitterModel deletes the object, so the
    // pointer must not be kept across it.
    const PDomain* getDomain() const { return domain; }

    std::int32_t EmitterType = 0;
    // Shared by all three shapes; Height serves the box and the cylinder, and Width the box alone.
    float RadiusLength = 2.0f;
    float Width = 2.0f;
    float Height = 2.0f;

private:
    PDomain* domain;
};

// Gives each newborn a velocity and moves particles along it in straight steps.
template <class P>
class PMotionModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PMotionModel()
    {
        this->registerParameter("Direction", &Direction);
        this->registerParameter("DirectionVariation", &DirectionVariation);
        this->registerParameter("Speed", &Speed);
        this->registerParameter("SpeedVariation", &SpeedVariation);
    }

    void initPMotionModel() override {}
    void initPMotion(iterator first, iterator last) override
    {
        const core::CMatrix4<float>* world = this->getWorldMatrixPtr();
        const core::CMatrix4<float> m = world ? *world : core::CMatrix4<float>();
        PSRandom& random = this->getPRand();
        for (iterator it = first; it != last; ++it)
        {
            const float speed = detail::vary(Speed, SpeedVariation, random);
            pVec direction;
            // A Direction of exactly zero means "any way at all". The random direction is not
            // turned by the world matrix.
            if (Direction == pVec(0, 0, 0))
                direction = detail::randomUnit(random);
            else
            {
                direction = detail::spread(Direction, DirectionVariation, [&random] { return random.Randf(); });
                // Only the linear part is used, since a direction must not pick up the emitter's
                // translation. Normalising again removes any scale in the matrix, which would
                // otherwise change the speed.
                direction = linearPart(m, direction);
                direction.normalize();
            }
            it->velocity = direction * speed;
        }
    }
    void applyPMotion(iterator first, iterator last) override
    {
        // A plain step per frame: velocity (2, 0, 0) with a step of 0.5 moves a particle by 1
        // along X.
        const float dt = this->deltaTime;
        for (iterator it = first; it != last; ++it)
            it->position += it->velocity * dt;
    }

    pVec Direction = pVec(0, 0, 0);
    float DirectionVariation = 0;
    float Speed = 0;
    float SpeedVariation = 0;
};

// Holds the forces in priority order and runs them over the particles. Adding one only marks the
// list as unsorted; the sort waits until the list is next needed in order.
template <class P>
class PForcesModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PForcesModel() = default;
    ~PForcesModel() override
    {
        for (PForce<P>* force : forces)
            delete force;
    }

    // Takes ownership.
    void addPForce(PForce<P>* force) override
    {
        if (!force)
            return;
        forces.push_back(force);
        needsSort = true;
    }
    // Deletes the first held force of the same target.
    void removePForce(PForce<P>* force) override
    {
        if (!force)
            return;
        // The match is on target, not on the pointer, so the caller may pass a separate object as
        // a pattern. That object stays the caller's, while the held one is deleted.
        for (auto it = forces.begin(); it != forces.end(); ++it)
            if ((*it)->target == force->target)
            {
                delete *it;
                forces.erase(it);
                needsSort = true;
                // The erase has invalidated the iterator, so the loop must end here.
                return;
            }
    }
    // Index 0 and indices out of range do nothing.
    void removePForce(int index) override
    {
        if (index < 1 || index >= static_cast<int>(forces.size()))
            return;
        delete forces[static_cast<std::size_t>(index)];
        // Erasing keeps the rest in order, so no new sort is needed. Later forces move down by one
        // index.
        forces.erase(forces.begin() + index);
    }
    void initPForcesModel() override { sortForces(); }
    void initPForces(iterator, iterator) override {}
    void applyPForces(iterator first, iterator last) override
    {
        // Forces may have been added since the run began, so the order is checked again; this
        // costs one test when nothing changed.
        sortForces();
        // Each force covers the whole range before the next one starts, so a later force works on
        // what the earlier ones left.
        for (PForce<P>* force : forces)
            force->apply(first, last, this);
    }

    std::size_t getForceCount() const { return forces.size(); }
    // The index is not checked and must be below getForceCount(). After a sort the same index may
    // name another force.
    const PForce<P>* getForce(std::size_t i) const { return forces[i]; }

private:
    void sortForces()
    {
        if (!needsSort)
            return;
        // std::sort is not stable: forces that compare equal may run in any order.
        std::sort(forces.begin(), forces.end(), SortPriorityForce<P>());
        needsSort = false;
    }

    std::vector<PForce<P>*, core::SAllocator<PForce<P>*>> forces;
    bool needsSort = false;
};

// Gives each newborn a turning period, a starting angle and an axis, then advances the angle with
// time.
template <class P>
class PSpinModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PSpinModel()
    {
        this->registerParameter("SpinTime", &SpinTime);
        this->registerParameter("SpinVariation", &SpinVariation);
        this->registerParameter("SpinPhase", &SpinPhase);
        this->registerParameter("SpinPhaseVariation", &SpinPhaseVariation);
        this->registerParameter("SpinAxis", &SpinAxis);
        this->registerParameter("SpinAxisVariation", &SpinAxisVariation);
        this->registerParameter("SpinAxisType", &SpinAxisType);
    }

    void initPSpinModel() override {}
    void initPSpin(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        for (iterator it = first; it != last; ++it)
        {
            it->spinTime = detail::vary(SpinTime, SpinVariation, random);
            it->spinAngle = detail::vary(SpinPhase, SpinPhaseVariation, random);
            // Type 0 takes a random axis, type 2 the particle's velocity, and any other value
            // SpinAxis.
            if (SpinAxisType == 0)
            {
                it->spinAxis = detail::randomUnit(random);
                continue;
            }
            // For type 2, initPMotion must already have run over the same range, because the
            // velocity is read here only once.
            const pVec axis = SpinAxisType == 2 ? it->velocity : SpinAxis;
            it->spinAxis = detail::spread(axis, SpinAxisVariation, [&random] { return random.Randf(); });
            it->spinAxis.normalize();
        }
    }
    void applyPSpin(iterator first, iterator last) override
    {
        const float dt = this->deltaTime;
        // spinTime is the time of one full turn in radians: a period of 2 and a step of 0.5 add
        // 1.5707964, a quarter turn. A period of 0 means no spin and would otherwise divide by
        // zero.
        for (iterator it = first; it != last; ++it)
            if (it->spinTime != 0)
                it->spinAngle += (6.2831855f / it->spinTime) * dt;
    }

    float SpinTime = 0;
    float SpinVariation = 0;
    float SpinPhase = 0;
    float SpinPhaseVariation = 0;
    pVec SpinAxis = pVec(0, 0, 0);
    float SpinAxisVariation = 0;
    std::int32_t SpinAxisType = 0;
};

// Sets the age and lifetime that the size and colour models measure against. It only counts the
// age up; no particle is removed here.
template <class P>
class PLifeModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PLifeModel()
    {
        this->registerParameter("Life", &Life);
        this->registerParameter("LifeVariation", &LifeVariation);
    }

    void initPLifeModel() override {}
    void initPLife(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        for (iterator it = first; it != last; ++it)
        {
            const float r = random.Randf();
            it->age = 0;
            // The variation is an absolute span here, not a fraction of Life: Life 5,
            // LifeVariation 2 and a draw of 0.25 give 5 + 2 · (-0.25) = 4.5.
            it->lifeTime = Life + LifeVariation * (r - 0.5f);
        }
    }
    void applyPLife(iterator first, iterator last) override
    {
        const float dt = this->deltaTime;
        for (iterator it = first; it != last; ++it)
            it->age += dt;
    }

    float Life = 0;
    float LifeVariation = 0;
};

} // namespace ps
} // namespace korin
