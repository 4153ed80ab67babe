// Animation evaluation: ns per applied value for 60 bindings (positions and rotations, float
// and 16-bit keys) through the tracks, against a hand-written lerp/slerp over the same arrays;
// the windowed key search against std::upper_bound; a segment read from a file's tail
// against a raw pread of the same bytes; µs per frame of a file's animator posing a 60-bone
// character against a plain loop setting the same values; a blender of two set animators
// against the two animators applied one after the other.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CSceneNodeAnimatorSet.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using namespace korin::collada;
using namespace tarn::test;

namespace {

// Key times are 0, 100, up to 6300. The 60 bindings run through four kinds in turn, 15 of each:
// float position, float rotation, 16-bit position, 16-bit rotation. benchFile writes that cycle
// and BM_ApplyValueReference recomputes it from the binding's index, so the two must change
// together.
constexpr int Keys = 64;
constexpr int Bindings = 60;
constexpr int KeyStep = 100;

// Key k holds (k, k/2, -k). The largest magnitude is 63, which times 256 gives 16128 and so still
// fits the 16-bit form; more keys or steeper values must keep that product within 32767.
std::vector<float> positions()
{
    std::vector<float> v;
    for (int k = 0; k < Keys; ++k)
        v.insert(v.end(), {float(k), float(k) * 0.5f, -float(k)});
    return v;
}

// Unit quaternions in x, y, z, w order, turning about y with a half angle of 0.05 per key.
// Neighbours are a small step apart, so a slerp between them always has a short arc to follow.
std::vector<float> rotations()
{
    std::vector<float> v;
    for (int k = 0; k < Keys; ++k)
    {
        const float a = 0.05f * k;
        v.insert(v.end(), {0, std::sin(a), 0, std::cos(a)});
    }
    return v;
}

// Fixed point with 8 fractional bits, rounded to the nearest step: 0.5 becomes 128 and -1 becomes
// -256. The factor 256 has to match the 1/256 scales in benchFile and the divisions in
// BM_ApplyValueReference.
template <class F>
std::vector<std::int16_t> quantised(const std::vector<float>& values, F)
{
    std::vector<std::int16_t> out;
    for (float v : values)
        out.push_back(static_cast<std::int16_t>(std::lround(v * 256.f)));
    return out;
}

// Arrays: 0 times, 1 float positions, 2 16-bit positions, 3 float rotations, 4 16-bit rotations.
std::string benchFile(bool tail)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    for (int i = 0; i < Bindings; ++i)
    {
        BdaeAnimation a;
        a.id = "a" + std::to_string(i);
        // Bit 0 of the index picks rotation and bit 1 picks 16-bit keys, so i = 0, 1, 2, 3 gives
        // float position, float rotation, 16-bit position, 16-bit rotation.
        const bool rotation = i % 2 == 1;
        const bool shorts = (i / 2) % 2 == 1;
        a.channels.push_back({"n" + std::to_string(i), rotation ? 5 : 1, 255, ""});
        BdaeSampler s;
        // Selects the sampler's key array by its place in segment.arrays: i = 2 gives 1 + 0 + 1 =
        // 2, i = 3 gives 1 + 2 + 1 = 4. Array 0 is left out because it holds the times.
        s.output = 1 + (rotation ? 2 : 0) + (shorts ? 1 : 0);
        a.samplers.push_back(s);
        // The scales undo the multiplication in quantised, and the zero offsets leave the values
        // unshifted.
        if (shorts)
        {
            a.keyType = 1;
            a.scales = {1 / 256.f, 1 / 256.f, 1 / 256.f, 1 / 256.f};
            a.offsets = {0, 0, 0, 0};
        }
        library.animations.push_back(a);
    }
    std::vector<std::int32_t> times;
    for (int k = 0; k < Keys; ++k)
        times.push_back(k * KeyStep);
    BdaeSegment segment;
    // The segment ends at 6400, one step after the last key at 6300. The timed loops wrap at 6300
    // instead, so that a following key always exists.
    segment.end = Keys * KeyStep;
    segment.resident = !tail;
    // The order is a contract: the sampler outputs above and the getArray calls of the reference
    // loop address these arrays by position.
    segment.arrays = {bdae::keyArray(times), bdae::keyArray(positions()),
                      bdae::keyArray16(quantised(positions(), 0)), bdae::keyArray(rotations()),
                      bdae::keyArray16(quantised(rotations(), 0))};
    // Appended last so that indices 0 to 4 keep their meaning. No sampler refers to it; it only
    // adds 65536 bytes of floats to what is read.
    if (tail)
        // A bigger block for the read.
        segment.arrays.push_back(bdae::keyArray(std::vector<float>(16384, 1.f)));
    library.segments.push_back(segment);
    library.whole = {"whole", 0, Keys * KeyStep};
    bdae::writeAnimations(db, library);
    return file.finish();
}

