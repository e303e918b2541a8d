// Argument numbers and the progress bar of the command-line tools.
#include "tool_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int PROGRESS_WIDTH = 30;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(100);
}  // namespace

bool parseNumber(const std::string& text, double& value) {
    // strtod also reads hexadecimal ("0x1F40"), "inf" and "nan": only the
    // characters of a plain decimal number get that far.
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

ProgressBar makeProgressBar() {
    return {isatty(STDERR_FILENO) != 0, {}, 0};
}

bool progressDue(const ProgressBar& progress) {
    return progress.shown && std::chrono::steady_clock::now() - progress.last >= PROGRESS_INTERVAL;
}

void showProgress(ProgressBar& progress, double fraction, const std::string& detail, bool final) {
    if (!progress.shown) return;
    const auto now = std::chrono::steady_clock::now();
    // The final draw skips the interval, so the closing state and its newline are not lost to a
    // redraw just before.
    if (!final && now - progress.last < PROGRESS_INTERVAL) return;
    progress.last = now;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Rounds down, so the bar fills only at 1: 0.99 gives 29 of 30.
    const int filled = static_cast<int>(fraction * PROGRESS_WIDTH);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(PROGRESS_WIDTH, '.');
    char text[128];
    const int length = std::snprintf(text, sizeof text, "[%s] %3d%%  %s", bar.c_str(),
                                     static_cast<int>(fraction * 100), detail.c_str());
    // snprintf returns the untruncated length, or a negative on error; the clamp to 0..127 keeps
    // width to what text can hold.
    const size_t width = std::min(static_cast<size_t>(std::max(length, 0)), sizeof text - 1);
    // Spaces over what a longer line before left ("100%  dones").
    std::fprintf(stderr, "\r%s%*s", text,
                 static_cast<int>(progress.width - std::min(progress.width, width)), "");
    progress.width = width;
    if (final) std::fputc('\n', stderr);
    std::fflush(stderr);
}
