// Technique maps: the reader of technique-map files, the load state that records their rules,
// and the material renderer manager's tables built from them.

#include <cstring>
#include <string>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IMaterialTechniqueMapsReader.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

namespace {

// Matched by exact, case-sensitive comparison both to find where the maps begin and to know where
// they end.
const char* const RootElement = "KORINTECHNIQUEMAPS";
const char* const EscapedStar = "\\*";

// A null first argument counts as no match, so missing attributes and an unset Scope can be passed
// straight in. The second argument must not be null.
bool is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// The literal name "*" is written escaped; a bare star is a wildcard.
const char* unescaped(const char* value) { return is(value, EscapedStar) ? "*" : value; }

} // namespace

// ---- reader ----

void IMaterialTechniqueMapsReader::printError(const char* message, const char* text)
{
    // A null message becomes empty text, since a std::string cannot be built from a null pointer.
    // With a text the two are joined by a colon, as in "renderer not found:glow".
    std::string rest(message ? message : "");
    if (text && text[0])
        rest.append(":").append(text);
    if (Scope)
        os::Printer::log(Scope, rest.c_str(), ELL_ERROR);
    else
        os::Printer::log(rest.c_str(), ELL_ERROR);
}

// Raising Error makes load() ignore the start of further elements until the closing tag named by
// Scope lowers it again. One bad map therefore skips its contents and logs one problem instead of
// one for each child. A null message raises the flag without logging.
void IMaterialTechniqueMapsReader::setError(const char* message, const char* text)
{
    Error = 1;
    if (message)
        printError(message, text);
}

// Hands out a reference so that the caller can write the flag. The flags are lowered in load()
// when the matching element closes.
std::uint8_t& IMaterialTechniqueMapsReader::wildcardFlag(E_WILDCARD wildcard)
{
    return wildcard == EW_MAP ? MapWildcard : wildcard == EW_GROUP ? GroupWildcard : RendererWildcard;
}

// Null has two meanings: an error already reported through setError(), or a bare star, which
// raises the wildcard flag and is no error. Callers that must tell them apart look at the flag
// afterwards.
const char* IMaterialTechniqueMapsReader::getIdOrRef(io::IXMLReaderUTF8& xml, E_ID_REF which, E_WILDCARD wildcard)
{
    const char* value = xml.getAttributeValue(which == EIR_ID ? "id" : "ref");
    if (!value)
    {
        setError(which == EIR_ID ? "missing id attribute" : "missing ref attribute");
        return nullptr;
    }
    if (!value[0])
    {
        setError(which == EIR_ID ? "empty id attribute" : "empty ref attribute");
        return nullptr;
    }
    if (is(value, "*"))
    {
        wildcardFlag(wildcard) = 1;
        return nullptr;
    }
    return unescaped(value);
}

// Outside any open partner element and renderer the element declares a name through "id"; inside
// one it refers to a name through "ref". Maps may contain groups or the reverse, and once both ids
// are known the pair gets its entry, whichever came first.
void IMaterialTechniqueMapsReader::processMapGroup(io::IXMLReaderUTF8& xml, E_MAP_GROUP kind)
{
    const E_MAP_GROUP other = kind == EMG_MAP ? EMG_GROUP : EMG_MAP;
    const E_WILDCARD wildcard = kind == EMG_MAP ? EW_MAP : EW_GROUP;
    if (CurrentIds[kind] != -1)
    {
        setError("presence in wrong scope");
        return;
    }
    if (CurrentIds[other] == -1 && CurrentRenderer == 0xFFFF && !RendererWildcard)
    {
        const char* name = getIdOrRef(xml, EIR_ID, wildcard);
        if (!name)
            return;
        // The id has to be current before insert() runs, because a wildcard or a later group is
        // resolved against CurrentIds.
        CurrentIds[kind] = getID(kind, name);
        // Group 0 is the default group, which load() names before the first map is read. Making
        // its entry now lets later rules under a wildcard group reach it, even if the map never
        // names that group.
        if (kind == EMG_MAP)
            insert(SMapGroupKey{CurrentIds[EMG_MAP], 0});
        return;
    }
    const char* name = getIdOrRef(xml, EIR_REF, wildcard);
    if (!name)
        return;
    CurrentIds[kind] = getID(kind, name);
    if (CurrentIds[kind] == -1)
    {
        setError(kind == EMG_MAP ? "undeclared map" : "undeclared group", name);
        return;
    }
    // insert() compares this key with the two current ids and makes the entry the target of the
    // rules that follow. With one id still open there is no pair yet, so nothing is inserted.
    if (CurrentIds[other] != -1)
        insert(SMapGroupKey{CurrentIds[EMG_MAP], CurrentIds[EMG_GROUP]});
}