// The state shared by the benchmarks in this program that need a device. Device is declared before
// Database and so exists first; Block keeps a reference to the key data from which the reference
// loop takes raw pointers.
struct Fixture
{
    HeadlessDevice* Device = new HeadlessDevice();
    CColladaDatabase Database{static_cast<CResFile*>(nullptr), nullptr};
    boost::intrusive_ptr<CAnimationBlock> Block;
    std::vector<scene::CEmptySceneNode*> Nodes;

    Fixture()
    {
        os::Printer::setLogLevel(ELL_NONE);
        const std::string bytes = benchFile(false);
        // The file object gets a heap array of its own, because the string is gone once this
        // constructor returns.
        char* copy = new char[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        io::CMemoryReadFile* file = new io::CMemoryReadFile(copy, long(bytes.size()), "bench.bdae", true);
        Database = CColladaDatabase(Device->getResFileManager()->get(file, true, false), nullptr);
        // Gives up this constructor's own reference, now that the resource manager has been given
        // the file.
        file->drop();
        CAnimationStreamingManager::Instance->getAnimationBlock({Database, nullptr, 0}, Block);
        for (int i = 0; i < Bindings; ++i)
            Nodes.push_back(new scene::CEmptySceneNode());
    }
};

// Built on the first call and never destroyed, so the device outlasts every user and no teardown
// order at exit has to be kept. The set-up cost falls before the timed loop of whichever benchmark
// calls first.
Fixture& fixture()
{
    static Fixture* f = new Fixture();
    return *f;
}

void BM_ApplyValueTracks(benchmark::State& state)
{
    Fixture& f = fixture();
    // One hint per binding, kept from one iteration to the next, so that no binding's search
    // starts from another's position.
    std::vector<int> hints(Bindings, 0);
    int time = 0;
    for (auto _ : state)
    {
        // Stays within 0 to 6299. BM_ApplyValueReference steps the same way, so both evaluate the
        // same sequence of times.
        time = (time + 16) % ((Keys - 1) * KeyStep);
        // The accessor is built anew for each value, so its construction is part of the measured
        // cost.
        for (int i = 0; i < Bindings; ++i)
            SAnimationAccessor(f.Database.getAnimation(i), f.Block->getData()).applyValue(time, f.Nodes[i], hints[i]);
    }
    state.SetItemsProcessed(state.iterations() * Bindings);
}
BENCHMARK(BM_ApplyValueTracks);

// The same arrays read and interpolated by hand.
void BM_ApplyValueReference(benchmark::State& state)
{
    Fixture& f = fixture();
    const SAnimationData* data = f.Block->getData();
    // The times are read as the integers they are stored as; the other arrays come through the
    // same integer view and are reinterpreted as the type benchFile wrote.
    const int* times = data->getArray(0).begin();
    const float* fp = reinterpret_cast<const float*>(data->getArray(1).begin());
    const std::int16_t* sp = reinterpret_cast<const std::int16_t*>(data->getArray(2).begin());
    const float* fr = reinterpret_cast<const float*>(data->getArray(3).begin());
    const std::int16_t* sr = reinterpret_cast<const std::int16_t*>(data->getArray(4).begin());
    int time = 0;
    for (auto _ : state)
    {
        time = (time + 16) % ((Keys - 1) * KeyStep);
        for (int i = 0; i < Bindings; ++i)
        {
            // The last key at or before the time: at 240 upper_bound stops at key 3 (300), so k is
            // 2 and t is 0.4. As the time stays below 6300, k is at most 62 and k + 1 is a valid
            // key.
            const int k = int(std::upper_bound(times, times + Keys, time) - times) - 1;
            const float t = float(time - times[k]) / float(times[k + 1] - times[k]);
            const bool rotation = i % 2 == 1;
            const bool shorts = (i / 2) % 2 == 1;
            float v0[4], v1[4];
            const int n = rotation ? 4 : 3;
            for (int e = 0; e < n; ++e)
            {
                // Keys are packed, four elements to a rotation and three to a position, so the
                // next key's element lies 4 or 3 places further on. The 16-bit values are scaled
                // back here, as the file's scales ask of the tracks.
                if (rotation)
                {
                    v0[e] = shorts ? sr[k * 4 + e] / 256.f : fr[k * 4 + e];
                    v1[e] = shorts ? sr[k * 4 + 4 + e] / 256.f : fr[k * 4 + 4 + e];
                }
                else
                {
                    v0[e] = shorts ? sp[k * 3 + e] / 256.f : fp[k * 3 + e];
                    v1[e] = shorts ? sp[k * 3 + 3 + e] / 256.f : fp[k * 3 + 3 + e];
                }
            }
            if (rotation)
            {
                core::quaternion q;
                q.slerp(core::quaternion(v0[0], v0[1], v0[2], v0[3]), core::quaternion(v1[0], v1[1], v1[2], v1[3]), t);
                f.Nodes[i]->setRotation(q);
            }
            else
                f.Nodes[i]->setPosition(core::vector3d<float>(v0[0] + t * (v1[0] - v0[0]), v0[1] + t * (v1[1] - v0[1]),
                                                              v0[2] + t * (v1[2] - v0[2])));
        }
    }
    state.SetItemsProcessed(state.iterations() * Bindings);
}
BENCHMARK(BM_ApplyValueReference);

// Evenly spaced keys from 0 to 33759, shared by both search benchmarks.
std::vector<int> searchKeys()
{
    std::vector<int> keys;
    for (int k = 0; k < 1024; ++k)
        keys.push_back(k * 33);
    return keys;
}

void BM_KeySearchWindowed(benchmark::State& state)
{
    const std::vector<int> keys = searchKeys();
    int time = 0, hint = 0;
    for (auto _ : state)
    {
        // A step of 7 is less than the key spacing of 33, so between wraps the answer moves by at
        // most one key, which is the case a hint serves. Only the wrap to the start jumps far.
        time = (time + 7) % keys.back();
        // The result becomes the next call's hint, so each search depends on the one before it.
        hint = findKeyFrameNo<int, 1000>(keys.data(), int(keys.size()), time, hint);
        benchmark::DoNotOptimize(hint);
    }
}
BENCHMARK(BM_KeySearchWindowed);

void BM_KeySearchUpperBound(benchmark::State& state)
{
    const std::vector<int> keys = searchKeys();
    int time = 0;
    for (auto _ : state)
    {
        time = (time + 7) % keys.back();
        // At time 35 upper_bound gives index 2 (key 66), so k is 1. The first key is 0 and the
        // time is never negative, so k cannot be -1.
        const int k = int(std::upper_bound(keys.begin(), keys.end(), time) - keys.begin()) - 1;
        benchmark::DoNotOptimize(k);
    }
}
BENCHMARK(BM_KeySearchUpperBound);

// The file on disk for the two read benchmarks. The engine opens it by Name under the application
// folder, the raw read by its full Path; both use the size and offset in Ref, so they cover the
// same bytes.
struct TailFile
{
    std::string Folder, Name, Path;
    SAnimationDataRef Ref{};
    SCollada* Root = nullptr;
    CColladaDatabase Database{static_cast<CResFile*>(nullptr), nullptr};

