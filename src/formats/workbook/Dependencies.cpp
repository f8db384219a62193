/*
 * Keeps a two-way index between formulas and the areas they read, so that a cell leads quickly to
 * its readers. set() gives a formula a node id and files each read in one of three places: the
 * single-cell hash, the buckets an area touches, or the list of big areas. unlink() walks the same
 * reads to undo this, so both must choose the place by the same tests. readersOf() looks in all
 * three and merges the finds. Freed node and area slots are reused, so an id holds only while its
 * formula stays.
 */
#include "formats/workbook/Dependencies.h"

#include <algorithm>

namespace quorix::wb {

namespace {

constexpr int kBucketRowShift = 3; // 8 rows
constexpr int kBucketColShift = 3; // 8 columns
constexpr long kMaxBuckets = 256;  // larger areas go on the short list

// Laid out like a cell key, but counting in buckets: row 20, column 10 lies in bucket row 2,
// bucket column 1.
Dependencies::Key bucketKey(int sheet, int br, int bc)
{
    return Dependencies::Key(std::uint32_t(sheet)) << 32 | Dependencies::Key(std::uint32_t(br) << 8 | std::uint32_t(bc));
}

template <typename T>
void eraseValue(std::vector<T> &v, T x)
{
    const auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) {
        *it = v.back();
        v.pop_back();
    }
}

} // namespace

// A bucket key names one sheet, so an area over several sheets counts as big. A1:H40 touches 5
// buckets and is filed there; a whole column touches 2048, over the limit, and goes on the list.
bool Dependencies::big(const formula::SheetArea &a)
{
    if (a.sheet1 != a.sheet2)
        return true;
    const long rows = (a.row2 >> kBucketRowShift) - (a.row1 >> kBucketRowShift) + 1;
    const long cols = (a.col2 >> kBucketColShift) - (a.col1 >> kBucketColShift) + 1;
    return rows * cols > kMaxBuckets;
}

template <typename Fn>
void Dependencies::forBuckets(const formula::SheetArea &a, Fn fn)
{
    for (int br = a.row1 >> kBucketRowShift; br <= a.row2 >> kBucketRowShift; ++br)
        for (int bc = a.col1 >> kBucketColShift; bc <= a.col2 >> kBucketColShift; ++bc)
            fn(bucketKey(a.sheet1, br, bc));
}

void Dependencies::clear()
{
    // The assignment resets every member, so the counter is carried over. Restarting it could
    // bring back a number that a caller remembers and hide the change.
    const std::uint64_t v = m_version;
    *this = Dependencies();
    m_version = v + 1;
}

void Dependencies::reserve(std::size_t formulas)
{
    m_nodes.reserve(formulas);
    m_nodeOf.reserve(formulas);
    m_singles.reserve(formulas * 2);
}

int Dependencies::nodeOf(Key cell) const
{
    const auto it = m_nodeOf.find(cell);
    return it == m_nodeOf.end() ? -1 : it->second;
}

int Dependencies::set(Key cell, std::vector<formula::SheetArea> reads, bool isVolatile, bool evaluable)
{
    ++m_version;
    int id = nodeOf(cell);
    if (id >= 0) {
        // The node still holds the old reads, which tell unlink() what to take out, so this must
        // come before n.reads is replaced. The cell keeps its id.
        unlink(id);
    } else if (!m_freeNodes.empty()) {
        id = m_freeNodes.back();
        m_freeNodes.pop_back();
    } else {
        id = int(m_nodes.size());
        m_nodes.emplace_back();
    }
    m_nodeOf[cell] = id;
    Node &n = m_nodes[size_t(id)];
    n.cell = cell;
    n.alive = true;
    n.isVolatile = isVolatile;
    n.evaluable = evaluable;
    n.reads = std::move(reads);
    for (const formula::SheetArea &a : n.reads) {
        if (single(a)) {
            Readers &v = m_singles[key(a.sheet1, a.row1, a.col1)];
            // A formula that reads the same cell twice is entered once.
            if (v.first < 0)
                v.first = id;
            else if (v.first != id && std::find(v.more.begin(), v.more.end(), id) == v.more.end())
                v.more.push_back(id);
            continue;
        }
        // One entry serves all buckets of the area; they store only its index.
        int e;
        if (!m_freeAreas.empty()) {
            e = m_freeAreas.back();
            m_freeAreas.pop_back();
        } else {
            e = int(m_areas.size());
            m_areas.emplace_back();
        }
        m_areas[size_t(e)] = {a, id};
        if (big(a))
            m_bigAreas.push_back(e);
        else
            forBuckets(a, [&](Key b) { m_buckets[b].push_back(e); });
    }
    if (isVolatile)
        m_volatile.push_back(id);
    return id;
}

