// namspeed MODEL --block N --seconds S
// Prints "<model> <block> <x real time>": how many times faster than real time one core
// runs the model at 48 kHz in blocks of N frames over S seconds of a guitar-like signal.

#include "capture/nam/Nam.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    int block = 64;
    double seconds = 10.0;
    std::string path;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--block" && i + 1 < argc)
            block = std::atoi (argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (path.empty())
            path = a;
        else
            path.clear(), i = argc;
    }
    if (path.empty() || block < 1 || ! (seconds > 0))
    {
        std::fprintf (stderr, "usage: namspeed MODEL --block N --seconds S\n");
        return 2;
    }
    try
    {
        constexpr double rate = 48000.0;
        auto model = nam::loadModelFile (path);
        model->Reset (rate, block);
        // A second of a guitar-like signal, made before the clock starts and played in a loop,
        // so only the model is timed.
        std::vector<float> signal ((size_t) rate + (size_t) block), out ((size_t) block);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const double phase = 2.0 * M_PI * 196.0 * (double) i / rate;
            signal[i] = (float) (0.3 * std::sin (phase) + 0.05 * std::sin (7.3 * phase));
        }
        const long long total = (long long) (seconds * rate);
        long long done = 0;
        size_t pos = 0;
        const auto start = std::chrono::steady_clock::now();
        while (done < total)
        {
            if (pos + (size_t) block > signal.size())
                pos = 0;
            const float* ip = signal.data() + pos;
            float* op = out.data();
            model->process (&ip, &op, block);
            pos += (size_t) block;
            done += block;
        }
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::printf ("%s %d %.2f\n", std::filesystem::path (path).stem().c_str(), block, (double) done / rate / elapsed);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "namspeed: %s\n", e.what());
        return 1;
    }
}
