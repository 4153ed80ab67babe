#pragma once
// The pull parser behind both XML reader instances (bytes and 32-bit characters).
// The whole document is loaded and converted to the reader's character width once;
// parsing then walks the text in place. The loaded text always ends in zero
// characters and every scan stops at the first zero, so no document, however
// truncated or hostile, makes the parser read past its text.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/fast_atof.h"
#include "engine/core/korinMath.h"
#include "engine/core/korinMemory.h"
#include "engine/core/stringUtil.h"
#include "engine/io/IXMLReader.h"

namespace korin {
namespace io {

template <class char_type, class super_class>
class CXMLReaderImpl : public IKorinXMLReader<char_type, super_class>
{
public:
    typedef std::basic_string<char_type, std::char_traits<char_type>, core::SAllocator<char_type>> string_type;

    // Loads the whole document from the callback now; the callback is not kept.
    explicit CXMLReaderImpl(IFileReadCallBack* callback)
        : TextData(nullptr), P(nullptr), TextBegin(nullptr), TextSize(0), CurrentNodeType(XML_NODE_NONE),
          SourceFormat(XML_TEXT_ASCII), TargetFormat(sizeof(char_type) == 1 ? XML_TEXT_UTF8 : XML_TEXT_UTF32_LE),
          IsEmptyElement(false)
    {
        if (callback)
            readFile(callback);
        createSpecialCharacterList();
        P = TextBegin;
    }

    ~CXMLReaderImpl() override { delete[] TextData; }

    bool read() override
    {
        if (IsEmptyElement)
        {
            // The end of a self-closing element; the name stays the element's.
            CurrentNodeType = XML_NODE_ELEMENT_END;
            IsEmptyElement = false;
            clearAttributes();
            return true;
        }
        if (P && (P - TextBegin) < static_cast<std::ptrdiff_t>(TextSize) - 1 && *P != 0)
            return parseCurrentNode();
        return false;
    }

    bool readToNextElement() override
    {
        while (read())
            if (CurrentNodeType == XML_NODE_ELEMENT)
                return true;
        return false;
    }

    int getNodeType() const override { return CurrentNodeType; }

    int getAttributeCount() const override { return static_cast<int>(Attributes.size()); }

    const char_type* getAttributeName(int index) const override
    {
        if (static_cast<unsigned>(index) >= Attributes.size())
            return nullptr;
        return Attributes[index].Name.c_str();
    }

    const char_type* getAttributeValue(int index) const override
    {
        if (static_cast<unsigned>(index) >= Attributes.size())
            return nullptr;
        return Attributes[index].Value.c_str();
    }

    const char_type* getAttributeValue(const char_type* name) const override
    {
        const SAttribute* attribute = getAttributeByName(name);
        return attribute ? attribute->Value.c_str() : nullptr;
    }

    const char_type* getAttributeValueSafe(const char_type* name) const override
    {
        const SAttribute* attribute = getAttributeByName(name);
        return attribute ? attribute->Value.c_str() : EmptyString.c_str();
    }

    int getAttributeValueAsInt(const char_type* name) const override
    {
        return core::truncateToInt(getAttributeValueAsFloat(name));
    }

    int getAttributeValueAsInt(int index) const override
    {
        return core::truncateToInt(getAttributeValueAsFloat(index));
    }

    float getAttributeValueAsFloat(const char_type* name) const override
    {
        const SAttribute* attribute = getAttributeByName(name);
        if (!attribute)
            return 0.f;
        const core::stringc narrow = toNarrow(attribute->Value);
        return static_cast<float>(std::atof(narrow.c_str()));
    }

    float getAttributeValueAsFloat(int index) const override
    {
        const char_type* value = getAttributeValue(index);
        if (!value)
            return 0.f;
        const core::stringc narrow = toNarrow(string_type(value));
        return core::fast_atof(narrow.c_str());
    }

    const char_type* getNodeName() const override { return NodeName.c_str(); }
    const char_type* getNodeData() const override { return NodeName.c_str(); }
    bool isEmptyElement() const override { return IsEmptyElement; }
    int getSourceFormat() const override { return SourceFormat; }
    int getParserFormat() const override { return TargetFormat; }

private:
    struct SAttribute
    {
        string_type Name;
        string_type Value;
    };

