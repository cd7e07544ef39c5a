/*
 * Checks what feedback action_feedback picks for an action and the HTTP status it was answered
 * with. A table pairs actions and statuses with one expected string, and shown() flattens the
 * feedback into that form, so a single comparison covers both its kind and its text.
 */
#include "web_remote/action_status.hpp"

#include <gtest/gtest.h>

namespace web_remote {
namespace {

using remote_protocol::RemoteAction;

// Nothing and PasswordPrompt leave out the text, so for them the table checks the kind alone.
std::string shown(const ActionFeedback& f) {
    switch (f.show) {
        case ActionShow::Nothing:
            return "nothing";
        case ActionShow::Notice:
            return "notice: " + f.text;
        case ActionShow::PasswordPrompt:
            return "password prompt";
        case ActionShow::ConsoleLog:
            return "console: " + f.text;
    }
    // Reached only if show holds none of the four values; "?" equals no expected string, so such a
    // case fails.
    return "?";
}

TEST(ActionStatus, EachAnswerShowsWhatTheUserNeeds) {
    struct Case {
        RemoteAction action;
        int status;
        const char* expected;
    };
    // The action matters as well as the status: 409 is a notice for StopCue but a console line for
    // PlayCue. Status 0 means that no answer came.
    const Case cases[] = {
        {remote_protocol::PlayCue{"c1", false}, 204, "nothing"},
        {remote_protocol::StopAll{}, 204, "nothing"},
        {remote_protocol::StopCue{"c1", false}, 409, "notice: not stopped"},
        {remote_protocol::StopCue{"c1", true}, 409, "notice: not stopped"},
        {remote_protocol::PlayCue{"c1", false}, 409, "console: remote action play_cue refused by the desk"},
        {remote_protocol::SetOutputVolume{"o9", 0.5}, 409, "console: remote action set_output_volume refused by the desk"},
        {remote_protocol::PlayCue{"c1", true}, 503, "notice: desk busy"},
        {remote_protocol::StopAll{}, 503, "notice: desk busy"},
        {remote_protocol::SeekCue{"c1", 0.5, false}, 422, "console: remote action seek_cue not understood by the desk (422)"},
        {remote_protocol::ToggleMultiplay{}, 401, "password prompt"},
        {remote_protocol::StopCue{"c1", false}, 429, "notice: Too many wrong passwords: wait a few seconds"},
        {remote_protocol::ResetPlayedCues{}, 400, "console: remote action reset_played_cues answered 400"},
        {remote_protocol::ToggleSelectNextOnPlay{}, 0, "console: remote action toggle_select_next_on_play got no answer"},
    };
    for (const auto& c : cases) {
        // The variant's index picks the name, so remote_action_types has to follow the variant's
        // order for the trace to name the right action.
        SCOPED_TRACE(testing::Message() << remote_protocol::remote_action_types[c.action.index()] << " " << c.status);
        EXPECT_EQ(shown(action_feedback(c.action, c.status)), c.expected);
    }
}

}  // namespace
}  // namespace web_remote
