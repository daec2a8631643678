#include "cli/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace taper {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr int default_width = 80;  // columns, when the terminal does not say
constexpr int bar_cells_max = 30;
constexpr int bar_cells_min = 10;

int terminalWidth(std::FILE* stream)
{
    winsize ws{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return default_width;
}

}  // namespace

std::string durationText(double seconds)
{
    if (!(seconds >= 0 && seconds < 3.6e6))
        return "?";
    const auto whole = static_cast<long long>(seconds);
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    auto two = [](long long v) {
        std::string digits = v < 10 ? "0" : "";
        digits += std::to_string(v);
        return digits;
    };
    return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s) : std::to_string(m) + ":" + two(s);
}

std::string ProgressBar::line(std::uint64_t done, std::uint64_t total, const std::string& unit,
                              double elapsedS, int width)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
    // "literal" + std::string temporaries.
    std::string counts = std::to_string(done);
    if (total > 0) {
        counts += '/';
        counts += std::to_string(total);
    }
    counts += ' ';
    counts += unit;
    counts += "  ";
    counts += durationText(elapsedS);
    counts += " elapsed";
    if (total > 0 && done > 0 && done < total) {
        counts += ", about ";
        counts += durationText(elapsedS * static_cast<double>(total - done) / static_cast<double>(done));
        counts += " left";
    }
    if (total == 0)
        return counts.substr(0, std::max(width, 0));

    // The bar takes what the longest counts leave (both numbers as long as
    // the total, an estimate), so that it keeps its length while it fills.
    const int widest = static_cast<int>(2 * std::to_string(total).size() + unit.size()) + 40;
    const int cells = std::clamp(width - widest, bar_cells_min, bar_cells_max);
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    const int filled = static_cast<int>(fraction * cells);  // 0..cells, fraction is finite
    std::string bar = "[";
    bar.append(filled, '#');
    bar.append(cells - filled, '.');
    bar += "] ";
    bar += counts;
    return bar.substr(0, std::max(width, 0));
}

ProgressBar::ProgressBar(std::FILE* s, std::uint64_t t, std::string u)
    : stream(s && isatty(fileno(s)) ? s : nullptr),
      total(t),
      unit(std::move(u)),
      start(std::chrono::steady_clock::now()),
      lastDraw(start)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(std::uint64_t d)
{
    done = d;
    if (!stream)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw >= redraw_interval || (total > 0 && done >= total)) {
        lastDraw = now;
        draw();
    }
}

void ProgressBar::finish()
{
    if (!stream)
        return;
    draw();
    std::fputc('\n', stream);
    std::fflush(stream);
    stream = nullptr;  // finished: nothing more is drawn
}

void ProgressBar::draw()
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One column short of the width, so that the cursor never wraps.
    const std::string text = line(done, total, unit, elapsed, terminalWidth(stream) - 1);
    std::fputc('\r', stream);
    std::fputs(text.c_str(), stream);
    std::fputs("\033[K", stream);  // clears what a longer line left
    std::fflush(stream);
}

} // namespace taper
