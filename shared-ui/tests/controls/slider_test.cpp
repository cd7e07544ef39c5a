// The slider: value and fill texts, the ceiling, mouse and touch geometry, drag state and the
// equal-ends scale that must not write NaN into the style.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "components/slider/slider.hpp"
#include "page_doubles.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;
using namespace controls_test;
using reactive::component;
using reactive::TestRenderer;

namespace {

SliderProps slider(double value, double min = 0, double max = 1, std::optional<double> limit = {}) {
    SliderProps p;
    p.value = value;
    p.min = min;
    p.max = max;
    p.limit = limit;
    return p;
}

reactive::FormData text(std::string value) {
    reactive::FormData f;
    f.value = std::move(value);
    return f;
}

// A slider whose reports are recorded (the owner does not pass them back) on a track 222 px wide
// at x 100: the thumb centre lies at 100 + 11 + 200 x fill.
struct Fader {
    std::vector<double> reports;
    TestRenderer r;
    explicit Fader(SliderProps props) : r(component(default_slider, with_reports(std::move(props)))) {
        r.set_client_rect(".slider-touch", {100, 0, 222, 30});
        r.dispatch(".slider-touch", "resize");
    }
    SliderProps with_reports(SliderProps props) {
        props.on_change = [this](double v) { reports.push_back(v); };
        return props;
    }
    std::string input() { return r.html_of("input"); }
};

}  // namespace

TEST(Slider, InputAttributesAndFill) {
    struct Case {
        SliderProps props;
        const char* html;
    };
    const Case cases[] = {
        {slider(0.5),
         R"(<input class="slider " type="range" min="0" max="1" step="any" value="0.5" style="--slider-fill: 50.0%">)"},
        {slider(0.375),
         R"(<input class="slider " type="range" min="0" max="1" step="any" value="0.375" style="--slider-fill: 37.5%">)"},
        // The thumb stands at the owner's value; only the fill stops at the ceiling.
        {slider(1, 0, 1, 0.8),
         R"(<input class="slider " type="range" min="0" max="1" step="any" value="1" style="--slider-fill: 80.0%">)"},
        // A ceiling above the scale is no ceiling.
        {slider(1, 0, 1, 1.5),
         R"(<input class="slider " type="range" min="0" max="1" step="any" value="1" style="--slider-fill: 100.0%">)"},
        {slider(-6, -60, 12),
         R"(<input class="slider " type="range" min="-60" max="12" step="any" value="-6" style="--slider-fill: 75.0%">)"},
        // Equal ends leave no scale: nothing is filled, and no NaN reaches the style.
        {slider(0.5, 0.5, 0.5),
         R"(<input class="slider " type="range" min="0.5" max="0.5" step="any" value="0.5" style="--slider-fill: 0.0%">)"},
        {slider(0, 0, 0),
         R"(<input class="slider " type="range" min="0" max="0" step="any" value="0" style="--slider-fill: 0.0%">)"},
    };
    for (const Case& c : cases) {
        TestRenderer r(component(default_slider, c.props));
        EXPECT_EQ(r.html_of("input"), c.html);
        EXPECT_EQ(r.html().rfind("<div class=\"slider-touch fill\"><input", 0), 0u) << r.html();
    }
}

TEST(Slider, GeometryOfTheTrack) {
    namespace g = slider_geometry;
    EXPECT_EQ(g::thumb_centre(222, 50), 111);
    EXPECT_EQ(g::thumb_centre(222, 0), 11);
    EXPECT_EQ(g::ceiling(slider(0, 0, 1, 0.8)), 0.8);
    EXPECT_EQ(g::ceiling(slider(0, 0, std::nan(""), 0.8)), 0.8);
    // Left of the track reports min, right of it the ceiling; a grab offset is kept.
    EXPECT_EQ(g::value_at(slider(0, -1, 1), 0, 0, 100, 222), -1);
    EXPECT_EQ(g::value_at(slider(0, 0, 1, 0.8), 900, 0, 100, 222), 0.8);
    EXPECT_EQ(g::value_at(slider(0), 100 + 11 + 50 + 20, 20, 100, 222), 0.25);
    // A track no wider than the thumb still maps without dividing by zero.
    EXPECT_EQ(g::value_at(slider(0), 100 + 11 + 5, 0, 100, 10), 1);
    EXPECT_EQ(g::value_at(slider(0, 2, 2), 150, 0, 100, 222), 2);
}

