// The manager's own desktop switch beside the program's ways of showing another screen.
#include "bench/methods.h"
#include "bench/words.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/methodsession.h"

namespace tav::bench {

namespace {

using namespace methods;

// Reads the arguments as pairs of option and value, starting with --methods itself, whose value is
// the list of managers. A last argument without a value is left unread, so a bare --methods runs
// the default managers. A mistake is said on stderr and gives nullopt.
std::optional<Options> Parse(int argc, char** argv) {
    Options o;
#ifdef TAVRINTH_BINARY
    o.program = TAVRINTH_BINARY;
#endif
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--methods") {
            o.managers = Split(value, ',');
        } else if (key == "--counts") {
            // The numbers given replace the default counts rather than adding to them.
            o.counts.clear();
            for (const std::string& w : Split(value, ',')) {
                o.counts.push_back(std::atoi(w.c_str()));
            }
        } else if (key == "--ways") {
            o.ways = Split(value, ',');
        } else if (key == "--layouts") {
            o.layouts = Split(value, ',');
        } else if (key == "--rounds") {
            // Zero, a negative number or text that is no number becomes 1, so every row gets at
            // least one round.
            o.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--switches") {
            o.switches = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--program") {
            o.program = value;
        } else {
            std::fprintf(stderr, "bench: unknown option %s\n", key.c_str());
            return std::nullopt;
        }
    }
    // Session dereferences the result of ManagerCommand without testing it, so an unknown name has
    // to be stopped here.
    for (const std::string& m : o.managers) {
        if (!ManagerCommand(m)) {
            std::fprintf(stderr, "bench: no command for the manager %s\n", m.c_str());
            return std::nullopt;
        }
    }
    // Session takes every way but wmctrl for the program's and hands the word on in TAVRINTH_HIDE,
    // so only the known words may get through.
    for (const std::string& w : o.ways) {
        if (w != "wmctrl" && w != "desktops" && w != "desktop") {
            std::fprintf(stderr, "bench: %s is not wmctrl, desktops or desktop\n", w.c_str());
            return std::nullopt;
        }
    }
    return o;
}

// Rounds to whole milliseconds with a space between: 12.4 and 13.6 become "12 14". No values give
// an empty string.
std::string Each(const std::vector<double>& v) {
    std::string s;
    for (const double d : v) {
        char one[24];
        std::snprintf(one, sizeof one, "%s%.0f", s.empty() ? "" : " ", d);
        s += one;
    }
    return s;
}

// The list is empty when a session's preparation failed, because Measure then returns before it
// counts any states; the table shows "-" for it.
std::string States(const std::vector<int>& v) {
    std::string s;
    for (const int d : v) {
        s += (s.empty() ? "" : " ") + std::to_string(d);
    }
    return s.empty() ? "-" : s;
}

}  // namespace

