/*
 * Builds a node tree from XML text, searches it and writes it back, and converts between UTF-8 and
 * wide characters. The loaders funnel into one parse loop, which asks findLabel for the next tag
 * or comment, lets parseLabel fill a new element and tracks the open element with a pointer and a
 * depth. Saving walks the same tree recursively into one string before the file is touched. The
 * tree belongs to the document, so node pointers handed out die when it is loaded again.
 */
#include "src/libs/Kestrel/src/Online/Common/SlimXml.h"

#include "base/ReplaceFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace slim
{

namespace
{

// A null name matches nothing, not even a node whose name is empty.
bool namesEqual(const std::string& held, const char* name) { return name && held == name; }

// One label found by findLabel: its text (between '<' and '>'), where its '<' is, and where
// the cursor goes next.
struct Label
{
    std::string_view text;
    std::size_t open = 0;
    std::size_t next = 0;
};

// Returns false at the end of the text and also for a label that is empty or never closed. The
// text it yields is never empty, which lets parse look at its first character unchecked.
bool findLabel(std::string_view data, std::size_t cursor, Label& label)
{
    const std::size_t open = data.find('<', cursor);
    if (open == std::string_view::npos)
        return false;
    const std::size_t start = open + 1;
    const std::string_view after = data.substr(start);
    // Comments need their own branch because they may contain '>'. The search starts at 3 so that
    // the opening dashes cannot serve as the closing ones. For a comment holding "hi", close is 5,
    // the text is "!--hi--" and next lies 8 characters after start.
    if (after.size() > 6 && after.substr(0, 3) == "!--")
    {
        const std::size_t close = after.find("-->", 3);
        if (close == std::string_view::npos)
            return false;
        // The label keeps the comment's "!--" and "--", so that its text is what lies between.
        label.text = after.substr(0, close + 2);
        label.open = open;
        label.next = start + close + 3;
        return true;
    }
    const std::size_t close = after.find('>');
    if (close == std::string_view::npos || close == 0)
        return false;
    label.text = after.substr(0, close);
    label.open = open;
    label.next = start + close + 1;
    return true;
}

bool isNameEnd(char c) { return c == ' ' || c == '/' || c == '>'; }

// Splits a label into the element's name and its attributes. Blanks are the only separators
// skipped here, and values must stand in double quotes. An attribute cut short ends the scan,
// keeping the attributes already added.
void parseLabel(std::string_view label, XmlNode* element)
{
    std::size_t at = 0;
    while (at < label.size() && !isNameEnd(label[at]))
        ++at;
    element->setName(std::string(label.substr(0, at)));
    if (at >= label.size() || label[at] != ' ')
        return;
    while (at < label.size())
    {
        while (at < label.size() && label[at] == ' ')
            ++at;
        const std::size_t nameStart = at;
        while (at < label.size() && label[at] != '=' && !isNameEnd(label[at]))
            ++at;
        const std::string name(label.substr(nameStart, at - nameStart));
        // The slash of a self-closing label ends the loop here: it yields an empty name and no
        // further quote is found.
        const std::size_t firstQuote = label.find('"', at);
        if (firstQuote == std::string_view::npos)
            return;
        const std::size_t secondQuote = label.find('"', firstQuote + 1);
        if (secondQuote == std::string_view::npos)
            return;
        const std::string value(label.substr(firstQuote + 1, secondQuote - firstQuote - 1));
        element->addAttribute(name.c_str(), value.c_str());
        // Continuing past the closing quote guarantees progress. In the label a x="1", the quotes
        // are at 4 and 6, the value is "1" and the scan resumes at 7.
        at = secondQuote + 1;
    }
}

void tabs(std::string& text, int depth)
{
    if (depth > 0)
        text.append(static_cast<std::size_t>(depth), '\t');
}

} // namespace

XmlNode::XmlNode(NodeType type, XmlNode* parent) : m_type(type), m_parent(parent) {}

XmlNode::~XmlNode()
{
    clearAttribute();
    clearChild();
}

// The new node belongs to this one, which deletes it in clearChild or its destructor; callers must
// not delete the returned pointer. A null name leaves the name empty, which parse uses until
// parseLabel sets it.
XmlNode* XmlNode::addChild(const char* name, NodeType type)
{
    if (type != ELEMENT && type != COMMENT)
        return nullptr;
    XmlNode* child = new XmlNode(type, this);
    if (name)
        child->setName(name);
    m_children.push_back(child);
    return child;
}

// Does not look for an existing attribute of that name: duplicates are all kept and written, while
// findAttribute returns the first.
XmlAttribute* XmlNode::addAttribute(const char* name, const char* value)
{
    XmlAttribute* attribute = new XmlAttribute;
    attribute->setName(name);
    attribute->setValue(value);
    m_attributes.push_back(attribute);
    return attribute;
}

XmlAttribute* XmlNode::findAttribute(const char* name) const
{
    for (XmlAttribute* attribute : m_attributes)
        if (namesEqual(attribute->getName(), name))
            return attribute;
    return nullptr;
}

XmlNode* XmlNode::findChild(const char* name) const
{
    NodeIterator iterator;
    return findFirstChild(name, iterator);
}

// Starts a search that findNextChild continues. The iterator stays on the match, or on the end of
// the list when there is none.
XmlNode* XmlNode::findFirstChild(const char* name, NodeIterator& iterator) const
{
    for (iterator = m_children.begin(); iterator != m_children.end(); ++iterator)
        if (namesEqual((*iterator)->getName(), name))
            return *iterator;
    return nullptr;
}

// Steps off the previous match before comparing, so the iterator must come from findFirstChild on
// this same node. Adding children between calls is fine with a std::list, but clearChild
// invalidates the iterator. Once at the end, further calls keep returning null.
XmlNode* XmlNode::findNextChild(const char* name, NodeIterator& iterator) const
{
    if (iterator == m_children.end())
        return nullptr;
    for (++iterator; iterator != m_children.end(); ++iterator)
        if (namesEqual((*iterator)->getName(), name))
            return *iterator;
    return nullptr;
}

void XmlNode::clearAttribute()
{
    for (XmlAttribute* attribute : m_attributes)
        delete attribute;
    m_attributes.clear();
}

void XmlNode::clearChild()
{
    for (XmlNode* child : m_children)
        delete child;
    m_children.clear();
}

void XmlNode::writeChildNodes(std::string& text, int depth) const
{
    for (const XmlNode* child : m_children)
        child->writeNode(text, depth);
}

// Appends this node and its subtree, one tab per level. Names, values and attributes are copied as
// held, without escaping.
void XmlNode::writeNode(std::string& text, int depth) const
{
    // A negative depth writes no line for the node itself. save passes -1 for the document, so its
    // children start at depth 0 without indentation.
    if (depth < 0)
    {
        writeChildNodes(text, depth + 1);
        return;
    }
    tabs(text, depth);
    if (m_type == COMMENT)
    {
        // A comment keeps its text in the name, as parse stores it, not in the value.
        text += "<!--" + m_name + "-->\r\n";
        return;
    }
    text += "<" + m_name;
    for (const XmlAttribute* attribute : m_attributes)
        text += " " + attribute->getName() + "=\"" + attribute->getValue() + "\"";
    if (m_children.empty() && m_value.empty())
    {
        text += "/>\r\n";
        return;
    }
    text += ">";
    // Children take precedence: an element with both children and a value loses the value in the
    // output. A value gets no line break around it, because parse would read that break back as
    // part of the value.
    if (!m_children.empty())
    {
        text += "\r\n";
        writeChildNodes(text, depth + 1);
        tabs(text, depth);
    }
    else
        text += m_value;
    text += "</" + m_name + ">\r\n";
}

XmlDocument::XmlDocument() : XmlNode(DOCUMENT, nullptr) {}

bool XmlDocument::loadFromMemory(const char* data, std::size_t size)
{
    // The old tree goes before any check, so a refused load leaves no children. If parse fails
    // later, the nodes read up to that point remain.
    clearChild();
    if (!data || size <= 2)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Refuses data that begins with a UTF-16 or UTF-8 byte order mark. The size test above makes
    // bytes[2] readable.
    if ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE) ||
        (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF))
        return false;
    return parse(data, size);
}

