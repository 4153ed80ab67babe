#include "engine/io/CXMLAttributesReader.h"

#include <cwchar>
#include <string_view>
#include <unordered_map>

#include "engine/core/os.h"
#include "engine/core/stringUtil.h"
#include "engine/io/IAttributes.h"

namespace korin {
namespace io {

namespace {
// About a million strings: far beyond any set the writer makes, and still a bounded allocation.
constexpr int MaxArrayStrings = 1 << 20;
} // namespace

CXMLAttributesReader::CXMLAttributesReader(IXMLReader* reader, bool readCurrentElementOnly, const wchar_t* elementName)
    : Reader(reader), ReadCurrentElementOnly(readCurrentElementOnly), ElementName(elementName)
{
    if (Reader)
        Reader->grab();
}

CXMLAttributesReader::~CXMLAttributesReader()
{
    if (Reader)
        Reader->drop();
}

bool CXMLAttributesReader::read(IAttributes* attributes)
{
    if (!Reader || !attributes)
        return false;
    attributes->clear();

    const wchar_t* root = ElementName ? ElementName : L"attributes";
    if (ReadCurrentElementOnly && std::wcscmp(Reader->getNodeName(), root) != 0)
        return false;

    while (Reader->read())
    {
        switch (Reader->getNodeType())
        {
        case XML_NODE_ELEMENT:
            readAttributeFromXML(attributes);
            break;
        case XML_NODE_ELEMENT_END:
            if (std::wcscmp(Reader->getNodeName(), root) == 0)
                return true;
            // Group elements are trusted; at the root a pop has nowhere to go and stays there.
            if (std::wcscmp(Reader->getNodeName(), L"group") == 0)
                attributes->pop();
            break;
        default:
            break;
        }
    }
    // A fragment cut short leaves its groups open, the set still in the group being read.
    return true;
}

void CXMLAttributesReader::readAttributeFromXML(IAttributes* attributes)
{
    const wchar_t* element = Reader->getNodeName();
    const core::stringc name = core::stringw2stringc(Reader->getAttributeValue(L"name"));
    const wchar_t* value = Reader->getAttributeValue(L"value");

    if (std::wcscmp(element, L"group") == 0)
        attributes->push(name.c_str());
    else if (std::wcscmp(element, L"enum") == 0)
        attributes->addEnum(name.c_str(), core::stringw2stringc(value).c_str(), nullptr, false);
    else if (std::wcscmp(element, L"stringwarray") == 0)
    {
        // The count gives the number of strings, whether or not the element holds a value for
        // each (a missing one is empty). Only a count no memory should hold is refused.
        int count = Reader->getAttributeValueAsInt(L"count");
        if (count < 0)
            count = 0;
        if (count > MaxArrayStrings)
        {
            os::Printer::log(name.c_str(), "string array count too large", ELL_ERROR);
            return;
        }
        // The strings are looked up by name one by one: a search of the element's whole list for
        // each would take the square of their number (23,333 strings, 7 s). The element's
        // attributes are indexed once, the first of a name kept, as a search by name finds it.
        std::unordered_map<std::wstring_view, const wchar_t*> byName;
        const int attributeCount = Reader->getAttributeCount();
        byName.reserve(attributeCount > 0 ? static_cast<std::size_t>(attributeCount) : 0);
        for (int a = 0; a < attributeCount; ++a)
            if (const wchar_t* attributeName = Reader->getAttributeName(a))
                byName.emplace(attributeName, Reader->getAttributeValue(a));
        stringw_array strings;
        strings.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            wchar_t key[16];
            std::swprintf(key, 16, L"value%d", i);
            const auto found = byName.find(key);
            const wchar_t* text = found != byName.end() ? found->second : nullptr;
            strings.push_back(text ? text : L"");
        }
        attributes->addArray(name.c_str(), strings, false);
    }
    else if (std::wcscmp(element, L"int") == 0)
        attributes->addStringAsInt(name.c_str(), value, false);
    else if (std::wcscmp(element, L"float") == 0)
        attributes->addStringAsFloat(name.c_str(), value, false);
    else if (std::wcscmp(element, L"string") == 0)
        attributes->addString(name.c_str(), value ? value : L"", false);
    else if (std::wcscmp(element, L"bool") == 0)
        attributes->addStringAsBool(name.c_str(), value, false);
    else if (std::wcscmp(element, L"color") == 0)
        attributes->addStringAsColor(name.c_str(), value, false);
    else if (std::wcscmp(element, L"colorf") == 0)
        attributes->addStringAsColorf(name.c_str(), value, false);
    else if (std::wcscmp(element, L"vector2d") == 0)
        attributes->addStringAsVector2d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"vector3d") == 0)
        attributes->addStringAsVector3d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"vector4d") == 0)
        attributes->addStringAsVector4d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"vector2di") == 0)
        attributes->addStringAsVector2di(name.c_str(), value, false);
    else if (std::wcscmp(element, L"vector3di") == 0)
        attributes->addStringAsVector3di(name.c_str(), value, false);
    else if (std::wcscmp(element, L"vector4di") == 0)
        attributes->addStringAsVector4di(name.c_str(), value, false);
    else if (std::wcscmp(element, L"position") == 0)
        attributes->addStringAsPosition2d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"rect") == 0)
        attributes->addStringAsRect(name.c_str(), value, false);
    else if (std::wcscmp(element, L"matrix") == 0)
        attributes->addStringAsMatrix(name.c_str(), value, false);
    else if (std::wcscmp(element, L"quaternion") == 0)
        attributes->addStringAsQuaternion(name.c_str(), value, false);
    else if (std::wcscmp(element, L"box3d") == 0)
        attributes->addStringAsBox3d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"plane") == 0)
        attributes->addStringAsPlane3d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"triangle") == 0)
        attributes->addStringAsTriangle3d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"line2d") == 0)
        attributes->addStringAsLine2d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"line3d") == 0)
        attributes->addStringAsLine3d(name.c_str(), value, false);
    else if (std::wcscmp(element, L"texture") == 0)
        attributes->addStringAsTexture(name.c_str(), value, false);
    // A light and a user pointer are objects of the running program and have no text to bring
    // them back, but their attributes must: sets such as shader parameter blocks are read back by
    // position, and a missing entry would shift every value after it onto the wrong slot.
    else if (std::wcscmp(element, L"light") == 0)
        attributes->addStringAsLight(name.c_str(), value, false);
    // A pointer from a file would point anywhere: the slot comes back empty whatever the text says.
    else if (std::wcscmp(element, L"userPointer") == 0)
        attributes->addUserPointer(name.c_str(), nullptr, false);
    // The writer stores binary attributes as their text; they come back as binary attributes.
    else if (std::wcscmp(element, L"binary") == 0)
        attributes->addStringAsBinary(name.c_str(), value, false);
    // Bare number lists ("floatlist", "intlist") are made by no set operation, so no set written
    // here holds one; like any other name, they are skipped.
}

} // namespace io
} // namespace korin
