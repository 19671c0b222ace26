// fuzz_lz5.cpp - libFuzzer target: the -lz5- decoder.
#include "decode_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    lzhfuzz::fuzzDecode(lzh::Method::Lz5, data, size);
    return 0;
}
