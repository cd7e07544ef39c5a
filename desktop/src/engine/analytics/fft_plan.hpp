#pragma once
// WindowedFft: a forward complex FFT of a fixed size (FFTW, single precision) with its periodic
// Hann window, for every analysis that needs a spectrum (tempo and key, the EQ window's live
// spectrum). FFTW's planner is not thread-safe, so plans are made and destroyed only here, under
// one process-wide lock; executing a plan is safe on any thread. Each object owns its plan and
// buffer and is used by one thread at a time. Planning happens in the constructor, never later:
// transform() neither locks nor allocates.
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tolvane::engine::analytics {

// An unscaled forward complex transform of a fixed size with its periodic Hann window.
class WindowedFft {
public:
    explicit WindowedFft(std::size_t size);
    WindowedFft(WindowedFft&&) noexcept;
    WindowedFft& operator=(WindowedFft&&) noexcept;
    ~WindowedFft();

    std::size_t size() const noexcept { return size_; }
    // Windows `samples` (size() of them) and transforms them; the spectrum stays valid until the
    // next call.
    std::span<const std::complex<float>> transform(const float* samples);

private:
    struct Plan;
    std::size_t size_ = 0;
    std::vector<float> window_;
    std::unique_ptr<Plan> plan_;
};

}  // namespace tolvane::engine::analytics
