// Writes the starting inputs of the XML fuzz targets into the folder given: documents in every
// encoding the reader takes, with and without a byte-order mark.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/XMLText.h"

namespace {

// Writes each sample document in ten encodings, one file apiece, to the folder named by the first
// argument. The macros decide which documents are built in; with both set there are two, and with
// neither no file is written.
std::vector<std::string> documents()
{
    std::vector<std::string> out;
#if defined(TARN_SEEDS_xml_reader)
    // Covers both quote styles, a DOCTYPE, a comment, CDATA, known entities, an undeclared one
    // (&foo;) and a numeric reference (&#65; is "A").
    out.push_back("<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY e \"v\">]>\n<root a='1' b=\"x &amp; &lt;\">\n"
                  "\t<leaf n=\"-2.5e3\"/><!-- c --><text>t &foo; &#65;</text><![CDATA[a<b]]>\n</root>\n");
#endif
#if defined(TARN_SEEDS_xml_attributes)
    // The group nests typed values inside the set, and the string array's count of 2 matches
    // value0 and value1.
    out.push_back("<?xml version=\"1.0\"?>\n<attributes>\n\t<int name=\"n\" value=\"-2\" />\n"
                  "\t<stringwarray name=\"s\" count=\"2\" value0=\"a\" value1=\"b\" />\n"
                  "\t<group name=\"g\">\n\t\t<vector3d name=\"p\" value=\"1, 2, 1e-05\" />\n"
                  "\t\t<color name=\"c\" value=\"ffff0000\" />\n\t\t<enum name=\"e\" value=\"x\" />\n"
                  "\t\t<matrix name=\"m\" value=\"1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1\" />\n"
                  "\t\t<binary name=\"b\" value=\"00ff\" />\n\t</group>\n</attributes>\n");
#endif
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    using tarn::test::XMLEncoding;
    // Apart from Ascii and Utf8Mark, each encoding appears both without and with its byte-order
    // mark.
    const XMLEncoding encodings[] = {XMLEncoding::Ascii,      XMLEncoding::Utf8Mark,    XMLEncoding::Utf16LE,
                                     XMLEncoding::Utf16LEMark, XMLEncoding::Utf16BE,     XMLEncoding::Utf16BEMark,
                                     XMLEncoding::Utf32LE,     XMLEncoding::Utf32LEMark, XMLEncoding::Utf32BE,
                                     XMLEncoding::Utf32BEMark};
    // Runs on across documents, so names never clash: the first document takes seed_0 to seed_9, a
    // second would start at seed_10.
    int index = 0;
    for (const std::string& document : documents())
        for (XMLEncoding encoding : encodings)
        {
            const std::string bytes = tarn::test::encodeXML(document, encoding);
            const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(index++);
            std::FILE* file = std::fopen(path.c_str(), "wb");
            // Files written before a failure stay in the folder; the folder itself must already
            // exist.
            if (!file)
                return 1;
            // UTF-16 and UTF-32 text contains zero bytes, so the length comes from the string's
            // size, not from a terminator.
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    return 0;
}
