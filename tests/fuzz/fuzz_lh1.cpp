// fuzz_lh1.cpp - libFuzzer target: the -lh1- decoder.
#include "decode_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    lzhfuzz::fuzzDecode(lzh::Method::Lh1, data, size);
    return 0;
}
