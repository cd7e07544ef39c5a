/* A stand-in for the WMA decoder library, for the tests: it implements the library's interface
 * over a trivial file format of its own.
 *
 * File: "STUBWMA1", then little-endian u32 channels, sample rate, largest block in frames, result
 * of wma_open, result of wma_info, index of the first block whose wma_next fails, number of
 * failing blocks, u64 frame count, then the interleaved float samples. A file without the magic is refused with
 * -2. Seeks land on the 256-frame boundary at or before the target. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef STUB_ABI_VERSION
#define STUB_ABI_VERSION 1
#endif

typedef struct {
    uint32_t channels, sample_rate, reserved, max_block_frames;
    uint64_t total_frames;
} WmaInfo;

typedef struct {
    uint32_t channels, rate, max_block, open_result, info_result, error_first, error_count;
    uint64_t frames, position, block;
    float* samples;
} Stub;

uint32_t wma_abi_version(void) { return STUB_ABI_VERSION; }

int32_t wma_open(const char* path, void** handle) {
    FILE* file = fopen(path, "rb");
    if (!file) return -1;
    char magic[8];
    uint32_t words[7];
    uint64_t frames;
    if (fread(magic, 1, 8, file) != 8 || memcmp(magic, "STUBWMA1", 8) != 0 || fread(words, 4, 7, file) != 7 ||
        fread(&frames, 8, 1, file) != 1) {
        fclose(file);
        return -2;
    }
    if (words[3] != 0) {
        fclose(file);
        return (int32_t)words[3];
    }
    Stub* stub = calloc(1, sizeof *stub);
    stub->channels = words[0];
    stub->rate = words[1];
    stub->max_block = words[2];
    stub->info_result = words[4];
    stub->error_first = words[5];
    stub->error_count = words[6];
    stub->frames = frames;
    size_t count = (size_t)frames * (stub->channels ? stub->channels : 1);
    stub->samples = calloc(count ? count : 1, sizeof(float));
    if (fread(stub->samples, sizeof(float), count, file) != count) {
        free(stub->samples);
        free(stub);
        fclose(file);
        return -2;
    }
    fclose(file);
    *handle = stub;
    return 0;
}

void wma_close(void* handle) {
    Stub* stub = handle;
    free(stub->samples);
    free(stub);
}

int32_t wma_info(void* handle, WmaInfo* info) {
    Stub* stub = handle;
    if (stub->info_result != 0) return (int32_t)stub->info_result;
    info->channels = stub->channels;
    info->sample_rate = stub->rate;
    info->max_block_frames = stub->max_block;
    info->total_frames = stub->frames;
    return 0;
}

int32_t wma_seek(void* handle, uint64_t target, uint64_t* reached) {
    Stub* stub = handle;
    stub->position = target >= stub->frames ? stub->frames : target / 256 * 256;
    *reached = stub->position;
    return 0;
}

#ifndef STUB_OMIT_NEXT
int32_t wma_next(void* handle, const float** samples, uint32_t* frames) {
    Stub* stub = handle;
    if (stub->position >= stub->frames) return 1;
    uint64_t block = stub->block++;
    if (block >= stub->error_first && block < (uint64_t)stub->error_first + stub->error_count) return 2;
    uint64_t n = stub->frames - stub->position;
    if (n > stub->max_block) n = stub->max_block;
    *samples = stub->samples + stub->position * stub->channels;
    *frames = (uint32_t)n;
    stub->position += n;
    return 0;
}
#endif
