// The XML document model (parsing, writing, saving and reloading, the failures), its text
// helpers, and the RSS model with trimHTMLstr.

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelRss.h"
#include "src/libs/Kestrel/src/Online/Common/SlimXml.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/HttpReplyWriter.h"

namespace
{

// Parses short XML texts and compares the resulting trees, mostly by writing them out again, then
// checks the Unicode helpers, the RSS reader and the removal of HTML. load() turns a text into a
// tree and written() turns the tree back into text, so a test can state its expectation as one
// string. What was read before a parse error stays in the document, which is why trees are
// compared after failed loads too. The RSS test builds its document with the same load() and hands
// the rss element to the feed.
bool load(slim::XmlDocument& document, const std::string& text)
{
    return document.loadFromMemory(text.data(), text.size());
}

// Starts at depth -1 because the document node has no line of its own: its children are then
// written without a tab, and each level below gets one more. The declaration is not part of this
// text; save() adds it.
std::string written(const slim::XmlNode& node)
{
    std::string text;
    node.writeNode(text, -1);
    return text;
}

} // namespace

TEST(KestrelXml, ParsesAndWritesATree)
{
    slim::XmlDocument document;
    ASSERT_TRUE(load(document, "<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\">t</b>\n</a>\n"));
    const slim::XmlNode* a = document.findChild("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getType(), slim::ELEMENT);
    // The line breaks and spaces around b do not count as a value.
    EXPECT_EQ(a->getValue(), "");
    const slim::XmlNode* b = a->findChild("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(b->getValue(), "t");
    ASSERT_NE(b->findAttribute("x"), nullptr);
    EXPECT_EQ(b->findAttribute("x")->getValue(), "1");
    EXPECT_EQ(b->findAttribute("y"), nullptr);
    // The layout is made afresh and not copied from the source: lines end in \r\n, a tab marks
    // each level, and an element with only text stays on one line.
    EXPECT_EQ(written(document), "<a>\r\n\t<b x=\"1\">t</b>\r\n</a>\r\n");

    // Saved with its declaration, reloaded unchanged, saved again byte for byte.
    tarn::test::TempFolder folder("slimxml");
    const std::string path = folder.path() + "/doc.xml";
    ASSERT_TRUE(document.save(path.c_str(), slim::ENCODE_RAW));
    // Read in binary so that line ends are compared as stored: the declaration ends in \n alone,
    // the rest in \r\n.
    std::ifstream file(path, std::ios::binary);
    std::stringstream saved;
    saved << file.rdbuf();
    EXPECT_EQ(saved.str(), "<?xml version=\"1.0\" ?>\n<a>\r\n\t<b x=\"1\">t</b>\r\n</a>\r\n");
    slim::XmlDocument reloaded;
    ASSERT_TRUE(reloaded.loadFromFile(path.c_str()));
    EXPECT_EQ(written(reloaded), written(document));
    const std::string again = folder.path() + "/again.xml";
    ASSERT_TRUE(reloaded.save(again.c_str(), slim::ENCODE_RAW));
    std::ifstream againFile(again, std::ios::binary);
    std::stringstream againText;
    againText << againFile.rdbuf();
    EXPECT_EQ(againText.str(), saved.str());

    // Three failures that must be returned as false: an encoding value other than ENCODE_RAW, a
    // folder that does not exist, and a missing file.
    EXPECT_FALSE(document.save(path.c_str(), static_cast<slim::Encode>(1)));
    EXPECT_FALSE(document.save((folder.path() + "/missing/doc.xml").c_str(), slim::ENCODE_RAW));
    EXPECT_FALSE(reloaded.loadFromFile((folder.path() + "/none.xml").c_str()));
}

TEST(KestrelXml, LoadingCases)
{
    // The written text is checked even when loads is false.
    struct Case
    {
        std::string text;
        bool loads;
        std::string written;
    };
    // Text beside child elements is dropped, and the name in a closing tag is not compared, so
    // </b> closes a. A missing closing tag fails but leaves the element in the tree. Repeated
    // attributes are both kept; reading stops at the single-quoted y, so z is lost as well. Text
    // without a tag fails, while "<>x" loads as an empty document. Either byte order mark makes
    // the load fail. An unfinished comment is accepted after a complete element, but an element
    // still open after a comment is not.
    const Case cases[] = {
        {"<a>t<b/>u</a>", true, "<a>\r\n\t<b/>\r\n</a>\r\n"},
        {"<a></b>", true, "<a/>\r\n"},
        {"<a>&amp;</a>", true, "<a>&amp;</a>\r\n"},
        {"<a>", false, "<a/>\r\n"},
        {"</a>", false, ""},
        {"<a><!--note--></a>", true, "<a>\r\n\t<!--note-->\r\n</a>\r\n"},
        {"<a><!x></a>", false, "<a/>\r\n"},
        {"<a x=\"1\" x=\"2\" y='3' z=\"4></a>", true, "<a x=\"1\" x=\"2\"/>\r\n"},
        {"<a><b><c/></b></a>", true, "<a>\r\n\t<b>\r\n\t\t<c/>\r\n\t</b>\r\n</a>\r\n"},
        {"ab", false, ""},
        {"<>x", true, ""},
        {"\xEF\xBB\xBF<a/>", false, ""},
        {"\xFF\xFE<a/>", false, ""},
        {"<a/><!--", true, "<a/>\r\n"},
        {"<a><!-- x --> y", false, "<a>\r\n\t<!-- x -->\r\n</a>\r\n"},
    };
    for (const Case& c : cases)
    {
        slim::XmlDocument document;
        EXPECT_EQ(load(document, c.text), c.loads) << c.text;
        EXPECT_EQ(written(document), c.written) << c.text;
    }
    // A document loads afresh: the children of an earlier one are gone.
    slim::XmlDocument document;
    ASSERT_TRUE(load(document, "<a/>"));
    ASSERT_TRUE(load(document, "<b/>"));
    EXPECT_EQ(document.getChildren().size(), 1u);
    // The stream version gives the same kind of tree and also replaces what was loaded before.
    std::istringstream stream("<s>v</s>");
    ASSERT_TRUE(document.loadFromStream(stream));
    EXPECT_EQ(document.findChild("s")->getValue(), "v");
}

TEST(KestrelXml, DepthIsBounded)
{
    // Builds exactly kMaxDepth nested elements, which must load; the same text inside one more
    // element must fail.
    const int depth = slim::XmlDocument::kMaxDepth;
    std::string deep;
    for (int i = 0; i < depth; ++i)
        deep += "<a>";
    for (int i = 0; i < depth; ++i)
        deep += "</a>";
    slim::XmlDocument document;
    EXPECT_TRUE(load(document, deep));
    EXPECT_FALSE(load(document, "<a>" + deep + "</a>"));
    // Brackets that are never closed must also end in a returned failure, however many there are.
    EXPECT_FALSE(load(document, std::string(200000, '<') + "a>"));
}

TEST(KestrelXml, NodeOperations)
{
    slim::XmlDocument document;
    // A document cannot be a child of another node: the result is null and nothing is added.
    EXPECT_EQ(document.addChild("x", slim::DOCUMENT), nullptr);
    slim::XmlNode* root = document.addChild("root", slim::ELEMENT);
    root->addChild("item", slim::ELEMENT)->setValue("1");
    root->addChild("other", slim::ELEMENT);
    root->addChild("item", slim::ELEMENT)->setValue("2");
    root->addChild(nullptr, slim::COMMENT);
    // A null value is stored as "". The second k is added beside the first and does not replace
    // it, so there are two attributes and a search returns the first, still empty.
    root->addAttribute("k", nullptr);
    root->addAttribute("k", "v");
    EXPECT_EQ(root->findAttribute("k")->getValue(), "");
    EXPECT_EQ(root->getAttributes().size(), 2u);

    std::vector<std::string> values;
    // Holds the position between calls: findFirstChild sets it and findNextChild moves it on,
    // passing over "other" between the two items. Once the end is reached, further calls keep
    // returning null.
    slim::XmlNode::NodeIterator at;
    for (slim::XmlNode* item = root->findFirstChild("item", at); item; item = root->findNextChild("item", at))
        values.push_back(item->getValue());
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(root->findNextChild("item", at), nullptr);
    EXPECT_EQ(root->findFirstChild("none", at), nullptr);
    EXPECT_EQ(root->findChild(nullptr), nullptr);
    root->clearAttribute();
    root->clearChild();
    // The root itself stays; without attributes and children it is written as a single closed tag.
    EXPECT_EQ(written(document), "<root/>\r\n");
}

TEST(KestrelXml, TextHelpers)
{
    // Six bytes for three characters of one, two and three bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    wchar_t wide[8] = {};
    // A last argument of 0 sets no limit, so the caller must provide enough room; with 2 the
    // conversion stops after two units. The result counts the units.
    ASSERT_EQ(slim::utf8toutf16(text.data(), text.size(), wide, 0), 3u);
    EXPECT_EQ(wide[1], 0xE9);
    EXPECT_EQ(wide[2], 0x20AC);
    EXPECT_EQ(slim::utf8toutf16(text.data(), text.size(), wide, 2), 2u);
    EXPECT_EQ(slim::utf8toutf16("a\xE2\x82", 3, wide, 0), 1u); // cut short
    // A four-byte character ends the conversion and no surrogate pair is made, so only the a
    // counts, although detectUtf8 below accepts the same bytes.
    EXPECT_EQ(slim::utf8toutf16("a\xF0\x9F\x98\x80", 5, wide, 0), 1u);

    const wchar_t units[] = {L'a', 0xE9, 0x20AC};
    char bytes[8] = {};
    EXPECT_EQ(slim::utf16toutf8(units, 3, bytes, sizeof bytes), 6u);
    EXPECT_EQ(std::string(bytes, 6), text);
    // The first two characters take 3 bytes and the third needs 3 more. With room for 5 it is left
    // out whole, not written in part.
    EXPECT_EQ(slim::utf16toutf8(units, 3, bytes, 5), 3u);

    EXPECT_TRUE(slim::detectUtf8(text.data(), text.size()));
    EXPECT_TRUE(slim::detectUtf8("\xF0\x9F\x98\x80", 4));
    // Rejected are a sequence cut short, a continuation byte without a lead, and a five-byte form.
    EXPECT_FALSE(slim::detectUtf8("\xE2\x82", 2));
    EXPECT_FALSE(slim::detectUtf8("\x80", 1));
    EXPECT_FALSE(slim::detectUtf8("\xF8\x80\x80\x80\x80", 5));
}

TEST(KestrelRss, ReadsChannelsAndItems)
{
    slim::XmlDocument document;
    // Holds a repeated title, a comment whose text is a field name, an unknown element between the
    // channels and a channel with only a link, all of which the reader has to cope with.
    ASSERT_TRUE(load(document, "<rss><channel><title>T</title><description>D</description>"
                               "<item><title>first</title><title>second</title><!--fileSize--><link>L</link></item>"
                               "<item><fileSize>12</fileSize><times>3</times></item></channel>"
                               "<other/><channel><link>L2</link></channel></rss>"));
    rss feed;
    // Takes the rss element and not the document around it.
    feed.read(document.findChild("rss"));
    ASSERT_EQ(feed.channels.size(), 2u);
    const channel& first = feed.channels[0];
    EXPECT_EQ(first.title, "T");
    // A field without an element reads as an empty string.
    EXPECT_EQ(first.link, "");
    EXPECT_EQ(first.description, "D");
    ASSERT_EQ(first.items.size(), 2u);
    // Of two titles in one item the first wins.
    EXPECT_EQ(first.items[0].title, "first");
    // The comment with the text fileSize is not taken for the element of that name.
    EXPECT_EQ(first.items[0].fileSize, "");
    EXPECT_EQ(first.items[0].link, "L");
    EXPECT_EQ(first.items[1].fileSize, "12");
    EXPECT_EQ(first.items[1].times, "3");
    EXPECT_EQ(feed.channels[1].link, "L2");

    // Reading again appends; values copy.
    feed.read(document.findChild("rss"));
    EXPECT_EQ(feed.channels.size(), 4u);
    rss copy = feed;
    copy.channels[0].items[0].title = "changed";
    EXPECT_EQ(feed.channels[0].items[0].title, "first");
    // A null node is accepted by both calls and leaves the four channels as they are.
    feed.read(nullptr);
    feed.write(nullptr);
    EXPECT_EQ(feed.channels.size(), 4u);
}

TEST(KestrelRss, TrimHtml)
{
    // The rows fix the order of the steps. &lt; is decoded before tags are removed, so "x &lt; y"
    // loses all after the bracket, which nothing closes. &amp; is decoded before &quot;, so
    // "&amp;quot;" ends as a quotation mark, but after &lt;, so "&amp;lt;" stays "&lt;". Repeated
    // amp; collapses to a single &. A tag runs from the first < to the first >, so "<<a>b>c"
    // leaves "b>c".
    const std::pair<std::string, std::string> cases[] = {
        {"a<b>c</b>d", "acd"},
        {"x &lt; y", "x "},
        {"&amp;quot;", "\""},
        {"&amp;amp;amp;", "&"},
        {"&amp;lt;b&gt;", "&lt;b>"},
        {"&lt;b&gt;bold&lt;/b&gt; &apos;q&apos;", "bold 'q'"},
        {"<<a>b>c", "b>c"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimHTMLstr(c.first), c.second) << c.first;
}
