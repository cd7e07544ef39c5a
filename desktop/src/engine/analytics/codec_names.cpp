/*
 * Maps an FFmpeg codec id, held as a plain integer, to a short name. PCM and ADPCM are recognised
 * by id range and the rest by a switch that folds related ids into one name, so WMAV1 and WMAVOICE
 * both give "WMA".
 */
#include "engine/analytics/analysis.hpp"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace tolvane::engine::analytics {

// Each result views a string literal, so it stays valid for the life of the program and needs no
// copy.
std::string_view codec_name(std::uint32_t codec) noexcept {
    const auto id = static_cast<AVCodecID>(codec);
    if (id == AV_CODEC_ID_NONE) return "null";
    // FFmpeg numbers its PCM codecs from 0x10000 and its ADPCM codecs from 0x11000.
    if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT) return "PCM";
    // Both range tests rely on the order of FFmpeg's enum: each family ends just before the first
    // id of the next.
    if (id >= AV_CODEC_ID_ADPCM_IMA_QT && id < AV_CODEC_ID_AMR_NB) return "ADPCM";
    switch (id) {
    case AV_CODEC_ID_VORBIS: return "Vorbis";
    case AV_CODEC_ID_OPUS: return "Opus";
    case AV_CODEC_ID_SPEEX: return "Speex";
    case AV_CODEC_ID_MUSEPACK7:
    case AV_CODEC_ID_MUSEPACK8: return "Musepack";
    case AV_CODEC_ID_MP1: return "MP1";
    case AV_CODEC_ID_MP2: return "MP2";
    case AV_CODEC_ID_MP3: return "MP3";
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM: return "AAC";
    case AV_CODEC_ID_EAC3: return "E-AC-3";
    // FFmpeg 5.1 has no AC-4 id, so no reader here reports one and "AC-4" never appears.
    case AV_CODEC_ID_DTS: return "DTS";
    case AV_CODEC_ID_ATRAC1: return "ATRAC1";
    case AV_CODEC_ID_ATRAC3: return "ATRAC3";
    case AV_CODEC_ID_ATRAC3P: return "ATRAC3+";
    case AV_CODEC_ID_ATRAC9: return "ATRAC9";
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
    case AV_CODEC_ID_WMAVOICE: return "WMA";
    case AV_CODEC_ID_FLAC: return "FLAC";
    case AV_CODEC_ID_WAVPACK: return "WavPack";
    case AV_CODEC_ID_APE: return "Monkey's Audio";
    case AV_CODEC_ID_ALAC: return "ALAC";
    case AV_CODEC_ID_TTA: return "TTA";
    // Ids that are not listed, including ones added by newer libraries, end up here.
    default: return "unknown";
    }
}

}  // namespace tolvane::engine::analytics