void Dependencies::unlink(int id)
{
    Node &n = m_nodes[size_t(id)];
    for (const formula::SheetArea &a : n.reads) {
        if (single(a)) {
            const auto it = m_singles.find(key(a.sheet1, a.row1, a.col1));
            if (it != m_singles.end()) {
                Readers &v = it->second;
                if (v.first == id) {
                    if (v.more.empty()) {
                        m_singles.erase(it);
                    } else {
                        // readersOf() appends first unchecked, so it must hold a reader as long as
                        // the entry exists; one moves up from more.
                        v.first = v.more.back();
                        v.more.pop_back();
                    }
                } else {
                    eraseValue(v.more, id);
                }
            }
        }
    }
    // The node's area entries: found through the buckets (or the short list) they lie in.
    for (const formula::SheetArea &a : n.reads) {
        if (single(a))
            continue;
        auto drop = [&](std::vector<int> &list) {
            for (size_t i = 0; i < list.size(); ++i) {
                const int e = list[i];
                if (m_areas[size_t(e)].node == id && m_areas[size_t(e)].area.row1 == a.row1
                    && m_areas[size_t(e)].area.col1 == a.col1 && m_areas[size_t(e)].area.row2 == a.row2
                    && m_areas[size_t(e)].area.col2 == a.col2 && m_areas[size_t(e)].area.sheet1 == a.sheet1
                    && m_areas[size_t(e)].area.sheet2 == a.sheet2) {
                    list[i] = list.back();
                    list.pop_back();
                    return e;
                }
            }
            return -1;
        };
        int e = -1;
        if (big(a)) {
            e = drop(m_bigAreas);
        } else {
            // Each bucket of the area lists the entry, so it is dropped from each before its slot
            // is freed below; otherwise a reused slot would show up in buckets of the old area.
            forBuckets(a, [&](Key b) {
                const auto it = m_buckets.find(b);
                if (it == m_buckets.end())
                    return;
                const int got = drop(it->second);
                if (got >= 0)
                    e = got;
                if (it->second.empty())
                    m_buckets.erase(it);
            });
        }
        if (e >= 0) {
            m_areas[size_t(e)].node = -1;
            m_freeAreas.push_back(e);
        }
    }
    if (n.isVolatile)
        eraseValue(m_volatile, id);
    n.reads.clear();
    n.isVolatile = false;
}

void Dependencies::remove(Key cell)
{
    const auto it = m_nodeOf.find(cell);
    if (it == m_nodeOf.end())
        return;
    ++m_version;
    const int id = it->second;
    // unlink() leaves m_nodeOf alone, so the iterator is still good for the erase below. The node
    // itself stays in the vector, because ids are positions in it.
    unlink(id);
    m_nodes[size_t(id)].alive = false;
    m_nodeOf.erase(it);
    m_freeNodes.push_back(id);
}

void Dependencies::readersOf(Key cell, std::vector<int> &out) const
{
    const size_t start = out.size();
    if (const auto it = m_singles.find(cell); it != m_singles.end()) {
        out.push_back(it->second.first);
        out.insert(out.end(), it->second.more.begin(), it->second.more.end());
    }
    const formula::CellKey k{keySheet(cell), keyRow(cell), keyCol(cell)};
    // A bucket lists areas that touch its 8 by 8 block, perhaps not this cell, so the exact test
    // is needed.
    auto add = [&](int e) {
        const AreaEntry &a = m_areas[size_t(e)];
        if (a.node >= 0 && a.area.contains(k))
            out.push_back(a.node);
    };
    if (const auto it = m_buckets.find(bucketKey(k.sheet, k.row >> kBucketRowShift, k.col >> kBucketColShift));
        it != m_buckets.end())
        for (int e : it->second)
            add(e);
    for (int e : m_bigAreas)
        add(e);
    // A formula can turn up through a single read and an area, or through overlapping areas. Only
    // what this call appended is sorted and made unique; earlier contents of out stay untouched.
    if (out.size() - start > 1) {
        std::sort(out.begin() + long(start), out.end());
        out.erase(std::unique(out.begin() + long(start), out.end()), out.end());
    }
}

} // namespace quorix::wb
