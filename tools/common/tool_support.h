// Small pieces the command-line tools share: reading numbers from arguments
// and a progress bar on standard error.
#pragma once

#include <chrono>
#include <string>

// A finite decimal number that fills the whole text ("2.5", "-1", "1e3").
bool parseNumber(const std::string& text, double& value);

struct ProgressBar {
    bool shown;  // only on a terminal
    std::chrono::steady_clock::time_point last;
    size_t width;  // characters of the line drawn last, cleared by the next
};

// A bar that draws itself only when standard error is a terminal.
ProgressBar makeProgressBar();

// Whether a redraw is due, so that a caller working in small steps builds its
// detail text only then.
bool progressDue(const ProgressBar& progress);

// Redraws the bar at fraction (0..1) with a short detail text, at most ten
// times a second; final draws it whole and ends the line.
void showProgress(ProgressBar& progress, double fraction, const std::string& detail, bool final);