    TailFile()
    {
        const char* folder = std::getenv("TMPDIR");
        Folder = folder && *folder ? folder : "/tmp";
        // The process id keeps benchmarks running at the same time from writing over each other's
        // file.
        Name = "tarn_bench_anim_" + std::to_string(static_cast<long>(getpid())) + ".bdae";
        Path = Folder + "/" + Name;
        writeBytes(Path, benchFile(true));
        // The handler reaches the file name through tail(), whose object is never destroyed, so
        // Path is still valid at exit.
        std::atexit([] { std::remove(tail().Path.c_str()); });
        // The device has to exist before the database below opens its file by name.
        fixture();
        // Files are found under the application folder.
        m_gAppPath = Folder.data();
        // m_gAppPath, set just above, points into Folder's own characters, so it must be set
        // before this lookup, and Folder must neither change nor die afterwards.
        Database = CColladaDatabase(Name.c_str(), nullptr);
        Root = Database.getRoot();
        Ref = Database.getAnimationSegment(0)->DataRef;
    }
    static TailFile& tail()
    {
        static TailFile* t = new TailFile();
        return *t;
    }
};

void BM_SegmentRead(benchmark::State& state)
{
    TailFile& tail = TailFile::tail();
    io::IReadFile* file = fixture().Device->getFileSystem()->createAndOpenFile(tail.Name.c_str());
    COnDemandReader reader(file);
    for (auto _ : state)
    {
        // hold takes the reference by address, so each round hands it a fresh copy and tail.Ref
        // stays as it was loaded.
        SAnimationDataRef ref = tail.Ref;
        // Lives for one round only, so giving up the segment is timed along with reading it.
        res::onDemandPointer<SAnimationData> hold;
        benchmark::DoNotOptimize(hold.hold(&ref, &reader, nullptr, tail.Root));
    }
    state.SetBytesProcessed(state.iterations() * tail.Ref.Size);
    if (file)
        file->drop();
}
BENCHMARK(BM_SegmentRead);

void BM_SegmentReadPread(benchmark::State& state)
{
    TailFile& tail = TailFile::tail();
    const int fd = ::open(tail.Path.c_str(), O_RDONLY);
    for (auto _ : state)
    {
        // Allocated and freed inside the loop, to set against the pointer object that
        // BM_SegmentRead creates and destroys each round. pread takes the offset itself, so no
        // seek is needed between rounds.
        void* buffer = std::malloc(std::size_t(tail.Ref.Size));
        benchmark::DoNotOptimize(::pread(fd, buffer, std::size_t(tail.Ref.Size), off_t(tail.Ref.FileOffset)));
        std::free(buffer);
    }
    state.SetBytesProcessed(state.iterations() * tail.Ref.Size);
    ::close(fd);
}
BENCHMARK(BM_SegmentReadPread);

// A 60-bone character: the file's scene and its animator, bound (playing clip "walk").
constexpr int Bones = 60;
constexpr int BoneKeys = 64;

// Scene, animator and key data of the character, kept for the life of the process because other
// benchmarks hold raw pointers to them. Nodes is in bone order, which is what ties bone b to its
// key arrays in the reference loop.
struct Character
{
    CColladaDatabase Database{static_cast<CResFile*>(nullptr), nullptr};
    CRootSceneNode* Root = nullptr;
    ISceneNodeAnimator* Animator = nullptr;
    std::vector<scene::ISceneNode*> Nodes;
    boost::intrusive_ptr<CAnimationBlock> Block;

