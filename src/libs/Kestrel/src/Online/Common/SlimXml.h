#pragma once
// The online library's small XML document model: a tree of elements and comments with their
// attributes, parsed from memory in one pass and written back as indented text. It decodes no
// entities, keeps no processing instructions, holds text only on leaf elements and does not
// compare a closing tag's name with the element it closes. Nodes own their children and
// attributes.

#include <cstddef>
#include <istream>
#include <list>
#include <string>

namespace slim
{

enum NodeType
{
    DOCUMENT = 0,
    ELEMENT = 1,
    COMMENT = 2,
};

// Only 0, the text exactly as held, is written.
// Of a fixed type: a caller may pass an encoding this reader does not know, which is refused.
enum Encode : int
{
    ENCODE_RAW = 0,
};

class XmlBase
{
public:
    const std::string& getName() const { return m_name; }
    const std::string& getValue() const { return m_value; }
    void setName(const char* name) { m_name = name ? name : ""; }
    void setValue(const char* value) { m_value = value ? value : ""; }
    void setName(const std::string& name) { m_name = name; }
    void setValue(const std::string& value) { m_value = value; }

protected:
    std::string m_name;
    std::string m_value;
};

class XmlAttribute : public XmlBase
{
};

class XmlNode : public XmlBase
{
public:
    using AttributeList = std::list<XmlAttribute*>;
    using NodeList = std::list<XmlNode*>;
    using NodeIterator = NodeList::const_iterator;

    XmlNode(NodeType type, XmlNode* parent);
    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    NodeType getType() const { return m_type; }
    XmlNode* getParent() const { return m_parent; }
    const AttributeList& getAttributes() const { return m_attributes; }
    const NodeList& getChildren() const { return m_children; }

    // Null for a type other than an element or a comment.
    XmlNode* addChild(const char* name, NodeType type);
    XmlAttribute* addAttribute(const char* name, const char* value);
    XmlAttribute* findAttribute(const char* name) const;
    XmlNode* findChild(const char* name) const;
    XmlNode* findFirstChild(const char* name, NodeIterator& iterator) const;
    XmlNode* findNextChild(const char* name, NodeIterator& iterator) const;
    void clearAttribute();
    void clearChild();

    void writeNode(std::string& text, int depth) const;
    void writeChildNodes(std::string& text, int depth) const;

protected:
    NodeType m_type;
    XmlNode* m_parent;
    AttributeList m_attributes;
    NodeList m_children;
};

class XmlDocument : public XmlNode
{
public:
    // Elements nest at most this deep: deeper documents do not load (the tree is released and
    // written recursively, so its depth must stay bounded).
    static constexpr int kMaxDepth = 256;

    XmlDocument();

    bool loadFromMemory(const char* data, std::size_t size);
    bool loadFromStream(std::istream& stream);
    bool loadFromFile(const char* path);
    bool save(const char* path, Encode encoding) const;

private:
    bool parse(const char* data, std::size_t size);
};

// UTF-8 → wide characters (1- to 3-byte sequences); stops at the end, at a cut or unknown
// sequence and after `capacity` characters (0: no limit, so the output must hold `size`).
std::size_t utf8toutf16(const char* data, std::size_t size, wchar_t* output, std::size_t capacity);
// Wide characters → UTF-8 (1 to 3 bytes each), stopping before a character that would pass the
// capacity; no terminator.
std::size_t utf16toutf8(const wchar_t* input, std::size_t count, char* output, std::size_t capacity);
// Whether the data is a sequence of well-formed 1- to 4-byte UTF-8 sequences.
bool detectUtf8(const char* data, std::size_t size);

} // namespace slim
