// The remote's output volumes on the test renderer: a slider per output that sends the output's
// volume and says it in dB, disabled (and silent) for an output without one, and a drag that never queues more than the newest
// value behind the request on the way.
#include <gtest/gtest.h>

#include "reactive/event_data.hpp"
#include "screen_harness.hpp"
#include "web_remote_ui/screens.hpp"

namespace pads_screen_test {
namespace {

struct Volumes : ScreenHarness {
    explicit Volumes(const RemoteSnapshot& s) : ScreenHarness(web_remote::ui::output_volumes, s) {}

    // Moves slider `index` to `value` as the range input reports it.
    void slide(std::size_t index, const char* value) {
        reactive::FormData form;
        form.value = value;
        r->dispatch(r->dom().query_all("input").at(index)->id, "input", form);
        r->render();
    }
    // "name|class|value|level" of each output row (the level its slider says).
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto* row : r->dom().query(".output-volumes")->children) {
            std::string name;
            std::string level;
            collect_text(*row->children.at(0), name);
            for (const auto* part : row->children.at(1)->children)
                if (part->attribute("class") && *part->attribute("class") == "slider-overlay-label db")
                    collect_text(*part, level);
            const auto* input = r->dom().query_all("input").at(out.size());
            out.push_back(name + "|" + *row->attribute("class") + "|" + *input->attribute("value") + "|" + level);
        }
        return out;
    }
};

RemoteSnapshot outputs() {
    RemoteSnapshot s;
    s.outputs = {{"o1", "Main", 0.8}, {"o2", "Monitors", std::nullopt}, {"o3", "Lobby", 0.25}};
    return s;
}

TEST(OutputVolumes, OneSliderPerOutputSendingItsVolumeAndNoneForAnOutputWithoutOne) {
    Volumes v(outputs());
    EXPECT_EQ(v.rows(), (std::vector<std::string>{"Main|horizontal row-height|0.8|-2 dB",
                                                  "Monitors|horizontal row-height disabled|0|",
                                                  "Lobby|horizontal row-height|0.25|-12 dB"}));
    v.slide(2, "0.5");
    v.slide(1, "0.5");
    EXPECT_EQ(v.desk.take(), std::vector<std::string>{"set_output_volume o3 0.5"});
}

TEST(OutputVolumes, ADragSendsTheNewestValueAfterTheRequestOnTheWay) {
    Volumes v(outputs());
    v.desk.hold = true;
    v.slide(0, "0.7");
    v.slide(0, "0.6");
    v.slide(0, "0.5");
    v.slide(2, "0.1");  // another output does not wait for the first
    EXPECT_EQ(v.desk.take(), (std::vector<std::string>{"set_output_volume o1 0.7", "set_output_volume o3 0.1"}));

    v.desk.waiting.at(0).send(204);
    v.r->render();
    EXPECT_EQ(v.desk.take(), std::vector<std::string>{"set_output_volume o1 0.5"});
    v.desk.waiting.at(2).send(204);
    v.r->render();
    EXPECT_TRUE(v.desk.take().empty()) << "nothing newer was left";

    // The screen goes while a value waits: it still reaches the desk.
    v.slide(0, "0.3");
    v.slide(0, "0.2");
    v.shown.write(false);
    v.r->render();
    v.desk.waiting.at(3).send(204);
    v.r->render();
    EXPECT_EQ(v.desk.take(), (std::vector<std::string>{"set_output_volume o1 0.3", "set_output_volume o1 0.2"}));
}

}  // namespace
}  // namespace pads_screen_test
