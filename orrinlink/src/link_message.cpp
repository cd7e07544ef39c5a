#include "orrinlink/link_message.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/overloaded.hpp"

namespace orrinlink {
namespace {

// Little-endian field access at fixed offsets; the callers have checked the length.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t u8(std::size_t at) const { return bytes_[at]; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)); }
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t{bytes_[at]} | (std::uint32_t{bytes_[at + 1]} << 8) | (std::uint32_t{bytes_[at + 2]} << 16) |
               (std::uint32_t{bytes_[at + 3]} << 24);
    }
    std::uint64_t u64(std::size_t at) const { return std::uint64_t{u32(at)} | (std::uint64_t{u32(at + 4)} << 32); }
    PeerId id(std::size_t at) const {
        PeerId out;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
        return out;
    }
    // A name field checked strictly; none when it is not a valid one.
    std::optional<NameField> name(std::size_t at) const {
        NameField out;
        std::memcpy(out.data(), bytes_.data() + at, out.size());
        if (!parse_name_field(out)) return std::nullopt;
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class Writer {
public:
    explicit Writer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
    void u8(std::size_t at, std::uint8_t v) { bytes_[at] = v; }
    void u16(std::size_t at, std::uint16_t v) {
        bytes_[at] = static_cast<std::uint8_t>(v);
        bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void u64(std::size_t at, std::uint64_t v) {
        u32(at, static_cast<std::uint32_t>(v));
        u32(at + 4, static_cast<std::uint32_t>(v >> 32));
    }
    void id(std::size_t at, const PeerId& v) { std::copy(v.begin(), v.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at)); }
    void name(std::size_t at, const NameField& v) { std::memcpy(bytes_.data() + at, v.data(), v.size()); }

private:
    std::span<std::uint8_t> bytes_;
};

void write_header(Writer& w, std::uint8_t type) {
    for (std::size_t i = 0; i < link_magic.size(); ++i) w.u8(i, link_magic[i]);
    w.u8(4, link_version);
    w.u8(5, type);
}

std::optional<LinkMessage> decode_audio(const Reader& r, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < audio_header_size) return std::nullopt;
    Audio a;
    a.channels = r.u8(7);
    a.session_id = r.u32(8);
    a.sequence = r.u32(12);
    a.position = r.u64(16);
    a.frames = r.u16(24);
    a.flags = r.u16(26);
    a.tick_echo = r.u32(28);
    if (r.u8(6) != 0 || a.channels < 1 || a.channels > max_link_channels || a.frames == 0) return std::nullopt;
    const std::size_t payload = a.silent() ? 0 : std::size_t{4} * a.channels * a.frames;
    if (bytes.size() != audio_header_size + payload) return std::nullopt;
    a.samples = bytes.subspan(audio_header_size);
    return LinkMessage{a};
}

std::optional<LinkMessage> decode_tick(const Reader& r, std::span<const std::uint8_t> bytes) {
    if (bytes.size() != tick_size || r.u8(6) != 0 || r.u8(7) != 0) return std::nullopt;
    return LinkMessage{Tick{r.u32(8), r.u32(12), r.u64(16), r.u32(24), r.u32(28), r.u32(32), r.u32(36)}};
}

std::optional<LinkControl> decode_control(const Reader& r, std::size_t kind) {
    switch (kind) {
        case 0: {
            Announce m;
            m.peer_id = r.id(8);
            m.instance = r.u64(24);
            m.sample_rate = r.u32(32);
            m.data_port = r.u16(36);
            m.channels = r.u8(38);
            m.return_channels = r.u8(39);
            m.flags = r.u8(40);
            m.mode = r.u8(41);
            auto name = r.name(44);
            if (m.channels > max_link_channels || m.return_channels > max_link_channels || !name) return std::nullopt;
            m.name = *name;
            return m;
        }
        case 1: {
            auto name = r.name(16);
            if (!name) return std::nullopt;
            return Claim{r.u32(8), r.u8(12), r.u8(13), *name, r.u8(80), r.u16(82)};
        }
        case 2: {
            Accept m{r.u32(8), r.u32(12), r.u8(16), r.u8(17), r.u16(18), r.u16(20)};
            if (m.channels > max_link_channels || m.return_channels > max_link_channels) return std::nullopt;
            return m;
        }
        case 3: return Refuse{r.u32(8), r.u8(12)};
        case 4: {
            ResendRequest m{r.u32(8), r.u64(16), r.u64(24)};
            if (m.first >= m.end) return std::nullopt;
            return m;
        }
        case 5: return PeerCounters{r.u32(8), r.u32(12), r.u32(16)};
        case 6: return Close{r.u32(8)};
        case 7: {
            auto name = r.name(24);
            if (!name) return std::nullopt;
            return Rename{r.id(8), *name};
        }
        case 8: return Reassign{r.id(8), r.id(24)};
        case 9: return Command{r.u32(8), r.u32(12), r.u8(16), r.u32(20)};
        case 10: {
            auto name = r.name(28);
            if (!name) return std::nullopt;
            return CommandStatus{r.u32(8), r.u32(12), r.u32(16), r.u16(20), r.u16(22), r.u32(24), *name};
        }
        case 11: return SessionRequest{r.u32(8), r.u32(12), r.u32(16), r.u16(20), r.u16(22)};
        case 12:
            return SessionReport{r.u32(8),  r.u32(12), r.u32(16), r.u32(20), r.u32(24), r.u32(28),
                                 r.u32(32), r.u32(36), r.u16(40), r.u16(42), r.u32(44), r.u8(48),
                                 r.u32(52), r.u32(56), r.u16(60), r.u16(62)};
        default: return std::nullopt;
    }
}

void encode_fields(Writer& w, const LinkControl& message) {
    std::visit(core::Overloaded{
                   [&](const Announce& m) {
                       w.id(8, m.peer_id);
                       w.u64(24, m.instance);
                       w.u32(32, m.sample_rate);
                       w.u16(36, m.data_port);
                       w.u8(38, m.channels);
                       w.u8(39, m.return_channels);
                       w.u8(40, m.flags);
                       w.u8(41, m.mode);
                       w.name(44, m.name);
                   },
                   [&](const Claim& m) {
                       w.u32(8, m.session_id);
                       w.u8(12, m.byte_a);
                       w.u8(13, m.byte_b);
                       w.name(16, m.name);
                       w.u8(80, m.byte_c);
                       w.u16(82, m.control_port);
                   },
                   [&](const Accept& m) {
                       w.u32(8, m.session_id);
                       w.u32(12, m.sample_rate);
                       w.u8(16, m.channels);
                       w.u8(17, m.return_channels);
                       w.u16(18, m.max_period);
                       w.u16(20, m.control_port);
                   },
                   [&](const Refuse& m) {
                       w.u32(8, m.session_id);
                       w.u8(12, m.reason);
                   },
                   [&](const ResendRequest& m) {
                       w.u32(8, m.session_id);
                       w.u64(16, m.first);
                       w.u64(24, m.end);
                   },
                   [&](const PeerCounters& m) {
                       w.u32(8, m.session_id);
                       w.u32(12, m.underruns);
                       w.u32(16, m.gaps);
                   },
                   [&](const Close& m) { w.u32(8, m.session_id); },
                   [&](const Rename& m) {
                       w.id(8, m.peer_id);
                       w.name(24, m.name);
                   },
                   [&](const Reassign& m) {
                       w.id(8, m.announced_id);
                       w.id(24, m.new_id);
                   },
                   [&](const Command& m) {
                       w.u32(8, m.session_id);
                       w.u32(12, m.command_id);
                       w.u8(16, m.code);
                       w.u32(20, m.age_ms);
                   },
                   [&](const CommandStatus& m) {
                       w.u32(8, m.session_id);
                       w.u32(12, m.reply_counter);
                       w.u32(16, m.last_acked);
                       w.u16(20, m.flags);
                       w.u16(22, m.playing);
                       w.u32(24, m.number);
                       w.name(28, m.name);
                   },
                   [&](const SessionRequest& m) {
                       w.u32(8, m.session_id);
                       w.u32(12, m.sequence);
                       w.u32(16, m.value);
                       w.u16(20, m.word);
                       w.u16(22, m.byte);
                   },
                   [&](const SessionReport& m) {
                       w.u32(8, m.session_id);
                       w.u32(12, m.value1);
                       w.u32(16, m.request_value);
                       w.u32(20, m.value2);
                       w.u32(24, m.value3);
                       w.u32(28, m.value4);
                       w.u32(32, m.value5);
                       w.u32(36, m.value6);
                       w.u16(40, m.request_word);
                       w.u16(42, m.flags);
                       w.u32(44, m.acked_sequence);
                       w.u8(48, m.result_code);
                       w.u32(52, m.level_bits);
                       w.u32(56, m.value7);
                       w.u16(60, m.value8);
                       w.u16(62, m.value9);
                   },
               },
               message);
}

}  // namespace

