// The speed benchmark, on private Xvfb servers (1920x1080) without a manager and under fvwm:
// the census (the backend's, a minimal pipelined one, wmctrl -lG), the switch from click until
// every window has landed beside the same moves sent raw and the manager's own switches, the
// switch with BMP wallpapers, fast clicks leaving nothing behind, and the idle program's and
// server's processor time and resident memory.
//
//     tavrinth_bench [--counts 10,100,1000] [--managers none,fvwm] [--repeat 15]
//                    [--switches 5] [--idle-counts 100,1000] [--idle-seconds 30]
//                    [--wallpaper-count 100] [--program PATH] [--wrap "valgrind ..."]
//                    [--gap-ms 1200] [--settle-ms 2000] [--churn-seconds 0] [--rounds 1]
//
// With --rounds K the raw moves and the program's switches are measured K times, alternating
// (the program started afresh each round), and each round's ratio is reported beside the
// ratio of the medians: on a shared machine the raw moves alone drift by tens of percent
// within minutes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdesk.h"
#include "bench/census.h"
#include "bench/moves.h"
#include "bench/pagerrun.h"

namespace {

// The idle span starts this long after the last click: the program checks where a switch's
// moves landed once the manager has had two seconds to carry them out (one census), which
// belongs to the switch, not to an idle pager.
constexpr auto kIdleAfterSwitch = std::chrono::seconds(3);

using namespace tav::bench;

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string word;
    while (std::getline(in, word, by)) {
        if (!word.empty()) {
            out.push_back(word);
        }
    }
    return out;
}

std::vector<int> Numbers(const std::string& text) {
    std::vector<int> v;
    for (const std::string& w : Split(text, ',')) {
        v.push_back(std::atoi(w.c_str()));
    }
    return v;
}

