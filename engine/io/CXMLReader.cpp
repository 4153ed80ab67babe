#include <climits>

#include "engine/io/CXMLReaderImpl.h"
#include "engine/io/IReadFile.h"

namespace korin {
namespace io {

// Feeds a reader from an engine read file while the reader loads; holds the file meanwhile.
class CKorinXMLFileReadCallBack : public IFileReadCallBack
{
public:
    explicit CKorinXMLFileReadCallBack(IReadFile* file) : File(file) { File->grab(); }
    ~CKorinXMLFileReadCallBack() override { File->drop(); }

    int read(void* buffer, int sizeToRead) override
    {
        if (sizeToRead <= 0)
            return 0;
        return File->read(buffer, static_cast<unsigned int>(sizeToRead));
    }

    // A file too large for the reader's int sizes counts as unreadable.
    int getSize() override
    {
        const long size = File->getSize();
        if (size > static_cast<long>(INT_MAX))
            return -1;
        return static_cast<int>(size);
    }

private:
    IReadFile* File;
};

namespace {

template <class char_type>
IKorinXMLReader<char_type, IReferenceCounted>* createReader(IReadFile* file)
{
    if (!file)
        return nullptr;
    CKorinXMLFileReadCallBack* callback = new CKorinXMLFileReadCallBack(file);
    if (!callback)
        return nullptr;
    IKorinXMLReader<char_type, IReferenceCounted>* reader = new CXMLReaderImpl<char_type, IReferenceCounted>(callback);
    delete callback;
    return reader;
}

} // namespace

IXMLReader* createIXMLReader(IReadFile* file) { return createReader<wchar_t>(file); }

IXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file) { return createReader<char>(file); }

} // namespace io
} // namespace korin
