#pragma once

#include "processor/HumLearnExchange.h"

#include <cstdint>
#include <memory>
#include <vector>

class AnalysisRing;
class TunerEngine;

/** The processor's side of hum learning: while a learner asks it to listen, it feeds the
    tuner's input into a hum finder of its own and counts the time listened; asked for the
    verdict, it runs the finder over the quiet stretch just heard and publishes what it found.
    Message thread (the processor's timer). */
class HumListening
{
public:
    HumListening();
    ~HumListening();

    /** One timer tick: follows the learner's request, reading the ring at sampleRateHz (0 or
        less: not prepared, nothing is heard). mainsMode is the hum remover's mode (a
        prefs::humtune::HumMode); lagMs the time one audio block takes. */
    void tick (HumLearnExchange& exchange, const AnalysisRing& ring, double sampleRateHz, int mainsMode, double lagMs);

    /** Whether it listens now (the chain then feeds the ring even with the tuner off). */
    bool active() const noexcept { return listening; }

private:
    void begin (HumLearnExchange& exchange, const AnalysisRing& ring, double sampleRateHz, double lagMs);
    HumLearnExchange::Verdict verdict (int mainsMode);

    std::unique_ptr<TunerEngine> finder; // made on the first run: its buffers are large
    std::vector<float> buffer;
    uint32_t cursor = 0;
    bool listening = false;
    double rateHz = 0.0;
    uint64_t samplesHeard = 0;
    float quietestDb = -200.0f;
};
