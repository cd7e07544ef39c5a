/*
 * Computes the window and the FFTW plan once in the constructor, so that transform() only
 * multiplies, executes and returns a view. Input and output share one buffer: each call overwrites
 * the spectrum of the one before.
 */
#include "engine/analytics/fft_plan.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

namespace tolvane::engine::analytics {

namespace {

// FFTW's planner is not thread-safe and two analyses run at once; executing a plan is.
std::mutex& planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

struct WindowedFft::Plan {
    fftwf_complex* buffer = nullptr;
    fftwf_plan plan = nullptr;
    ~Plan() {
        std::lock_guard lock(planner_mutex());
        if (plan) fftwf_destroy_plan(plan);
        if (buffer) fftwf_free(buffer);
    }
};

WindowedFft::WindowedFft(std::size_t size) : size_(size), window_(size), plan_(std::make_unique<Plan>()) {
    const float n = static_cast<float>(size);
    for (std::size_t j = 0; j < size; ++j) {
        // Dividing by n rather than n − 1 makes the window periodic: size 4 gives 0, 0.5, 1, 0.5.
        window_[j] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / n);
    }
    // If a step below throws, this local lock is released before plan_ is destroyed; ~Plan then
    // takes the same non-recursive mutex without deadlocking.
    std::lock_guard lock(planner_mutex());
    plan_->buffer = fftwf_alloc_complex(size);
    if (!plan_->buffer) throw std::bad_alloc();
    std::fill_n(reinterpret_cast<float*>(plan_->buffer), 2 * size, 0.0f);
    plan_->plan = fftwf_plan_dft_1d(static_cast<int>(size), plan_->buffer, plan_->buffer, FFTW_FORWARD, FFTW_ESTIMATE);
    if (!plan_->plan) throw std::bad_alloc();
}

// Defaulted here because Plan is incomplete in the header. A moved-from object has no plan, so
// transform() must not be called on it.
WindowedFft::WindowedFft(WindowedFft&&) noexcept = default;
WindowedFft& WindowedFft::operator=(WindowedFft&&) noexcept = default;
WindowedFft::~WindowedFft() = default;

std::span<const std::complex<float>> WindowedFft::transform(const float* samples) {
    auto* buffer = plan_->buffer;
    for (std::size_t j = 0; j < size_; ++j) {
        buffer[j][0] = samples[j] * window_[j];
        // The in-place transform left the last spectrum here, so the imaginary part must be
        // cleared each time.
        buffer[j][1] = 0.0f;
    }
    fftwf_execute(plan_->plan);
    // fftwf_complex is layout-compatible with std::complex<float>.
    return {reinterpret_cast<const std::complex<float>*>(buffer), size_};
}

}  // namespace tolvane::engine::analytics
