#pragma once
// Templates of animation sets: the list of targets a set should cover whatever its files
// animate. The transformation template lists the position, rotation and scale of every node of
// a scene: a set compiled with it takes only the transformation animations of those nodes and
// gets a channel, played from the scene's values, for every transformation no file animates.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/processBuffer.h"

namespace korin {
namespace collada {

class CSceneNode;
class IAnimationTrackEx;

struct SAnimationTemplate
{
    // A file of the set animates this transformation, or a channel was made for it.
    bool Added;
    // 1 position, 5 rotation, 10 scale.
    std::int32_t Type;
    // The node (one reference held by the template), or null for an entry made from a node
    // record, which the record's id and the template's database stand for.
    CSceneNode* Node;
    // The channel made by addChannels, or null.
    SChannel* Channel;
    const char* RecordId;
};

class IAnimationSetTemplate
{
public:
    IAnimationSetTemplate() = default;
    IAnimationSetTemplate(const IAnimationSetTemplate&) = delete;
    IAnimationSetTemplate& operator=(const IAnimationSetTemplate&) = delete;
    // Deletes the entries and every channel record made for them.
    virtual ~IAnimationSetTemplate();

    // Whether a set takes the animation of this channel; marks the entry it covers.
    virtual bool isAnimationExist(const SChannel* channel) = 0;
    // The address of the channel target's unanimated value.
    virtual bool getDefaultValue(const SChannel* channel, void** out) const = 0;

    // Forgets the marks and channels of the entries (the channel records stay alive: a set may
    // still list them).
    void setUnAdded();
    // Adds a channel and its track for every entry no file animates.
    void addChannels(std::vector<const SChannel*>* channels, std::vector<IAnimationTrackEx*>* tracks);

    std::size_t getEntryCount() const { return Entries.size(); }
    const SAnimationTemplate& getEntry(std::size_t i) const { return *Entries[i]; }

protected:
    // The name channels of the entry's target carry.
    static const char* targetOf(const SAnimationTemplate& entry);

    std::vector<SAnimationTemplate*, core::SProcessBufferAllocator<SAnimationTemplate*>> Entries;

private:
    // Every channel record made, for release at the end.
    std::vector<SChannel*> Made;
};

class CAnimationSetTransformationTemplate : public IAnimationSetTemplate
{
public:
    // The node and every Collada scene node below it.
    explicit CAnimationSetTransformationTemplate(CSceneNode* node);
    // The node records of every visual scene of the file.
    explicit CAnimationSetTransformationTemplate(CColladaDatabase* database);
    // An empty template.
    explicit CAnimationSetTransformationTemplate(const char* name);

    void addTransformationTargets(CSceneNode* node);
    void addTransformationTargets(SNode& record);

    bool isAnimationExist(const SChannel* channel) override;
    bool getDefaultValue(const SChannel* channel, void** out) const override;

private:
    void addEntries(CSceneNode* node, const char* recordId);

    // The file whose node records made entries.
    std::unique_ptr<CColladaDatabase> Database;
};

} // namespace collada
} // namespace korin
