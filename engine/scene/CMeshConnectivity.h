#pragma once
// The edge list of one triangle mesh buffer: every distinct edge with the (at most two)
// triangles that share it, and every triangle's three vertex numbers. Welding first makes
// triangles that touch only through duplicated vertices (split for seams) neighbours. The
// shadow volumes read the lists directly. The lists can be written to a small file of their
// own and read back, in the machine's byte order.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace korin {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
namespace scene {

class CMeshBuffer;

class CMeshConnectivity
{
public:
    // 16 bytes, laid out in memory as in the file.
    struct SEdge
    {
        // The smaller and the larger vertex number.
        std::uint16_t Vertex0;
        std::uint16_t Vertex1;
        std::uint32_t Face0;
        // Meaningful only with two faces.
        std::uint32_t Face1;
        std::uint16_t FaceCount;
        std::uint16_t Padding;

        // Records one more triangle; a third one is reported and left out.
        void addFace(std::uint32_t face);
    };
    static_assert(sizeof(SEdge) == 16, "an edge is 16 bytes in memory and in the file");

    // Marks an unset face-table entry.
    static constexpr std::uint16_t NoVertex = 0xFFFF;
    // The file's last four bytes.
    static constexpr std::uint32_t EndMarker = 0xC0FFE808u;
    // The most edges the list holds.
    static constexpr std::uint32_t MaxEdges = 0x0FFFFFFFu;

    explicit CMeshConnectivity(const boost::intrusive_ptr<const CMeshBuffer>& meshBuffer);
    ~CMeshConnectivity();
    CMeshConnectivity(const CMeshConnectivity&) = delete;
    CMeshConnectivity& operator=(const CMeshConnectivity&) = delete;

    // Builds the face table and the edge list, once, on a new connectivity. A buffer that is
    // not made of 16-bit indexed triangles within its vertices leaves both empty, with a log
    // line.
    void creatEdgeList(bool weld);

    // Returns the bytes written.
    std::int32_t save(io::IWriteFile* file) const;
    // Returns the bytes read, or -1 when the file is refused (counts the file cannot hold,
    // too many edges, vertex or face numbers outside the mesh or the face table); a refused
    // file leaves the connectivity empty.
    std::int32_t load(io::IReadFile* file);

    boost::intrusive_ptr<const CMeshBuffer> MeshBuffer;
    std::vector<SEdge> EdgeList;
    // FaceCount rows of three vertex numbers.
    std::vector<std::uint16_t> FaceTable;
    std::uint32_t FaceCount;

private:
    void clear();
};

} // namespace scene
} // namespace korin
