#pragma once
// The two sides of the page program's in-process bridge, as interfaces: what the runtime's session
// needs of the page (`PageBridge`: the browser build implements it with the page's interpreter,
// tests with a fake) and what the page hands to the session (`PageEndpoint`: its messages and the
// render it was asked for). The session and the page each know only these, so neither depends on
// the other. UI thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "reactive/mounted_element.hpp"

namespace web_remote {

// What the session needs of the page; the browser build implements it with the interpreter.
class PageBridge {
public:
    virtual ~PageBridge() = default;
    // Applies one edit batch now (interpreter.run).
    virtual void apply_edits(std::span<const std::uint8_t> batch) = 0;
    // Runs `script` as an async function of the query channel `id` ("tarsin").
    virtual void start_query(std::uint64_t id, std::string_view script) = 0;
    // Hands a JSON value to query `id`'s channel.
    virtual void send_to_query(std::uint64_t id, std::string_view json) = 0;
    // The handle of a page element, for "mounted".
    virtual std::shared_ptr<reactive::MountedElement> element(std::uint32_t id) = 0;
    virtual void set_title(std::string_view title) = 0;
    virtual void open_link(std::string_view href) = 0;
    virtual void log(std::string_view line) = 0;
    // Asks for one call of PageEndpoint::render() from a later loop turn; repeated requests before
    // that call may be merged.
    virtual void request_render() = 0;
};

// What the page calls: its messages and the render it was asked for (PageBridge::request_render).
class PageEndpoint {
public:
    virtual ~PageEndpoint() = default;
    // One page message; returns its JSON answer.
    virtual std::string handle_message(std::string_view method, std::string_view params) = 0;
    // Runs ready tasks and renders what changed.
    virtual void render() = 0;
};

}  // namespace web_remote
