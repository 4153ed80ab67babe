/*
 * Turns an attribute set into nested XML elements. The write method emits the root element and
 * hands the set to writeGroup, which writes the current group's attributes and then calls itself
 * for each child group. The set itself holds the current position, so each step into a child is
 * undone before the next one.
 */
#include "engine/io/CXMLAttributesWriter.h"

#include <cwchar>

#include "engine/core/stringUtil.h"
#include "engine/io/IAttributes.h"

namespace korin {
namespace io {

CXMLAttributesWriter::CXMLAttributesWriter(IXMLWriter* writer, bool writeXMLHeader, const wchar_t* elementName)
    : Writer(writer), WriteXMLHeader(writeXMLHeader), ElementName(elementName)
{
    if (Writer)
        Writer->grab();
}

CXMLAttributesWriter::~CXMLAttributesWriter()
{
    if (Writer)
        Writer->drop();
}

bool CXMLAttributesWriter::write(IAttributes* attributes)
{
    if (!Writer || !attributes)
        return false;
    if (WriteXMLHeader)
        Writer->writeXMLHeader();

    // The reader must be given the same root name, since it stops at the end element that bears
    // it.
    const wchar_t* root = ElementName ? ElementName : L"attributes";
    Writer->writeElement(root, false);
    Writer->writeLineBreak();
    writeGroup(attributes);
    Writer->writeClosingTag(root);
    Writer->writeLineBreak();
    return true;
}

void CXMLAttributesWriter::writeGroup(IAttributes* attributes)
{
    // A group with an empty name gets no tags of its own; its attributes land directly in the
    // enclosing element.
    if (*attributes->getGroupName())
    {
        const core::stringw name = core::stringc2stringw(attributes->getGroupName());
        Writer->writeElement(L"group", false, L"name", name.c_str());
        Writer->writeLineBreak();
    }

    for (int i = 0; i < attributes->getAttributeCount(); ++i)
    {
        const core::stringw name = core::stringc2stringw(attributes->getAttributeName(i));
        if (attributes->getAttributeType(i) == EAVT_STRINGWARRAY)
        {
            const stringw_array strings = attributes->getArray(i);
            IXMLWriter::stringw_list names;
            IXMLWriter::stringw_list values;
            names.push_back(L"name");
            values.push_back(name);
            names.push_back(L"count");
            // Just large enough for "value", ten digits and the terminating zero.
            wchar_t number[16];
            std::swprintf(number, 16, L"%d", static_cast<int>(strings.size()));
            values.push_back(number);
            for (std::size_t n = 0; n < strings.size(); ++n)
            {
                // Keys count from zero to match the reader: three strings give count 3 and the
                // keys value0, value1 and value2.
                std::swprintf(number, 16, L"value%d", static_cast<int>(n));
                names.push_back(number);
                values.push_back(strings[n]);
            }
            Writer->writeElement(attributes->getAttributeTypeString(i), true, names, values);
        }
        else
        {
            const core::stringw value = attributes->getStringW(i);
            Writer->writeElement(attributes->getAttributeTypeString(i), true, L"name", name.c_str(), L"value",
                                 value.c_str());
        }
        Writer->writeLineBreak();
    }

    const int groups = attributes->getGroupsCount();
    for (int g = 0; g < groups; ++g)
    {
        // setGroup moves the set into the child and pop brings it back. Without the pop, the next
        // index would be taken among the child's own groups, and the closing test below would see
        // the wrong name.
        attributes->setGroup(g);
        writeGroup(attributes);
        attributes->pop();
    }

    // The set is back at the group it started with, so this test agrees with the opening one and
    // the tags balance.
    if (*attributes->getGroupName())
    {
        Writer->writeClosingTag(L"group");
        Writer->writeLineBreak();
    }
}

} // namespace io
} // namespace korin
