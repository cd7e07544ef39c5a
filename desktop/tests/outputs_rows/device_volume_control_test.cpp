// The device volume row over a double of the endpoint layer whose endpoints can be held: a held
// endpoint's calls wait until it is released, as a slow sound server's do.
#include "ui/components/outputs/device_volume_control.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "platform/testing/in_memory_endpoint_volume.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/blocking_pool.hpp"
#include "support/render_until.hpp"

namespace tolvane::ui::components::outputs {
namespace {

using namespace std::chrono_literals;

class HeldEndpoints final : public platform::EndpointVolume {
public:
    explicit HeldEndpoints(std::map<std::string, double, std::less<>> levels) { inner_.levels = std::move(levels); }

    std::optional<double> read_volume(std::string_view id) override {
        std::unique_lock lock(mutex_);
        wait_released(lock, id);
        return inner_.read_volume(id);
    }
    bool set_volume(std::string_view id, double level) override {
        std::unique_lock lock(mutex_);
        ++running_sets_;
        wait_released(lock, id);
        --running_sets_;
        sets_.push_back(level);
        return inner_.set_volume(id, level);
    }

    void hold(std::string id) {
        std::lock_guard lock(mutex_);
        held_.insert(std::move(id));
    }
    void release_all() {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        released_.notify_all();
    }
    int running_sets() {
        std::lock_guard lock(mutex_);
        return running_sets_;
    }
    std::vector<double> sets() {
        std::lock_guard lock(mutex_);
        return sets_;
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return inner_.calls;
    }

private:
    void wait_released(std::unique_lock<std::mutex>& lock, std::string_view id) {
        released_.wait(lock, [&] { return !held_.contains(std::string(id)); });
    }
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
    platform::InMemoryEndpointVolume inner_;
    int running_sets_ = 0;
    std::vector<double> sets_;
};

// A parent whose signals choose the row's output and whether it is shown at all.
struct HostProps {
    reactive::Signal<DeviceVolumeProps> output;
    reactive::Signal<bool> shown;
    friend bool operator==(const HostProps&, const HostProps&) = default;
};

reactive::Element host(const HostProps& props) {
    auto root = reactive::el("div").cls("form");
    if (props.shown.read()) root.child(reactive::component(device_volume_control, props.output.read()));
    return root;
}

class DeviceVolumeRow : public testing::Test {
protected:
    explicit DeviceVolumeRow(DeviceVolumeProps first = {"WASAPI", "wasapi:out0"})
        : output_(std::move(first)),
          renderer_(reactive::component(host, HostProps{output_, shown_}), [this](reactive::VirtualDom& dom) {
              dom.provide_root_context(source_);
          }) {
        renderer_.executor().set_blocking_pool(&pool_);
    }
    ~DeviceVolumeRow() override {
        endpoints_->release_all();
        shown_.write(false);
        renderer_.render();
    }

    template <class Done>
    void drive_until(Done done) {
        test_support::render_until(renderer_, done);
    }
    void drive_for(std::chrono::milliseconds span) { test_support::render_for(renderer_, span); }

    // "0.25" or "0.25 dimmed": the slider's value and whether both cells are dimmed.
    std::string shown() {
        const auto* label = renderer_.dom().query("div.label");
        const auto* control = renderer_.dom().query("div.horizontal");
        const auto* slider = renderer_.dom().query("input");
        if (!label || !control || !slider) return "missing";
        const bool dimmed = *label->attribute("class") == "label disabled";
        EXPECT_EQ(*control->attribute("class"), dimmed ? "horizontal disabled" : "horizontal");
        return *slider->attribute("value") + (dimmed ? " dimmed" : "");
    }
    void move_slider(double value) {
        renderer_.dispatch("input", "input", reactive::FormData{std::to_string(value), {}, std::nullopt});
        renderer_.render();
    }

