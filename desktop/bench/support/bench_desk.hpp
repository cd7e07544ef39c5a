#pragma once
// Pieces the benchmarks that start a desk or its remote server share: a main window whose page
// drops what the desk asks of it (the row flash of a play), and the remote server run on an
// ephemeral port of 127.0.0.1 with its discovery broadcast off, cancelled and joined when it goes.
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/state/global_store.hpp"
#include "reactive/mounted_element.hpp"
#include "server/remote_server.hpp"

namespace bench_desk {

class SilentPage final : public reactive::Document {
public:
    std::shared_ptr<reactive::Evaluator> eval(std::string) override { return nullptr; }
    void set_title(std::string) override {}
};

class SilentWindow final : public tolvane::engine::state::WindowShell {
public:
    reactive::Document* document() override { return &page; }
    void close() override {}
    void reveal() override {}
    SilentPage page;
};

class LoopbackServer {
public:
    explicit LoopbackServer(tolvane::server::ServerContext context) : cancel_(context.cancel) {
        context.port = 0;
        context.discovery->enabled = 0;
        context.hooks.interfaces = [] { return std::vector<tolvane::server::InterfaceAddress>{}; };
        context.hooks.limited_broadcast = "127.0.0.1";
        auto bound = std::make_shared<std::promise<std::uint16_t>>();
        auto port = bound->get_future();
        context.hooks.on_bound = [bound](std::uint16_t p) { bound->set_value(p); };
        thread_ = std::thread([context] { tolvane::server::run_remote_server_thread(context); });
        port_ = port.get();
    }
    ~LoopbackServer() {
        cancel_.cancel();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const noexcept { return port_; }

private:
    runtime::CancellationToken cancel_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

}  // namespace bench_desk
