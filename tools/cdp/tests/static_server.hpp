#pragma once
// A small HTTP server on 127.0.0.1 for the client's tests: fixed files by path,
// on its own thread.
#include <map>
#include <memory>
#include <string>

namespace cdp_test {

struct StaticFile {
    std::string content_type;
    std::string body;
};

class StaticServer {
public:
    explicit StaticServer(std::map<std::string, StaticFile> files);
    ~StaticServer();
    unsigned short port() const;
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace cdp_test