    std::shared_ptr<HeldEndpoints> endpoints_ =
        std::make_shared<HeldEndpoints>(std::map<std::string, double, std::less<>>{{"out0", 0.25}, {"out1", 0.75}});
    // What the rows see, with the levels they remember.
    DeviceVolumeEndpoints source_{endpoints_};
    runtime::BlockingPool pool_{4};
    reactive::Signal<DeviceVolumeProps> output_;
    reactive::Signal<bool> shown_{true};
    reactive::TestRenderer renderer_;
};

TEST_F(DeviceVolumeRow, ShowsTheEndpointLevelOnlyForSystemDevices) {
    EXPECT_EQ(shown(), "0 dimmed") << "nothing is known before the read";
    drive_until([&] { return shown() == "0.25"; });
    EXPECT_EQ(shown(), "0.25");

    const struct {
        DeviceVolumeProps output;
        std::string expected;
    } cases[] = {
        {{"wasapi", "wasapi:out1"}, "0.75"},     // the host in any letter case
        {{"WASAPI", "out0"}, "0.25"},            // a device text without a host part is used whole
        {{"WASAPI", "wasapi:gone"}, "0 dimmed"}, // no such endpoint
        {{"ASIO", "asio:out0"}, "0 dimmed"},
        {{"Orrin Link", "00112233-4455-6677-8899-aabbccddeeff"}, "0 dimmed"},
        {{"", ""}, "0 dimmed"},
    };
    for (const auto& c : cases) {
        // Through another output first, and with a level remembered for this one that no read gives,
        // so each case's read is seen to replace what the row shows before it answers.
        output_.write({"WASAPI", "wasapi:out0"});
        drive_until([&] { return shown() == "0.25"; });
        source_.known->by_output[{c.output.output_type, c.output.device}] = 0.5;
        output_.write(c.output);
        renderer_.render();  // the page leaves the other output's level before any comparison
        drive_until([&] { return shown() == c.expected; });
        EXPECT_EQ(shown(), c.expected) << c.output.output_type << " " << c.output.device;
    }
}

TEST_F(DeviceVolumeRow, TenChangesDuringAWriteGiveOneMoreWriteWithTheTenth) {
    drive_until([&] { return shown() == "0.25"; });
    endpoints_->hold("out0");
    move_slider(0.5);
    // No timer stands before the first write: the clock of the row's tasks never moves here.
    drive_until([&] { return endpoints_->running_sets() == 1; });
    ASSERT_EQ(endpoints_->running_sets(), 1);
    for (int i = 1; i <= 10; ++i) move_slider(0.5 + i / 100.0);
    EXPECT_EQ(shown(), "0.6") << "the slider follows at once";

    endpoints_->release_all();
    drive_until([&] { return endpoints_->sets().size() == 2; });
    drive_for(50ms);
    EXPECT_EQ(endpoints_->sets(), (std::vector<double>{0.5, 0.6}));
    EXPECT_EQ(shown(), "0.6");
}

TEST_F(DeviceVolumeRow, APendingReadForThePreviousOutputIsNeverShown) {
    endpoints_->hold("out0");
    drive_for(20ms);
    output_.write({"WASAPI", "wasapi:out1"});
    drive_until([&] { return shown() == "0.75"; });
    EXPECT_EQ(shown(), "0.75");
    endpoints_->release_all();
    drive_until([&] { return endpoints_->calls() == 2; });
    drive_for(50ms);
    EXPECT_EQ(shown(), "0.75");
}

TEST_F(DeviceVolumeRow, ARemovedRowLetsItsRunningWriteFinishAndWritesNothingMore) {
    drive_until([&] { return shown() == "0.25"; });
    endpoints_->hold("out0");
    move_slider(0.4);
    drive_until([&] { return endpoints_->running_sets() == 1; });
    move_slider(0.9);  // waiting behind the running write when the row goes
    shown_.write(false);
    renderer_.render();
    endpoints_->release_all();
    drive_until([&] { return endpoints_->sets().size() == 1; });
    drive_for(50ms);
    EXPECT_EQ(endpoints_->sets(), std::vector<double>{0.4});
}

// A form shown again (a Settings tab switch, the window reopened) shows its output's level at once,
// the one last read or set, while its own read is still under way; the read then corrects it.
TEST_F(DeviceVolumeRow, ARowShownAgainStartsFromTheLevelLastReadOrSetForItsOutput) {
    drive_until([&] { return shown() == "0.25"; });
    const auto show_again = [&] {
        shown_.write(false);
        renderer_.render();
        shown_.write(true);
        renderer_.render();
    };
    endpoints_->hold("out0");
    endpoints_->hold("out1");
    show_again();
    EXPECT_EQ(shown(), "0.25") << "the level read before";
    move_slider(0.6);
    show_again();
    EXPECT_EQ(shown(), "0.6") << "the level set last, though its write still waits";
    output_.write({"WASAPI", "wasapi:out1"});
    drive_for(20ms);
    EXPECT_EQ(shown(), "0 dimmed") << "another output starts from nothing known, not from this one's level";

    endpoints_->release_all();
    drive_until([&] { return endpoints_->sets().size() == 1 && shown() == "0.75"; });
    ASSERT_TRUE(endpoints_->set_volume("out0", 0.1)) << "the system's level changes while the row shows another";
    endpoints_->hold("out0");
    output_.write({"WASAPI", "wasapi:out0"});
    drive_for(20ms);
    EXPECT_EQ(shown(), "0.6") << "the level set last for it, while its read waits";
    endpoints_->release_all();
    drive_until([&] { return shown() == "0.1"; });
    EXPECT_EQ(shown(), "0.1") << "the row's own read corrects it";
}

}  // namespace
}  // namespace tolvane::ui::components::outputs
