// The JACK host, named "ASIO" like the low-latency driver host it stands in for. Its devices are
// the JACK servers running for this user (a server named N leaves the socket jack_N_<uid>_0 in
// /dev/shm); a device's id and name are the server's name. The desk never starts a server. A
// stream runs at the server's rate and period, as 32-bit float on the server's physical playback
// ports; another fixed buffer size is refused, so the caller falls back to the server's own.
// Input streams read the server's physical capture ports the same way. The process callbacks
// never allocate, lock or log.
#include <jack/jack.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_host.hpp"
#include "platform/realtime_priority.hpp"

namespace platform::audio {
namespace {

constexpr const char* client_name = "tolvane";

// Runs in each thread libjack makes for a client, before its first process callback. A server
// that runs real-time makes its clients' threads real-time itself, at a priority of its own, which
// is kept; one that does not (jackd --no-realtime) leaves them at normal priority, where a busy
// page or a flood of datagrams could starve the callback.
void raise_process_thread(void*) {
    if (::sched_getscheduler(0) != SCHED_OTHER) return;
    (void)enter_realtime_mode(audio_callback_priority, "jack process");
}
constexpr auto open_bound = std::chrono::seconds(5);

// jack_client_open has no time limit: it waits without end on a server that takes the connection
// and never answers (one that hangs), and on JACK's metadata database in /dev/shm, which a client
// killed while opening leaves locked for every later client of every server. So each open runs on
// a thread of its own and the caller gives up after the bound. A thread given up on keeps waiting;
// until it returns, later opens of that server fail at once rather than leave one more waiting
// thread each time (a locked database costs one thread per server, a hung server one).
struct PendingOpen {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool given_up = false;
    jack_client_t* client = nullptr;
};

// The servers with an open given up on and still waiting, with how many.
class GivenUpOpens {
public:
    bool waiting(const std::string& server) {
        std::lock_guard lock(mutex_);
        return servers_.contains(server);
    }
    void add(const std::string& server) {
        std::lock_guard lock(mutex_);
        ++servers_[server];
    }
    void remove(const std::string& server) {
        std::lock_guard lock(mutex_);
        if (auto it = servers_.find(server); it != servers_.end() && --it->second == 0) servers_.erase(it);
    }

private:
    std::mutex mutex_;
    std::map<std::string, int> servers_;
};
// Never destroyed: a thread given up on may return while the program exits.
GivenUpOpens& given_up_opens() {
    static auto* opens = new GivenUpOpens;
    return *opens;
}

// Opens a client of the named server without ever starting one.
core::expected<jack_client_t*, std::string> open_client(const std::string& server) {
    if (given_up_opens().waiting(server)) {
        return core::unexpected("JACK server " + server + " does not answer: an earlier client open is still waiting");
    }
    auto pending = std::make_shared<PendingOpen>();
    std::thread([pending, server] {
        jack_status_t status{};
        jack_client_t* client = jack_client_open(client_name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                 &status, server.c_str());
        std::lock_guard lock(pending->mutex);
        if (pending->given_up) {
            if (client != nullptr) jack_client_close(client);
            given_up_opens().remove(server);
            return;
        }
        pending->client = client;
        pending->done = true;
        pending->answered.notify_one();
    }).detach();
    std::unique_lock lock(pending->mutex);
    if (!pending->answered.wait_for(lock, open_bound, [&] { return pending->done; })) {
        pending->given_up = true;
        given_up_opens().add(server);
        return core::unexpected("JACK server " + server + " did not answer within 5 s");
    }
    if (pending->client == nullptr) return core::unexpected("JACK server " + server + " is not running");
    return pending->client;
}

// The physical playback ports (JackPortIsInput: we write to them) or capture ports
// (JackPortIsOutput: we read from them).
constexpr unsigned long playback_side = JackPortIsInput;
constexpr unsigned long capture_side = JackPortIsOutput;
std::vector<std::string> physical_ports(jack_client_t* client, unsigned long side) {
    std::vector<std::string> out;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | side);
    if (ports == nullptr) return out;
    for (const char** p = ports; *p != nullptr; ++p) out.emplace_back(*p);
    jack_free(ports);
    return out;
}

StreamInstant instant_us(jack_time_t us) {
    return {us / 1'000'000, static_cast<std::uint32_t>(us % 1'000'000) * 1000};
}

class JackStream final : public OutputStream {
public:
    JackStream(jack_client_t* client, std::vector<std::string> targets, DataCallback data, ErrorCallback error)
        : client_(client), targets_(std::move(targets)), data_(std::move(data)), error_(std::move(error)) {}