    Character()
    {
        // Called for its effect: the shared device must be up before its resource manager is used.
        fixture();
        const std::string bytes = bdae::fileWithSkeleton(Bones, BoneKeys);
        char* copy = new char[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        io::CMemoryReadFile* file = new io::CMemoryReadFile(copy, long(bytes.size()), "character.bdae", true);
        Database = CColladaDatabase(fixture().Device->getResFileManager()->get(file, true, false), nullptr);
        file->drop();
        Root = Database.constructScene(nullptr);
        Animator = Database.constructAnimator();
        // Binding ties the animator to this scene's nodes, so it comes before any frame is
        // applied.
        Animator->onBind(Root);
        for (int b = 0; b < Bones; ++b)
            Nodes.push_back(Root->getSceneNodeFromUID(("bone" + std::to_string(b)).c_str()));
        CAnimationStreamingManager::Instance->getAnimationBlock({Database, nullptr, 0}, Block);
    }
    static Character& get()
    {
        static Character* c = new Character();
        return *c;
    }
};

// One frame of 16 ms per iteration.
void playFrames(benchmark::State& state, std::initializer_list<ISceneNodeAnimator*> animators)
{
    std::uint32_t time = 0;
    for (auto _ : state)
    {
        // Unlike the loops written by hand, the time is not wrapped here; fitting it to the clip
        // is left to the animators. They run in list order, so a later one writes over an earlier
        // one on the same nodes.
        time += 16;
        for (ISceneNodeAnimator* animator : animators)
            animator->applyAnimationValues(static_cast<float>(time));
    }
}

void BM_AnimatorApplyFrame(benchmark::State& state)
{
    playFrames(state, {Character::get().Animator});
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_AnimatorApplyFrame)->Unit(benchmark::kMicrosecond);

// The same frame by hand: one key search for the shared key times, then a lerp and a slerp
// per bone set on its node.
void BM_CharacterFrameReference(benchmark::State& state)
{
    Character& c = Character::get();
    const SAnimationData* data = c.Block->getData();
    const int* times = data->getArray(0).begin();
    // The animator plays the first clip, "walk": the first half of the keys.
    const int end = 100 * (BoneKeys - 1) / 2;
    // The limit above works out as 6300 / 2 = 3150, so k is at most 31 and the key after it
    // exists.
    int time = 0;
    for (auto _ : state)
    {
        time = (time + 16) % end;
        const int k = int(std::upper_bound(times, times + BoneKeys, time) - times) - 1;
        const float t = float(time - times[k]) / float(times[k + 1] - times[k]);
        for (int b = 0; b < Bones; ++b)
        {
            // Array 0 holds the shared times, then each bone has a position and a rotation array:
            // bone 3 uses arrays 7 and 8. The pointers are moved to key k, so p[3] to p[5] and
            // r[4] to r[7] belong to key k + 1.
            const float* p = reinterpret_cast<const float*>(data->getArray(1 + 2 * b).begin()) + 3 * k;
            const float* r = reinterpret_cast<const float*>(data->getArray(2 + 2 * b).begin()) + 4 * k;
            c.Nodes[b]->setPosition(
                core::vector3d<float>(p[0] + t * (p[3] - p[0]), p[1] + t * (p[4] - p[1]), p[2] + t * (p[5] - p[2])));
            core::quaternion q;
            q.slerp(core::quaternion(r[0], r[1], r[2], r[3]), core::quaternion(r[4], r[5], r[6], r[7]), t);
            c.Nodes[b]->setRotation(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_CharacterFrameReference)->Unit(benchmark::kMicrosecond);

// Two set animators over the character's set, playing its two clips.
struct TwoSets
{
    // The blender has its own pair of animators and Separate is a second pair, so binding and
    // unbinding one pair for its benchmark does not touch the animators of the other.
    ISceneNodeAnimator* Inputs[2] = {nullptr, nullptr};
    CSceneNodeAnimatorBlender* Blender = new CSceneNodeAnimatorBlender();
    ISceneNodeAnimator* Separate[2] = {nullptr, nullptr};

    TwoSets()
    {
        Character& c = Character::get();
        // The false makes the pointer take over the reference the new object starts with instead
        // of adding another.
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
        set->addAnimationLibrary(c.Database);
        // The library goes in before compiling, and the set is compiled before any animator is
        // made from it.
        set->compile();
        for (int i = 0; i < 2; ++i)
        {
            Inputs[i] = new CSceneNodeAnimatorSet(set);
            Inputs[i]->setAnimationClip(i);
            Blender->addAnimator(Inputs[i]);
            Separate[i] = new CSceneNodeAnimatorSet(set);
            Separate[i]->setAnimationClip(i);
        }
        // Both inputs are added by now. The weights are set after this step, one per input and
        // adding up to 1, so the result is an even mix of the two clips.
        Blender->compile();
        Blender->getWeights() = {0.5f, 0.5f};
        Blender->onBind(c.Root);
    }
    static TwoSets& get()
    {
        static TwoSets* t = new TwoSets();
        return *t;
    }
};

void BM_BlenderTwoSets(benchmark::State& state) { playFrames(state, {TwoSets::get().Blender}); }
BENCHMARK(BM_BlenderTwoSets)->Unit(benchmark::kMicrosecond);

// The two set animators bound and applied one after the other (the second pose wins).
void BM_TwoSetAnimatorsSeparately(benchmark::State& state)
{
    TwoSets& sets = TwoSets::get();
    Character& c = Character::get();
    // Bound on each call rather than in TwoSets, because these animators act on the same nodes as
    // the blender and the character's own animator.
    for (ISceneNodeAnimator* animator : sets.Separate)
        animator->onBind(c.Root);
    playFrames(state, {sets.Separate[0], sets.Separate[1]});
    // The library may call this function several times while it settles the iteration count, so
    // each call undoes its binding and the next starts from the same state.
    for (ISceneNodeAnimator* animator : sets.Separate)
        animator->forceUnbindAll();
}
BENCHMARK(BM_TwoSetAnimatorsSeparately)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
