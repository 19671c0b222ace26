// fuzz_static_huffman.cpp - libFuzzer target: the -lh4- .. -lh7- decoder. A first byte
// picks the method (its low two bits), so one corpus covers all four windows; the usual
// decoder input follows.
#include "decode_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    lzhfuzz::fuzzDecode(lzhfuzz::staticHuffmanMethod(data[0]), data + 1, size - 1);
    return 0;
}