// Finds the renderer the enclosed rules apply to, leaving its id in CurrentRenderer, or raises the
// renderer wildcard. A "url" takes precedence over "ref", and a star has no wildcard meaning in
// it.
void IMaterialTechniqueMapsReader::processRenderer(io::IXMLReaderUTF8& xml, collada::CColladaFactory* factory)
{
    if (CurrentRenderer != 0xFFFF)
    {
        setError("presence in wrong scope");
        return;
    }
    if (const char* url = xml.getAttributeValue("url"))
    {
        // "fx/a.dae#glow" gives the file "fx/a.dae" and the effect "glow". Without a '#' the whole
        // url is the effect name and the file stays empty, so the renderer must already be in the
        // manager.
        const char* mark = std::strchr(url, '#');
        const std::string file = mark ? std::string(url, static_cast<std::size_t>(mark - url)) : std::string();
        const char* effect = mark ? mark + 1 : url;
        CurrentRenderer = Manager.getId(effect);
        // The file is opened when the manager has no renderer of that name, so a url to a known
        // renderer costs no file access.
        if (CurrentRenderer == 0xFFFF && !file.empty())
        {
            const collada::CColladaDatabase database(file.c_str(),
                                                     factory ? factory : collada::CColladaDatabase::DefaultFactory);
            if (!database.isValid())
                setError("effect file not found", file.c_str());
            else if (boost::intrusive_ptr<CMaterialRenderer> renderer =
                         database.constructEffect(Manager.getDriver(), effect))
                CurrentRenderer = renderer->getID();
        }
        // Catches the failures of both ways at once: a name unknown to the manager with no file to
        // try, and a file that did not yield the effect.
        if (CurrentRenderer == 0xFFFF)
            setError("renderer not found", effect);
        return;
    }
    const char* name = getIdOrRef(xml, EIR_REF, EW_RENDERER);
    if (name)
    {
        CurrentRenderer = Manager.getId(name);
        if (CurrentRenderer == 0xFFFF)
            setError("renderer not found", name);
    }
    else if (!RendererWildcard)
        setError("missing url or ref attribute");
}

// Checks where the rule stands and turns its technique names into numbers for the current
// renderer. Under a renderer wildcard the numbers stay 0xFF and the names are passed on, because
// the same name can have a different number in each renderer.
void IMaterialTechniqueMapsReader::readRule(io::IXMLReaderUTF8& xml)
{
    // A rule needs a renderer or the renderer wildcard, and both a map and a group unless one of
    // those two is a wildcard.
    if ((CurrentRenderer == 0xFFFF && !RendererWildcard) ||
        (!MapWildcard && !GroupWildcard && (CurrentIds[EMG_MAP] == -1 || CurrentIds[EMG_GROUP] == -1)))
    {
        setError("presence in wrong scope");
        return;
    }
    const char* from = xml.getAttributeValue("from");
    const char* to = xml.getAttributeValue("to");
    if (!from || !to)
    {
        setError("missing rule attribute", !from ? "from" : "to");
        return;
    }
    // Must be decided before unescaping, which turns the escaped star into the same text as the
    // wildcard.
    const bool everyTechnique = is(from, "*");
    from = unescaped(from);
    // "to" is always a name: a bare star is the technique "*" as much as the escaped one.
    to = unescaped(to);
    std::uint8_t fromTechnique = 0xFF, toTechnique = 0xFF;
    if (CurrentRenderer != 0xFFFF)
    {
        const boost::intrusive_ptr<CMaterialRenderer>& renderer = Manager.get(CurrentRenderer);
        if (!renderer)
            return;
        if (!everyTechnique)
        {
            fromTechnique = renderer->getTechniqueID(from);
            if (fromTechnique == CMaterialRenderer::NoTechnique)
            {
                setError("unknown technique name", (std::string(from) + " in renderer " + renderer->getName()).c_str());
                return;
            }
        }
        toTechnique = renderer->getTechniqueID(to);
        if (toTechnique == CMaterialRenderer::NoTechnique)
        {
            setError("unknown technique name", (std::string(to) + " in renderer " + renderer->getName()).c_str());
            return;
        }
    }
    // A null name together with 0xFF stands for every technique of the renderer. An ordinary
    // "from" keeps its name, which the wildcard renderer case looks up again.
    processRule(everyTechnique ? nullptr : from, fromTechnique, to, toTechnique);
}