bool Has(const std::vector<int>& v, int n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

struct Options {
    std::vector<int> counts = {10, 100, 1000};
    std::vector<std::string> managers = {"none", "fvwm"};
    int repeat = 15;
    int switches = 5;
    std::vector<int> idleCounts = {100, 1000};
    int idleSeconds = 30;
    int wallpaperCount = 100;
    std::string program;
    std::vector<std::string> wrapper;
    int gapMs = 1200;
    int settleMs = 2000;
    int churnSeconds = 0;
    int rounds = 1;
};

struct Row {
    std::string manager;
    int n = 0;
    CensusFigures census;
    RoundTrips raw, rawTopFirst, page, desks, pager, pagerBmp;
    bool fastOk = false;
    double fastMs = 0;
    bool idle = false;
    IdleFigures idleFigures;
    bool churned = false;
    ChurnFigures churn;
    std::vector<double> roundRatios;  // switch away over raw away, each round's medians
};

double Ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

void PrintReport(const std::vector<Row>& rows) {
    std::printf("\n## Census (ms, median)\n\n");
    std::printf(
        "| manager | N | census | minimal | wmctrl -lG | census / minimal | wmctrl / census |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& r : rows) {
        char wmctrl[32] = "-";
        char versus[32] = "-";
        if (r.census.wmctrl > 0) {
            std::snprintf(wmctrl, sizeof wmctrl, "%.2f", r.census.wmctrl);
            std::snprintf(versus, sizeof versus, "%.1f", Ratio(r.census.wmctrl, r.census.ours));
        }
        std::printf("| %s | %d | %.2f | %.2f | %s | %.2f | %s |\n", r.manager.c_str(), r.n,
                    r.census.ours, r.census.minimal, wmctrl, Ratio(r.census.ours, r.census.minimal),
                    versus);
    }
    std::printf("\n## Switch, click until every window has landed (ms, median)\n\n");
    std::printf(
        "| manager | N | away | home | raw away | raw home | away / raw | raw away, "
        "topmost first | raw home, topmost first | GotoPage | wmctrl -s | fast clicks "
        "home | away / raw, each round | server ms away: program / raw |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|\n");
    for (const Row& r : rows) {
        const double away = Median(r.pager.away);
        const double raw = Median(r.raw.away);
        char page[32] = "-";
        char desks[32] = "-";
        if (!r.page.away.empty()) {
            std::snprintf(page, sizeof page, "%.1f", Median(r.page.away));
        }
        if (!r.desks.away.empty()) {
            std::snprintf(desks, sizeof desks, "%.1f", Median(r.desks.away));
        }
        const std::string fast =
            r.fastOk ? std::to_string(static_cast<int>(r.fastMs)) + " ms" : "FAILED";
        std::string rounds;
        for (const double q : r.roundRatios) {
            char one[16];
            std::snprintf(one, sizeof one, "%s%.2f", rounds.empty() ? "" : " ", q);
            rounds += one;
        }
        if (r.roundRatios.size() > 1) {
            char median[32];
            std::snprintf(median, sizeof median, " (median %.2f)", Median(r.roundRatios));
            rounds += median;
        }
        std::printf(
            "| %s | %d | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f | %.1f | %s | %s | %s | %s | "
            "%.1f / %.1f = %.2f |\n",
            r.manager.c_str(), r.n, away, Median(r.pager.home), raw, Median(r.raw.home),
            Ratio(away, raw), Median(r.rawTopFirst.away), Median(r.rawTopFirst.home), page, desks,
            fast.c_str(), rounds.c_str(), Median(r.pager.awayServer), Median(r.raw.awayServer),
            Ratio(Median(r.pager.awayServer), Median(r.raw.awayServer)));
    }
    std::printf("\n## Switch with BMP wallpapers (ms, median)\n\n");
    std::printf("| manager | N | away (None) | away BMP | home (None) | home BMP | BMP / None |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& r : rows) {
        if (r.pagerBmp.away.empty()) {
            continue;
        }
        const double a = Median(r.pager.away);
        const double b = Median(r.pagerBmp.away);
        std::printf("| %s | %d | %.1f | %.1f | %.1f | %.1f | %.2f |\n", r.manager.c_str(), r.n, a,
                    b, Median(r.pager.home), Median(r.pagerBmp.home), Ratio(b, a));
    }
    std::printf("\n## Idle, list closed (%% of one core) and resident memory\n\n");
    std::printf("| manager | N | program | X server | VmRSS MB | VmHWM MB |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Row& r : rows) {
        if (r.idle) {
            std::printf("| %s | %d | %.3f | %.3f | %.1f | %.1f |\n", r.manager.c_str(), r.n,
                        r.idleFigures.programPercent, r.idleFigures.serverPercent,
                        r.idleFigures.rssMb, r.idleFigures.peakRssMb);
        }
    }
    std::printf("\n## Window churn (VmRSS of the program, MB)\n\n");
    std::printf("| manager | N | windows opened and closed | start | end | peak |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Row& r : rows) {
        if (r.churned) {
            std::printf("| %s | %d | %d | %.1f | %.1f | %.1f |\n", r.manager.c_str(), r.n,
                        r.churn.made, r.churn.startMb, r.churn.endMb, r.churn.peakMb);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
#ifdef TAVRINTH_BINARY
    o.program = TAVRINTH_BINARY;
#endif
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--counts") {
            o.counts = Numbers(value);
        } else if (key == "--managers") {
            o.managers = Split(value, ',');
        } else if (key == "--repeat") {
            o.repeat = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--switches") {
            o.switches = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--idle-counts") {
            o.idleCounts = Numbers(value);
        } else if (key == "--idle-seconds") {
            o.idleSeconds = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--wallpaper-count") {
            o.wallpaperCount = std::atoi(value.c_str());
        } else if (key == "--program") {
            o.program = value;
        } else if (key == "--wrap") {
            o.wrapper = Split(value, ' ');
        } else if (key == "--gap-ms") {
            o.gapMs = std::max(0, std::atoi(value.c_str()));
        } else if (key == "--churn-seconds") {
            o.churnSeconds = std::max(0, std::atoi(value.c_str()));
        } else if (key == "--rounds") {
            o.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--settle-ms") {
            o.settleMs = std::max(0, std::atoi(value.c_str()));
        } else {
            std::fprintf(stderr, "bench: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (o.program.empty()) {
        std::fprintf(stderr, "bench: no program (--program PATH)\n");
        return 2;
    }

    const std::chrono::milliseconds gap(o.gapMs);
    const std::chrono::milliseconds settle(o.settleMs);
    std::vector<Row> rows;
    int failures = 0;
    for (const std::string& manager : o.managers) {
        for (const int n : o.counts) {
            // The fixture forks; an unflushed buffer would be written twice.
            std::fflush(stdout);
            Row row;
            row.manager = manager;
            row.n = n;
            BenchDesktop desk(1920, 1080, manager == "fvwm");
            if (!desk.Ready() || !desk.OpenWindows(n)) {
                std::fprintf(stderr, "bench: %s, %d windows: %s\n", manager.c_str(), n,
                             desk.Problem().c_str());
                return 1;
            }
            LandingWatch watch(desk.X().Display(), desk.X().Root());
            watch.WatchServer(desk.ServerPid());
            watch.Follow(desk.Outers());

            row.census = MeasureCensus(desk, o.repeat);
            failures += row.census.ok ? 0 : 1;
            row.raw = MeasureRawMoves(desk, watch, o.switches);
            failures += row.raw.ok ? 0 : 1;
            row.rawTopFirst = MeasureRawMoves(desk, watch, o.switches, true);
            failures += row.rawTopFirst.ok ? 0 : 1;
            if (desk.Fvwm()) {
                row.page = MeasureGotoPage(desk, watch, o.switches);
                row.desks = MeasureDeskSwitch(desk, watch, o.switches);
                failures += row.page.ok && row.desks.ok ? 0 : 1;
            }
            std::fprintf(
                stderr, "bench: %s N=%d census %.2f ms (minimal %.2f), raw moves %.1f ms\n",
                manager.c_str(), n, row.census.ours, row.census.minimal, Median(row.raw.away));
            {
                PagerRun pager(desk, o.program, o.wrapper, std::vector<std::string>(9, "(None)"),
                               settle);
                if (!pager.Ready()) {
                    std::fprintf(stderr, "bench: %s\n", pager.Problem().c_str());
                    return 1;
                }
                row.pager = MeasurePagerSwitch(desk, watch, pager, o.switches, gap);
                failures += row.pager.ok ? 0 : 1;
                row.fastOk = FastClicks(desk, watch, pager, row.fastMs);
                failures += row.fastOk ? 0 : 1;
                if (Has(o.idleCounts, n)) {
                    row.idle = true;
                    std::this_thread::sleep_for(kIdleAfterSwitch);
                    row.idleFigures = MeasureIdle(desk, pager, std::chrono::seconds(o.idleSeconds));
                }
                if (row.idle && o.churnSeconds > 0) {
                    row.churned = true;
                    row.churn = MeasureChurn(desk, pager, std::chrono::seconds(o.churnSeconds));
                }
                failures += pager.Stop() ? 0 : 1;
            }
            row.roundRatios.push_back(Ratio(Median(row.pager.away), Median(row.raw.away)));
            std::fprintf(stderr, "bench: round 1: away %.1f, raw %.1f\n", Median(row.pager.away),
                         Median(row.raw.away));
            for (int round = 1; round < o.rounds; ++round) {
                const RoundTrips raw = MeasureRawMoves(desk, watch, o.switches);
                failures += raw.ok ? 0 : 1;
                PagerRun pager(desk, o.program, o.wrapper, std::vector<std::string>(9, "(None)"),
                               settle);
                if (!pager.Ready()) {
                    std::fprintf(stderr, "bench: %s\n", pager.Problem().c_str());
                    return 1;
                }
                const RoundTrips switched = MeasurePagerSwitch(desk, watch, pager, o.switches, gap);
                failures += switched.ok && pager.Stop() ? 0 : 1;
                row.roundRatios.push_back(Ratio(Median(switched.away), Median(raw.away)));
                std::fprintf(stderr, "bench: round %d: away %.1f, raw %.1f\n", round + 1,
                             Median(switched.away), Median(raw.away));
                for (RoundTrips* into : {&row.raw, &row.pager}) {
                    const RoundTrips& from = into == &row.raw ? raw : switched;
                    into->away.insert(into->away.end(), from.away.begin(), from.away.end());
                    into->home.insert(into->home.end(), from.home.begin(), from.home.end());
                    into->awayServer.insert(into->awayServer.end(), from.awayServer.begin(),
                                            from.awayServer.end());
                }
            }
            std::fprintf(stderr, "bench: %s N=%d switch away %.1f ms, home %.1f ms\n",
                         manager.c_str(), n, Median(row.pager.away), Median(row.pager.home));
            if (n == o.wallpaperCount && desk.Fvwm()) {
                const std::string home = desk.X().Folder() + "/home.bmp";
                const std::string away = desk.X().Folder() + "/away.bmp";
                if (!WriteBmp(home, 1920, 1080, 0x3060a0) ||
                    !WriteBmp(away, 1920, 1080, 0xa06030)) {
                    std::fprintf(stderr, "bench: cannot write the wallpapers\n");
                    return 1;
                }
                std::vector<std::string> backdrop(9, away);
                backdrop[4] = home;
                watch.Follow(desk.Outers());
                PagerRun pager(desk, o.program, o.wrapper, backdrop, settle);
                if (!pager.Ready()) {
                    std::fprintf(stderr, "bench: %s\n", pager.Problem().c_str());
                    return 1;
                }
                row.pagerBmp = MeasurePagerSwitch(desk, watch, pager, o.switches, gap);
                failures += row.pagerBmp.ok ? 0 : 1;
            }
            rows.push_back(row);
        }
    }
    PrintReport(rows);
    std::fflush(stdout);
    if (failures != 0) {
        std::fprintf(stderr, "bench: %d measurements failed\n", failures);
    }
    return failures == 0 ? 0 : 1;
}
