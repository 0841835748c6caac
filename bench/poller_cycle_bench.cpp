// One poller cycle's work on a fetched state document: read it, count for the tray line, build
// the upload snapshot, compare it with the reference and fold the notices.
#include "panel/state/parse_panel_state.hpp"
#include "state_document.hpp"
#include "status/freed_memory.hpp"
#include "status/notices/upload_notifier.hpp"
#include "status/tray_summary.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace {

using namespace tramil;

constexpr std::size_t MB = 1000 * 1000;

// Two consecutive rounds of the same library, generated once per size. Mutable, as a fetched
// body is: the reader reads it in place.
struct Documents {
    std::string first;
    std::string second;
};

Documents& documents(std::size_t megabytes) {
    static std::map<std::size_t, Documents> cache;
    auto found = cache.find(megabytes);
    if (found == cache.end()) {
        Documents made{bench::state_document(megabytes * MB, 0),
                       bench::state_document(megabytes * MB, 1)};
        // For a side-by-side run with another reader: TRAMIL_BENCH_WRITE_DIR=/some/folder.
        if (const char* folder = std::getenv("TRAMIL_BENCH_WRITE_DIR")) {
            std::ofstream(std::string(folder) + "/state-" + std::to_string(megabytes) + "mb-a.json")
                << made.first;
            std::ofstream(std::string(folder) + "/state-" + std::to_string(megabytes) + "mb-b.json")
                << made.second;
        }
        found = cache.emplace(megabytes, std::move(made)).first;
    }
    return found->second;
}

PanelState parsed(const std::string& text) {
    auto reading = parse_panel_state(text);
    if (!reading) {
        std::abort(); // a generated document is always readable
    }
    return std::move(*reading);
}

void set_counters(benchmark::State& run, const Documents& docs) {
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) *
                          static_cast<int64_t>((docs.first.size() + docs.second.size()) / 2));
    run.counters["doc_MB"] = static_cast<double>(docs.first.size()) / MB;
}

// The whole cycle, the two rounds alternating so that every cycle has changes to report.
void BM_PollerCycle(benchmark::State& run) {
    Documents& docs = documents(static_cast<std::size_t>(run.range(0)));
    std::optional<UploadSnapshot> reference =
        upload_notice_cycle(std::nullopt, parsed(docs.first)).reference;
    PanelStateReader reader;
    std::size_t notices = 0;
    bool second = true;
    for (auto _ : run) {
        auto reading = reader.read(second ? docs.second : docs.first);
        std::string line = summary_line(count_uploads(*reading));
        auto cycle = upload_notice_cycle(std::move(reference), *reading);
        notices += cycle.notices.size();
        reference = std::move(cycle.reference);
        benchmark::DoNotOptimize(line);
        second = !second;
    }
    set_counters(run, docs);
    run.counters["notices"] =
        benchmark::Counter(static_cast<double>(notices), benchmark::Counter::kAvgIterations);
}

// The same, with the memory handed back after each cycle as the poller does: the records of the
// next cycle then come fresh from the system, the reader's buffers stay. With `fresh_reader`, a
// reader is made for every cycle, so its buffers too are allocated and touched afresh each time.
void poller_cycle_handing_memory_back(benchmark::State& run, bool fresh_reader) {
    Documents& docs = documents(static_cast<std::size_t>(run.range(0)));
    std::optional<UploadSnapshot> reference =
        upload_notice_cycle(std::nullopt, parsed(docs.first)).reference;
    std::optional<PanelStateReader> reader;
    bool second = true;
    for (auto _ : run) {
        std::string& text = second ? docs.second : docs.first;
        if (!reader) {
            reader.emplace();
        }
        {
            auto reading = reader->read(text);
            std::string line = summary_line(count_uploads(*reading));
            auto cycle = upload_notice_cycle(std::move(reference), *reading);
            reference = std::move(cycle.reference);
            benchmark::DoNotOptimize(line);
        }
        reader->fit(text.size());
        if (fresh_reader) {
            reader.reset();
        }
        return_freed_memory(text.size());
        second = !second;
    }
    set_counters(run, docs);
}

void BM_PollerCycleHandingMemoryBack(benchmark::State& run) {
    poller_cycle_handing_memory_back(run, false);
}

void BM_PollerCycleFreshReader(benchmark::State& run) {
    poller_cycle_handing_memory_back(run, true);
}

// The parts of the cycle on their own.
void BM_ParseOnly(benchmark::State& run) {
    Documents& docs = documents(static_cast<std::size_t>(run.range(0)));
    PanelStateReader reader;
    for (auto _ : run) {
        auto reading = reader.read(docs.second);
        benchmark::DoNotOptimize(reading);
    }
    set_counters(run, docs);
}

// The same document with one member the parser cannot hold as written (a text cut in the middle
// of an emoji), which sends the reading through the rewrite before the parse.
void BM_ParseWithRewrite(benchmark::State& run) {
    const Documents& docs = documents(static_cast<std::size_t>(run.range(0)));
    std::string cut = R"({"cut": "\ud83d", )" + docs.second.substr(1);
    for (auto _ : run) {
        auto reading = parse_panel_state(cut);
        if (!reading) {
            std::abort();
        }
        benchmark::DoNotOptimize(reading);
    }
    set_counters(run, docs);
}

void BM_CountsSnapshotAndNotices(benchmark::State& run) {
    const Documents& docs = documents(static_cast<std::size_t>(run.range(0)));
    PanelState rounds[2] = {parsed(docs.first), parsed(docs.second)};
    std::optional<UploadSnapshot> reference =
        upload_notice_cycle(std::nullopt, rounds[0]).reference;
    std::size_t turn = 1;
    for (auto _ : run) {
        std::string line = summary_line(count_uploads(rounds[turn]));
        auto cycle = upload_notice_cycle(std::move(reference), rounds[turn]);
        reference = std::move(cycle.reference);
        benchmark::DoNotOptimize(line);
        turn = 1 - turn;
    }
    set_counters(run, docs);
}

BENCHMARK(BM_PollerCycle)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollerCycleHandingMemoryBack)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollerCycleFreshReader)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWithRewrite)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountsSnapshotAndNotices)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
