/*
 * Checks the notification list's limit and numbering, its clock text, and the way of an alert from
 * question to answer. Showing an alert opens it in the store and returns a receiver, a coroutine
 * waits on that receiver, and a key or alert_respond sends the reply. The flow sees the reply when
 * the executor runs again. There is one alert per store, so showing another replaces the open one
 * and ends its flow.
 */
#include <gtest/gtest.h>

#include "engine/state/alert_store.hpp"
#include "engine/state/notifications.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

TEST(Notifications, TheListKeepsTheNewest200AndNumbersNeverRepeat) {
    Harness h;
    // One more than the list holds: "n1" drops out and the front is "n2", still with its number 2.
    for (int i = 1; i <= 201; ++i) push_notification(*h, NotificationLevel::Info, "n" + std::to_string(i));
    const auto& list = (*h).peek().notifications;
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list.front().text, "n2");
    EXPECT_EQ(list.front().sequence, 2u);
    EXPECT_EQ(list.back().text, "n201");
    (*h).notifications().write({});
    push_notification(*h, NotificationLevel::Info, "Project saved", true);
    // The number goes on from 201 although the list was emptied, so it can't be taken from the
    // list's size or its last entry.
    EXPECT_EQ((*h).peek().notifications[0].sequence, 202u);
    EXPECT_TRUE((*h).peek().notifications[0].silent);
}

TEST(Notifications, TimeIsShownInLocalTime) {
    Notification n;
    n.unix_seconds = 1'700'000'000;  // 22:13:20 UTC
    // The offset is part of the notification, so the result doesn't depend on the time zone of the
    // machine: 22:13:20 plus 3600 s is 23:13:20.
    n.utc_offset_seconds = 3600;
    EXPECT_EQ(notification_clock_text(n), "23:13:20");
}

// Holds one alert store and the executor that runs the flows waiting on it. The lens is made from
// the store, so it has to be declared after it.
struct AlertFixture : ::testing::Test {
    runtime::UiExecutor executor;
    reactive::Store<AlertStore> alerts;
    AlertLens alert = alerts.lens();

    // Runs a flow that waits for one answer and returns what it got.
    std::optional<AlertReply> answer_of(AlertReplyReceiver rx, const std::function<void()>& act) {
        // The outer optional says whether the flow has finished, the inner one whether it got an
        // answer. A flow ended by a newer alert is finished without an answer.
        std::optional<std::optional<AlertReply>> got;
        auto flow = [](AlertReplyReceiver r, std::optional<std::optional<AlertReply>>* out) -> runtime::Task<void> {
            out->emplace(co_await wait_alert_reply(std::move(r)));
        };
        auto handle = executor.spawn(flow(std::move(rx), &got));
        // Brings the flow to its wait before act() answers. The second run below lets it pick up
        // the reply.
        executor.run_ready();
        act();
        executor.run_ready();
        EXPECT_TRUE(got.has_value());
        // An unfinished flow would also come out as nullopt here. The check above is what tells
        // the two apart.
        return got.value_or(std::nullopt);
    }
};

TEST_F(AlertFixture, EnterConfirmsEscapeCancelsAndAnyKeyIsConsumedWhileOpen) {
    // With no alert open the key isn't consumed and stays free for others.
    EXPECT_FALSE(alert_handle_key(alert, "a"));
    auto enter = answer_of(show_ok_alert(alert, "T", "M"), [&] { EXPECT_TRUE(alert_handle_key(alert, "Enter")); });
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->choice, AlertChoice::Confirm);
    EXPECT_FALSE(alert.peek().open);
    auto escape = answer_of(show_ok_alert(alert, "T", "M"), [&] {
        // A key without a meaning is consumed but answers nothing, so the alert is still open for
        // Escape.
        EXPECT_TRUE(alert_handle_key(alert, "x"));
        EXPECT_TRUE(alert_handle_key(alert, "Escape"));
    });
    EXPECT_EQ(escape->choice, AlertChoice::Cancel);
}

TEST_F(AlertFixture, ASecondAlertEndsTheFirstFlowWithoutAnAnswer) {
    auto first = answer_of(show_ok_alert(alert, "first", ""), [&] { (void)show_ok_alert(alert, "second", ""); });
    EXPECT_FALSE(first.has_value());
    EXPECT_EQ(alert.peek().title, "second");
}

TEST_F(AlertFixture, TextFieldTravelsWithEveryAnswer) {
    AlertQuestion q{"Rename", "", "OK", std::nullopt, AlertButtonStyle::Submit, true, "Intro"};
    auto reply = answer_of(show_alert(alert, q), [&] {
        // Changes the field as typing would. The reply carries the text as it is when the answer
        // is given, "Outro" and not the initial "Intro", even on Cancel.
        alert.update([](AlertStore& a) { a.text_input = "Outro"; });
        alert_respond(alert, AlertChoice::Cancel);
    });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->choice, AlertChoice::Cancel);
    EXPECT_EQ(reply->text, "Outro");
}

TEST_F(AlertFixture, BusyAlertsIgnoreEscapeProgressAlertsCancel) {
    show_busy_alert(alert, "Installing", "wait");
    // true means that the key was consumed, not that it did something: the alert stays open with
    // its message unchanged.
    EXPECT_TRUE(alert_handle_key(alert, "Escape"));
    EXPECT_TRUE(alert.peek().open);
    EXPECT_EQ(alert.peek().message, "wait");

    auto flag = std::make_shared<std::atomic<bool>>(false);
    show_progress_alert(alert, "Exporting", "1 of 3", flag);
    EXPECT_TRUE(alert_handle_key(alert, "Enter"));
    EXPECT_FALSE(flag->load());
    // Escape just raises the shared flag and changes the message. The alert stays open until
    // close_alert, which also drops the store's hold on the flag.
    EXPECT_TRUE(alert_handle_key(alert, "Escape"));
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(alert.peek().open);
    EXPECT_TRUE(alert.peek().busy);
    EXPECT_EQ(alert.peek().message, "Cancelling\u2026");
    close_alert(alert);
    EXPECT_FALSE(alert.peek().open);
    EXPECT_FALSE(alert.peek().cancel_flag);
}

TEST_F(AlertFixture, ProgressTextIsEscapedIntoTheMarkup) {
    show_progress_alert(alert, "Sending", "", std::make_shared<std::atomic<bool>>(false));
    set_alert_message(alert, "<img src=x onerror=alert(1)> & 'more'");
    // The ampersands of the new entities aren't escaped a second time: "<" gives "&lt;", not
    // "&amp;lt;".
    EXPECT_EQ(alert.peek().message_html, "&lt;img src=x onerror=alert(1)&gt; &amp; &#39;more&#39;");
}

}  // namespace
}  // namespace state_test