    ~JackStream() override {
        if (active_) jack_deactivate(client_);
        jack_client_close(client_);
    }

    core::expected<void, std::string> setup(std::uint16_t channels) {
        frames_ = jack_get_buffer_size(client_);
        rate_ = jack_get_sample_rate(client_);
        interleaved_.assign(static_cast<std::size_t>(frames_) * channels, 0.0f);
        for (std::uint16_t c = 0; c < channels; ++c) {
            const std::string name = "out_" + std::to_string(c + 1);
            jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (port == nullptr) return core::unexpected("cannot register JACK port " + name);
            ports_.push_back(port);
            buffers_.push_back(nullptr);
        }
        jack_set_thread_init_callback(client_, &raise_process_thread, nullptr);
        jack_set_process_callback(client_, &JackStream::process, this);
        jack_on_shutdown(client_, &JackStream::shutdown, this);
        return {};
    }

    core::expected<void, std::string> play() override {
        if (active_) return {};
        if (jack_activate(client_) != 0) return core::unexpected(std::string("cannot activate the JACK client"));
        active_ = true;
        for (std::size_t c = 0; c < ports_.size() && c < targets_.size(); ++c) {
            jack_connect(client_, jack_port_name(ports_[c]), targets_[c].c_str());
        }
        jack_latency_range_t range{};
        if (!ports_.empty()) jack_port_get_latency_range(ports_[0], JackPlaybackLatency, &range);
        latency_us_.store(rate_ == 0 ? 0 : static_cast<jack_time_t>(range.max) * 1'000'000 / rate_, std::memory_order_relaxed);
        return {};
    }

    core::expected<void, std::string> pause() override {
        if (!active_) return {};
        if (jack_deactivate(client_) != 0) return core::unexpected(std::string("cannot deactivate the JACK client"));
        active_ = false;
        return {};
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackStream*>(arg);
        const std::size_t channels = self->ports_.size();
        for (std::size_t c = 0; c < channels; ++c) {
            self->buffers_[c] = static_cast<float*>(jack_port_get_buffer(self->ports_[c], frames));
        }
        if (static_cast<std::size_t>(frames) * channels > self->interleaved_.size()) {
            // The server's period grew past what was prepared: silence rather than allocate here.
            for (std::size_t c = 0; c < channels; ++c) std::fill_n(self->buffers_[c], frames, 0.0f);
            return 0;
        }
        const jack_time_t now = jack_get_time();
        const CallbackTimes times{instant_us(now), instant_us(now + self->latency_us_.load(std::memory_order_relaxed))};
        self->data_(self->interleaved_.data(), static_cast<std::size_t>(frames) * channels, SampleFormat::F32, times);
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) self->buffers_[c][f] = self->interleaved_[f * channels + c];
        }
        return 0;
    }

    static void shutdown(void* arg) {
        auto* self = static_cast<JackStream*>(arg);
        self->error_("JACK server shut down");
    }

    jack_client_t* client_;
    std::vector<std::string> targets_;
    DataCallback data_;
    ErrorCallback error_;
    std::vector<jack_port_t*> ports_;
    std::vector<float*> buffers_;
    std::vector<float> interleaved_;
    jack_nframes_t frames_ = 0;
    jack_nframes_t rate_ = 0;
    std::atomic<jack_time_t> latency_us_{0};  // known once active, while the callback already runs
    bool active_ = false;
};

