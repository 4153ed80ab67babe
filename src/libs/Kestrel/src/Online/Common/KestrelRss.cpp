#include "src/libs/Kestrel/src/Online/Common/KestrelRss.h"

#include <string_view>

#include "src/libs/Kestrel/src/Online/Common/SlimXml.h"

namespace
{

// The first child element (not comment) of that name.
const slim::XmlNode* firstElement(const slim::XmlNode* node, const char* name)
{
    slim::XmlNode::NodeIterator at;
    for (const slim::XmlNode* child = node->findFirstChild(name, at); child; child = node->findNextChild(name, at))
        if (child->getType() == slim::ELEMENT)
            return child;
    return nullptr;
}

void readField(const slim::XmlNode* node, const char* name, std::string& field)
{
    if (const slim::XmlNode* child = firstElement(node, name))
        field = child->getValue();
}

template <typename Value>
void readEach(const slim::XmlNode* node, const char* name, std::vector<Value>& values)
{
    for (const slim::XmlNode* child : node->getChildren())
        if (child->getType() == slim::ELEMENT && child->getName() == name)
        {
            values.emplace_back();
            values.back().read(child);
        }
}

// Replaces every occurrence of the entity as a search from the start after each replacement
// would. No replacement can form an earlier occurrence, and only "&amp;" can form one again at
// the same place ("&amp;amp;"), so one pass that collapses such runs gives the same text.
std::string replaceEntity(const std::string& text, std::string_view entity, char plain)
{
    const bool ampersand = plain == '&';
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size())
    {
        if (text.compare(at, entity.size(), entity) == 0)
        {
            at += entity.size();
            if (ampersand)
                while (text.compare(at, entity.size() - 1, entity.substr(1)) == 0)
                    at += entity.size() - 1;
            result += plain;
        }
        else
            result += text[at++];
    }
    return result;
}

} // namespace

void item::read(const slim::XmlNode* node)
{
    if (!node)
        return;
    readField(node, "title", title);
    readField(node, "description", description);
    readField(node, "link", link);
    readField(node, "attachment_id", attachment_id);
    readField(node, "fileType", fileType);
    readField(node, "fileSize", fileSize);
    readField(node, "width", width);
    readField(node, "height", height);
    readField(node, "times", times);
}

void channel::read(const slim::XmlNode* node)
{
    if (!node)
        return;
    readField(node, "title", title);
    readField(node, "link", link);
    readField(node, "description", description);
    readEach(node, "item", items);
}

void rss::read(const slim::XmlNode* node)
{
    if (node)
        readEach(node, "channel", channels);
}

void item::write(slim::XmlNode*) const {}
void channel::write(slim::XmlNode*) const {}
void rss::write(slim::XmlNode*) const {}

std::string trimHTMLstr(std::string text)
{
    text = replaceEntity(text, "&lt;", '<');
    text = replaceEntity(text, "&gt;", '>');
    text = replaceEntity(text, "&amp;", '&');
    text = replaceEntity(text, "&quot;", '"');
    text = replaceEntity(text, "&apos;", '\'');
    // Removing a tag brings the text after it to where the '<' was, and the search goes on there.
    std::string plain;
    plain.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size())
    {
        if (text[at] != '<')
        {
            plain += text[at++];
            continue;
        }
        const std::size_t close = text.find('>', at + 1);
        at = close == std::string::npos ? text.size() : close + 1;
    }
    return plain;
}