// Invariant: depth counts the elements open between the document and current, so depth 0 means
// current is the document itself. Both must change together.
bool XmlDocument::parse(const char* data, std::size_t size)
{
    const std::string_view text(data, size);
    XmlNode* current = this;
    int depth = 0;
    std::size_t cursor = 0;
    Label label;
    // Each pass moves the cursor past one label, so the loop ends within the text's length.
    while (findLabel(text, cursor, label))
    {
        const std::size_t previousEnd = cursor;
        cursor = label.next;
        const char first = label.text[0];
        if (first == '/')
        {
            // A closing tag with nothing open fails here; going on would move current to the
            // document's null parent.
            if (depth == 0)
                return false;
            // A leaf's value is the raw text between its opening and closing labels. For a
            // one-letter element at the start of the text with value 5, previousEnd is 3 and open
            // is 4, so one character is taken. Comments count as children, so an element
            // containing one gets no value.
            if (current->getType() == ELEMENT && current->getChildren().empty())
                current->setValue(std::string(text.substr(previousEnd, label.open - previousEnd)));
            current = current->getParent();
            --depth;
        }
        else if (first == '?')
            continue;
        else if (first == '!')
        {
            // Keeps the unsigned subtraction below from wrapping around.
            if (label.text.size() < 5)
                return false;
            const std::string comment(label.text.substr(3, label.text.size() - 5));
            current->addChild(comment.c_str(), COMMENT);
        }
        else
        {
            XmlNode* element = current->addChild(nullptr, ELEMENT);
            parseLabel(label.text, element);
            // A label ending in '/' is complete at once: current and depth stay, and what follows
            // becomes its sibling.
            if (label.text.back() != '/')
            {
                if (depth == kMaxDepth)
                    return false;
                current = element;
                ++depth;
            }
        }
    }
    // Elements still open at the end make the load fail.
    return depth == 0;
}

