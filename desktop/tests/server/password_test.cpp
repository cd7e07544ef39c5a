#include <gtest/gtest.h>

#include "server/password_check.hpp"
#include "server/remote_logins.hpp"

namespace tolvane::server {
namespace {

using namespace std::chrono_literals;

struct Fixture {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    SharedPassword password{"sesame"};
    PasswordFailures failures{[this] { return now; }};
    PasswordVerdict check(std::string_view client, std::optional<std::string_view> header) {
        return failures.check(password, client, header);
    }
};

constexpr auto Pass = PasswordVerdict::Pass;
constexpr auto No = PasswordVerdict::Unauthorized;
constexpr auto Busy = PasswordVerdict::TooManyRequests;

TEST(PasswordCheck, LocksOutHalfASecondPerFailureUpToFiveSeconds) {
    Fixture f;
    // Each wrong guess right after the previous lock-out ends locks for 0.5 s more, capped at 5 s.
    for (int failure = 1; failure <= 12; ++failure) {
        EXPECT_EQ(f.check("10.0.0.2", "wrong"), No) << failure;
        const auto lock = std::min(failure, 10) * 500ms;
        f.now += lock - 1ms;
        EXPECT_EQ(f.check("10.0.0.2", "sesame"), Busy) << "right password during lock-out " << failure;
        EXPECT_EQ(f.check("10.0.0.2", "wrong"), Busy) << failure;
        f.now += 1ms;
    }
    EXPECT_EQ(f.check("10.0.0.3", "wrong"), No);  // another machine has its own count
    EXPECT_EQ(f.check("10.0.0.2", "sesame"), Pass);
    EXPECT_EQ(f.check("10.0.0.2", "wrong"), No);  // the count starts again
    f.now += 500ms;
    EXPECT_EQ(f.check("10.0.0.2", "wrong"), No);
}

TEST(PasswordCheck, MissingHeaderEmptyPasswordAndEncodings) {
    Fixture f;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.check("10.0.0.2", std::nullopt), No);
        EXPECT_EQ(f.check("10.0.0.2", ""), No);
    }
    EXPECT_EQ(f.failures.size(), 0u);
    EXPECT_EQ(f.check("10.0.0.2", "sesam"), No);
    f.now += 1s;
    EXPECT_EQ(f.check("10.0.0.2", "sesame!"), No);
    f.now += 2s;

    f.password.set("caf\xC3\xA9 %41");
    EXPECT_EQ(f.check("10.0.0.4", "caf\xC3\xA9 %41"), Pass);
    EXPECT_EQ(f.check("10.0.0.4", "caf%C3%A9%20%2541"), Pass);

    f.password.set("");
    EXPECT_EQ(f.check("10.0.0.2", std::nullopt), Pass);
    EXPECT_EQ(f.check("10.0.0.2", "anything"), Pass);
}

