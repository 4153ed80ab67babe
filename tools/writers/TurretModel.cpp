/*
 * Produces the turret's model, its shot animation and its dope sheet as strings. treeScene takes a
 * flat list of nodes linked by parent index, writes a material and a geometry for each node with a
 * box, then has writeNodes recurse from the top nodes to nest the tree. model supplies the
 * turret's list; the animation targets that list's barrel by name, and the dope sheet runs over
 * the shared owner prefixes.
 */
#include "tools/writers/TurretModel.h"

#include <cctype>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/DopeSheetWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {
namespace turret {

namespace {

using namespace bdae;

// Writes the nodes of `indices` into the array at `array`, each followed by its children.
void writeNodes(ColladaWriter& db, BdaeLoc array, const std::vector<TreeNode>& nodes, const std::vector<int>& indices,
                const std::vector<int>& materialOf)
{
    for (std::size_t i = 0; i < indices.size(); ++i)
    {
        const int index = indices[i];
        const TreeNode& node = nodes[static_cast<std::size_t>(index)];
        // i is the place among the siblings, which lie side by side in one array; index is the
        // place in the whole list, the one that materialOf and the parent links use.
        const BdaeLoc at = array + static_cast<std::uint32_t>(i) * NodeSize;
        db.node(at, nodeId(node.name), node.name, nodeId(node.name), node.at.data());
        if (node.box)
        {
            BdaeInstanceMaterial material;
            material.materialIndex = materialOf[static_cast<std::size_t>(index)];
            db.instanceGeometry(db.nodeInstance(db.libraryAt(at + 64, 1, 8), 3), "", "#" + node.name + "_mesh", {material});
        }
        std::vector<int> children;
        // Scanning the whole list keeps siblings in list order. A node whose parents do not lead
        // up to a top node is never reached, so it is not written.
        for (std::size_t c = 0; c < nodes.size(); ++c)
            if (nodes[c].parent == index)
                children.push_back(static_cast<int>(c));
        if (!children.empty())
            writeNodes(db, db.libraryAt(at + 56, static_cast<std::int32_t>(children.size()), NodeSize), nodes, children,
                       materialOf);
    }
}

} // namespace

std::string treeScene(const std::string& id, const std::vector<TreeNode>& nodes, const std::string& shaderFolder)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    std::vector<int> materialOf(nodes.size(), -1);
    std::vector<int> boxes;
    std::vector<LevelLook> looks;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].box)
        {
            // Taken before the push, so it is the place this box is about to get in both boxes and
            // looks. The turret's five nodes give boxes 0, 2, 3, 4 and materialOf 0, -1, 1, 2, 3;
            // the two lists must grow together or nodes get the wrong material.
            materialOf[i] = static_cast<int>(boxes.size());
            boxes.push_back(static_cast<int>(i));
            looks.push_back({nodes[i].name + "_material", nodes[i].colour, 1.0f, nodes[i].texture});
        }
    levelMaterials(db, looks, shaderFolder);
    BdaeLoc geometries = db.library(Geometries, static_cast<std::int32_t>(boxes.size()));
    for (std::size_t b = 0; b < boxes.size(); ++b)
    {
        const TreeNode& node = nodes[static_cast<std::size_t>(boxes[b])];
        const BdaeMesh mesh = propBoxMesh(node.lo.data(), node.hi.data());
        // writeNodes refers to this id as "#" + name + "_mesh", so box nodes need distinct names.
        db.geometry(geometries + static_cast<std::uint32_t>(b) * GeometrySize, node.name + "_mesh", &mesh);
    }
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, id, id);
    std::vector<int> top;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].parent < 0)
            top.push_back(static_cast<int>(i));
    writeNodes(db, db.libraryAt(scenes + 8, static_cast<std::int32_t>(top.size()), NodeSize), nodes, top, materialOf);
    db.sceneInstance(db.library(Scene, 1), 6, "#" + id);
    return file.finish();
}

std::string model(const std::string& shaderFolder)
{
    // The base, then on the pivot the gun's body, its barrel and a shield before the gunner.
    std::vector<TreeNode> nodes(5);
    // Steel throughout: a dark base and barrel, a green-grey body and shield.
    using leveltexture::Metal;
    nodes[0] = {"turret_base", -1, {0, 0, 0}, true, {-25, 0, -25}, {25, 80, 25}, 0x808080, Metal};
    // No box: a bare pivot. Its place in the list, 1, is the parent number of the three parts
    // below, so reordering the list means renumbering them.
    nodes[1] = {GunNode, -1, {0, PivotHeight, 0}};
    // Measured from the pivot: y -10 to 12 stands 90 to 112 above the base's foot, clear of the
    // base's top at 80.
    nodes[2] = {"turret_body", 1, {0, 0, 0}, true, {-12, -10, -30}, {12, 12, 30}, 0xA0B4A0, Metal};
    nodes[3] = {"turret_barrel", 1, {0, 0, 0}, true, {-3, -3, 30}, {3, 3, 110}, 0x585858, Metal};
    nodes[4] = {"turret_shield", 1, {0, 0, 0}, true, {-35, -15, 34}, {35, 25, 38}, 0xB0C0B0, Metal};
    return treeScene("turret", nodes, shaderFolder);
}

const std::vector<std::string>& shotOwnerPrefixes()
{
    static const std::vector<std::string> list = {"", "soldier_"};
    return list;
}

namespace {

std::string lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string shotAnimationPath(const std::string& ownerPrefix)
{
    return "data/3d/fp/turret/animations/" + lower(ownerPrefix + ShotName) + ".bdae";
}

std::string shotAnimationFile()
{
    // Three keys, at 0, 50 and 100 ms: the barrel at rest, 4 units back along -Z, at rest again.
    // The rest key equals the barrel's position in model, and equal end keys let the shot loop
    // without a jump.
    return bdae::positionAnimationFile("turret_barrel_position", nodeId("turret_barrel"), ShotMs,
                                       {0, ShotMs / 2, ShotMs}, {0, 0, 0, 0, 0, -4, 0, 0, 0});
}

std::string shotDopeSheet(const std::string& soundResource)
{
    DopeSheetWriter writer;
    // The sheet names are built and lowered just as shotAnimationPath builds its file names, so
    // the two agree for each owner.
    for (const std::string& owner : shotOwnerPrefixes())
        writer.sheet(lower(owner + ShotName)).fire(1, soundResource, soundResource);
    return writer.finish();
}

} // namespace turret
} // namespace test
} // namespace tarn
