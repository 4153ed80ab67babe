// Bytes as an XML document: loaded, written back, read as RSS with its texts trimmed of HTML;
// the bytes themselves trimmed too.

#include <cstdlib>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/KestrelRss.h"
#include "src/libs/Kestrel/src/Online/Common/SlimXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    slim::XmlDocument document;
    document.loadFromMemory(reinterpret_cast<const char*>(data), size);
    std::string text;
    document.writeNode(text, -1);
    rss feed;
    if (const slim::XmlNode* root = document.findChild("rss"))
        feed.read(root);
    for (const channel& c : feed.channels)
    {
        trimHTMLstr(c.title);
        for (const item& entry : c.items)
            trimHTMLstr(entry.description);
    }
    trimHTMLstr(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
