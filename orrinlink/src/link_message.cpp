/*
 * Translates between link messages and their datagrams, which start with a magic, a version byte
 * and a type byte. One table of offsets per message drives both directions, so a field is moved or
 * added in a single place. Decoding checks the header, then the exact length, then the fields, and
 * gives none at the first failure. Reader and Writer do no bounds checks of their own and rely on
 * those length checks or on a buffer sized beforehand.
 */
#include "orrinlink/link_message.hpp"

#include <algorithm>
#include <bit>
#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/overloaded.hpp"

namespace orrinlink {
namespace {

// Little-endian field access at fixed offsets; the callers have checked the length.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <std::unsigned_integral T>
    T get(std::size_t at) const {
        // Built byte by byte, so neither the host's byte order nor the field's alignment matters:
        // the bytes 34 12 (hex) read as 0x1234.
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (T{bytes_[at + i]} << (8 * i)));
        return v;
    }
    // False when the field is a name that is not a valid one.
    template <class T>
    bool read(std::size_t at, T& out) const {
        if constexpr (std::is_integral_v<T>) {
            out = get<T>(at);
        } else {
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
            // Names are checked strictly here, while other byte arrays such as ids are accepted
            // with any content.
            if constexpr (std::is_same_v<T, NameField>) return parse_name_field(out).has_value();
        }
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// The counterpart of Reader: integers go out low byte first. The span must already cover every
// offset written.
class Writer {
public:
    explicit Writer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
    template <class T>
    void put(std::size_t at, const T& v) {
        if constexpr (std::is_integral_v<T>) {
            for (std::size_t i = 0; i < sizeof(T); ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        } else {
            // Ids and names: their bytes as they are.
            std::copy(v.begin(), v.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

private:
    std::span<std::uint8_t> bytes_;
};

// Where one field of a message stands in its datagram.
template <class M, class T>
struct Field {
    // The offset counts from the start of the datagram, header included.
    std::size_t at;
    T M::*member;
};
// Deduces the message and field types, so that a table row needs only an offset and a member.
template <class M, class T>
constexpr Field<M, T> at(std::size_t offset, T M::*member) {
    return {offset, member};
}

// Each message's fields at their offsets: the one layout that both encoding and decoding follow.
// A byte that no field names is written as zero.
template <class M>
constexpr auto layout = nullptr;  // every kind has its own below
// The samples are not listed because they follow the header with a variable length. Byte 6 has no
// field either, and decode_audio insists that it is zero.
template <>
constexpr auto layout<Audio> =
    std::tuple{at(7, &Audio::channels), at(8, &Audio::session_id), at(12, &Audio::sequence), at(16, &Audio::position),
               at(24, &Audio::frames),  at(26, &Audio::flags),     at(28, &Audio::tick_echo)};
template <>
constexpr auto layout<Tick> =
    std::tuple{at(8, &Tick::session_id), at(12, &Tick::sequence), at(16, &Tick::position),  at(24, &Tick::period),
               at(28, &Tick::fill),      at(32, &Tick::lead),     at(36, &Tick::peer_value)};
template <>
constexpr auto layout<Announce> =
    std::tuple{at(8, &Announce::peer_id),    at(24, &Announce::instance), at(32, &Announce::sample_rate),
               at(36, &Announce::data_port), at(38, &Announce::channels), at(39, &Announce::return_channels),
               at(40, &Announce::flags),     at(41, &Announce::mode),     at(44, &Announce::name)};
// The name takes 64 bytes, 16 to 79, so the next field starts at 80.
template <>
constexpr auto layout<Claim> =
    std::tuple{at(8, &Claim::session_id), at(12, &Claim::byte_a), at(13, &Claim::byte_b),
               at(16, &Claim::name),      at(80, &Claim::byte_c), at(82, &Claim::control_port)};
template <>
constexpr auto layout<Accept> =
    std::tuple{at(8, &Accept::session_id),       at(12, &Accept::sample_rate), at(16, &Accept::channels),
               at(17, &Accept::return_channels), at(18, &Accept::max_period),  at(20, &Accept::control_port)};
template <>
constexpr auto layout<Refuse> = std::tuple{at(8, &Refuse::session_id), at(12, &Refuse::reason)};
// Bytes 12 to 15 belong to no field: they go out as zero and are not checked on arrival.
template <>
constexpr auto layout<ResendRequest> =
    std::tuple{at(8, &ResendRequest::session_id), at(16, &ResendRequest::first), at(24, &ResendRequest::end)};
template <>
constexpr auto layout<PeerCounters> =
    std::tuple{at(8, &PeerCounters::session_id), at(12, &PeerCounters::underruns), at(16, &PeerCounters::gaps)};
template <>
constexpr auto layout<Close> = std::tuple{at(8, &Close::session_id)};
template <>
constexpr auto layout<Rename> = std::tuple{at(8, &Rename::peer_id), at(24, &Rename::name)};
template <>
constexpr auto layout<Reassign> = std::tuple{at(8, &Reassign::announced_id), at(24, &Reassign::new_id)};
template <>
constexpr auto layout<Command> = std::tuple{at(8, &Command::session_id), at(12, &Command::command_id),
                                            at(16, &Command::code), at(20, &Command::age_ms)};
template <>
constexpr auto layout<CommandStatus> = std::tuple{
    at(8, &CommandStatus::session_id), at(12, &CommandStatus::reply_counter), at(16, &CommandStatus::last_acked),
    at(20, &CommandStatus::flags),     at(22, &CommandStatus::playing),       at(24, &CommandStatus::number),
    at(28, &CommandStatus::name)};
template <>
constexpr auto layout<SessionRequest> =
    std::tuple{at(8, &SessionRequest::session_id), at(12, &SessionRequest::sequence), at(16, &SessionRequest::value),
               at(20, &SessionRequest::word), at(22, &SessionRequest::byte)};
template <>
constexpr auto layout<SessionReport> = std::tuple{
    at(8, &SessionReport::session_id),  at(12, &SessionReport::value1),         at(16, &SessionReport::request_value),
    at(20, &SessionReport::value2),     at(24, &SessionReport::value3),         at(28, &SessionReport::value4),
    at(32, &SessionReport::value5),     at(36, &SessionReport::value6),         at(40, &SessionReport::request_word),
    at(42, &SessionReport::flags),      at(44, &SessionReport::acked_sequence), at(48, &SessionReport::result_code),
    at(52, &SessionReport::level_bits), at(56, &SessionReport::value7),         at(60, &SessionReport::value8),
    at(62, &SessionReport::value9)};

// Each row is written at its own offset, so the order of rows has no effect. A message type
// without a table fails to compile, since std::apply cannot take the null default.
template <class M>
void write_fields(Writer& w, const M& m) {
    std::apply([&](const auto&... f) { (w.put(f.at, m.*f.member), ...); }, layout<M>);
}

// False when a name field is not a valid one.
template <class M>
bool read_fields(const Reader& r, M& m) {
    // Stops at the first invalid name and leaves the later members unread, so the message must be
    // dropped when this returns false.
    return std::apply([&](const auto&... f) { return (r.read(f.at, m.*f.member) && ...); }, layout<M>);
}

// What a message must satisfy beyond its fields' own readings.
bool valid(const auto&) { return true; }
// Zero channels pass here, unlike in an audio packet; only counts above the maximum are refused.
// These plain overloads win over the generic one for their types.
bool valid(const Announce& m) { return m.channels <= max_link_channels && m.return_channels <= max_link_channels; }
bool valid(const Accept& m) { return m.channels <= max_link_channels && m.return_channels <= max_link_channels; }
// The end is exclusive, so an empty range such as 480 to 480 is refused, as is a reversed one.
bool valid(const ResendRequest& m) { return m.first < m.end; }

// Fills bytes 0 to 5 only; what follows is left to the caller's zero fill and the field table.
void write_header(Writer& w, std::uint8_t type) {
    w.put(0, link_magic);
    w.put(4, link_version);
    w.put(5, type);
}

// The minimum length is checked before any field is read, because the expected total depends on
// the channels, frames and flags in the header. Two channels of 240 frames need exactly 4 x 2 x
// 240 = 1920 payload bytes, and a silent packet needs none.
std::optional<LinkMessage> decode_audio(const Reader& r, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < audio_header_size) return std::nullopt;
    Audio a;
    read_fields(r, a);  // no names: nothing to refuse
    if (r.get<std::uint8_t>(6) != 0 || a.channels < 1 || a.channels > max_link_channels || a.frames == 0) {
        return std::nullopt;
    }
    const std::size_t payload = a.silent() ? 0 : std::size_t{4} * a.channels * a.frames;
    if (bytes.size() != audio_header_size + payload) return std::nullopt;
    // A view into the received bytes, not a copy: the caller's buffer must stay alive and
    // unchanged for as long as the samples are read.
    a.samples = bytes.subspan(audio_header_size);
    return LinkMessage{a};
}

// Only the size and the two zero bytes are checked. A period of 0 decodes, so the range that
// pacing requires must be checked by whoever passes the tick on.
std::optional<LinkMessage> decode_tick(const Reader& r, std::span<const std::uint8_t> bytes) {
    if (bytes.size() != tick_size || r.get<std::uint8_t>(6) != 0 || r.get<std::uint8_t>(7) != 0) return std::nullopt;
    Tick t;
    read_fields(r, t);  // no names: nothing to refuse
    return LinkMessage{t};
}

// Reads fields without looking at the length, which must already match this kind.
template <class M>
std::optional<LinkControl> decode_kind(const Reader& r) {
    M m;
    if (!read_fields(r, m) || !valid(m)) return std::nullopt;
    return m;
}

// The variant index also selects the length, so the two lists must have the same number of entries
// in the same order.
static_assert(control_lengths.size() == std::variant_size_v<LinkControl>);

// Kind k decodes as alternative k.
std::optional<LinkControl> decode_control(const Reader& r, std::size_t kind) {
    // A table of function pointers built at compile time from the variant's alternatives, so a new
    // kind gets its decoder without a switch to extend. `kind` indexes it unchecked and must be
    // below the variant's size.
    static constexpr auto decoders = []<std::size_t... k>(std::index_sequence<k...>) {
        return std::array{&decode_kind<std::variant_alternative_t<k, LinkControl>>...};
    }(std::make_index_sequence<std::variant_size_v<LinkControl>>{});
    return decoders[kind](r);
}

}  // namespace

// `i` counts single floats, not frames, and must lie within the payload; a silent packet has none
// to read.
float Audio::sample(std::size_t i) const noexcept {
    const Reader r(samples);
    return std::bit_cast<float>(r.get<std::uint32_t>(4 * i));
}

// The type byte is the base plus the variant index, so reordering the alternatives changes the
// wire format. assign() discards the buffer's old content and zeroes it, which gives the unnamed
// bytes their zeros.
void encode_link_packet(const LinkControl& message, std::vector<std::uint8_t>& buffer) {
    const std::size_t kind = message.index();
    buffer.assign(control_lengths[kind], 0);
    Writer w(buffer);
    write_header(w, static_cast<std::uint8_t>(control_type_base + kind));
    std::visit([&](const auto& m) { write_fields(w, m); }, message);
}

std::optional<LinkMessage> decode_link_packet(std::span<const std::uint8_t> bytes) noexcept {
    // Six bytes cover the magic, version and type, the least that the checks below read.
    if (bytes.size() < 6) return std::nullopt;
    if (!std::equal(link_magic.begin(), link_magic.end(), bytes.begin())) return std::nullopt;
    if (bytes[4] != link_version) return std::nullopt;
    const Reader r(bytes);
    const std::uint8_t type = bytes[5];
    if (type == audio_type) return decode_audio(r, bytes);
    if (type == tick_type) return decode_tick(r, bytes);
    // Bounds the type before it becomes an index into the length and decoder tables.
    if (type < control_type_base || type >= control_type_base + control_lengths.size()) return std::nullopt;
    const std::size_t kind = type - control_type_base;
    if (bytes.size() != control_lengths[kind]) return std::nullopt;
    auto control = decode_control(r, kind);
    if (!control) return std::nullopt;
    return LinkMessage{std::move(*control)};
}

// Writes the header alone; the sender places the samples after it. The output may be a reused
// buffer, so it is cleared first. HistoryRing patches the flags at bytes 26 and 27 directly, so
// moving them in the audio table means changing that code too.
void write_audio_header(std::span<std::uint8_t, audio_header_size> out, std::uint8_t channels,
                        std::uint32_t session_id, std::uint32_t sequence, std::uint64_t position,
                        std::uint16_t frames, std::uint16_t flags, std::uint32_t tick_echo) noexcept {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    Writer w(out);
    write_header(w, audio_type);
    write_fields(w, Audio{channels, session_id, sequence, position, frames, flags, tick_echo, {}});
}

std::optional<std::uint32_t> session_of(const LinkMessage& message) noexcept {
    return std::visit(core::Overloaded{
                          [](const Audio& a) -> std::optional<std::uint32_t> { return a.session_id; },
                          [](const Tick& t) -> std::optional<std::uint32_t> { return t.session_id; },
                          [](const LinkControl& c) {
                              return std::visit(
                                  [](const auto& m) -> std::optional<std::uint32_t> {
                                      // Decided at compile time for each kind: those without a
                                      // session_id member, such as Announce or Rename, give none.
                                      if constexpr (requires { m.session_id; }) return m.session_id;
                                      else return std::nullopt;
                                  },
                                  c);
                          },
                      },
                      message);
}

}  // namespace orrinlink
