#pragma once
// An RSS document read from the XML model: channels of items, all plain values. Reading appends
// (channels to an rss, items to a channel) and never clears; a field whose element is missing
// keeps its value. trimHTMLstr turns a text with HTML entities and tags into plain text.

#include <string>
#include <vector>

namespace slim
{
class XmlNode;
}

class item
{
public:
    void read(const slim::XmlNode* node);
    void write(slim::XmlNode* node) const;

    std::string title;
    std::string description;
    std::string link;
    std::string attachment_id;
    std::string fileType;
    std::string fileSize;
    std::string width;
    std::string height;
    std::string times;
};

class channel
{
public:
    void read(const slim::XmlNode* node);
    void write(slim::XmlNode* node) const;

    std::string title;
    std::string link;
    std::string description;
    std::vector<item> items;
};

class rss
{
public:
    void read(const slim::XmlNode* node);
    void write(slim::XmlNode* node) const;

    std::vector<channel> channels;
};

std::string trimHTMLstr(std::string text);
