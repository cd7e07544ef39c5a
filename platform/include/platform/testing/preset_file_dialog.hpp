#pragma once
// Test double of FileDialog: answers at once with the next preset answer (none = cancelled when
// no answer is left) and records every request.
#include <deque>
#include <utility>

#include "platform/file_dialog.hpp"

namespace platform::testing {

class PresetFileDialog final : public FileDialog {
public:
    enum class Kind { Open, Save, OpenMany };
    struct Request {
        Kind kind;
        FileDialogRequest request;
    };

    void open_file(FileDialogRequest request, FileDialogAnswer done) override {
        requests.push_back({Kind::Open, std::move(request)});
        done(next());
    }
    void save_file(FileDialogRequest request, FileDialogAnswer done) override {
        requests.push_back({Kind::Save, std::move(request)});
        done(next());
    }

    void open_files(FileDialogRequest request, FileDialogMultiAnswer done) override {
        requests.push_back({Kind::OpenMany, std::move(request)});
        if (multi_answers.empty()) return done({});
        auto answer = std::move(multi_answers.front());
        multi_answers.pop_front();
        done(std::move(answer));
    }

    std::deque<std::optional<std::filesystem::path>> answers;
    std::deque<std::vector<std::filesystem::path>> multi_answers;  // open_files; none left: cancelled
    std::vector<Request> requests;

private:
    std::optional<std::filesystem::path> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

}  // namespace platform::testing
