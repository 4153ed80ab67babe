#pragma once
// The engine's own node and animator factories, registered by every scene manager.

#include <string>
#include <vector>

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include "engine/scene/ISceneNodeFactory.h"

namespace korin {
namespace gui {
class ICursorControl;
}
namespace io {
class IFileSystem;
}
namespace scene {

class CSceneManager;

class CDefaultSceneNodeFactory : public ISceneNodeFactory
{
public:
    // The scene manager and cursor control are not held.
    CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                             const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) override;
    ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent) override;
    unsigned int getCreatableSceneNodeTypeCount() const override { return static_cast<unsigned int>(Types.size()); }
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned int index) const override;
    const char* getCreateableSceneNodeTypeName(unsigned int index) const override;
    const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const override;
    // Exact, case-sensitive; ESNT_UNKNOWN when no entry has the name.
    E_SCENE_NODE_TYPE getTypeFromName(const char* name) const;

protected:
    ~CDefaultSceneNodeFactory() override = default;

private:
    struct SSceneNodeTypePair
    {
        E_SCENE_NODE_TYPE Type;
        std::string Name;
    };
    std::vector<SSceneNodeTypePair> Types;
    CSceneManager* Manager;
    gui::ICursorControl* CursorControl;
    boost::intrusive_ptr<io::IFileSystem> FileSystem;
};

// Knows the nine standard animator names and makes each with its default arguments; an unknown
// type answers null.
class CDefaultSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory
{
public:
    // Holds one reference to the cursor control.
    CDefaultSceneNodeAnimatorFactory(CSceneManager* manager, gui::ICursorControl* cursorControl);

    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type, ISceneNode* target) override;
    ISceneNodeAnimator* createSceneNodeAnimator(const char* typeName, ISceneNode* target) override;
    unsigned int getCreatableSceneNodeAnimatorTypeCount() const override;
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(unsigned int index) const override;
    const char* getCreateableSceneNodeAnimatorTypeName(unsigned int index) const override;
    const char* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const override;
    // Exact, case-sensitive; ESNAT_UNKNOWN when the table does not hold the name.
    E_SCENE_NODE_ANIMATOR_TYPE getTypeFromName(const char* name) const;

protected:
    ~CDefaultSceneNodeAnimatorFactory() override;

private:
    // The manager this factory belongs to; none of the standard animators needs it.
    [[maybe_unused]] CSceneManager* Manager;
    gui::ICursorControl* CursorControl;
};

// The animator names, index = type, null-terminated.
extern const char* const SceneNodeAnimatorTypeNames[];

} // namespace scene
} // namespace korin
