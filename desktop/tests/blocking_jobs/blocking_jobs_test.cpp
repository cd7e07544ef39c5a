/*
 * Runs the engine's blocking jobs on a real pool of two threads, with files and symbolic links in
 * a temporary folder. A job is awaited in a coroutine on the UI executor and its result comes back
 * as an optional, empty if the job threw. The tests also cover a value handed over to be destroyed
 * in the background, and both helpers on an executor that has no pool. The pool must be set on the
 * executor before a job is started.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "engine/blocking_jobs.hpp"
#include "runtime/executor.hpp"

namespace fs = std::filesystem;
using tolvane::engine::PathSet;

namespace {

struct BlockingJobsTest : ::testing::Test {
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("tolvane-blocking-" + std::to_string(::getpid()));
    // Declared before the executor, so it is destroyed after it; the executor keeps a pointer to
    // this pool.
    runtime::BlockingPool pool{2};
    runtime::UiExecutor ex;
    BlockingJobsTest() {
        fs::create_directories(dir / "folder");
        std::ofstream(dir / "present.wav") << "RIFF";
        fs::create_symlink(dir / "present.wav", dir / "link.wav");
        // The target is not created anywhere, so this link exists but leads to nothing.
        fs::create_symlink(dir / "gone.wav", dir / "dangling.wav");
        ex.set_blocking_pool(&pool);
    }
    ~BlockingJobsTest() override { fs::remove_all(dir); }

    // Runs `task` on the executor until it ends.
    template <class T>
    T run(runtime::Task<T> task) {
        // An optional, so that T needs no default constructor.
        std::optional<T> out;
        // The lambda takes everything as parameters and captures nothing: the lambda object is
        // gone after this statement while the coroutine lives on, so captures would dangle. The
        // references stay valid because run() waits here until the coroutine has ended.
        auto h = ex.spawn([](runtime::Task<T> t, std::optional<T>& o, runtime::UiExecutor& e) -> runtime::Task<void> {
            o.emplace(co_await std::move(t));
            e.stop();
        }(std::move(task), out, ex));
        ex.run();
        return std::move(*out);
    }
    std::string p(const char* name) const { return (dir / name).string(); }
};

TEST_F(BlockingJobsTest, MissingFilesKeepsWhatIsNotARegularFile) {
    // A link counts as what it points to, so link.wav is dropped from the result like present.wav.
    // The folder exists but is no regular file and is kept, as is the empty path.
    PathSet input{p("present.wav"), p("link.wav"), p("absent.wav"), p("folder"), p("dangling.wav"),
                  p("absent-folder/x.wav"), ""};
    auto result = run(tolvane::engine::run_blocking([input] { return tolvane::engine::missing_files(input); }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (PathSet{p("absent.wav"), p("folder"), p("dangling.wav"), p("absent-folder/x.wav"), ""}));
    EXPECT_TRUE(tolvane::engine::missing_files({}).empty());
}

TEST_F(BlockingJobsTest, JobRunsOffTheCallingThreadAndAFailureGivesNone) {
    const auto caller = std::this_thread::get_id();
    auto worker = run(tolvane::engine::run_blocking([] { return std::this_thread::get_id(); }));
    ASSERT_TRUE(worker.has_value());
    EXPECT_NE(*worker, caller);
    // The exception does not reach the awaiting coroutine; it turns into an empty optional.
    auto failed = run(tolvane::engine::run_blocking([]() -> PathSet { throw std::runtime_error("share gone"); }));
    EXPECT_FALSE(failed.has_value());
}

TEST_F(BlockingJobsTest, WithoutAPoolItIsAProgrammingError) {
    runtime::UiExecutor bare;
    bool threw = false;
    // spawn_now runs the coroutine at once on this thread, so the flag can be checked without
    // running the executor's loop.
    auto h = bare.spawn_now([](bool& t) -> runtime::Task<void> {
        try {
            (void)co_await tolvane::engine::run_blocking([] { return 1; });
        } catch (const std::logic_error&) {
            t = true;
        }
    }(threw));
    EXPECT_TRUE(threw);
}

// Records the thread that destroys it; a moved-from one records nothing.
struct FreedOn {
    std::promise<std::thread::id>* freed;
    explicit FreedOn(std::promise<std::thread::id>& p) : freed(&p) {}
    // The source gives up its pointer, so of all the objects a value is moved through only the
    // last reports. A second set_value would throw inside a destructor and end the program.
    FreedOn(FreedOn&& other) noexcept : freed(std::exchange(other.freed, nullptr)) {}
    FreedOn& operator=(FreedOn&&) = delete;
    ~FreedOn() {
        if (freed) freed->set_value(std::this_thread::get_id());
    }
};

TEST_F(BlockingJobsTest, AReleasedValueIsFreedOnThePoolOrAtOnceWithoutOne) {
    const auto caller = std::this_thread::get_id();
    std::promise<std::thread::id> pooled;
    auto on_pool = pooled.get_future();
    // Returns a dummy int because run() stores its result in an optional, and an optional of void
    // does not exist.
    run([](std::promise<std::thread::id>& p) -> runtime::Task<int> {
        tolvane::engine::release_in_background(FreedOn(p));
        co_return 0;
    }(pooled));
    // The wait has a bound, so a value that is not freed fails the test instead of hanging it.
    ASSERT_EQ(on_pool.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(on_pool.get(), caller);

    runtime::UiExecutor bare;
    std::promise<std::thread::id> direct;
    auto at_once = direct.get_future();
    auto h = bare.spawn_now([](std::promise<std::thread::id>& p) -> runtime::Task<void> {
        tolvane::engine::release_in_background(FreedOn(p));
        co_return;
    }(direct));
    // A wait of zero seconds: with no pool the value must already be gone when spawn_now returns.
    ASSERT_EQ(at_once.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(at_once.get(), caller);
}

}  // namespace
