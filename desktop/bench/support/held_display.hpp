#pragma once
// A connection to the X display ($DISPLAY) held for as long as this object lives. Xvfb as
// xvfb-run starts it resets when its last client leaves and drops a client that connects
// meanwhile; a benchmark that starts a desk (and an xdotool) per case would see its next case's
// xdotool refused now and then ("Can't open display"), the more often the busier the machine.
// Held for the whole run, the display never loses its last client. Needs libX11.
#include <X11/Xlib.h>

namespace bench_support {

class HeldDisplay {
public:
    HeldDisplay() : display_(XOpenDisplay(nullptr)) {}
    ~HeldDisplay() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

private:
    Display* display_;
};

}  // namespace bench_support
