// The built program serves the real web remote: started as a user starts it
// (private display, temporary per-user folders, a free port for the remote
// server), it answers a browser's first requests with the start page, the
// script module and the WebAssembly module that the start page names, each with
// its content type and caching, through the server's compression.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace process_test_support::web_remote_process_test {
namespace {

// One GET on 127.0.0.1 with `extra` header lines.
std::optional<HttpReply> get(std::uint16_t port, const std::string& path, const std::string& extra = {}) {
    return http_exchange(port, "GET", path, {}, extra);
}

// The text from `start` (found in `page`) to the next '"', or empty.
std::string quoted_after(const std::string& page, const std::string& start) {
    const auto at = page.find(start);
    if (at == std::string::npos) return {};
    const auto from = at + start.size();
    return page.substr(from, page.find('"', from) - from);
}

class PageServingDesk : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("desk-web-remote-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        const fs::path config = root_ / "config/welund/player/config";
        fs::create_directories(config);
        point_desks_at(root_);
        fs::current_path(root_);
        port_ = free_port(SOCK_STREAM);
        std::ofstream(config / "settings.ron") << "(server_port: " << port_ << ", broadcast_discovery: false)\n";
        pid_ = spawn_program(TOLVANE_BINARY, {});
        ASSERT_NE(pid_, 0) << "cannot start the desk";
    }
    void TearDown() override {
        EXPECT_EQ(web_process_deaths(root_), "") << "the desk's web content process died";
        if (pid_ != 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::current_path("/");
        if (!HasFailure()) fs::remove_all(root_);
    }

    // The start page, once the server answers.
    std::optional<HttpReply> start_page() {
        const auto until = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < until) {
            if (auto reply = get(port_, "/")) return reply;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    fs::path root_;
    std::uint16_t port_ = 0;
    pid_t pid_ = 0;
};

TEST_F(PageServingDesk, ServesTheStartPageAndThePageProgramItNames) {
    const auto page = start_page();
    ASSERT_TRUE(page) << "the remote server never answered";
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->header("cache-control"), "no-cache");

    const std::string script = quoted_after(page->body, "import createRemote from \"/./");
    ASSERT_TRUE(script.starts_with("assets/remote-vqh") && script.ends_with(".js")) << page->body;
    const std::string wasm = quoted_after(page->body, "\"/assets/remote_bg-vqh");
    ASSERT_TRUE(wasm.ends_with(".wasm")) << page->body;

    const auto js = get(port_, "/" + script);
    ASSERT_TRUE(js);
    EXPECT_EQ(js->status, 200);
    EXPECT_EQ(js->header("content-type"), "application/javascript");
    EXPECT_EQ(js->header("cache-control"), "public, max-age=31536000, immutable");
    EXPECT_NE(js->body.find("createRemote"), std::string::npos);

    const auto module = get(port_, "/assets/remote_bg-vqh" + wasm);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->status, 200);
    EXPECT_EQ(module->header("content-type"), "application/wasm");
    EXPECT_EQ(module->header("cache-control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(module->body.substr(0, 4), std::string("\0asm", 4));
    EXPECT_EQ(module->header("content-length"), std::to_string(module->body.size()));

    // A browser asks for gzip: the module goes through the server's compression.
    const auto packed = get(port_, "/assets/remote_bg-vqh" + wasm, "Accept-Encoding: gzip\r\n");
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 200);
    EXPECT_EQ(packed->header("content-encoding"), "gzip");
    EXPECT_EQ(packed->header("content-type"), "application/wasm");
    EXPECT_LT(packed->body.size(), module->body.size());
}

}  // namespace
}  // namespace process_test_support::web_remote_process_test