// The server's one configuration for a side: its rate and period, one channel per physical port
// of that side; none without such ports.
core::expected<std::vector<SupportedConfigRange>, std::string> server_configs(const std::string& server,
                                                                              unsigned long side) {
    const auto opened = open_client(server);
    if (!opened) return core::unexpected(opened.error());
    jack_client_t* client = *opened;
    const auto rate = jack_get_sample_rate(client);
    const auto period = jack_get_buffer_size(client);
    const auto ports = physical_ports(client, side).size();
    jack_client_close(client);
    if (ports == 0) return std::vector<SupportedConfigRange>{};
    return std::vector<SupportedConfigRange>{
        {BufferSizeRange{period, period}, rate, rate, static_cast<std::uint16_t>(ports), SampleFormat::F32}};
}

// A client of the server for a stream of `config`, or why the server cannot run one.
core::expected<jack_client_t*, std::string> stream_client(const std::string& server, const StreamConfig& config) {
    if (config.sample_format != SampleFormat::F32) return core::unexpected(std::string("JACK streams are 32-bit float"));
    const auto opened = open_client(server);
    if (!opened) return core::unexpected(opened.error());
    jack_client_t* client = *opened;
    if (jack_get_sample_rate(client) != config.sample_rate) {
        jack_client_close(client);
        return core::unexpected(std::string("the JACK server runs at another sample rate"));
    }
    if (config.buffer_frames && *config.buffer_frames != jack_get_buffer_size(client)) {
        jack_client_close(client);
        return core::unexpected(std::string("unsupported buffer size"));
    }
    return client;
}

// Reads the server's physical capture ports through input ports of its own ("in_1", ...), one
// interleaved 32-bit float buffer per period.
class JackCaptureStream final : public InputStream {
public:
    JackCaptureStream(jack_client_t* client, std::vector<std::string> sources, InputDataCallback data, ErrorCallback error)
        : client_(client), sources_(std::move(sources)), data_(std::move(data)), error_(std::move(error)) {}

    ~JackCaptureStream() override {
        if (active_) jack_deactivate(client_);
        jack_client_close(client_);
    }

    core::expected<void, std::string> setup(std::uint16_t channels) {
        interleaved_.assign(static_cast<std::size_t>(jack_get_buffer_size(client_)) * channels, 0.0f);
        for (std::uint16_t c = 0; c < channels; ++c) {
            const std::string name = "in_" + std::to_string(c + 1);
            jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (port == nullptr) return core::unexpected("cannot register JACK port " + name);
            ports_.push_back(port);
        }
        jack_set_thread_init_callback(client_, &raise_process_thread, nullptr);
        jack_set_process_callback(client_, &JackCaptureStream::process, this);
        jack_on_shutdown(client_, &JackCaptureStream::shutdown, this);
        return {};
    }

    core::expected<void, std::string> play() override {
        if (active_) return {};
        if (jack_activate(client_) != 0) return core::unexpected(std::string("cannot activate the JACK client"));
        active_ = true;
        for (std::size_t c = 0; c < ports_.size() && c < sources_.size(); ++c) {
            jack_connect(client_, sources_[c].c_str(), jack_port_name(ports_[c]));
        }
        return {};
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackCaptureStream*>(arg);
        const std::size_t channels = self->ports_.size();
        // A period that grew past what was prepared is skipped rather than allocated for here.
        if (static_cast<std::size_t>(frames) * channels > self->interleaved_.size()) return 0;
        for (std::size_t c = 0; c < channels; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self->ports_[c], frames));
            for (std::size_t f = 0; f < frames; ++f) self->interleaved_[f * channels + c] = in[f];
        }
        const jack_time_t now = jack_get_time();
        self->data_(self->interleaved_.data(), static_cast<std::size_t>(frames) * channels, SampleFormat::F32,
                    CallbackTimes{instant_us(now), instant_us(now)});
        return 0;
    }

    static void shutdown(void* arg) { static_cast<JackCaptureStream*>(arg)->error_("JACK server shut down"); }

    jack_client_t* client_;
    std::vector<std::string> sources_;
    InputDataCallback data_;
    ErrorCallback error_;
    std::vector<jack_port_t*> ports_;
    std::vector<float> interleaved_;
    bool active_ = false;
};

