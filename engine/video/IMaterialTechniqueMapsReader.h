#pragma once
// Reading technique-map files: an XML document of maps and groups whose rules redirect the
// techniques of material renderers. The reader checks the file's structure and reports what is
// wrong; the load state behind it records the rules and builds the tables in the material
// renderer manager.

#include <cstdint>

#include "engine/io/IXMLReader.h"

namespace korin {
namespace collada {
class CColladaFactory;
}
namespace video {

class CMaterialRendererManager;

class IMaterialTechniqueMapsReader
{
public:
    enum E_MAP_GROUP
    {
        EMG_MAP = 0,
        EMG_GROUP = 1
    };
    enum E_ID_REF
    {
        EIR_ID = 0,
        EIR_REF = 1
    };
    struct SMapGroupKey
    {
        std::int32_t Map;
        std::int32_t Group;
        bool operator<(const SMapGroupKey& other) const
        {
            return Map != other.Map ? Map < other.Map : Group < other.Group;
        }
        bool operator==(const SMapGroupKey& other) const { return Map == other.Map && Group == other.Group; }
    };

    explicit IMaterialTechniqueMapsReader(CMaterialRendererManager& manager) : Manager(manager) {}
    virtual ~IMaterialTechniqueMapsReader() = default;

    // False for no file or no technique-map file; true once the root element was read,
    // whatever errors were reported inside it.
    bool load(io::IReadFile* file, collada::CColladaFactory* factory);

    virtual int getIDCount(E_MAP_GROUP kind) const = 0;
    virtual int getID(E_MAP_GROUP kind, const char* name) = 0;
    virtual void clearIDs(E_MAP_GROUP kind) = 0;
    virtual void clear() = 0;
    virtual void insert(const SMapGroupKey& key) = 0;
    virtual void endMapGroup(E_MAP_GROUP kind) = 0;
    virtual void processRule(const char* from, std::uint8_t fromTechnique, const char* to, std::uint8_t toTechnique) = 0;
    virtual void postLoad() = 0;
    // Logs at error level with the scope first: "scope: message" or "scope: message:text".
    virtual void printError(const char* message, const char* text);

protected:
    void setError(const char* message, const char* text = nullptr);

    CMaterialRendererManager& Manager;
    std::int32_t CurrentIds[2] = {-1, -1};
    std::uint16_t CurrentRenderer = 0xFFFF;
    std::uint8_t MapWildcard = 0;
    std::uint8_t GroupWildcard = 0;
    std::uint8_t RendererWildcard = 0;
    // A technique name a renderer lacks is not reported while no renderer is selected.
    std::uint8_t Quiet = 1;
    std::uint8_t Error = 0;
    const char* Scope = nullptr;

private:
    enum E_WILDCARD
    {
        EW_MAP,
        EW_GROUP,
        EW_RENDERER
    };
    // The name of an "id" or "ref" attribute; null (reported) when missing or empty, null
    // (the kind's wildcard set) for "*".
    const char* getIdOrRef(io::IXMLReaderUTF8& xml, E_ID_REF which, E_WILDCARD wildcard);
    void processMapGroup(io::IXMLReaderUTF8& xml, E_MAP_GROUP kind);
    void processRenderer(io::IXMLReaderUTF8& xml, collada::CColladaFactory* factory);
    void readRule(io::IXMLReaderUTF8& xml);
    std::uint8_t& wildcardFlag(E_WILDCARD wildcard);
};

} // namespace video
} // namespace korin
