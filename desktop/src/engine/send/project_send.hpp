#pragma once
// Sending a prepared package to another desk's remote server: log in, ask for a folder, upload
// every audio file into "{name}-audio_files" inside it (paced to 10 MiB/s, 64 KiB at a time,
// never a whole file in memory), then the project file, then close the folder. Names are checked
// against the receiving desk's own rules before anything is sent. Runs on the thread "send";
// files already stored stay on the receiving computer when a send fails or is cancelled.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/export/project_package.hpp"
#include "engine/send/http_client.hpp"

namespace tolvane::engine::send {

struct SendResult {
    enum class Kind : std::uint8_t { Sent, Cancelled, Failed };
    Kind kind = Kind::Sent;
    std::string folder;   // Sent: as the receiving desk named it
    std::string message;  // Failed
};

struct SendTarget {
    DeskAddress address;
    std::string password;  // empty: none; never logged
};

// The names the receiving desk would not store unchanged, as the failure text
// "{n} name{s} can't be sent as {it is/they are}: {names}"; none when all pass.
std::optional<std::string> check_send_names(const exporting::ProjectPackage& package, std::string_view export_name);

SendResult send_project_to_desk(std::string_view export_name, const exporting::ProjectPackage& package,
                                std::atomic<std::uint64_t>& done, std::atomic<std::uint64_t>& total,
                                const SendTarget& target, const std::atomic<bool>& cancel,
                                const SendOptions& options = {});

}  // namespace tolvane::engine::send
