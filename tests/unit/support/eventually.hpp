// Waiting, bounded, for something another thread or process brings about.
#pragma once

#include <chrono>
#include <thread>

namespace tramil::testing {

// Whether `done()` holds within about 10 s, asked every 10 ms.
template <class Predicate> bool eventually(Predicate done) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

} // namespace tramil::testing
