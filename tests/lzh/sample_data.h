// sample_data.h - deterministic generated inputs for the encoder tests and benchmarks: text
// that compresses like prose, random bytes, binary records, runs, and a mix that changes kind
// every few KiB (so blocks split). Header-only; the same seed always gives the same bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lzhtest {

using Bytes = std::vector<std::uint8_t>;

// xorshift64*: small, fast, and good enough for test data.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

private:
    std::uint64_t m_state;
};

inline Bytes randomBytes(std::size_t size, std::uint64_t seed = 1)
{
    Rng rng(seed);
    Bytes out(size);
    for (auto &b : out)
        b = static_cast<std::uint8_t>(rng.next() >> 56);
    return out;
}

inline Bytes sameBytes(std::size_t size, std::uint8_t value = 'a')
{
    return Bytes(size, value);
}

// Lines of words drawn with a skewed distribution from a made-up vocabulary, with
// punctuation and numbers: repeats at every distance, like real text (gzip -6 keeps about a
// third of it).
inline Bytes textBytes(std::size_t size, std::uint64_t seed = 2)
{
    static const char *const kSyllables[] = {"ka",  "ri", "to", "men", "sa", "lo",  "ne",  "qui",
                                             "dor", "al", "es", "un",  "th", "ing", "ver", "po"};
    Rng rng(seed);
    std::vector<std::string> words(600);
    for (auto &w : words) {
        const unsigned n = 1 + rng.below(3);
        for (unsigned i = 0; i < n; ++i)
            w += kSyllables[rng.below(16)];
    }
    Bytes out;
    out.reserve(size + 64);
    std::size_t lineStart = 0;
    while (out.size() < size) {
        // Skewed: small indexes far more often (about Zipf-like).
        const std::uint32_t r = rng.below(600);
        const std::string &w = words[(r * r) / 600];
        out.insert(out.end(), w.begin(), w.end());
        const std::uint32_t p = rng.below(40);
        if (p == 0) {
            const std::string num = std::to_string(rng.below(10000));
            out.push_back(' ');
            out.insert(out.end(), num.begin(), num.end());
        }
        out.push_back(p == 1 ? ',' : p == 2 ? '.' : ' ');
        if (out.size() - lineStart > 70) {
            out.push_back('\n');
            lineStart = out.size();
        }
    }
    out.resize(size);
    return out;
}

// Little-endian records of slowly changing integers and small flags, like tables in programs.
inline Bytes binaryBytes(std::size_t size, std::uint64_t seed = 3)
{
    Rng rng(seed);
    Bytes out;
    out.reserve(size + 16);
    std::uint32_t counter = 0x10000;
    while (out.size() < size) {
        counter += rng.below(64);
        const std::uint32_t fields[4] = {counter, rng.below(16), 0x00400000u + rng.below(4096) * 16,
                                         rng.below(3) == 0 ? rng.below(0xFFFFFF) : 0};
        for (std::uint32_t f : fields)
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<std::uint8_t>(f >> (8 * i)));
    }
    out.resize(size);
    return out;
}

// Segments of text, binary records, random bytes and runs in turn, each a few KiB to a few
// tens of KiB: the token statistics change at every segment.
inline Bytes mixedBytes(std::size_t size, std::uint64_t seed = 4)
{
    Rng rng(seed);
    Bytes out;
    out.reserve(size);
    unsigned kind = 0;
    while (out.size() < size) {
        const std::size_t n = std::min<std::size_t>(size - out.size(), 2048 + rng.below(30000));
        Bytes part;
        switch (kind++ % 4) {
        case 0:
            part = textBytes(n, rng.next());
            break;
        case 1:
            part = binaryBytes(n, rng.next());
            break;
        case 2:
            part = randomBytes(n, rng.next());
            break;
        default:
            part = sameBytes(n, static_cast<std::uint8_t>(rng.next()));
            break;
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Text, a run of zero bytes long enough for a block of its own, and text again, all in one
// piece: at level 1 of -lh6- and -lh7- the run's block has one C symbol (a match of 256) and
// one P code, and is written in the single-symbol form of both tables (the stream's last
// block never is: it gets two 1-bit codes).
inline Bytes textAroundZeros()
{
    Bytes out = textBytes(30000, 81);
    const Bytes zeros = sameBytes(400000, 0);
    const Bytes tail = textBytes(30000, 82);
    out.insert(out.end(), zeros.begin(), zeros.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

} // namespace lzhtest