// One wrong guess from each of `count` addresses other than the ones the tests name.
void fill(Fixture& f, int count) {
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(f.check("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), "x"), No);
    }
}

TEST(PasswordCheck, AFullTableStillCountsANewAddress) {
    Fixture f;
    fill(f, 1024);
    EXPECT_EQ(f.failures.size(), 1024u);
    f.now += 1s;
    EXPECT_EQ(f.check("10.9.9.9", "x"), No);
    EXPECT_EQ(f.check("10.9.9.9", "x"), Busy);
    f.now += 500ms;
    EXPECT_EQ(f.check("10.9.9.9", "x"), No);
    f.now += 999ms;
    EXPECT_EQ(f.check("10.9.9.9", "sesame"), Busy);  // second failure: 1 s
    EXPECT_EQ(f.failures.size(), 1024u);
    EXPECT_EQ(f.check("10.1.0.7", "x"), No);  // already known: counted as usual
    EXPECT_EQ(f.check("10.1.0.7", "x"), Busy);
    // Records whose lock-out ended ten minutes ago are still pruned first.
    f.now += 601s;
    EXPECT_EQ(f.check("10.9.9.8", "x"), No);
    EXPECT_LT(f.failures.size(), 3u);
}

TEST(PasswordCheck, AddressesPastAFullTableShareOneLockOut) {
    Fixture f;
    fill(f, 1024);
    f.now += 1s;  // every lock-out in the table has ended, but none long ago
    // Two thousand more addresses at once: the first guess of each is weighed, and from then on
    // they wait for one shared lock-out.
    const auto other = [](int i) { return "10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256); };
    int weighed = 0;
    for (int i = 0; i < 2000; ++i) weighed += f.check(other(i), "x") == No;
    EXPECT_GE(weighed, 1990) << "all but the few whose hashes meet one seen before";
    weighed = 0;
    for (int i = 0; i < 2000; ++i) weighed += f.check(other(i), "x") == No;
    EXPECT_EQ(weighed, 0) << "the second round waits for the shared lock-out";
    EXPECT_EQ(f.failures.size(), 1024u);
    EXPECT_EQ(f.check(other(5), "sesame"), Busy) << "a guesser's right password waits too";
    EXPECT_EQ(f.check("10.3.0.2", "sesame"), Pass) << "an address that never guessed wrong logs in";
    EXPECT_EQ(f.check("10.1.0.7", "x"), No) << "an address the table holds keeps its own count";
    f.now += 5s;  // the cap of the shared lock-out
    EXPECT_EQ(f.check(other(7), "x"), No) << "one guess of them all once it ended";
    EXPECT_EQ(f.check(other(8), "x"), Busy);
}

TEST(RemoteLogins, ATokenStandsForThePasswordItWasIssuedUnderAndTheLeastUsedGoesFirst) {
    RemoteLogins logins;
    EXPECT_FALSE(logins.issue("")) << "no password, nothing to stand for";
    const auto first = logins.issue("sesame");
    ASSERT_TRUE(first);
    const std::string_view offered[] = {"tolvane", *first};
    EXPECT_TRUE(logins.admits(offered, "sesame"));
    EXPECT_FALSE(logins.admits(std::span(offered, 1), "sesame"));
    EXPECT_FALSE(logins.admits({}, "sesame"));

    // Full: the token used least recently makes room; the first was just used.
    std::vector<std::string> later;
    for (std::size_t i = 1; i < login_limit; ++i) later.push_back(*logins.issue("sesame"));
    EXPECT_EQ(logins.size(), login_limit);
    EXPECT_TRUE(logins.admits(std::span(offered + 1, 1), "sesame"));
    const auto newest = logins.issue("sesame");
    EXPECT_EQ(logins.size(), login_limit);
    const std::string_view second[] = {later.front()};
    const std::string_view kept[] = {*first, *newest, later.back()};
    EXPECT_FALSE(logins.admits(second, "sesame"));
    for (const auto token : kept) EXPECT_TRUE(logins.admits(std::span(&token, 1), "sesame")) << token;

    // Another password ends them all, the old one coming back included.
    EXPECT_FALSE(logins.admits(std::span(offered + 1, 1), "open sesame"));
    EXPECT_FALSE(logins.admits(std::span(offered + 1, 1), "sesame"));
    EXPECT_EQ(logins.size(), 0u);
}

TEST(RemoteLogins, TokensAreReadFromTheCookieFields) {
    struct Case {
        std::vector<std::string_view> fields;
        std::vector<std::string_view> tokens;
    };
    const Case cases[] = {
        {{"tolvane_login=abc"}, {"abc"}},
        {{"theme=dark;tolvane_login=abc; x=1"}, {"abc"}},
        {{" tolvane_login=abc ;", "tolvane_login=def"}, {"abc", "def"}},
        {{"tolvane_loginx=abc; xtolvane_login=abc; tolvane_login="}, {}},
        {{"tolvane_login=1; tolvane_login=2; tolvane_login=3; tolvane_login=4; tolvane_login=5"}, {"1", "2", "3", "4"}},
        {{""}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(login_tokens(c.fields), c.tokens) << c.fields.front();
}

TEST(PasswordCheck, ConstantTimeCompareSeesLengthAndContent) {
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_FALSE(constant_time_equal("abc", "abcd"));
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
    EXPECT_FALSE(constant_time_equal("abc", std::string_view("ab\0", 3)));
    EXPECT_TRUE(constant_time_equal("", ""));
}

}  // namespace
}  // namespace tolvane::server