float Audio::sample(std::size_t i) const noexcept {
    const Reader r(samples);
    return std::bit_cast<float>(r.u32(4 * i));
}

void encode_link_packet(const LinkControl& message, std::vector<std::uint8_t>& buffer) {
    const std::size_t kind = message.index();
    buffer.assign(control_lengths[kind], 0);
    Writer w(buffer);
    write_header(w, static_cast<std::uint8_t>(control_type_base + kind));
    encode_fields(w, message);
}

std::optional<LinkMessage> decode_link_packet(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 6) return std::nullopt;
    if (!std::equal(link_magic.begin(), link_magic.end(), bytes.begin())) return std::nullopt;
    if (bytes[4] != link_version) return std::nullopt;
    const Reader r(bytes);
    const std::uint8_t type = bytes[5];
    if (type == audio_type) return decode_audio(r, bytes);
    if (type == tick_type) return decode_tick(r, bytes);
    if (type < control_type_base || type >= control_type_base + control_lengths.size()) return std::nullopt;
    const std::size_t kind = type - control_type_base;
    if (bytes.size() != control_lengths[kind]) return std::nullopt;
    auto control = decode_control(r, kind);
    if (!control) return std::nullopt;
    return LinkMessage{std::move(*control)};
}

void write_audio_header(std::span<std::uint8_t, audio_header_size> out, std::uint8_t channels,
                        std::uint32_t session_id, std::uint32_t sequence, std::uint64_t position,
                        std::uint16_t frames, std::uint16_t flags, std::uint32_t tick_echo) noexcept {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    Writer w(out);
    write_header(w, audio_type);
    w.u8(7, channels);
    w.u32(8, session_id);
    w.u32(12, sequence);
    w.u64(16, position);
    w.u16(24, frames);
    w.u16(26, flags);
    w.u32(28, tick_echo);
}

std::optional<std::uint32_t> session_of(const LinkMessage& message) noexcept {
    return std::visit(core::Overloaded{
                          [](const Audio& a) -> std::optional<std::uint32_t> { return a.session_id; },
                          [](const Tick& t) -> std::optional<std::uint32_t> { return t.session_id; },
                          [](const LinkControl& c) {
                              return std::visit(
                                  [](const auto& m) -> std::optional<std::uint32_t> {
                                      if constexpr (requires { m.session_id; }) return m.session_id;
                                      else return std::nullopt;
                                  },
                                  c);
                          },
                      },
                      message);
}

}  // namespace orrinlink
