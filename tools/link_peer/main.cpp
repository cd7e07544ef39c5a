// link_peer: plays an audio-link peer on this machine for a running desk. It announces itself to
// the desk's discovery port once a second, answers the desk's claim, ticks from a virtual sample
// clock, and at the end writes what it received to a WAV file (32-bit float).
//
//   link_peer [--seconds N] [--wav FILE] [--port 27415] [--channels 2] [--rate 48000]
//             [--period 256] [--lead 768] [--drift-ppm 0] [--loss 0] [--name NAME]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "orrinlink/testing/fake_peer.hpp"

namespace {

// Asks the peer for each channel's samples of the same frame range, then writes them interleaved,
// frame by frame, behind a 44-byte header. With zero frames the file is just that header.
void write_wav(const std::string& path, const orrinlink::testing::FakePeer& peer, std::uint64_t first,
               std::uint64_t frames) {
    const auto& o = peer.options();
    std::vector<std::vector<float>> channels;
    for (std::uint8_t c = 0; c < o.channels; ++c) channels.push_back(peer.received(first, frames, c));
    std::ofstream out(path, std::ios::binary);
    // These two write a number's bytes as they lie in memory. WAV fields are little-endian, so the
    // host has to be too.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data = static_cast<std::uint32_t>(frames * o.channels * 4);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first eight bytes: 36 remaining header bytes plus the
    // samples, in a file of 44 + data bytes.
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(o.channels);
    u32(o.sample_rate);
    // Bytes per second, then bytes per frame: 48000 Hz with 2 channels gives 384000 and 8.
    u32(o.sample_rate * o.channels * 4);
    u16(static_cast<std::uint16_t>(o.channels * 4));
    u16(32);
    out.write("data", 4);
    u32(data);
    for (std::uint64_t f = 0; f < frames; ++f)
        for (const auto& channel : channels) {
            // NaN is the only float that differs from itself, so this test replaces NaN alone and
            // passes every other sample unchanged.
            const float v = channel[f] == channel[f] ? channel[f] : 0.0f;  // missing frames as silence
            out.write(reinterpret_cast<const char*>(&v), 4);
        }
}

}  // namespace

int main(int argc, char** argv) {
    orrinlink::testing::FakePeerOptions options;
    int seconds = 30;
    std::string wav = "link_peer.wav";
    std::uint16_t port = 27415;
    std::string name = "link_peer";
    // Options are read as key and value pairs; the bound keeps argv[i + 1] on a real argument.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--seconds") seconds = std::atoi(value);
        else if (key == "--wav") wav = value;
        else if (key == "--port") port = static_cast<std::uint16_t>(std::atoi(value));
        else if (key == "--channels") options.channels = static_cast<std::uint8_t>(std::atoi(value));
        else if (key == "--rate") options.sample_rate = static_cast<std::uint32_t>(std::atoi(value));
        else if (key == "--period") options.period = static_cast<std::uint32_t>(std::atoi(value));
        else if (key == "--lead") options.lead = static_cast<std::uint32_t>(std::atoi(value));
        else if (key == "--drift-ppm") options.drift_ppm = std::atof(value);
        else if (key == "--loss") options.audio_loss = std::atof(value);
        else if (key == "--name") name = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    // The largest period never goes below 256: --period 128 gives 256, --period 512 gives 512.
    options.max_period = static_cast<std::uint16_t>(std::max<std::uint32_t>(options.period, 256));
    // Room for one second more than the run: 30 seconds at 48000 Hz keep 31 * 48000 = 1488000
    // frames. The rate is widened first so the product is computed in 64 bits.
    options.keep_frames = std::uint64_t{options.sample_rate} * static_cast<std::uint64_t>(seconds + 1);
    orrinlink::testing::FakePeer peer(options);
    const orrinlink::PeerId id{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x47, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01};
    const auto desk = orrinlink::LinkAddress::loopback_v4(port);
    std::printf("announcing to %s from data port %u\n", desk.text().c_str(), peer.data_port());
    // This loop is also the clock of the run: one announcement and one second's sleep per pass.
    for (int s = 0; s < seconds; ++s) {
        peer.announce(desk, id, 1, name);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const std::uint64_t end = peer.position();
    const std::uint64_t first = options.start_position;
    // The comparison keeps the unsigned subtraction from wrapping when the position has not passed
    // the start; the minimum keeps the request within the frames the peer was told to keep.
    write_wav(wav, peer, first, end > first ? std::min<std::uint64_t>(end - first, options.keep_frames) : 0);
    std::printf("claims %u, audio datagrams %llu, resend requests %llu, wrote %s\n", peer.claims(),
                static_cast<unsigned long long>(peer.audio_datagrams()),
                static_cast<unsigned long long>(peer.resend_requests()), wav.c_str());
    return 0;
}
