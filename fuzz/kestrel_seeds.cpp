// Writes the starting inputs of the online client's fuzz targets: replies framed every way the
// reply writers frame them (behind the piece-size byte), or request blobs of typical requests.

#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"
#include "tools/writers/HttpReplyWriter.h"

int main(int argc, char** argv)
{
    using namespace tarn::test;
    std::vector<std::string> seeds;
#if defined(TARN_SEEDS_kestrel_http_reply)
    const std::vector<std::string> replies = {
        HttpLengthReply("f|15|r|s|abc|def"),
        HttpLengthReply("", 404, "Server: x\r\n"),
        HttpChunkedReply({"f|1|r|", "s|MerlinURL|u|"}),
        HttpChunkedReply({std::string(300, 'x')}, ";ext=1"),
        HttpCloseReply("f|2|r|e|101|"),
        "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc",
    };
    for (std::size_t i = 0; i < replies.size(); ++i)
        seeds.push_back(std::string(1, static_cast<char>(i * 7)) + replies[i]);
#elif defined(TARN_SEEDS_kestrel_blob_decode)
    for (const char* request : {"f|1|i|5|v|1.0|", "f|15|i|5|u|user|n|name|", "abc", ""})
    {
        char* blob = SSEncDec_String2Blob(request);
        seeds.push_back(blob);
        delete[] blob;
    }
#endif
    return fuzz::writeSeeds(argc, argv, seeds);
}
