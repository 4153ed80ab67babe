#pragma once
// The catalogue of the animations a family of 3D objects plays: every animation resource of
// one resource folder, plus mixed records (two animations played together) made on demand.
// Record indices are the animation indices of the game: 0 "self" (the object's own clip
// animator), 1 "&" (keep what plays), then the folder's animations and the mixed records. One
// engine animation set and one pair of blending buffers serve every object of the folder.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CAnimationSet.h"

namespace korin::collada {
class CSceneNodeAnimatorBlender;
}
class CustomSceneNodeAnimatorSet;
class CustomSceneNodeAnimatorSnapShot;

class SceneAnimationSet
{
public:
    static constexpr int k_nameSize = 64;
    static constexpr int k_maxFolderResources = 512;
    static constexpr int k_folderSize = 256;

    struct Anim
    {
        // The animation file's resource id; key(a) + N × key(b) for a mixed record; −1 for the
        // two built-in records.
        int key = -1;
        char name[k_nameSize] = {};
        int firstEngineAnim = -1;
        int secondEngineAnim = -1;
        // 0 not loaded yet, 1 single (loaded or built-in), 2 mixed.
        int partCount = 0;
        int length = 0;
        int master = -1;
        int secondPart = -1;
    };

    // Sets by folder; compiled together while a level loads and deleted with the world.
    static std::map<std::string, SceneAnimationSet*> s_animationSets;

    explicit SceneAnimationSet(const char* folder);
    virtual ~SceneAnimationSet();
    SceneAnimationSet(const SceneAnimationSet&) = delete;
    SceneAnimationSet& operator=(const SceneAnimationSet&) = delete;

    // The set of the folder holding the named resource (made and registered on first use);
    // null when the name is no resource or its folder path does not fit.
    static SceneAnimationSet* GetAnimationSetFromAnimName(const char* name);
    static void CompileAnimationSets();
    static void ClearAnimationSets();

    void Compile();
    int AddAnim(const Anim& record);
    int FindAnim(int key) const;
    // Adds the record's file to the engine set the first time; nothing for a loaded record.
    void LoadAnim(int index);
    int FindMixedAnim(int a, int b);

    // Null / "" / 0 for an index outside the records.
    const Anim* GetAnim(int index) const;
    const char* GetAnimName(int index) const;
    int GetAnimLength(int index) const;
    int GetNumAnims() const { return static_cast<int>(m_records.size()); }

    // New animators over the engine set (one reference for the caller); the set must be
    // compiled.
    CustomSceneNodeAnimatorSet* CreateSceneNodeAnimatorSet();
    CustomSceneNodeAnimatorSnapShot* CreateSceneNodeAnimatorSnapShot();

    // Shared scratch buffer 0 or 1 for the blender, sized by the first blender that asks. Null
    // when the blender needs more than the buffer holds (or for another index): the blender
    // then compiles into a buffer of its own.
    std::vector<unsigned char>* GetBlendingBuffer(int buffer, korin::collada::CSceneNodeAnimatorBlender* blender);

    bool IsCompiled() const { return m_compiled; }
    int GetUsageBits() const { return m_usageBits; }
    void SetUsageBits(int bits) { m_usageBits = bits; }
    const boost::intrusive_ptr<korin::collada::CAnimationSet>& GetEngineSet() const { return m_engineSet; }

private:
    std::vector<Anim> m_records;
    std::map<int, int> m_indexMap;
    boost::intrusive_ptr<korin::collada::CAnimationSet> m_engineSet;
    bool m_compiled;
    int m_usageBits;
    std::vector<unsigned char> m_buffers[2];
};