// Looks for the root element before touching anything, so an empty or foreign document returns
// false with the earlier maps still in use. Past the root, opening tags set the current map, group
// and renderer, rules edit the entries these select, closing tags reset them, and postLoad()
// builds the manager's tables. Errors in there do not change the result, which is true.
bool IMaterialTechniqueMapsReader::load(io::IReadFile* file, collada::CColladaFactory* factory)
{
    if (!file)
        return false;
    io::IXMLReaderUTF8* xml = io::createIXMLReaderUTF8(file);
    if (!xml)
        return false;
    // Releases the reader on each of the return paths below.
    struct SDrop
    {
        io::IXMLReaderUTF8* Reader;
        ~SDrop() { Reader->drop(); }
    } dropReader{xml};

    // Without a scope the messages about the document itself are logged without an element name in
    // front.
    Scope = nullptr;
    if (!xml->read())
    {
        printError("empty document", nullptr);
        return false;
    }
    while (xml->getNodeType() != io::XML_NODE_ELEMENT || !is(xml->getNodeName(), RootElement))
    {
        if (!xml->read())
        {
            printError("not a Korin Technique Maps file", nullptr);
            return false;
        }
    }

    // The names go before the new slots are dealt out. Group ids then restart at 0, which is what
    // gives "default" the id that processMapGroup() relies on.
    clearIDs(EMG_MAP);
    clearIDs(EMG_GROUP);
    clear();
    getID(EMG_GROUP, "default");
    bool defaultGroupTaken = false;

    // The root element written empty ends at once.
    bool done = xml->isEmptyElement();
    // Ends at the closing root tag or when the input runs out; a document cut short keeps the
    // rules read up to there.
    while (!done && xml->read())
    {
        const char* name = xml->getNodeName();
        if (xml->getNodeType() == io::XML_NODE_ELEMENT)
        {
            // Closing tags are still handled while Error is set, since they are what lowers it.
            if (Error)
                continue;
            if (is(name, "map") || is(name, "group"))
            {
                Scope = is(name, "map") ? "map" : "group";
                processMapGroup(*xml, is(name, "map") ? EMG_MAP : EMG_GROUP);
            }
            else if (is(name, "renderer"))
            {
                Scope = "renderer";
                processRenderer(*xml, factory);
            }
            else if (is(name, "rule"))
            {
                Scope = "rule";
                readRule(*xml);
            }
            else if (is(name, "default_group"))
            {
                Scope = "default_group";
                // Renaming group 0 is allowed only while no other group and no map exists, because
                // entries refer to groups by id and the ids are about to be handed out afresh.
                if (defaultGroupTaken || getIDCount(EMG_GROUP) > 1 || getIDCount(EMG_MAP) > 0)
                    setError("misplaced default_group");
                else
                {
                    const char* value = xml->getAttributeValue("id");
                    // Tested before getIdOrRef(), which would take the star as a wildcard and
                    // raise the group flag instead of reporting an error.
                    if (is(value, "*"))
                        setError("wildcard not allowed");
                    else if (const char* group = getIdOrRef(*xml, EIR_ID, EW_GROUP))
                    {
                        // Emptying the table first makes the new name take id 0 in place of
                        // "default"; adding it alone would give it id 1.
                        clearIDs(EMG_GROUP);
                        getID(EMG_GROUP, group);
                        defaultGroupTaken = true;
                    }
                }
            }
        }
        else if (xml->getNodeType() == io::XML_NODE_ELEMENT_END)
        {
            if (is(name, "map") || is(name, "group"))
            {
                const E_MAP_GROUP kind = is(name, "map") ? EMG_MAP : EMG_GROUP;
                // The error ends with the element kind that raised it. A failed rule inside a map,
                // for example, is not cleared by the closing map tag.
                if (Error && is(Scope, name))
                {
                    Error = 0;
                    Scope = nullptr;
                }
                // Reset even after an error, so that the next element of this kind is not taken
                // for a nested one.
                CurrentIds[kind] = -1;
                (kind == EMG_MAP ? MapWildcard : GroupWildcard) = 0;
                endMapGroup(kind);
            }
            else if (is(name, "renderer"))
            {
                if (Error && is(Scope, "renderer"))
                {
                    Error = 0;
                    Scope = nullptr;
                }
                CurrentRenderer = 0xFFFF;
                RendererWildcard = 0;
            }
            else if (is(name, "rule"))
            {
                if (Error && is(Scope, "rule"))
                {
                    Error = 0;
                    Scope = nullptr;
                }
            }
            else if (is(name, RootElement))
                done = true;
        }
    }
    // Without a map there is nothing to look up, so the default group's name is removed too and
    // the manager ends up with no names and no tables.
    if (getIDCount(EMG_MAP) > 0)
        postLoad();
    else
    {
        clearIDs(EMG_MAP);
        clearIDs(EMG_GROUP);
    }
    return true;
}

