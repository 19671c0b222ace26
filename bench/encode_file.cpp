// encode_file.cpp - lzh_encode_file: the encoding side of the side-by-side comparison.
//   lzh_encode_file IN [lh5|lh6|lh7] [LEVEL] [OUT]
// Encodes IN as one stream on one thread (what one member of an archive costs, headers
// aside), streaming it from disk like `gzip -c IN > /dev/null` does, and prints
// "<input bytes> <output bytes> <seconds> <MB/s>". Without OUT the output is counted and
// dropped; memory stays bounded whatever IN's size.
#include "lzh/codec.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FileSource final : public lzh::ByteSource {
public:
    explicit FileSource(std::FILE *f) : m_file(f) {}
    lzh::Status read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize) override
    {
        gotSize = std::fread(dst, 1, capacity, m_file);
        return std::ferror(m_file) ? lzh::Status::IoError : lzh::Status::Ok;
    }

private:
    std::FILE *m_file;
};

// Counts what it is given and writes it to a file if there is one.
class CountingSink final : public lzh::ByteSink {
public:
    explicit CountingSink(std::FILE *f) : m_file(f) {}
    lzh::Status write(const std::uint8_t *data, std::size_t size) override
    {
        m_size += size;
        if (m_file && std::fwrite(data, 1, size, m_file) != size)
            return lzh::Status::IoError;
        return lzh::Status::Ok;
    }
    std::uint64_t size() const { return m_size; }

private:
    std::FILE *m_file;
    std::uint64_t m_size = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lzh_encode_file IN [lh5|lh6|lh7] [LEVEL] [OUT]\n");
        return 2;
    }
    lzh::EncodeOptions options;
    if (argc > 2)
        options.method = lzh::methodFromId(std::string("-") + argv[2] + "-");
    if (argc > 3)
        options.level = std::atoi(argv[3]);
    std::FILE *in = std::fopen(argv[1], "rb");
    std::FILE *out = argc > 4 ? std::fopen(argv[4], "wb") : nullptr;
    if (!in || (argc > 4 && !out)) {
        std::perror("lzh_encode_file");
        return 2;
    }
    FileSource source(in);
    CountingSink sink(out);
    lzh::EncodeResult result;
    const auto start = std::chrono::steady_clock::now();
    const lzh::Status s = lzh::encodeStream(options, source, sink, result, false);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s != lzh::Status::Ok) {
        std::fprintf(stderr, "lzh_encode_file: %s\n", lzh::statusText(s));
        return 1;
    }
    std::printf("%llu %llu %.3f %.1f\n", static_cast<unsigned long long>(result.readSize),
                static_cast<unsigned long long>(sink.size()), seconds,
                result.readSize / seconds / 1e6);
    std::fclose(in);
    if (out)
        std::fclose(out);
    return 0;
}