TEST(Slider, MousePressTakesTheThumbOnlyNearItsCentre) {
    Fader f(slider(0.5));  // thumb centre at 111 px in the input
    EXPECT_TRUE(f.r.dispatch("input", "pointerdown", pointer("mouse", 0, 111 + 15)));
    f.r.render();
    EXPECT_NE(f.input().find("class=\"slider \""), std::string::npos) << "a press beside the thumb starts no drag";

    EXPECT_FALSE(f.r.dispatch("input", "pointerdown", pointer("mouse", 0, 111 - 14)));
    f.r.render();
    EXPECT_NE(f.input().find("class=\"slider dragging\""), std::string::npos);

    // While dragging the slider shows its own value; reports stop at the ceiling of the render.
    f.r.dispatch("input", "input", text("0.75"));
    f.r.dispatch("input", "input", text("loud"));
    f.r.render();
    EXPECT_NE(f.input().find("value=\"0.75\" style=\"--slider-fill: 75.0%\""), std::string::npos) << f.input();
    EXPECT_EQ(f.reports, (std::vector<double>{0.75}));

    f.r.dispatch("input", "pointerup", pointer("mouse"));
    f.r.render();
    EXPECT_NE(f.input().find("class=\"slider \" type=\"range\" min=\"0\" max=\"1\" step=\"any\" value=\"0.5\""),
              std::string::npos)
        << "after the drag the owner's value shows again";
    ASSERT_EQ(f.r.page().scripts.size(), 1u);
    EXPECT_EQ(f.r.page().scripts[0],
              "if (document.activeElement && document.activeElement.type === 'range') document.activeElement.blur();");
}

TEST(Slider, InputReportsStopAtTheCeiling) {
    Fader f(slider(1, 0, 1, 0.8));
    f.r.dispatch("input", "input", text("1"));
    f.r.dispatch("input", "input", text("0.25"));
    EXPECT_EQ(f.reports, (std::vector<double>{0.8, 0.25}));
}

TEST(Slider, ATouchStartsADragWithin30PixelsAndKeepsItsOffset) {
    Fader f(slider(0.5));  // thumb centre at viewport x 211
    f.r.dispatch(".slider-touch", "pointerdown", pointer("touch", 211 + 31));
    f.r.dispatch(".slider-touch", "pointermove", pointer("touch", 300));
    EXPECT_TRUE(f.reports.empty()) << "31 px away starts no drag";
    f.r.dispatch(".slider-touch", "pointerup", pointer("touch"));

    f.r.dispatch(".slider-touch", "pointerdown", pointer("touch", 211 + 30));
    f.r.render();
    EXPECT_NE(f.input().find("class=\"slider dragging\""), std::string::npos);
    // Moving the finger 50 px moves the thumb 50 px (a quarter of the 200 px scale), not under it.
    f.r.dispatch(".slider-touch", "pointermove", pointer("touch", 211 + 30 + 50));
    f.r.dispatch(".slider-touch", "pointermove", pointer("pen", 0));
    f.r.dispatch(".slider-touch", "pointermove", pointer("touch", 1000));
    EXPECT_EQ(f.reports, (std::vector<double>{0.75, 0, 1}));
    f.r.dispatch(".slider-touch", "pointermove", pointer("mouse", 211));
    EXPECT_EQ(f.reports.size(), 3u) << "the touch area ignores the mouse";

    f.r.dispatch(".slider-touch", "pointercancel", pointer("touch"));
    f.r.dispatch(".slider-touch", "pointermove", pointer("touch", 211));
    EXPECT_EQ(f.reports.size(), 3u);
}

TEST(Slider, ATouchScreensWiderThumbWidensTheReachAndShortensTheScale) {
    Fader f(slider(0));
    f.r.page().script_result = "44";  // the page's --slider-thumb-width: thumb centre at x 122
    f.r.dispatch(".slider-touch", "pointerdown", pointer("touch", 122 + 42));
    f.r.dispatch(".slider-touch", "pointermove", pointer("touch", 300));
    EXPECT_TRUE(f.reports.empty()) << "20 px past the thumb's edge starts no drag";
    f.r.dispatch(".slider-touch", "pointerup", pointer("touch"));

    f.r.dispatch(".slider-touch", "pointerdown", pointer("touch", 122 + 41));
    // The scale is the track less the thumb: 178 px.
    f.r.dispatch(".slider-touch", "pointermove", pointer("touch", 122 + 41 + 89));
    EXPECT_EQ(f.reports, (std::vector<double>{0.5}));
}

TEST(Slider, ATouchReleasedBeforeItsMeasurementStartsNoDrag) {
    Fader f(slider(0.5));
    auto area = mount_pending(f.r, ".slider-touch");
    f.r.dispatch(".slider-touch", "pointerdown", pointer("touch", 211));
    f.r.dispatch(".slider-touch", "pointerup", pointer("touch"));
    ASSERT_EQ(area->requests(), 2u);  // the mount's measurement, then the press's
    area->answer(0, ClientRect{100, 0, 222, 30});
    area->answer(1, ClientRect{100, 0, 222, 30});
    f.r.render();
    EXPECT_NE(f.input().find("class=\"slider \""), std::string::npos);
}

TEST(Slider, APenPressOnTheInputDoesNotReachTheTouchArea) {
    Fader f(slider(0.5));
    // Beside the thumb: the input prevents it; the touch area must not start a drag of its own.
    EXPECT_TRUE(f.r.dispatch("input", "pointerdown", pointer("pen", 211 + 20, 111 + 20)));
    f.r.dispatch(".slider-touch", "pointermove", pointer("pen", 300));
    EXPECT_TRUE(f.reports.empty());
    // The same press by touch bubbles to the touch area, which takes it (20 px is within reach).
    f.r.dispatch("input", "pointerdown", pointer("touch", 211 + 20, 111 + 20));
    f.r.dispatch(".slider-touch", "pointermove", pointer("touch", 211 + 20));
    EXPECT_EQ(f.reports, (std::vector<double>{0.5}));
}