// ---- load state ----

class CMaterialRendererManager::CMaterialTechniqueMapLoadState : public IMaterialTechniqueMapsReader
{
public:
    explicit CMaterialTechniqueMapLoadState(CMaterialRendererManager& manager) : IMaterialTechniqueMapsReader(manager) {}

    // The size is also the next free id, as getID() numbers the names in order of arrival.
    int getIDCount(E_MAP_GROUP kind) const override { return static_cast<int>(Manager.TechniqueMapNames[kind].size()); }

    // Returns the id of a known name or adds the name with the next one. Ids run from 0 without
    // gaps because names are dropped all together and not singly; postLoad() depends on this when
    // it uses them as array indices.
    int getID(E_MAP_GROUP kind, const char* name) override
    {
        std::map<std::string, int>& names = Manager.TechniqueMapNames[kind];
        const auto found = names.find(name);
        if (found != names.end())
            return found->second;
        const int id = static_cast<int>(names.size());
        names.emplace(name, id);
        return id;
    }

    void clearIDs(E_MAP_GROUP kind) override
    {
        // The names by id point into these names.
        Manager.TechniqueMapNameTables[kind] = nullptr;
        Manager.TechniqueMapNames[kind].clear();
    }

    // Drops the old tables and deals out the technique slots. Must run before the first insert(),
    // which sizes its entry by the slot count. Renderers with 3 and 2 techniques get the bases 0
    // and 3, for 5 slots in total.
    void clear() override
    {
        // The driver's active row points into the block freed below, so it is taken away first.
        if (IVideoDriver* driver = Manager.getDriver())
            driver->setActiveTechniqueMapRow(nullptr);
        Manager.TechniqueMapBlock.reset();
        Manager.TechniqueMapEntries = nullptr;
        Manager.TechniqueMapNameTables[EMG_MAP] = Manager.TechniqueMapNameTables[EMG_GROUP] = nullptr;
        Manager.TechniqueMapCount = Manager.TechniqueMapGroupCount = 0;
        Manager.TechniqueMapSlotCount = 0;
        Entries.clear();
        Current = nullptr;
        // Each renderer's techniques take the slots after those of the renderers before it in
        // name order.
        std::int32_t total = 0;
        for (const_id_iterator it = Manager.idBegin(); it != Manager.idEnd(); ++it)
        {
            const boost::intrusive_ptr<CMaterialRenderer>& renderer = Manager.get(it->second.Id);
            detail::materialrenderermanager::SProperties& properties = Manager.getProperties(it->second.Id);
            // An id without a renderer gets -1, which lookups and rules take as having no slots.
            properties.techniqueMapBase = renderer ? total : -1;
            if (renderer)
                total += renderer->getTechniqueCount();
        }
        Manager.TechniqueMapSlotCount = static_cast<std::uint32_t>(total);
    }

