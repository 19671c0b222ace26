// fuzz_lzs.cpp - libFuzzer target: the -lzs- decoder.
#include "decode_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    lzhfuzz::fuzzDecode(lzh::Method::Lzs, data, size);
    return 0;
}
