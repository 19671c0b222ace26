// huffman_encode.cpp - optimal length-limited code lengths and canonical code assignment.
// Plain Huffman first (linear after sorting); package-merge only when a length would exceed
// the limit.
//
// Package-merge in brief: with n used symbols and a limit of L bits, build L lists from the
// deepest level up. The deepest list holds the leaves (symbols sorted by frequency); every
// higher list is the leaves merged with "packages", each the sum of two adjacent items of
// the list below. Taking the 2n - 2 lightest items of the top list, a symbol's code length is
// the number of levels at which it is among the items taken, where the items taken at a
// level are the ones whose packages were taken one level up. Because leaves are merged in
// frequency order, the leaves taken at a level are always the lightest c of them, so each
// level only records which list positions are leaves.
#include "huffman_encode.h"

#include <algorithm>
#include <cassert>

namespace lzh::detail {

namespace {

// Unlimited Huffman lengths by the two-queue method over leaves sorted by frequency (the
// queue of merged nodes fills in order of weight too). Writes them and returns true when none
// exceeds maxBits; otherwise the caller falls back to package-merge. Same cost as
// package-merge whenever the limit does not bind, in linear time.
bool plainHuffman(const std::uint32_t *freqs, const std::vector<std::uint32_t> &order,
                  unsigned maxBits, std::uint8_t *lengths, HuffmanScratch &scratch)
{
    const std::size_t n = order.size();
    // Nodes 0..n-1 are the leaves in order; n..2n-2 the merged nodes in creation order.
    std::vector<std::uint64_t> &weight = scratch.weights[0];
    std::vector<std::uint64_t> &parent = scratch.weights[1];
    weight.resize(2 * n - 1);
    parent.resize(2 * n - 1);
    for (std::size_t i = 0; i < n; ++i)
        weight[i] = freqs[order[i]];
    std::size_t leaf = 0;
    std::size_t merged = n;
    auto take = [&](std::size_t next) {
        const bool useLeaf = leaf < n && (merged == next || weight[leaf] <= weight[merged]);
        return useLeaf ? leaf++ : merged++;
    };
    for (std::size_t next = n; next < 2 * n - 1; ++next) {
        const std::size_t a = take(next);
        const std::size_t b = take(next);
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
    }
    // Depths from the root (the last node) down; `weight` is reused for them.
    weight[2 * n - 2] = 0;
    for (std::size_t i = 2 * n - 2; i-- > 0;)
        weight[i] = weight[parent[i]] + 1;
    for (std::size_t i = 0; i < n; ++i)
        if (weight[i] > maxBits)
            return false;
    for (std::size_t i = 0; i < n; ++i)
        lengths[order[i]] = static_cast<std::uint8_t>(weight[i]);
    return true;
}

// The used symbols of freqs[0..count-1] into scratch.order, sorted by (frequency, symbol):
// stable counting passes over the frequencies a byte at a time, as many as the largest one
// needs (two for a block's counts), the symbols entering in ascending order. A few hundred
// symbols sort so several times faster than by comparisons.
void sortUsedSymbols(const std::uint32_t *freqs, unsigned count, HuffmanScratch &scratch)
{
    std::vector<std::uint32_t> &order = scratch.order;
    std::vector<std::uint32_t> &sorting = scratch.sorting;
    order.clear();
    std::uint32_t largest = 0;
    for (unsigned s = 0; s < count; ++s) {
        if (freqs[s] != 0)
            order.push_back(s);
        largest = std::max(largest, freqs[s]);
    }
    sorting.resize(order.size());
    for (unsigned shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
        std::uint32_t start[257] = {};
        for (std::uint32_t s : order)
            ++start[((freqs[s] >> shift) & 0xFF) + 1];
        for (unsigned b = 1; b <= 256; ++b)
            start[b] += start[b - 1];
        for (std::uint32_t s : order)
            sorting[start[(freqs[s] >> shift) & 0xFF]++] = s;
        order.swap(sorting);
    }
}

// The package-merge lists, deepest first: level 0 holds the leaves; each higher level merges
// the leaves with the packages of the level below, in weight order. Only which positions of a
// level are leaves is kept (scratch.isLeaf, `listCapacity` entries per level); `listSize`
// gets each level's length.
void buildPackageLists(const std::uint32_t *freqs, unsigned maxBits, std::size_t listCapacity,
                       HuffmanScratch &scratch, std::vector<std::size_t> &listSize)
{
    const std::vector<std::uint32_t> &order = scratch.order;
    const std::size_t used = order.size();
    scratch.isLeaf.assign(listCapacity * maxBits, 0);
    std::vector<std::uint64_t> *below = &scratch.weights[0];
    std::vector<std::uint64_t> *current = &scratch.weights[1];
    below->clear();
    for (std::uint32_t s : order)
        below->push_back(freqs[s]);
    std::fill_n(scratch.isLeaf.begin(), used, std::uint8_t{1});
    listSize.assign(maxBits, 0);
    listSize[0] = used;

    for (unsigned level = 1; level < maxBits; ++level) {
        current->clear();
        std::uint8_t *leafFlags = scratch.isLeaf.data() + level * listCapacity;
        const std::size_t packages = below->size() / 2;
        std::size_t leaf = 0;
        std::size_t pkg = 0;
        while (leaf < used || pkg < packages) {
            const bool takeLeaf =
                pkg == packages ||
                (leaf < used && freqs[order[leaf]] <= (*below)[2 * pkg] + (*below)[2 * pkg + 1]);
            if (takeLeaf) {
                leafFlags[current->size()] = 1;
                current->push_back(freqs[order[leaf++]]);
            } else {
                current->push_back((*below)[2 * pkg] + (*below)[2 * pkg + 1]);
                ++pkg;
            }
        }
        listSize[level] = current->size();
        std::swap(below, current);
    }
}

// Walks down from the top list: take `take` items, count their leaves; each leaf taken adds
// one to the length of that many lightest symbols.
void lengthsFromPackages(unsigned maxBits, std::size_t listCapacity,
                         [[maybe_unused]] const std::vector<std::size_t> &listSize,
                         const HuffmanScratch &scratch, std::uint8_t *lengths)
{
    std::size_t take = 2 * scratch.order.size() - 2;
    for (unsigned level = maxBits; level-- > 0 && take > 0;) {
        assert(take <= listSize[level]);
        const std::uint8_t *leafFlags = scratch.isLeaf.data() + level * listCapacity;
        std::size_t leaves = 0;
        for (std::size_t i = 0; i < take; ++i)
            leaves += leafFlags[i];
        for (std::size_t i = 0; i < leaves; ++i)
            ++lengths[scratch.order[i]];
        take = 2 * (take - leaves);
    }
}

} // namespace

unsigned lengthLimitedCode(const std::uint32_t *freqs, unsigned count, unsigned maxBits,
                           std::uint8_t *lengths, HuffmanScratch &scratch)
{
    std::fill(lengths, lengths + count, std::uint8_t{0});
    sortUsedSymbols(freqs, count, scratch);
    const unsigned used = static_cast<unsigned>(scratch.order.size());
    if (used < 2)
        return used;
    assert(used <= (1u << maxBits));
    if (plainHuffman(freqs, scratch.order, maxBits, lengths, scratch))
        return used;
    // A list has at most used leaves + (used - 1) packages.
    const std::size_t listCapacity = 2 * std::size_t{used} - 1;
    std::vector<std::size_t> listSize;
    buildPackageLists(freqs, maxBits, listCapacity, scratch, listSize);
    lengthsFromPackages(maxBits, listCapacity, listSize, scratch, lengths);
    return used;
}

void canonicalCodes(const std::uint8_t *lengths, unsigned count, std::uint16_t *codes)
{
    std::uint16_t lengthCount[kMaxCodeBits + 1] = {};
    for (unsigned s = 0; s < count; ++s)
        ++lengthCount[lengths[s]];
    lengthCount[0] = 0;
    std::uint16_t next[kMaxCodeBits + 1] = {};
    std::uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + lengthCount[len - 1]) << 1;
        next[len] = static_cast<std::uint16_t>(code);
    }
    for (unsigned s = 0; s < count; ++s)
        codes[s] = lengths[s] ? next[lengths[s]]++ : 0;
}

} // namespace lzh::detail
