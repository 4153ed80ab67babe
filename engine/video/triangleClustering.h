#pragma once
// Triangle clustering: cutting the triangles of one draw into spatially compact groups, so that
// each group can become a batch segment culled on its own. Every way of grouping works on one
// record per triangle (its number in the draw and the box of its corners) and fills a map from
// cluster key to the triangle numbers of that cluster, in the order they were added.

#include <algorithm>
#include <cstdint>
#include <map>
#include <queue>
#include <utility>
#include <vector>

#include <boost/pool/object_pool.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"

namespace korin {

using STriangleRecord = std::pair<std::uint32_t, core::aabbox3d<float>>;
using TClusterMap = std::map<std::uint32_t, std::vector<std::uint32_t>>;

// Records are the same triangle when their numbers are; the boxes are not compared.
inline bool operator==(const STriangleRecord& a, const STriangleRecord& b) { return a.first == b.first; }

// Squared distances between box centres (no square root is ever taken).
inline float distanceKdTree(const STriangleRecord& record, const core::aabbox3d<float>& box)
{
    return record.second.getCenter().getDistanceFromSQ(box.getCenter());
}
inline float distanceKdTree(const STriangleRecord& a, const STriangleRecord& b)
{
    return a.second.getCenter().getDistanceFromSQ(b.second.getCenter());
}
inline float centreOn(const STriangleRecord& record, unsigned axis)
{
    const core::vector3d<float> c = record.second.getCenter();
    return axis == 0 ? c.X : axis == 1 ? c.Y : c.Z;
}
inline float distanceKdTree(const STriangleRecord& record, float position, unsigned axis)
{
    const float d = centreOn(record, axis) - position;
    return d * d;
}
inline bool lessThanPlane(const STriangleRecord& record, float position, unsigned axis)
{
    return centreOn(record, axis) < position;
}

namespace core {

// A kd-tree of fixed depth over triangle records: every cell is cut at its middle, the axes
// taking turns x, y, z, and records are kept only in the cells at the deepest level.
template <class T> class CKdTree
{
public:
    struct SKdNode
    {
        std::vector<T> Elements;
        float Split = 0.f;
        SKdNode* Less = nullptr;
        SKdNode* GreaterEqual = nullptr;
        std::int8_t Axis = 0;
    };

    struct SKdDistance
    {
        float Distance;
        const T* Record;
        // The leaf holding the record.
        const SKdNode* Node;
        bool operator<(const SKdDistance& o) const { return Distance < o.Distance; }
    };

    struct SEqPredicate
    {
        const T& Value;
        bool operator()(const T& other) const { return other == Value; }
    };

    // The root covers `bounds` and splits it on x at its centre.
    CKdTree(const aabbox3d<float>& bounds, unsigned maxDepth) : MaxDepth(maxDepth), Bounds(bounds)
    {
        Root.Axis = 0;
        Root.Split = bounds.getCenter().X;
    }
    CKdTree(const CKdTree&) = delete;
    CKdTree& operator=(const CKdTree&) = delete;

    void add(const T& record)
    {
        addElemInternal(record, &Root, MaxDepth, Bounds);
        ++ElementCount;
    }

    void addElemInternal(const T& record, SKdNode* node, unsigned depth, aabbox3d<float> nodeBox)
    {
        while (depth)
        {
            const unsigned axis = static_cast<unsigned>(node->Axis);
            const bool less = lessThanPlane(record, node->Split, axis);
            SKdNode*& child = less ? node->Less : node->GreaterEqual;
            float& edge = less ? axisOf(nodeBox.MaxEdge, axis) : axisOf(nodeBox.MinEdge, axis);
            edge = node->Split;
            if (!child)
            {
                child = NodePool.construct();
                child->Axis = static_cast<std::int8_t>((axis + 1) % 3);
                child->Split = axisOf(nodeBox.getCenter(), static_cast<unsigned>(child->Axis));
            }
            node = child;
            --depth;
        }
        node->Elements.push_back(record);
    }

    void removeElemInternal(const T& record, SKdNode* node)
    {
        for (;;)
        {
            SKdNode* child = lessThanPlane(record, node->Split, static_cast<unsigned>(node->Axis)) ? node->Less
                                                                                                  : node->GreaterEqual;
            if (!child)
                break;
            node = child;
        }
        std::vector<T>& e = node->Elements;
        const std::size_t before = e.size();
        std::size_t out = 0;
        for (std::size_t i = 0; i < before; ++i)
            if (!SEqPredicate{record}(e[i]))
                e[out++] = e[i];
        e.resize(out);
        ElementCount -= static_cast<unsigned>(before - out);
    }

    void findFarthestElemInternal(const T*& out, float& distance, const SKdNode* node) const
    {
        if (node->Less || node->GreaterEqual)
        {
            if (node->Less)
                findFarthestElemInternal(out, distance, node->Less);
            if (node->GreaterEqual)
                findFarthestElemInternal(out, distance, node->GreaterEqual);
            return;
        }
        for (const T& r : node->Elements)
        {
            const float d = distanceKdTree(r, Bounds);
            if (d > distance)
            {
                distance = d;
                out = &r;
            }
        }
    }

    // Up to k records nearest to `record`, the farthest first; with `leaves`, the leaf of each
    // record found, in the same order.
    // The candidates are a max-heap over a vector the tree keeps between searches (the heap
    // operations of std::priority_queue, without a fresh allocation per search).
    void findKNearest(unsigned k, const T& record, std::vector<T>& out,
                      std::vector<const SKdNode*>* leaves = nullptr) const
    {
        std::vector<SKdDistance>& queue = Queue;
        queue.clear();
        unsigned remaining = k;
        float largest = 0.f;
        // The record's centre is taken once for the whole search.
        const vector3d<float> centre = record.second.getCenter();
        findKNearestElemsInternal(remaining, centre, queue, &Root, largest);
        while (!queue.empty())
        {
            out.push_back(*queue.front().Record);
            if (leaves)
                leaves->push_back(queue.front().Node);
            std::pop_heap(queue.begin(), queue.end());
            queue.pop_back();
        }
    }

    void findKNearestElemsInternal(unsigned& remaining, const T& record, std::vector<SKdDistance>& queue,
                                   const SKdNode* node, float& largest) const
    {
        findKNearestElemsInternal(remaining, record.second.getCenter(), queue, node, largest);
    }

    void findKNearestElemsInternal(unsigned& remaining, const vector3d<float>& centre, std::vector<SKdDistance>& queue,
                                   const SKdNode* node, float& largest) const
    {
        if (node->Less || node->GreaterEqual)
        {
            const unsigned axis = static_cast<unsigned>(node->Axis);
            const float d = axisOf(centre, axis);
            const SKdNode* nearChild = d < node->Split ? node->Less : node->GreaterEqual;
            const SKdNode* farChild = d < node->Split ? node->GreaterEqual : node->Less;
            if (nearChild)
                findKNearestElemsInternal(remaining, centre, queue, nearChild, largest);
            const float plane = (d - node->Split) * (d - node->Split);
            if (farChild && (remaining != 0 || largest > plane))
                findKNearestElemsInternal(remaining, centre, queue, farChild, largest);
            return;
        }
        for (const T& r : node->Elements)
        {
            const float s = centre.getDistanceFromSQ(r.second.getCenter());
            if (remaining > 0)
            {
                queue.push_back({s, &r, node});
                std::push_heap(queue.begin(), queue.end());
                largest = std::max(largest, s);
                --remaining;
            }
            else if (!queue.empty() && s < queue.front().Distance)
            {
                std::pop_heap(queue.begin(), queue.end());
                queue.pop_back();
                largest = queue.empty() ? 0.f : queue.front().Distance;
                queue.push_back({s, &r, node});
                std::push_heap(queue.begin(), queue.end());
                largest = std::max(largest, s);
            }
        }
    }

    SKdNode Root;
    boost::object_pool<SKdNode> NodePool;
    unsigned MaxDepth;
    aabbox3d<float> Bounds;
    unsigned ElementCount = 0;

private:
    mutable std::vector<SKdDistance> Queue;

    static float& axisOf(vector3d<float>& v, unsigned axis) { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; }
    static float axisOf(const vector3d<float>& v, unsigned axis) { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; }
};

} // namespace core

namespace video {

// Groups triangles by the grid cell of their centre; cells are named by their three integer
// indices written one after the other and keyed by the hash of that text (it only adds).
void spatialGridClustering(TClusterMap& map, const std::vector<STriangleRecord>& records,
                           const core::vector3d<float>& cellSize);
// Groups triangles around seeds taken farthest from the centre first: a seed and its
// perCluster / 3 nearest neighbours per cluster, keys 0, 1, 2 ... Taking a record takes the
// records of its number out of its own cell only: one of that number in another cell is taken
// in its turn, so no record is lost. A perCluster of 0 makes nothing.
void kdTreeClustering(TClusterMap& map, const std::vector<STriangleRecord>& records, unsigned perCluster,
                      const core::aabbox3d<float>& bounds);
// K-means over the record centres with K the power of two at or above clusterCount, in five
// seeded passes. Fewer records than K make every record a cluster of its own: record i under
// key i (an empty list makes nothing).
void kMeansClustering(TClusterMap& map, const std::vector<STriangleRecord>& records, unsigned clusterCount,
                      const core::aabbox3d<float>& bounds);
// Appends one random point to each cell of a midpoint split of the box `depth` levels deep,
// cell after cell, until the cells or `remaining` run out.
void distributeMeans(unsigned depth, const core::aabbox3d<float>& box, std::vector<core::vector3d<float>>& means,
                     unsigned axis, unsigned& remaining);

} // namespace video
} // namespace korin
