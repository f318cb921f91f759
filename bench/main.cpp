// vantixcam-bench: measures the library through its exports on the simulated
// camera, each figure beside the machine's own limit measured in the same
// run. Prints one table, writes it as JSON and draws the sweeps as SVG plots
// next to the JSON file. Never asserts: a row that cannot be measured says why.
//
// Usage: vantixcam-bench [--json FILE] [--list] [ROW-KEY...]
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/Clock.h"
#include "bench/LiveCamera.h"
#include "bench/Plot.h"
#include "bench/Report.h"
#include "bench/Rows.h"
#include "sim/SimClient.h"

namespace {

// Counted per row, since each arm() starts it afresh.
constexpr auto rowTimeLimit = std::chrono::seconds(90);

// Ends the process when one row runs far beyond its budget: a benchmark that
// hangs tells nothing.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    // Sets the flag under the lock so that the waiting thread cannot miss it, then joins; the
    // members must outlive that thread.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Replaces the previous row's name and deadline; the notification makes the thread wait on the
    // new one.
    void arm(const std::string& what) {
        std::lock_guard lock(mutex_);
        what_ = what;
        deadline_ = std::chrono::steady_clock::now() + rowTimeLimit;
        changed_.notify_all();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!finished_) {
            // Before the first arm() there is no deadline, so wait for a notification alone.
            if (what_.empty()) {
                changed_.wait(lock);
                continue;
            }
            // A timeout alone is not enough: arm() may have moved the deadline before the lock was
            // taken again, so the clock is compared with the current one.
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && !finished_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "vantixcam-bench: %s did not finish within %lld s; giving up\n", what_.c_str(),
                             static_cast<long long>(rowTimeLimit.count()));
                std::fflush(stdout);
                // Ends the process without destructors or exit handlers, which could block on the
                // stuck row. It does not flush streams either, hence the fflush above.
                std::_Exit(3);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    std::chrono::steady_clock::time_point deadline_;
    bool finished_ = false;
    // Declared last, so the mutex, the condition and the flag exist before the thread starts using
    // them.
    std::thread thread_;
};

int usage() {
    std::fprintf(stderr, "usage: vantixcam-bench [--json FILE] [--list] [ROW-KEY...]\n");
    return 2;
}

}  // namespace

// Returns 0 on success, 1 when the setup or an output fails and 2 for bad arguments; the watchdog
// exits with 3. A row that throws does not change the status.
int main(int argc, char** argv) {
    std::string jsonPath = "bench.json";
    std::vector<std::string> selected;
    const std::vector<Bench::RowSpec> rows = Bench::allRows();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A trailing --json without a file name falls through to the usage message.
        if (argument == "--json" && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (argument == "--list") {
            for (const auto& row : rows) std::printf("%s\n", row.key.c_str());
            return 0;
        } else if (!argument.empty() && argument[0] == '-') {
            return usage();
        } else {
            bool known = false;
            for (const auto& row : rows) known = known || row.key == argument;
            if (!known) {
                std::fprintf(stderr, "vantixcam-bench: unknown row %s (--list shows them)\n", argument.c_str());
                return 2;
            }
            // Only a filter: rows run in table order, and a key given twice still runs once.
            selected.push_back(argument);
        }
    }

    std::vector<Bench::Row> results;
    // Read before the simulator client exists, so the run's own work is not in it.
    const std::string loadBefore = Bench::loadAverages();
    try {
        SimCti::Client sim;
        // Declared after sim, so it is destroyed first and still guards nothing but the loop's
        // work.
        Watchdog watchdog;
        const int64_t start = Bench::nowNanoseconds();
        for (const auto& entry : rows) {
            bool wanted = selected.empty();
            for (const auto& key : selected) wanted = wanted || key == entry.key;
            if (!wanted) continue;
            std::fprintf(stderr, "measuring %s ...\n", entry.key.c_str());
            // Armed before the preparation, so a hang there counts against the row too.
            watchdog.arm(entry.key);
            Bench::prepareEnvironment(sim.path());
            sim.command("log reset");
            sim.command("traces reset");
            // Caught per row, so one failure becomes an error row and the remaining rows still
            // run.
            try {
                results.push_back(entry.measure(sim));
            } catch (const std::exception& error) {
                Bench::Row failed;
                failed.key = failed.title = entry.key;
                failed.error = error.what();
                results.push_back(failed);
            }
        }
        std::fprintf(stderr, "all rows measured in %.1f s\n", Bench::secondsSince(start));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantixcam-bench: %s\n", error.what());
        return 1;
    }

    Bench::Machine machine = Bench::describeMachine();
    machine.loadBefore = loadBefore;
    Bench::printTable(std::cout, machine, results);
    std::ofstream json(jsonPath);
    Bench::writeJson(json, machine, results);
    // Closing flushes the buffer, so the check below also sees errors from the last write.
    json.close();
    if (!json) {
        std::fprintf(stderr, "vantixcam-bench: cannot write %s\n", jsonPath.c_str());
        return 1;
    }
    std::cout << "JSON written to " << jsonPath << "\n";
    try {
        const std::filesystem::path folder = std::filesystem::path(jsonPath).parent_path();
        // A bare file name such as "bench.json" has an empty parent path, so the plots go to the
        // current directory.
        for (const std::string& plot : Bench::writeSweepPlots(folder.empty() ? "." : folder.string(), results)) {
            std::cout << "plot written to " << plot << "\n";
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantixcam-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