// A running server as an input device: its physical capture ports, at its rate and period.
class JackCaptureServer final : public AudioInputDevice {
public:
    explicit JackCaptureServer(std::string name) : name_(std::move(name)) {}

    core::expected<std::string, std::string> id() const override { return name_; }

    core::expected<StreamConfig, std::string> default_input_config() const override {
        const auto configs = server_configs(name_, capture_side);
        if (!configs) return core::unexpected(configs.error());
        if (configs->empty()) return core::unexpected("JACK server " + name_ + " has no capture ports");
        return StreamConfig{configs->front().channels, configs->front().max_sample_rate, std::nullopt, SampleFormat::F32};
    }

    core::expected<std::vector<SupportedConfigRange>, std::string> supported_input_configs() const override {
        return server_configs(name_, capture_side);
    }

    core::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                 InputDataCallback data,
                                                                                 ErrorCallback error) override {
        const auto client = stream_client(name_, config);
        if (!client) return core::unexpected(client.error());
        auto stream = std::make_unique<JackCaptureStream>(*client, physical_ports(*client, capture_side), std::move(data),
                                                          std::move(error));
        if (auto ok = stream->setup(config.channels); !ok) return core::unexpected(ok.error());
        return std::unique_ptr<InputStream>(std::move(stream));
    }

private:
    std::string name_;
};

class JackServer final : public AudioDevice {
public:
    explicit JackServer(std::string name) : name_(std::move(name)) {}

    core::expected<std::string, std::string> id() const override { return name_; }
    core::expected<std::string, std::string> name() const override { return name_; }
    // A JACK server is its own driver, as an ASIO device is named by its driver.
    std::optional<std::string> driver() const override { return name_; }

    core::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs() const override {
        return server_configs(name_, playback_side);
    }

    core::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                                   DataCallback data,
                                                                                   ErrorCallback error) override {
        const auto client = stream_client(name_, config);
        if (!client) return core::unexpected(client.error());
        auto stream = std::make_unique<JackStream>(*client, physical_ports(*client, playback_side), std::move(data), std::move(error));
        if (auto ok = stream->setup(config.channels); !ok) return core::unexpected(ok.error());
        return std::unique_ptr<OutputStream>(std::move(stream));
    }

private:
    std::string name_;
};

class JackHost final : public AudioHost {
public:
    explicit JackHost(std::string socket_folder) : folder_(std::move(socket_folder)) {}

    std::string_view name() const override { return "ASIO"; }

    core::expected<std::vector<std::unique_ptr<AudioDevice>>, std::string> output_devices() override {
        std::vector<std::unique_ptr<AudioDevice>> out;
        for (const auto& name : running_servers()) out.push_back(std::make_unique<JackServer>(name));
        return out;
    }

    std::unique_ptr<AudioDevice> default_output_device() override {
        const auto servers = running_servers();
        if (std::find(servers.begin(), servers.end(), "default") != servers.end()) return std::make_unique<JackServer>("default");
        return nullptr;
    }

    core::expected<std::vector<std::unique_ptr<AudioInputDevice>>, std::string> capture_devices() override {
        std::vector<std::unique_ptr<AudioInputDevice>> out;
        for (const auto& name : running_servers()) out.push_back(std::make_unique<JackCaptureServer>(name));
        return out;
    }

private:
    // Servers whose socket is there; a stale socket of a dead server fails at open.
    std::vector<std::string> running_servers() const {
        std::vector<std::string> out;
        const std::string suffix = "_" + std::to_string(::getuid()) + "_0";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
            const std::string file = entry.path().filename().string();
            if (!file.starts_with("jack_") || !file.ends_with(suffix) || file.size() <= 5 + suffix.size()) continue;
            out.push_back(file.substr(5, file.size() - 5 - suffix.size()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string folder_;
};

}  // namespace

std::shared_ptr<AudioHost> make_jack_audio_host(std::string socket_folder) {
    return std::make_shared<JackHost>(std::move(socket_folder));
}

}  // namespace platform::audio