    // A new entry starts as the identity: for renderers with 3 and 2 techniques its bytes are 0 1
    // 2 0 1, so a technique without a rule maps to itself. An existing entry is kept with its
    // rules, which lets a file come back to the same map and group later.
    void insert(const SMapGroupKey& key) override
    {
        auto found = Entries.find(key);
        if (found == Entries.end())
        {
            std::vector<std::uint8_t> bytes(Manager.TechniqueMapSlotCount);
            forEachSlottedRenderer([&](const CMaterialRenderer& renderer, std::int32_t base) {
                for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
                    bytes[static_cast<std::size_t>(base) + t] = t;
            });
            found = Entries.emplace(key, std::move(bytes)).first;
        }
        // While a map is being declared on its own, its group is still -1. The key of the default
        // group then does not match, and that entry does not become the target.
        if (key == SMapGroupKey{CurrentIds[EMG_MAP], CurrentIds[EMG_GROUP]})
            Current = &found->second;
    }

    // Closing either half ends the pair, so the kind does not matter.
    void endMapGroup(E_MAP_GROUP) override { Current = nullptr; }

    // Applies the rule to the open entry or, under wildcards, to the entries that match. Wildcards
    // reach entries made so far, so a rule for every map does not affect a map that appears
    // further down the file.
    void processRule(const char* from, std::uint8_t fromTechnique, const char* to, std::uint8_t toTechnique) override
    {
        if (Current)
        {
            assign(*Current, from, fromTechnique, to, toTechnique);
            return;
        }
        if (MapWildcard && GroupWildcard)
        {
            for (auto& entry : Entries)
                assign(entry.second, from, fromTechnique, to, toTechnique);
            return;
        }
        // With no open entry and not both wildcards set, readRule() has ensured that exactly one
        // is; the loop runs over its names while the other side keeps its current id.
        const E_MAP_GROUP kind = MapWildcard ? EMG_MAP : EMG_GROUP;
        const E_MAP_GROUP other = MapWildcard ? EMG_GROUP : EMG_MAP;
        for (const auto& name : Manager.TechniqueMapNames[kind])
        {
            SMapGroupKey key{};
            (kind == EMG_MAP ? key.Map : key.Group) = name.second;
            (other == EMG_MAP ? key.Map : key.Group) = CurrentIds[other];
            const auto found = Entries.find(key);
            // Pairs the file has not opened have no entry and are skipped, not created.
            if (found != Entries.end())
                assign(found->second, from, fromTechnique, to, toTechnique);
        }
    }