    static bool isWhiteSpace(char_type c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // One byte per character: its low 8 bits.
    static core::stringc toNarrow(const string_type& text)
    {
        if constexpr (sizeof(char_type) == 1)
            return core::stringc(text.begin(), text.end());
        else
            return core::stringw2stringc(text);
    }

    const SAttribute* getAttributeByName(const char_type* name) const
    {
        if (!name)
            return nullptr;
        for (const SAttribute& attribute : Attributes)
            if (attribute.Name == name)
                return &attribute;
        return nullptr;
    }

    void clearAttributes()
    {
        // Storage released as well: an attribute list lives for one element only.
        std::vector<SAttribute, core::SAllocator<SAttribute>>().swap(Attributes);
    }

    bool parseCurrentNode()
    {
        const char_type* start = P;
        while (*P != '<' && *P)
            ++P;
        // Character data after the last tag is not a node.
        if (!*P)
            return false;
        if (P != start && setText(start, P))
            return true;

        ++P; // over "<"
        switch (*P)
        {
        case '/':
            parseClosingXMLElement();
            break;
        case '?':
            ignoreDefinition();
            break;
        case '!':
            if (!parseCDATA())
                parseComment();
            break;
        default:
            parseOpeningXMLElement();
            break;
        }
        return true;
    }

    // A text node, unless the run is one or two characters of white space.
    bool setText(const char_type* start, const char_type* end)
    {
        if (end - start < 3)
        {
            bool onlyWhiteSpace = true;
            for (const char_type* c = start; c != end; ++c)
                if (!isWhiteSpace(*c))
                    onlyWhiteSpace = false;
            if (onlyWhiteSpace)
                return false;
        }
        NodeName = replaceSpecialCharacters(string_type(start, end));
        CurrentNodeType = XML_NODE_TEXT;
        return true;
    }

    void ignoreDefinition()
    {
        CurrentNodeType = XML_NODE_INSTRUCTION;
        while (*P && *P != '>')
            ++P;
        if (*P)
            ++P;
    }

    void parseComment()
    {
        CurrentNodeType = XML_NODE_COMMENT;
        const char_type* lessThan = P - 1;
        ++P; // over "!"

        // Nested "<" and ">" pairs belong to the construct (declarations with inner markup).
        int count = 1;
        while (count && *P)
        {
            if (*P == '>')
                --count;
            else if (*P == '<')
                ++count;
            ++P;
        }

        // The text lies between "<!--" and "-->"; constructs too short for that, or that the
        // document cuts off, have none.
        NodeName.clear();
        if (count == 0 && P - lessThan > 7)
            NodeName = string_type(lessThan + 4, P - 3);
    }

    void parseClosingXMLElement()
    {
        CurrentNodeType = XML_NODE_ELEMENT_END;
        IsEmptyElement = false;
        clearAttributes();

        ++P; // over "/"
        const char_type* begin = P;
        while (*P && *P != '>')
            ++P;
        NodeName = string_type(begin, P);
        if (*P)
            ++P;
    }

    // True when the construct at "!" is a CDATA section.
    bool parseCDATA()
    {
        if (P[1] != '[')
            return false;
        CurrentNodeType = XML_NODE_CDATA;

        // Over "![CDATA[" (not examined), stopping at the end of the text.
        for (int i = 0; i < 8 && *P; ++i)
            ++P;
        if (!*P)
        {
            NodeName.clear();
            return true;
        }

        const char_type* begin = P;
        const char_type* end = nullptr;
        while (*P && !end)
        {
            // "]]" ahead of the ">" lies at or behind the section's start: P is at least two
            // characters into the text there, so both look-backs stay inside it.
            if (*P == '>' && P[-1] == ']' && P[-2] == ']')
                end = P - 2;
            ++P;
        }
        if (end && end > begin)
            NodeName = string_type(begin, end);
        else
            NodeName.clear();
        return true;
    }

    void parseOpeningXMLElement()
    {
        CurrentNodeType = XML_NODE_ELEMENT;
        IsEmptyElement = false;
        clearAttributes();

        const char_type* startName = P;
        while (*P && *P != '>' && !isWhiteSpace(*P))
            ++P;
        const char_type* endName = P;

        while (*P && *P != '>')
        {
            if (isWhiteSpace(*P))
            {
                ++P;
                continue;
            }
            if (*P == '/')
            {
                ++P;
                IsEmptyElement = true;
                break;
            }

            const char_type* attributeNameBegin = P;
            while (*P && !isWhiteSpace(*P) && *P != '=')
                ++P;
            const char_type* attributeNameEnd = P;
            if (*P)
                ++P; // the "=" (or whatever ended the name)

            while (*P && *P != '"' && *P != '\'')
                ++P;
            if (!*P)
                break; // the document ends before the value: keep what was read so far
            const char_type quote = *P;
            ++P;
            const char_type* valueBegin = P;
            while (*P && *P != quote)
                ++P;
            if (!*P)
                break;
            const char_type* valueEnd = P;
            ++P;

            SAttribute attribute;
            attribute.Name = string_type(attributeNameBegin, attributeNameEnd);
            attribute.Value = replaceSpecialCharacters(string_type(valueBegin, valueEnd));
            Attributes.push_back(attribute);
        }

        // "<a/>": the slash is part of the name scan.
        if (endName > startName && endName[-1] == '/')
        {
            --endName;
            IsEmptyElement = true;
        }
        NodeName = string_type(startName, endName);
        if (*P)
            ++P; // over ">"
    }

    // Replaces the five predefined entities; every other "&" stays as written.
    string_type replaceSpecialCharacters(const string_type& origin) const
    {
        std::size_t pos = origin.find('&');
        if (pos == string_type::npos)
            return origin;

        string_type result;
        std::size_t oldPos = 0;
        while (pos != string_type::npos && pos + 2 < origin.size())
        {
            std::size_t next = pos + 1;
            bool matched = false;
            for (const string_type& entity : SpecialCharacters)
            {
                const std::size_t length = entity.size() - 1;
                if (origin.compare(pos + 1, length, entity, 1, length) == 0)
                {
                    result.append(origin, oldPos, pos - oldPos);
                    result.push_back(entity[0]);
                    next = pos + 1 + length;
                    matched = true;
                    break;
                }
            }
            if (!matched)
                result.append(origin, oldPos, pos + 1 - oldPos);
            oldPos = next;
            pos = origin.find('&', next);
        }
        if (oldPos < origin.size())
            result.append(origin, oldPos, string_type::npos);
        return result;
    }

    void createSpecialCharacterList()
    {
        static const char* const entries[] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
        for (const char* entry : entries)
        {
            string_type text;
            for (const char* c = entry; *c; ++c)
                text.push_back(static_cast<char_type>(*c));
            SpecialCharacters.push_back(text);
        }
    }

    static std::uint32_t sourceUnit(const unsigned char* bytes, int width, bool bigEndian)
    {
        if (width == 1)
            return bytes[0];
        if (width == 2)
            return bigEndian ? (std::uint32_t(bytes[0]) << 8) | bytes[1] : (std::uint32_t(bytes[1]) << 8) | bytes[0];
        return bigEndian ? (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                               (std::uint32_t(bytes[2]) << 8) | bytes[3]
                         : (std::uint32_t(bytes[3]) << 24) | (std::uint32_t(bytes[2]) << 16) |
                               (std::uint32_t(bytes[1]) << 8) | bytes[0];
    }

    // A byte the parser acts on: the zero that ends the text, the white space that ends names and
    // separates attributes, and the characters of tags, quotes, CDATA brackets and entities.
    static bool isStructuralByte(unsigned char c)
    {
        switch (c)
        {
        case 0:
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '<':
        case '>':
        case '/':
        case '?':
        case '!':
        case '=':
        case '"':
        case '\'':
        case '&':
        case '[':
        case ']':
            return true;
        default:
            return false;
        }
    }

    // A 16-bit or 32-bit unit for the narrow reader: a unit up to 0xFF is its byte, any other
    // unit keeps its low 8 bits, unless that byte is one the parser acts on. Those become '?':
    // U+4E3C would otherwise open a tag ('<'), U+0122 close a quoted value ('"') and U+0100 end
    // the document (0). Bytes the parser never examines (':' of U+263A, 'A' of U+0141) stay.
    static char_type narrowUnit(std::uint32_t unit)
    {
        if (unit <= 0xFF)
            return static_cast<char_type>(unit);
        const unsigned char low = static_cast<unsigned char>(unit & 0xFF);
        return isStructuralByte(low) ? char_type('?') : static_cast<char_type>(low);
    }

    // The encoding, from a 32-bit or 16-bit byte-order mark; a document without one of these
    // four marks is bytes (a UTF-8 mark is three characters of text). Sets the mark's length.
    static E_XML_TEXT_FORMAT detectFormat(const unsigned char* b, int& markBytes)
    {
        const std::uint32_t word = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                                   (std::uint32_t(b[3]) << 24);
        const std::uint32_t unit = word & 0xFFFF;
        markBytes = 0;
        if (word == 0xFFFE0000u)
        {
            markBytes = 4;
            return XML_TEXT_UTF32_BE;
        }
        if (word == 0x0000FEFFu)
        {
            markBytes = 4;
            return XML_TEXT_UTF32_LE;
        }
        if (unit == 0xFFFE)
        {
            markBytes = 2;
            return XML_TEXT_UTF16_BE;
        }
        if (unit == 0xFEFF)
        {
            markBytes = 2;
            return XML_TEXT_UTF16_LE;
        }
        return XML_TEXT_ASCII;
    }

    void readFile(IFileReadCallBack* callback)
    {
        const int size = callback->getSize();
        if (size < 0)
            return;
        // At least eight zero bytes behind the data: one whole zero unit of any width after a
        // last unit that the document cuts short.
        const std::uint64_t paddedBytes = static_cast<std::uint64_t>(size) + 8;
        const std::uint64_t units = (paddedBytes + sizeof(char_type) - 1) / sizeof(char_type);
        if (units * sizeof(char_type) > static_cast<std::uint64_t>(INT_MAX))
            return;
        char_type* data = new char_type[units];
        if (!data)
            return;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(data);
        int length = callback->read(data, size);
        if (length <= 0)
        {
            delete[] data;
            return;
        }
        if (length > size)
            length = size;
        std::memset(bytes + length, 0, static_cast<std::size_t>(units * sizeof(char_type)) - length);

        int markBytes = 0;
        SourceFormat = detectFormat(bytes, markBytes);
        const int width = (SourceFormat == XML_TEXT_UTF16_BE || SourceFormat == XML_TEXT_UTF16_LE) ? 2
                          : (SourceFormat == XML_TEXT_UTF32_BE || SourceFormat == XML_TEXT_UTF32_LE) ? 4
                                                                                                       : 1;
        const bool bigEndian = SourceFormat == XML_TEXT_UTF16_BE || SourceFormat == XML_TEXT_UTF32_BE;

        if (width == static_cast<int>(sizeof(char_type)))
        {
            // Same width: parse the loaded buffer itself.
            if (bigEndian)
                for (std::uint64_t i = markBytes / width; i < units; ++i)
                    data[i] = static_cast<char_type>(sourceUnit(bytes + i * width, width, true));
            TextData = data;
            TextBegin = data + markBytes / width;
            TextSize = static_cast<int>(units - markBytes / width);
            return;
        }

        // Units after the mark, a cut-short last unit included, and one terminating zero.
        const std::uint64_t sourceUnits = (static_cast<std::uint64_t>(length - markBytes) + width - 1) / width;
        char_type* text = new char_type[sourceUnits + 1];
        if (!text)
        {
            delete[] data;
            return;
        }
        const unsigned char* source = bytes + markBytes;
        std::uint64_t converted = 0;
        for (std::uint64_t i = 0; i < sourceUnits; ++i)
        {
            const std::uint32_t unit = sourceUnit(source + i * width, width, bigEndian);
            if (sizeof(char_type) == 1)
                text[converted++] = narrowUnit(unit);
            else if (width == 1)
                text[converted++] = static_cast<char_type>(static_cast<signed char>(unit)); // bytes are signed
            else
                text[converted++] = static_cast<char_type>(unit);
        }
        text[converted] = 0;
        delete[] data;
        TextData = text;
        TextBegin = text;
        TextSize = static_cast<int>(converted + 1);
    }

    char_type* TextData;
    const char_type* P;
    const char_type* TextBegin;
    int TextSize;
    int CurrentNodeType;
    int SourceFormat;
    int TargetFormat;
    string_type NodeName;
    string_type EmptyString;
    bool IsEmptyElement;
    std::vector<string_type, core::SAllocator<string_type>> SpecialCharacters;
    std::vector<SAttribute, core::SAllocator<SAttribute>> Attributes;
};

} // namespace io
} // namespace korin
