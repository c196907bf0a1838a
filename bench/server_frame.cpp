// The cost of the method frame around an empty member: with tracing off and
// no trace sink it is the guard, the session comparison and the counters.
#include <benchmark/benchmark.h>

#include "objects/session.h"
#include "server/frame.h"
#include "server/module.h"
#include "server/session_object.h"

namespace {

using namespace qyx::server;

const VxMemberUse switching{"Bench::empty", VxFrame::switching};
const VxMemberUse nonSwitching{"Bench::empty", VxFrame::nonSwitching};
const VxMemberUse decimal{"Bench::empty", VxFrame::bcd};

void frameWithoutCore(benchmark::State& state, const VxMemberUse* use)
{
    QyxApp::attach();
    auto* session = new VxSession;
    for (auto _ : state) benchmark::DoNotOptimize(vxFrame(*use, session, session, [] { return S_OK; }));
    session->Release();
}

void frameWithCore(benchmark::State& state, const VxMemberUse* use)
{
    QyxApp::attach();
    auto* session = new VxSession;
    session->createCore();
    for (auto _ : state) benchmark::DoNotOptimize(vxFrame(*use, session, session, [] { return S_OK; }));
    session->Release();
}

BENCHMARK_CAPTURE(frameWithoutCore, switching, &switching);
BENCHMARK_CAPTURE(frameWithCore, switching, &switching);
BENCHMARK_CAPTURE(frameWithCore, nonSwitching, &nonSwitching);
BENCHMARK_CAPTURE(frameWithCore, bcd, &decimal);

}  // namespace

BENCHMARK_MAIN();
