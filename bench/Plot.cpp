/*
 * Turns benchmark rows that carry a sweep point into SVG charts, one file per sweep name. Usable
 * rows are grouped by sweep and sorted by x, then reshaped into series for two side-by-side
 * panels: the ratio to the direct client with its goal, and CPU per frame for both clients. Each
 * panel derives its axis ranges from its own points, and a small mapping class converts values to
 * SVG coordinates. The document is built in memory and written in one go.
 */
#include "bench/Plot.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "bench/Report.h"

namespace Bench {

namespace {

constexpr double panelWidth = 300;
constexpr double panelHeight = 190;
constexpr double marginLeft = 60;
constexpr double marginTop = 50;
constexpr double panelGap = 90;
constexpr double marginBottom = 60;

// One curve of a panel. The name is shown only when the panel holds more than one series.
struct Series {
    std::string name;
    std::string style;  // SVG stroke attributes
    std::vector<std::pair<double, double>> points;
};

// 4096 -> "4.1k", 26214400 -> "26.2M".
std::string compact(double value) {
    if (value >= 1e6) return formatNumber(value / 1e6) + "M";
    if (value >= 1e3) return formatNumber(value / 1e3) + "k";
    return formatNumber(value);
}

// 1, 2, 2.5 or 5 times a power of ten, at least `rough`.
double niceStep(double rough) {
    // Needs a positive argument because of the logarithm. For 30 the power is 10; 10, 20 and 25
    // are too small, so the result is 50. For 70 no listed step is enough and the result is 100.
    const double power = std::pow(10, std::floor(std::log10(rough)));
    for (double step : {1.0, 2.0, 2.5, 5.0}) {
        if (step * power >= rough) return step * power;
    }
    return 10 * power;
}

// Logarithmic x, linear or logarithmic y, inside one panel.
class Panel {
public:
    // The bounds are kept as base-10 logarithms for x, and for y when logY is set, so those values
    // must be positive.
    Panel(double left, double xMin, double xMax, double yMin, double yMax, bool logY)
        : left_(left), xMin_(std::log10(xMin)), xMax_(std::log10(xMax)), yMin_(yMin), yMax_(yMax), logY_(logY) {
        if (logY_) {
            yMin_ = std::log10(yMin);
            yMax_ = std::log10(yMax);
        }
        // An empty range would make x() or y() divide by zero. Adding 1 widens a logarithmic axis
        // by one decade.
        if (xMax_ <= xMin_) xMax_ = xMin_ + 1;
        if (yMax_ <= yMin_) yMax_ = yMin_ + 1;
    }
    // With left 60 and a range from 10 to 1000, the value 100 lies halfway, at 210.
    double x(double value) const { return left_ + (std::log10(value) - xMin_) / (xMax_ - xMin_) * panelWidth; }
    // SVG y grows downwards, so the offset is taken from the bottom edge: the minimum lands at 240
    // and the maximum at 50.
    double y(double value) const {
        const double v = logY_ ? std::log10(value) : value;
        return marginTop + panelHeight - (v - yMin_) / (yMax_ - yMin_) * panelHeight;
    }

private:
    double left_, xMin_, xMax_, yMin_, yMax_;
    bool logY_;
};

// Needs at least one point in the series, since the ranges come from dereferenced minima and
// maxima. A goal of 0 means no goal line.
void drawPanel(std::ostream& svg, double left, const std::string& title, const std::string& xName,
               const std::vector<Series>& series, bool logY, double goal) {
    std::vector<double> xs, ys;
    for (const Series& s : series) {
        for (const auto& [px, py] : s.points) {
            xs.push_back(px);
            ys.push_back(py);
        }
    }
    // The goal takes part in the range, so its line stays inside the frame even when the points
    // all lie below it.
    if (goal > 0) ys.push_back(goal);
    // Headroom above the highest value: a maximum of 1.0 gives an axis up to 1.15. A linear axis
    // starts at 0, while a logarithmic one can't and starts below the smallest value instead.
    const double yTop = *std::max_element(ys.begin(), ys.end()) * 1.15;
    const double yBottom = logY ? *std::min_element(ys.begin(), ys.end()) / 1.5 : 0;
    const Panel panel(left, *std::min_element(xs.begin(), xs.end()) / 1.3, *std::max_element(xs.begin(), xs.end()) * 1.3,
                      yBottom, yTop, logY);
    svg << "<text x=\"" << left + panelWidth / 2 << "\" y=\"" << marginTop - 14
        << "\" text-anchor=\"middle\" font-weight=\"bold\">" << title << "</text>\n";
    svg << "<rect x=\"" << left << "\" y=\"" << marginTop << "\" width=\"" << panelWidth << "\" height=\""
        << panelHeight << "\" fill=\"none\" stroke=\"#888\"/>\n";
    // y grid: about five even steps, or 1, 2 and 5 times the powers of ten on a log axis
    std::vector<double> ticks;
    if (logY) {
        // Starts at the power of ten at or below yBottom. A range from 3 to 60 visits decades 1
        // and 10 and keeps 5, 10, 20 and 50.
        for (double decade = std::pow(10, std::floor(std::log10(yBottom))); decade <= yTop; decade *= 10) {
            for (double step : {1.0, 2.0, 5.0}) {
                if (decade * step >= yBottom && decade * step <= yTop) ticks.push_back(decade * step);
            }
        }
    } else {
        // With yTop 1.15 the rough step 0.23 becomes 0.25, giving ticks at 0, 0.25, 0.5, 0.75 and
        // 1.
        for (double tick = 0; tick <= yTop; tick += niceStep(yTop / 5)) ticks.push_back(tick);
    }
    for (double tick : ticks) {
        svg << "<line x1=\"" << left << "\" x2=\"" << left + panelWidth << "\" y1=\"" << panel.y(tick) << "\" y2=\""
            << panel.y(tick) << "\" stroke=\"#ddd\"/>\n";
        svg << "<text x=\"" << left - 6 << "\" y=\"" << panel.y(tick) + 4 << "\" text-anchor=\"end\">"
            << formatNumber(tick) << "</text>\n";
    }
    // The x labels mark the measured values themselves. Series sharing an x would print its label
    // twice, and std::unique only removes neighbours, hence the sort.
    std::vector<double> sortedX = xs;
    std::sort(sortedX.begin(), sortedX.end());
    sortedX.erase(std::unique(sortedX.begin(), sortedX.end()), sortedX.end());
    for (double tick : sortedX) {
        svg << "<text x=\"" << panel.x(tick) << "\" y=\"" << marginTop + panelHeight + 16
            << "\" text-anchor=\"middle\">" << compact(tick) << "</text>\n";
    }
    svg << "<text x=\"" << left + panelWidth / 2 << "\" y=\"" << marginTop + panelHeight + 34
        << "\" text-anchor=\"middle\">" << xName << "</text>\n";
    if (goal > 0) {
        svg << "<line x1=\"" << left << "\" x2=\"" << left + panelWidth << "\" y1=\"" << panel.y(goal) << "\" y2=\""
            << panel.y(goal) << "\" stroke=\"#c00\" stroke-dasharray=\"6 4\"/>\n";
        svg << "<text x=\"" << left + panelWidth - 4 << "\" y=\"" << panel.y(goal) - 4
            << "\" text-anchor=\"end\" fill=\"#c00\">goal " << formatNumber(goal) << "</text>\n";
    }
    double legendY = marginTop + panelHeight + 50;
    for (const Series& s : series) {
        svg << "<polyline fill=\"none\" " << s.style << " points=\"";
        for (const auto& [px, py] : s.points) svg << panel.x(px) << "," << panel.y(py) << " ";
        svg << "\"/>\n";
        for (const auto& [px, py] : s.points) {
            svg << "<circle cx=\"" << panel.x(px) << "\" cy=\"" << panel.y(py) << "\" r=\"3\" " << s.style << "/>\n";
        }
        if (series.size() > 1) {
            svg << "<line x1=\"" << left << "\" x2=\"" << left + 24 << "\" y1=\"" << legendY - 4 << "\" y2=\""
                << legendY - 4 << "\" " << s.style << "/>\n";
            svg << "<text x=\"" << left + 30 << "\" y=\"" << legendY << "\">" << s.name << "</text>\n";
            legendY += 16;
        }
    }
}

// Expects a non-empty list in which each row has a sweep point. The title, axis name and goal come
// from the first row, so the rows of one sweep should agree on them.
void writePlot(const std::string& path, const std::vector<const Row*>& points) {
    const SweepPoint& first = *points.front()->sweep;
    Series ratio{"library / direct client", "stroke=\"#1f5fa8\" stroke-width=\"2\"", {}};
    Series cpu{"library", "stroke=\"#1f5fa8\" stroke-width=\"2\"", {}};
    Series directCpu{"direct client", "stroke=\"#555\" stroke-width=\"2\" stroke-dasharray=\"4 3\"", {}};
    for (const Row* row : points) {
        ratio.points.emplace_back(row->sweep->x, row->ratio());
        cpu.points.emplace_back(row->sweep->x, row->sweep->cpuPerFrame);
        directCpu.points.emplace_back(row->sweep->x, row->sweep->directCpuPerFrame);
    }
    // Works out to 770 by 330. The extra 30 in height leaves room for the legend, whose second
    // entry sits at y 306.
    const double width = marginLeft + 2 * panelWidth + panelGap + 20;
    const double height = marginTop + panelHeight + marginBottom + 30;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg << "<text x=\"" << marginLeft << "\" y=\"16\" font-size=\"13\">vantixcam-bench: " << first.title << "</text>\n";
    drawPanel(svg, marginLeft, "figure / limit (ratio)", first.xName, {ratio}, false, first.goalRatio);
    drawPanel(svg, marginLeft + panelWidth + panelGap, "CPU per frame, us (whole process)", first.xName,
              {cpu, directCpu}, true, 0);
    svg << "</svg>\n";
    std::ofstream file(path);
    file << svg.str();
    // Closing before the test flushes the stream, so a write that fails late is reported as well
    // as a failed open.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Returns the written paths in order of sweep name, as the map iterates. The map holds pointers
// into the caller's rows, which must stay unchanged during the call.
std::vector<std::string> writeSweepPlots(const std::string& directory, const std::vector<Row>& rows) {
    std::map<std::string, std::vector<const Row*>> sweeps;
    for (const Row& row : rows) {
        // A log axis needs positive values; a row that was not measured is left out.
        if (row.sweep && row.error.empty() && row.limit > 0 && row.sweep->cpuPerFrame > 0 &&
            row.sweep->directCpuPerFrame > 0) {
            sweeps[row.sweep->sweep].push_back(&row);
        }
    }
    std::vector<std::string> written;
    for (auto& [sweep, points] : sweeps) {
        // The polyline joins points in list order, so unsorted rows would make the curve double
        // back.
        std::sort(points.begin(), points.end(), [](const Row* a, const Row* b) { return a->sweep->x < b->sweep->x; });
        // The sweep name becomes the file name, as in rate-sweep.svg, and an existing file is
        // overwritten.
        const std::string path = directory + "/" + sweep + ".svg";
        writePlot(path, points);
        written.push_back(path);
    }
    return written;
}

}  // namespace Bench
