// Saving and loading whole scenes as "korin_scene" XML documents.

#include <cwchar>
#include <string>

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CXMLAttributesReader.h"
#include "engine/io/CXMLAttributesWriter.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLReader.h"
#include "engine/io/IXMLWriter.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/ISceneUserDataSerializer.h"

namespace korin {
namespace scene {

namespace {

// These names are the file format: saving writes them and loading compares against them, so
// changing one makes files already saved unreadable in that part.
const wchar_t* const SceneElement = L"korin_scene";
const wchar_t* const NodeElement = L"node";
const wchar_t* const TypeAttribute = L"type";
const wchar_t* const AttributesElement = L"attributes";
const wchar_t* const MaterialsElement = L"materials";
const wchar_t* const AnimatorsElement = L"animators";
const wchar_t* const UserDataElement = L"userData";

// Deeper "node" elements are skipped whole: a hostile file must not exhaust the stack.
constexpr unsigned MaxNodeDepth = 256;

// A null name matches nothing, so names from the reader need no check of their own.
bool is(const wchar_t* a, const wchar_t* b) { return a && std::wcscmp(a, b) == 0; }

// Type names are ASCII; anything wider cannot name a type and becomes '?'.
std::wstring widen(const char* text)
{
    std::wstring out;
    // The cast through unsigned char keeps bytes from 0x80 up positive where char is signed. A
    // null text gives an empty string.
    for (; text && *text; ++text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return out;
}

std::string narrow(const wchar_t* text)
{
    std::string out;
    // The check for > 0 is needed where wchar_t is signed, as negative values would otherwise pass
    // for ASCII.
    for (; text && *text; ++text)
        out += (*text > 0 && *text < 0x80) ? static_cast<char>(*text) : '?';
    return out;
}

void writeAttributes(io::IXMLWriter* writer, io::IAttributes* attributes)
{
    io::CXMLAttributesWriter out(writer, true, nullptr);
    out.write(attributes);
}

// Writes and reads the node tree recursively for one save or load. It holds only a reference and a
// pointer to its two partners, so both must outlive it.
class CSceneFile
{
public:
    CSceneFile(CSceneManager& manager, ISceneUserDataSerializer* serializer)
        : Manager(manager), Serializer(serializer)
    {
    }

    // Writes a node in the order attributes, animators, user data, children. As the reader applies
    // sections as they come, a loaded node has its own state before its children are created.
    void writeSceneNode(io::IXMLWriter* writer, ISceneNode* node)
    {
        // Leaving out a debug object leaves out everything below it as well.
        if (!node || node->isDebugObject())
            return;
        // Only the scene's root gets the document element, which carries no type; loading maps it
        // onto the root that already exists.
        const bool root = node == Manager.getRootSceneNode();
        const wchar_t* element = root ? SceneElement : NodeElement;
        if (root)
            writer->writeElement(element, false);
        else
        {
            const std::wstring type = widen(Manager.getSceneNodeTypeName(node->getType()));
            writer->writeElement(element, false, TypeAttribute, type.c_str());
        }
        writer->writeLineBreak();
        writer->writeLineBreak();

        io::CAttributes* attributes = new io::CAttributes(Manager.getVideoDriver());
        node->serializeAttributes(attributes, nullptr);
        if (attributes->getAttributeCount() > 0)
        {
            writeAttributes(writer, attributes);
            writer->writeLineBreak();
        }
        if (node->getMaterialCount() > 0 && Manager.getVideoDriver())
        {
            writer->writeElement(MaterialsElement, false);
            writer->writeLineBreak();
            writer->writeClosingTag(MaterialsElement);
            writer->writeLineBreak();
        }
        if (!node->getAnimators().empty())
        {
            writer->writeElement(AnimatorsElement, false);
            writer->writeLineBreak();
            for (ISceneNodeAnimator* animator : node->getAnimators())
            {
                // The same set serves every animator, so it has to be emptied first, or the values
                // of the node or the previous animator would be written again.
                attributes->clear();
                const char* name = Manager.getAnimatorTypeName(animator->getType());
                // addAnimator looks this entry up to choose the factory. It is written even for an
                // unnamed type, then as an empty string.
                attributes->addString("Type", name ? name : "");
                animator->serializeAttributes(attributes, nullptr);
                writeAttributes(writer, attributes);
            }
            writer->writeClosingTag(AnimatorsElement);
            writer->writeLineBreak();
        }
        if (Serializer)
            if (io::IAttributes* data = Serializer->getUserDataForNode(node))
            {
                writer->writeLineBreak();
                writer->writeElement(UserDataElement, false);
                writer->writeLineBreak();
                writeAttributes(writer, data);
                writer->writeClosingTag(UserDataElement);
                writer->writeLineBreak();
                writer->writeLineBreak();
                // The set is released here, so getUserDataForNode has to hand over a reference of
                // its own.
                data->drop();
            }
        for (const ISceneNode& child : node->getChildren())
            writeSceneNode(writer, const_cast<ISceneNode*>(&child));
        attributes->drop();
        writer->writeClosingTag(element);
        writer->writeLineBreak();
        writer->writeLineBreak();
    }

    // Starts with the reader on an element and returns once that element's end has been read. A
    // null parent means either the top of the document or that the parent could not be created.
    void readSceneNode(io::IXMLReader* reader, ISceneNode* parent, unsigned depth)
    {
        if (!reader)
            return;
        // Depth 256 is still read, 257 is skipped. The skip must consume the element's end, or the
        // caller would take it for its own.
        if (depth > MaxNodeDepth)
        {
            os::Printer::log("Scene file nested too deeply, skipping a node", ELL_WARNING);
            skipElement(reader);
            return;
        }
        ISceneNode* node = nullptr;
        // Under a node that could not be created, nested "node" elements also end up here and
        // create nothing, but their contents are still read so that the levels stay matched.
        if (!parent)
        {
            if (is(reader->getNodeName(), SceneElement))
                node = Manager.getRootSceneNode();
        }
        else if (is(reader->getNodeName(), NodeElement))
        {
            const std::string type = narrow(reader->getAttributeValue(TypeAttribute));
            // Runs from the newest factory to the oldest and stops at the first that delivers, so
            // a factory registered later can take over a type name.
            for (std::uint32_t i = Manager.getRegisteredSceneNodeFactoryCount(); i-- > 0 && !node;)
                node = Manager.getSceneNodeFactory(i)->addSceneNode(type.c_str(), parent);
            if (!node)
                os::Printer::log("Could not create scene node of unknown type", type.c_str(), ELL_INFORMATION);
        }

        // A self-closing element has nothing inside; its end comes next and closes this level.
        while (reader->read())
        {
            const wchar_t* name = reader->getNodeName();
            if (reader->getNodeType() == io::XML_NODE_ELEMENT_END)
            {
                // Nested nodes read their own end inside the recursive call, so an end seen here
                // belongs to this level. Ends of other elements are passed over.
                if (is(name, NodeElement) || is(name, SceneElement))
                    break;
                continue;
            }
            if (reader->getNodeType() != io::XML_NODE_ELEMENT)
                continue;
            if (is(name, AttributesElement))
            {
                io::CAttributes* attributes = new io::CAttributes(Manager.getVideoDriver());
                io::CXMLAttributesReader in(reader, true, nullptr);
                in.read(attributes);
                // Attributes of a node that could not be created are read all the same, to move
                // the reader past them, and then dropped.
                if (node)
                    node->deserializeAttributes(attributes, nullptr);
                attributes->drop();
            }
            else if (is(name, MaterialsElement))
                readSection(reader, MaterialsElement, [&](io::IAttributes*) {});
            else if (is(name, AnimatorsElement))
                readSection(reader, AnimatorsElement, [&](io::IAttributes* set) { addAnimator(node, set); });
            else if (is(name, UserDataElement))
                readSection(reader, UserDataElement, [&](io::IAttributes* set) {
                    if (Serializer && node)
                        Serializer->applyUserData(node, set);
                });
            else if (is(name, NodeElement) || is(name, SceneElement))
                readSceneNode(reader, node, depth + 1);
            else
            {
                // Only the tag is passed over; elements inside it are handled as if they stood
                // directly in this node.
                const std::string unknown = narrow(name);
                os::Printer::log("Found unknown element in korin scene file", unknown.c_str(), ELL_INFORMATION);
            }
        }
        // Called once attributes, animators, user data and children are done, so children are
        // reported before their parent.
        if (node && Serializer)
            Serializer->nodeLoaded(node);
    }

private:
    // Reads every "attributes" element up to the end of `section`, each into a fresh set.
    template <class F> void readSection(io::IXMLReader* reader, const wchar_t* section, F&& use)
    {
        // Also ends when the document runs out before the section's end tag.
        while (reader->read())
        {
            if (reader->getNodeType() == io::XML_NODE_ELEMENT_END && is(reader->getNodeName(), section))
                return;
            if (reader->getNodeType() != io::XML_NODE_ELEMENT || !is(reader->getNodeName(), AttributesElement))
                continue;
            // A fresh set keeps values of one entry from showing up in the next. It is dropped
            // right after use, so a callback that wants to keep it must grab it.
            io::CAttributes* attributes = new io::CAttributes(Manager.getVideoDriver());
            io::CXMLAttributesReader in(reader, false, nullptr);
            in.read(attributes);
            use(attributes);
            attributes->drop();
        }
    }

    void addAnimator(ISceneNode* node, io::IAttributes* attributes)
    {
        if (!node)
            return;
        const std::string type = attributes->getString("Type").c_str();
        // Asks the factories from the oldest on, the other way round from nodes, and the first
        // that delivers wins. A type that none of them knows is passed over without a message.
        for (std::uint32_t i = 0; i < Manager.getRegisteredSceneNodeAnimatorFactoryCount(); ++i)
            if (ISceneNodeAnimator* animator =
                    Manager.getSceneNodeAnimatorFactory(i)->createSceneNodeAnimator(type.c_str(), node))
            {
                animator->deserializeAttributes(attributes, nullptr);
                // Gives up the reference received from the factory; from here on the animator
                // lives only through references held elsewhere, such as by the node passed in.
                animator->drop();
                return;
            }
    }

    // Reads past the end of the element the reader stands on, without recursion.
    static void skipElement(io::IXMLReader* reader)
    {
        // Counts open elements, starting with the current one. For a node holding one empty
        // "attributes" element the count runs 1, 2, 1, 0.
        std::size_t open = 1;
        while (open > 0 && reader->read())
        {
            if (reader->getNodeType() == io::XML_NODE_ELEMENT)
                ++open;
            else if (reader->getNodeType() == io::XML_NODE_ELEMENT_END)
                --open;
        }
    }

    CSceneManager& Manager;
    ISceneUserDataSerializer* Serializer;
};

} // namespace

bool CSceneManager::saveScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    io::IWriteFile* file = FileSystem && fileName ? FileSystem->createAndWriteFile(fileName, false) : nullptr;
    if (!file)
        return false;
    // The file belongs to this overload, which drops it whatever the result; the overload taking
    // an open file leaves it to its caller.
    const bool saved = saveScene(file, serializer);
    file->drop();
    return saved;
}

bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer)
{
    if (!file || !FileSystem)
        return false;
    // The result tells only whether a writer could be made; nothing reports back from the writing
    // itself.
    io::IXMLWriter* writer = FileSystem->createXMLWriter(file);
    if (!writer)
        return false;
    writer->writeXMLHeader();
    CSceneFile(*this, serializer).writeSceneNode(writer, Root);
    writer->drop();
    return true;
}

bool CSceneManager::loadScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    io::IReadFile* file = FileSystem && fileName ? FileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file)
    {
        os::Printer::log("Unable to open scene file", fileName ? fileName : "", ELL_ERROR);
        return false;
    }
    const bool loaded = loadScene(file, serializer);
    file->drop();
    return loaded;
}

bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer)
{
    if (!file)
    {
        os::Printer::log("Unable to open scene file", ELL_ERROR);
        return false;
    }
    // Loading works without a file system by creating the reader directly, whereas saving needs
    // one for its writer.
    io::IXMLReader* reader = FileSystem ? FileSystem->createXMLReader(file) : io::createIXMLReader(file);
    if (!reader)
    {
        os::Printer::log("Scene is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    CSceneFile scene(*this, serializer);
    // Nothing is cleared first: loaded nodes are added to the current scene, and the root's
    // attributes are applied to the existing root. If the first item read is not the scene
    // element, the call keeps reading and passes a null parent down, so a scene element further on
    // still finds the root.
    while (reader->read())
        scene.readSceneNode(reader, nullptr, 0);
    reader->drop();
    // True means the document was read to its end, even if it held no scene element.
    return true;
}

} // namespace scene
} // namespace korin