// Loads from the stream's current position to its end, so the stream must be seekable.
bool XmlDocument::loadFromStream(std::istream& stream)
{
    const std::istream::pos_type start = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    // A failed tellg gives -1. Loading nothing still clears the old tree and returns false.
    if (start < 0 || end < start)
        return loadFromMemory(nullptr, 0);
    stream.seekg(start);
    std::vector<char> buffer(static_cast<std::size_t>(end - start));
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A short read leaves fewer bytes than measured; just those that arrived are parsed.
    buffer.resize(static_cast<std::size_t>(stream.gcount()));
    return loadFromMemory(buffer.data(), buffer.size());
}

bool XmlDocument::loadFromFile(const char* path)
{
    // Unlike a stream that cannot be measured, a null path or a file that does not open leaves the
    // present tree untouched.
    if (!path)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    return loadFromStream(file);
}

bool XmlDocument::save(const char* path, Encode encoding) const
{
    if (encoding != ENCODE_RAW || !path)
        return false;
    std::string text = "<?xml version=\"1.0\" ?>\n";
    // The header line above survives a reload because parse skips labels that start with '?'.
    writeNode(text, -1);
    // Written beside the target and renamed over it only once written whole, so that a failed
    // write or a full disk keeps the old file.
    return ReplaceFileWhole(path, text.data(), text.size(), nullptr, 0);
}

// Returns the number of wide characters and adds no terminator. Each sequence yields one
// character, so the output never needs more than size of them.
std::size_t utf8toutf16(const char* data, std::size_t size, wchar_t* output, std::size_t capacity)
{
    if (!data || !output)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t at = 0;
    std::size_t written = 0;
    while (at < size && (capacity == 0 || written < capacity))
    {
        const unsigned char b0 = bytes[at];
        if (b0 < 0x80)
        {
            output[written++] = static_cast<wchar_t>(b0);
            at += 1;
        }
        else if ((b0 & 0xE0) == 0xC0 && at + 1 < size)
        {
            output[written++] = static_cast<wchar_t>(((b0 & 0x1F) << 6) | (bytes[at + 1] & 0x3F));
            at += 2;
        }
        else if ((b0 & 0xF0) == 0xE0 && at + 2 < size)
        {
            // The lead byte gives 4 bits and the two others 6 each: E2 82 AC becomes 0x2000 | 0x80
            // | 0x2C = 0x20AC.
            output[written++] =
                static_cast<wchar_t>(((b0 & 0x0F) << 12) | ((bytes[at + 1] & 0x3F) << 6) | (bytes[at + 2] & 0x3F));
            at += 3;
        }
        else
            break;
    }
    return written;
}

std::size_t utf16toutf8(const wchar_t* input, std::size_t count, char* output, std::size_t capacity)
{
    if (!input || !output)
        return 0;
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Each unit is encoded on its own from its low 16 bits, so a surrogate pair becomes two
        // 3-byte sequences.
        const unsigned int u = static_cast<unsigned int>(input[i]) & 0xFFFF;
        const std::size_t need = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (written + need > capacity)
            break;
        if (need == 1)
            output[written++] = static_cast<char>(u);
        else if (need == 2)
        {
            // For example, 0xE9 needs two bytes: 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
            output[written++] = static_cast<char>(0xC0 | (u >> 6));
            output[written++] = static_cast<char>(0x80 | (u & 0x3F));
        }
        else
        {
            output[written++] = static_cast<char>(0xE0 | (u >> 12));
            output[written++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            output[written++] = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return written;
}

bool detectUtf8(const char* data, std::size_t size)
{
    if (!data)
        return size == 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t at = 0;
    while (at < size)
    {
        const unsigned char lead = bytes[at];
        // The count of continuation bytes, with 4 marking a byte that cannot start a sequence.
        const std::size_t follow = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
                                               : (lead & 0xF8) == 0xF0 ? 3 : 4;
        // The sequence's last byte must lie inside the data: a 3-byte lead at index 4 of 6 bytes
        // fails, as 4 + 2 >= 6.
        if (follow == 4 || at + follow >= size)
            return false;
        for (std::size_t i = 1; i <= follow; ++i)
            if ((bytes[at + i] & 0xC0) != 0x80)
                return false;
        at += follow + 1;
    }
    return true;
}

} // namespace slim
