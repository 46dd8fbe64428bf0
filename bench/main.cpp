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
//
// With --methods first, the ways of showing another screen under managers with desktops instead
// (bench/methods.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdesk.h"
#include "bench/census.h"
#include "bench/methods.h"
#include "bench/moves.h"
#include "bench/pagerrun.h"
#include "bench/words.h"

namespace {

// The idle span starts this long after the last click: the program checks where a switch's
// moves landed once the manager has had two seconds to carry them out (one census), which
// belongs to the switch, not to an idle pager.
constexpr auto kIdleAfterSwitch = std::chrono::seconds(3);

using namespace tav::bench;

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

// The command line; nothing after a mistake, which is said on stderr.
std::optional<Options> ParseOptions(int argc, char** argv) {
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
            return std::nullopt;
        }
    }
    if (o.program.empty()) {
        std::fprintf(stderr, "bench: no program (--program PATH)\n");
        return std::nullopt;
    }
    return o;
}

// One desktop of N windows under one manager, measured into a row. Each step below returns
// false on a problem that ends the benchmark (said on stderr) and counts the measurements that
// failed in `failures`.
class RowMeasure {
  public:
    RowMeasure(const Options& o, BenchDesktop& desk, LandingWatch& watch, Row& row, int& failures)
        : o_(o), desk_(desk), watch_(watch), row_(row), failures_(failures) {}

    // The census, the raw moves and the manager's own switches: no program runs.
    void WithoutProgram() {
        row_.census = MeasureCensus(desk_, o_.repeat);
        Count(row_.census.ok);
        row_.raw = MeasureRawMoves(desk_, watch_, o_.switches);
        Count(row_.raw.ok);
        row_.rawTopFirst = MeasureRawMoves(desk_, watch_, o_.switches, true);
        Count(row_.rawTopFirst.ok);
        if (desk_.Fvwm()) {
            row_.page = MeasureGotoPage(desk_, watch_, o_.switches);
            row_.desks = MeasureDeskSwitch(desk_, watch_, o_.switches);
            Count(row_.page.ok && row_.desks.ok);
        }
        std::fprintf(stderr, "bench: %s N=%d census %.2f ms (minimal %.2f), raw moves %.1f ms\n",
                     row_.manager.c_str(), row_.n, row_.census.ours, row_.census.minimal,
                     Median(row_.raw.away));
    }

    // The program's switches, fast clicks, and the idle program and its memory.
    bool FirstRound() {
        {
            PagerRun pager(desk_, o_.program, o_.wrapper, std::vector<std::string>(9, "(None)"),
                           Settle());
            if (!pager.Ready()) {
                std::fprintf(stderr, "bench: %s\n", pager.Problem().c_str());
                return false;
            }
            row_.pager = MeasurePagerSwitch(desk_, watch_, pager, o_.switches, Gap());
            Count(row_.pager.ok);
            row_.fastOk = FastClicks(desk_, watch_, pager, row_.fastMs);
            Count(row_.fastOk);
            if (Has(o_.idleCounts, row_.n)) {
                row_.idle = true;
                std::this_thread::sleep_for(kIdleAfterSwitch);
                row_.idleFigures = MeasureIdle(desk_, pager, std::chrono::seconds(o_.idleSeconds));
            }
            if (row_.idle && o_.churnSeconds > 0) {
                row_.churned = true;
                row_.churn = MeasureChurn(desk_, pager, std::chrono::seconds(o_.churnSeconds));
            }
            Count(pager.Stop());
        }
        row_.roundRatios.push_back(Ratio(Median(row_.pager.away), Median(row_.raw.away)));
        std::fprintf(stderr, "bench: round 1: away %.1f, raw %.1f\n", Median(row_.pager.away),
                     Median(row_.raw.away));
        return true;
    }

    // The later rounds: the raw moves and the program's switches again, alternating.
    bool LaterRounds() {
        for (int round = 1; round < o_.rounds; ++round) {
            const RoundTrips raw = MeasureRawMoves(desk_, watch_, o_.switches);
            Count(raw.ok);
            PagerRun pager(desk_, o_.program, o_.wrapper, std::vector<std::string>(9, "(None)"),
                           Settle());
            if (!pager.Ready()) {
                std::fprintf(stderr, "bench: %s\n", pager.Problem().c_str());
                return false;
            }
            const RoundTrips switched =
                MeasurePagerSwitch(desk_, watch_, pager, o_.switches, Gap());
            Count(switched.ok && pager.Stop());
            row_.roundRatios.push_back(Ratio(Median(switched.away), Median(raw.away)));
            std::fprintf(stderr, "bench: round %d: away %.1f, raw %.1f\n", round + 1,
                         Median(switched.away), Median(raw.away));
            for (RoundTrips* into : {&row_.raw, &row_.pager}) {
                const RoundTrips& from = into == &row_.raw ? raw : switched;
                into->away.insert(into->away.end(), from.away.begin(), from.away.end());
                into->home.insert(into->home.end(), from.home.begin(), from.home.end());
                into->awayServer.insert(into->awayServer.end(), from.awayServer.begin(),
                                        from.awayServer.end());
            }
        }
        std::fprintf(stderr, "bench: %s N=%d switch away %.1f ms, home %.1f ms\n",
                     row_.manager.c_str(), row_.n, Median(row_.pager.away),
                     Median(row_.pager.home));
        return true;
    }

    // The switch with BMP wallpapers, at the one count and under fvwm.
    bool Wallpapers() {
        if (row_.n != o_.wallpaperCount || !desk_.Fvwm()) {
            return true;
        }
        const std::string home = desk_.X().Folder() + "/home.bmp";
        const std::string away = desk_.X().Folder() + "/away.bmp";
        if (!WriteBmp(home, 1920, 1080, 0x3060a0) || !WriteBmp(away, 1920, 1080, 0xa06030)) {
            std::fprintf(stderr, "bench: cannot write the wallpapers\n");
            return false;
        }
        std::vector<std::string> backdrop(9, away);
        backdrop[4] = home;
        watch_.Follow(desk_.Outers());
        PagerRun pager(desk_, o_.program, o_.wrapper, backdrop, Settle());
        if (!pager.Ready()) {
            std::fprintf(stderr, "bench: %s\n", pager.Problem().c_str());
            return false;
        }
        row_.pagerBmp = MeasurePagerSwitch(desk_, watch_, pager, o_.switches, Gap());
        Count(row_.pagerBmp.ok);
        return true;
    }

  private:
    void Count(bool ok) { failures_ += ok ? 0 : 1; }
    std::chrono::milliseconds Gap() const { return std::chrono::milliseconds(o_.gapMs); }
    std::chrono::milliseconds Settle() const { return std::chrono::milliseconds(o_.settleMs); }

    const Options& o_;
    BenchDesktop& desk_;
    LandingWatch& watch_;
    Row& row_;
    int& failures_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--methods") == 0) {
        return RunMethodBench(argc, argv);
    }
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    const Options& o = *options;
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

            RowMeasure measure(o, desk, watch, row, failures);
            measure.WithoutProgram();
            if (!measure.FirstRound() || !measure.LaterRounds() || !measure.Wallpapers()) {
                return 1;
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