// Returns 2 for a bad command line and 1 when a session cannot start or a measurement failed. A
// session that cannot start ends the run at once, without the table; a failed measurement is only
// counted and the run goes on.
int RunMethodBench(int argc, char** argv) {
    const std::optional<Options> options = Parse(argc, argv);
    if (!options) {
        return 2;
    }
    const Options& o = *options;
    struct Row {
        std::string manager;
        int n;
        Layout layout;
        // The samples of all rounds pooled by way: 3 rounds of 3 switches give up to 9 away times.
        std::map<std::string, Figures> byWay;
        // Each round's median away of a way over the manager's own, in the round's order.
        std::map<std::string, std::vector<double>> ratios;
    };
    std::vector<Row> rows;
    int failures = 0;
    for (const std::string& manager : o.managers) {
        for (const int n : o.counts) {
            for (const Layout layout : {Layout::Spread, Layout::AllHome}) {
                // The word --layouts uses for this layout; the report prints the longer Name
                // instead.
                const char* word = layout == Layout::Spread ? "spread" : "all";
                if (std::find(o.layouts.begin(), o.layouts.end(), word) == o.layouts.end()) {
                    continue;
                }
                Row row{manager, n, layout, {}, {}};
                // Every way runs once within a round, so a round's ratio compares times taken
                // close together.
                for (int round = 0; round < o.rounds; ++round) {
                    std::map<std::string, double> away;
                    for (const std::string& way : o.ways) {
                        std::fflush(stdout);  // the fixture forks
                        // Each way gets a server and manager of its own, torn down at the end of
                        // this pass before the next way starts.
                        Session s(o, manager, n, layout, way);
                        if (!s.Ready()) {
                            return 1;
                        }
                        const Figures f = s.Measure();
                        // Counts the session once however many of its switches failed; the times
                        // that did land are still appended below.
                        failures += f.ok ? 0 : 1;
                        away[way] = Median(f.away);
                        Append(row.byWay[way], f);
                        std::fprintf(stderr, "bench: %s N=%d %s, round %d, %s: away %s, back %s\n",
                                     manager.c_str(), n, Name(layout), round + 1, way.c_str(),
                                     Each(f.away).c_str(), Each(f.back).c_str());
                    }
                    // Runs only after all ways of the round are in, since wmctrl may stand
                    // anywhere in --ways. With wmctrl at 40 ms and desktop at 50 ms the round adds
                    // 1.25 for desktop. Without a wmctrl time above zero nothing is added, which
                    // also avoids a division by zero.
                    for (const auto& [way, ms] : away) {
                        if (away.count("wmctrl") != 0 && away["wmctrl"] > 0 && way != "wmctrl") {
                            row.ratios[way].push_back(ms / away["wmctrl"]);
                        }
                    }
                }
                rows.push_back(row);
            }
        }
    }
    std::printf("\n## Showing another screen under managers with desktops (ms, median)\n\n");
    std::printf(
        "| manager | N | switch | way | away | back | away / wmctrl -s, each round | display "
        "states away, back | list wide, drawn | start |\n");
    std::printf("|---|---:|---|---|---:|---:|---|---|---|---:|\n");
    for (const Row& r : rows) {
        for (const std::string& way : o.ways) {
            const auto it = r.byWay.find(way);
            if (it == r.byWay.end()) {
                continue;
            }
            const Figures& f = it->second;
            std::string ratios = "-";
            // The wmctrl way is the yardstick and has no ratios of its own, so its cell stays "-".
            if (const auto q = r.ratios.find(way); q != r.ratios.end()) {
                ratios.clear();
                for (const double d : q->second) {
                    char one[16];
                    std::snprintf(one, sizeof one, "%s%.2f", ratios.empty() ? "" : " ", d);
                    ratios += one;
                }
                // This is the median of the rounds' ratios, which can differ from the quotient of
                // the away columns. With one switch a round, wmctrl at 10, 20, 30 and desktop at
                // 20, 20, 45 give 2.00, 1.00 and 1.50, median 1.50, while both away medians are
                // 20.
                char median[32];
                std::snprintf(median, sizeof median, " (median %.2f)", Median(q->second));
                ratios += median;
            }
            std::string list = "-";
            // Only the program's ways in the all-at-home layout time the list. Both times are
            // pushed together, so testing one is enough.
            if (!f.listWide.empty()) {
                char l[48];
                std::snprintf(l, sizeof l, "%.0f, %.0f", Median(f.listWide), Median(f.listPainted));
                list = l;
            }
            const std::string way_name = way == "wmctrl" ? "wmctrl -s" : "hide=" + way;
            std::string started = "-";
            // Filled only for the desktops way with all windows at home, where they are open
            // before the program starts; one value a round, which includes the 2500 ms settling
            // time.
            if (!f.started.empty()) {
                started = Each(f.started);
            }
            std::printf("| %s | %d | %s | %s | %.1f | %.1f | %s | %s; %s | %s | %s |\n",
                        r.manager.c_str(), r.n, Name(r.layout), way_name.c_str(), Median(f.away),
                        Median(f.back), ratios.c_str(), States(f.statesAway).c_str(),
                        States(f.statesBack).c_str(), list.c_str(), started.c_str());
        }
    }
    // Puts the table out before the closing line on stderr when both go to the same place.
    std::fflush(stdout);
    if (failures != 0) {
        std::fprintf(stderr, "bench: %d sessions had failed measurements\n", failures);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace tav::bench