    // Packs the entries into one block: the map by group pointer table, the technique bytes, then
    // the names by id. With 8-byte pointers, 2 maps, 2 groups, 3 entries and 5 slots, the table
    // takes 32 bytes, the entries end at 47, the names start at 48 and the block needs 80 bytes.
    void postLoad() override
    {
        const std::size_t maps = Manager.TechniqueMapNames[EMG_MAP].size();
        const std::size_t groups = Manager.TechniqueMapNames[EMG_GROUP].size();
        const std::size_t slots = Manager.TechniqueMapSlotCount;
        const std::size_t pointer = sizeof(void*);
        const std::size_t tableBytes = maps * groups * pointer;
        // The entry arrays are followed by the map names by id and the group names by id, on a
        // pointer boundary.
        const std::size_t namesAt = (tableBytes + Entries.size() * slots + pointer - 1) / pointer * pointer;
        const std::size_t total = namesAt + (maps + groups) * pointer;
        const std::size_t words = (total + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        // The zeroed memory matters: a map and group pair without an entry keeps a null pointer in
        // the table, and getMappedTechnique() then returns the technique unchanged.
        Manager.TechniqueMapBlock.reset(new std::max_align_t[words ? words : 1]());
        unsigned char* block = reinterpret_cast<unsigned char*>(Manager.TechniqueMapBlock.get());
        std::uint8_t** table = reinterpret_cast<std::uint8_t**>(block);
        std::uint8_t* bytes = block + tableBytes;
        for (auto& entry : Entries)
        {
            const SMapGroupKey& key = entry.first;
            std::memcpy(bytes, entry.second.data(), slots);
            // Rows are maps and columns are groups: with 2 groups, map 1 and group 0 land at index
            // 2.
            if (key.Map >= 0 && key.Group >= 0 && static_cast<std::size_t>(key.Map) < maps &&
                static_cast<std::size_t>(key.Group) < groups)
                table[static_cast<std::size_t>(key.Map) * groups + static_cast<std::size_t>(key.Group)] = bytes;
            bytes += slots;
        }
        const char** names = reinterpret_cast<const char**>(block + namesAt);
        for (const E_MAP_GROUP kind : {EMG_MAP, EMG_GROUP})
        {
            // The characters stay in the name maps, whose nodes do not move, so these pointers
            // hold until clearIDs() empties them.
            for (const auto& name : Manager.TechniqueMapNames[kind])
                names[name.second] = name.first.c_str();
            Manager.TechniqueMapNameTables[kind] = names;
            names += kind == EMG_MAP ? maps : groups;
        }
        Manager.TechniqueMapEntries = table;
        Manager.TechniqueMapCount = static_cast<std::uint32_t>(maps);
        Manager.TechniqueMapGroupCount = static_cast<std::uint32_t>(groups);
    }

private:
    // Visits the renderers that own a full range of slots, so callbacks can write one byte per
    // technique without checking bounds again. One added since clear() has the base -1 and is
    // passed over.
    template <class F>
    void forEachSlottedRenderer(F&& visit)
    {
        for (const_id_iterator it = Manager.idBegin(); it != Manager.idEnd(); ++it)
        {
            const boost::intrusive_ptr<CMaterialRenderer>& renderer = Manager.get(it->second.Id);
            const std::int32_t base = Manager.getProperties(it->second.Id).techniqueMapBase;
            if (renderer && base >= 0 &&
                static_cast<std::uint32_t>(base) + renderer->getTechniqueCount() <= Manager.TechniqueMapSlotCount)
                visit(*renderer, base);
        }
    }

    // Writes the target into the slot of the source technique. Rules do not chain: after 1 to 2
    // and then 2 to 0, technique 1 still gives 2. A later rule for the same source replaces the
    // earlier one.
    void assignTo(std::vector<std::uint8_t>& bytes, const CMaterialRenderer& renderer, std::int32_t base,
                  std::uint8_t fromTechnique, std::uint8_t toTechnique)
    {
        if (fromTechnique == 0xFF)
        {
            for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
                bytes[static_cast<std::size_t>(base) + t] = toTechnique;
        }
        else if (fromTechnique < renderer.getTechniqueCount())
            bytes[static_cast<std::size_t>(base) + fromTechnique] = toTechnique;
    }

    // For a single renderer the numbers come resolved from readRule(). For the wildcard both names
    // are looked up per renderer, since "lit" may be technique 0 in one and 2 in another.
    void assign(std::vector<std::uint8_t>& bytes, const char* from, std::uint8_t fromTechnique, const char* to,
                std::uint8_t toTechnique)
    {
        if (CurrentRenderer != 0xFFFF)
        {
            const boost::intrusive_ptr<CMaterialRenderer>& renderer = Manager.get(CurrentRenderer);
            const std::int32_t base = Manager.getProperties(CurrentRenderer).techniqueMapBase;
            // A renderer made after the slots were given has none: its rules change nothing.
            if (renderer && base >= 0 &&
                static_cast<std::uint32_t>(base) + renderer->getTechniqueCount() <= Manager.TechniqueMapSlotCount)
                assignTo(bytes, *renderer, base, fromTechnique, toTechnique);
            return;
        }
        forEachSlottedRenderer([&](const CMaterialRenderer& renderer, std::int32_t base) {
            const std::uint8_t f = from ? renderer.getTechniqueID(from) : 0xFF;
            const std::uint8_t t = renderer.getTechniqueID(to);
            // Renderers that lack a name are left alone, quietly.
            if ((from && f == CMaterialRenderer::NoTechnique) || t == CMaterialRenderer::NoTechnique)
                return;
            assignTo(bytes, renderer, base, f, t);
        });
    }

    // Working copies, edited rule by rule and copied into the manager's block by postLoad(). Being
    // a std::map, it leaves its elements in place when others are added, which keeps Current
    // valid.
    std::map<SMapGroupKey, std::vector<std::uint8_t>> Entries;
    std::vector<std::uint8_t>* Current = nullptr;
};

// ---- manager ----

bool CMaterialRendererManager::loadMaterialTechniqueMaps(io::IReadFile* file, collada::CColladaFactory* factory)
{
    const core::SScopedEnableProcessBufferHeapExcess excess;
    // Lives for one load, so no scope, error or half-read entry carries over to the next; what
    // remains is what was stored in the manager.
    CMaterialTechniqueMapLoadState state(*this);
    return state.load(file, factory);
}

bool CMaterialRendererManager::loadMaterialTechniqueMaps(const char* fileName, collada::CColladaFactory* factory)
{
    io::IFileSystem* files = Driver ? Driver->getFileSystem() : nullptr;
    io::IReadFile* file = files && fileName ? files->createAndOpenFile(fileName) : nullptr;
    if (!file)
        return false;
    const bool loaded = loadMaterialTechniqueMaps(file, factory);
    // Releases the file whether or not the load succeeded.
    file->drop();
    return loaded;
}

int CMaterialRendererManager::getNameID(const char* name, int table) const
{
    // The null test comes before the search because the lookup would build a std::string from the
    // name.
    if (!name || table < 0 || table > 1)
        return -1;
    const auto found = TechniqueMapNames[table].find(name);
    return found == TechniqueMapNames[table].end() ? -1 : found->second;
}

// The returned characters belong to the name maps, so the pointer is good until the next load
// replaces them. While a file is being read the answer is null, as the tables are set at its end.
const char* CMaterialRendererManager::getNameByID(int id, int table) const
{
    if (table < 0 || table > 1 || !TechniqueMapNameTables[table] || id < 0)
        return nullptr;
    const std::uint32_t count = table == 0 ? TechniqueMapCount : TechniqueMapGroupCount;
    return static_cast<std::uint32_t>(id) < count ? TechniqueMapNameTables[table][id] : nullptr;
}

bool CMaterialRendererManager::setActiveMaterialTechniqueMap(int mapId)
{
    if (!Driver)
        return false;
    if (mapId == -1)
    {
        Driver->setActiveTechniqueMapRow(nullptr);
        return true;
    }
    if (mapId < 0 || static_cast<std::uint32_t>(mapId) >= TechniqueMapCount || !TechniqueMapEntries)
        return false;
    // The driver gets a pointer into the block, to the first group of the map: with 3 groups, map
    // 2 starts at element 6. clear() takes it back before the block is freed.
    Driver->setActiveTechniqueMapRow(TechniqueMapEntries + static_cast<std::size_t>(mapId) * TechniqueMapGroupCount);
    return true;
}

std::uint8_t CMaterialRendererManager::getMappedTechnique(std::uint16_t rendererId, std::uint8_t group,
                                                         std::uint8_t technique) const
{
    // The row is kept by the driver, so without a driver or an active map the technique comes back
    // as it was given.
    const std::uint8_t* const* row = Driver ? Driver->getActiveTechniqueMapRow() : nullptr;
    if (!row || group >= TechniqueMapGroupCount || !row[group])
        return technique;
    // A renderer without slots keeps its technique. Otherwise base plus technique is the index
    // into the group's bytes: with base 3, technique 1 reads byte 4.
    const std::int32_t base = getProperties(rendererId).techniqueMapBase;
    if (base < 0 || static_cast<std::uint32_t>(base) + technique >= TechniqueMapSlotCount)
        return technique;
    return row[group][static_cast<std::size_t>(base) + technique];
}

} // namespace video
} // namespace korin
