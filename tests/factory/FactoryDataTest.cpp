// The factory data folder as the build wrote it: the stand-in packs against the amp structure
// they were written from, the impulse responses against their descriptions, the set lists,
// and that the build's bytes follow from the sources alone.

#include "FactoryFolder.h"
#include "StandInAmp.h"

#include "ArtSets.h"

#include "appkit/Folders.h"
#include "capture/device/DeviceLibrary.h"
#include "capture/namz/CaptureLoading.h"
#include "capture/rigplayer/RigPlayer.h"
#include "dsp/convolution/Convolver.h"
#include "dsp/core/Fft.h"
#include "support/ScopedEnv.h"
#include "synth/Cabinets.h"
#include "synth/FactoryIrTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <random>

namespace
{
// The factory folder that the build wrote, only read here; the expected contents are worked out
// again in this process.
const juce::File buildFolder { QM_FACTORY_BUILD_DIR };

// A file that cannot be read gives an empty vector, which then shows as a difference where the
// bytes are compared.
std::vector<std::uint8_t> fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

// Loads the capture and hands over the first model. Reset clears its state and sets block as the
// largest number of frames one process call may bring, so the caller must run it with blocks no
// longer than that.
std::unique_ptr<::nam::DSP> modelOf (const juce::MemoryBlock& bytes, int block)
{
    std::unique_ptr<::nam::DSP> models[2];
    namz::ModelTraits traits;
    namz::loadCaptureModels (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), 1, models, traits);
    models[0]->Reset (48000.0, block);
    return std::move (models[0]);
}

// Plays the input in pieces, the model keeping its state from one to the next, so the result is
// that of one continuous signal. The last piece may be short: 12000 samples in blocks of 256 are
// 46 full blocks and one of 224.
std::vector<float> run (::nam::DSP& model, const std::vector<float>& input, int block)
{
    std::vector<float> out (input.size());
    for (size_t at = 0; at < input.size(); at += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, input.size() - at);
        const float* in = input.data() + at;
        float* o = out.data() + at;
        model.process (&in, &o, n);
    }
    return out;
}

// Noise bursts, a sweep and quiet passages at several levels: the tanh is met across its range.
std::vector<float> probe()
{
    // A fixed seed, so each run of the tests plays the same noise.
    std::mt19937 rng (7);
    std::normal_distribution<float> noise;
    std::vector<float> x (12000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        // Three stretches of 4000 samples, each louder than the one before: 0.05, 0.3 and 0.9.
        const double level = i < 4000 ? 0.05 : i < 8000 ? 0.3
                                                        : 0.9;
        // The phase grows with the square of t, so the sweep's frequency at time t is 100 + 8000
        // t: it starts at 100 Hz and reaches 2100 Hz at the end, 0.25 seconds in.
        x[i] = (float) (level * (0.5 * noise (rng) + 0.5 * std::sin (2.0 * std::numbers::pi * (100.0 + 4000.0 * t) * t)));
    }
    return x;
}

// Harmonic distortion of a 1 kHz tone: the harmonics' level against the fundamental's, by
// correlation over whole periods after the start has settled.
double thdOf (const std::vector<float>& y)
{
    // At 48 kHz a period of 1 kHz is 48 samples, so 38400 samples are exactly 800 periods. Over
    // whole periods the harmonics do not leak into each other; another length would let the
    // fundamental show up as distortion. The signal must have at least 43200 samples.
    const size_t start = 4800, length = 38400;
    const auto level = [&] (int harmonic) {
        std::complex<double> sum;
        for (size_t i = start; i < start + length; ++i)
            sum += (double) y[i] * std::polar (1.0, -2.0 * std::numbers::pi * 1000.0 * harmonic * (double) i / 48000.0);
        // The squared magnitude, a power, so that the harmonics can be added up. The window's
        // length is not divided out because it cancels in the ratio below.
        return std::norm (sum);
    };
    double harmonics = 0.0;
    // The 20th harmonic is 20 kHz, the last one taken, still below half the sample rate.
    for (int h = 2; h <= 20; ++h)
        harmonics += level (h);
    return std::sqrt (harmonics / level (1));
}

// Each factory pack of a voice, found through the device library with the factory override.
struct Packs
{
    // The override lasts as long as the Packs object, so a test makes one first and keeps it while
    // it scans.
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, buildFolder.getFullPathName().toStdString() };

    juce::Array<device::DeviceLibrary::Pack> of (const std::string& product) const
    {
        return device::DeviceLibrary::scan (product, device::DeviceLibrary::Slot::any, true);
    }

    // Every product's packs, each stand-in once.
    juce::Array<device::DeviceLibrary::Pack> all() const
    {
        juce::Array<device::DeviceLibrary::Pack> packs;
        for (const auto& product : factorydata::productPacks())
            for (const auto& pack : of (product.product))
                if (std::none_of (packs.begin(), packs.end(), [&] (const auto& p) { return p.rigId == pack.rigId; }))
                    packs.add (pack);
        return packs;
    }
};

// The first nam stage of the chain, as a reference into the pack, so the pack has to outlive it. A
// pack without one throws, which the test framework reports as a failure.
const device::RigStage& namStage (const device::DeviceLibrary::Pack& pack)
{
    for (const auto& s : pack.rig.chain)
        if (s.kind == device::RigStage::Kind::nam)
            return s;
    throw std::runtime_error ("no nam stage");
}

// Null for an id that no voice has; the tests assert on that before they use the voice.
const factorydata::Voice* voiceOf (const juce::String& id)
{
    for (const auto& v : factorydata::voices())
        if (id == juce::String (v.id))
            return &v;
    return nullptr;
}
} // namespace

TEST (FactoryPacks, EveryProductFindsTheWholeSetListAsFactoryAmpPacks)
{
    Packs packs;
    for (const auto& product : factorydata::productPacks())
    {
        const auto found = packs.of (product.product);
        // Equal counts together with each listed id being found mean that the scan turns up no
        // pack beyond the set list.
        ASSERT_EQ ((size_t) found.size(), product.packs.size()) << product.product;
        for (const auto& id : product.packs)
        {
            const auto* pack = std::find_if (found.begin(), found.end(), [&] (const auto& p) { return p.name == juce::String (id); });
            // Checked with ASSERT because the lines below dereference the iterator.
            ASSERT_NE (pack, found.end()) << product.product << ": " << id;
            EXPECT_TRUE (pack->isFactory && pack->isArchive);
            EXPECT_EQ (pack->rigId, juce::String (id));
            EXPECT_EQ (pack->slot, (int) device::DeviceLibrary::Slot::preamp);
            EXPECT_TRUE (pack->alias.isNotEmpty());
        }
    }
}

TEST (FactoryPacks, ModelsReproduceTheAmpStructureAndSayTheyAreSynthetic)
{
    Packs packs;
    const auto input = probe();
    // The reference is evaluated in double precision, on the same samples the model gets as
    // floats.
    std::vector<double> inputDouble (input.begin(), input.end());
    int models = 0;
    for (const auto& pack : packs.all())
    {
        const auto* voice = voiceOf (pack.rigId);
        ASSERT_NE (voice, nullptr) << pack.name;
        const auto rig = pack.readFile ("rig.json");
        EXPECT_TRUE (rig.toString().contains ("synthetic stand-in")) << pack.name;
        const auto& files = namStage (pack).captures.files;
        // One file for each combination of settings. A clean voice has no gain steps, so one with
        // a boost and no bright switch has 1 x 2 x 1 = 2 files.
        EXPECT_EQ (files.size(), (voice->clean ? 1u : factorydata::gainSteps().size()) * (voice->boost ? 2u : 1u) * (voice->bright ? 2u : 1u));
        for (const auto& file : files)
        {
            const auto bytes = pack.readFile (file.file);
            ASSERT_GT (bytes.getSize(), 0u) << file.file;
            const auto doc = nlohmann::json::parse (bytes.toString().toStdString());
            EXPECT_EQ (doc["metadata"]["synthetic"], true);
            EXPECT_EQ (doc["metadata"]["note"], factorydata::standInNote);
            // The file's gain setting is turned back into the index of its step; a file without a
            // Gain setting keeps step 0.
            int step = 0;
            if (file.settings.count ("Gain"))
                while (step < (int) factorydata::gainSteps().size() && factorydata::gainSetting (step) != file.settings.at ("Gain"))
                    ++step;
            // The count comes first because at throws for a setting the file does not have.
            const bool boost = file.settings.count ("Boost") && file.settings.at ("Boost") == "on";
            const bool bright = file.settings.count ("Bright") && file.settings.at ("Bright") == "on";
            // Only a clean voice with its boost off is a purely linear model; a gain stage or a
            // boost needs the WaveNet form.
            EXPECT_EQ (doc["architecture"], voice->clean && ! boost ? "Linear" : "WaveNet") << file.file;
            const auto expected = factorydata::evaluate (factorydata::structureOf (*voice, step, boost, bright), inputDouble);

            // A new model for each file, so nothing of the file before rings on into this one.
            auto model = modelOf (bytes, 256);
            const auto played = run (*model, input, 256);
            double worst = 0.0;
            // The largest error of a single sample decides, not an average, so one short deviation
            // fails the file.
            for (size_t i = 0; i < played.size(); ++i)
                worst = std::max (worst, std::abs ((double) played[i] - expected[i]));
            EXPECT_LT (worst, 1e-4) << pack.name << " " << file.file;
            ++models;
        }
    }
    EXPECT_EQ (packs.all().size(), (int) factorydata::voices().size()) << "every stand-in in some set list";
    EXPECT_GT (models, 0);
}

TEST (FactoryPacks, DistortionRisesAlongEveryGainControl)
{
    Packs packs;
    std::vector<float> tone (48000);
    // A peak of -12 dB is 10 to the power of -0.6, about 0.25.
    const float amplitude = (float) std::pow (10.0, -12.0 / 20.0);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * (double) i / 48000.0);

    int controls = 0;
    for (const auto& pack : packs.all())
    {
        const auto& captures = namStage (pack).captures;
        // Controls are found by their role and not by name; packs without a gain control have
        // nothing to rise and are passed over.
        const auto gain = std::find_if (captures.controls.begin(), captures.controls.end(),
                                        [] (const auto& c) { return c.role == device::RigControl::Role::gain; });
        if (gain == captures.controls.end())
            continue;
        const auto boostControl = std::find_if (captures.controls.begin(), captures.controls.end(),
                                                [] (const auto& c) { return c.role == device::RigControl::Role::boost; });
        // Without a boost control the list holds one empty entry, so the gain is still walked
        // once; the entry then serves only as text in the messages and is not put into the
        // settings.
        const auto boosts = boostControl != captures.controls.end() ? boostControl->values : std::vector<std::string> { "" };
        for (const auto& boost : boosts)
        {
            // Below any distortion thdOf can give, so the first step passes and each later one
            // must be strictly higher than the one before. This relies on the control listing its
            // values from low to high.
            double previous = -1.0;
            for (const auto& value : gain->values)
            {
                // Controls other than gain and boost stay at their defaults, so only the gain
                // differs between the steps compared.
                auto settings = captures.defaultSettings();
                settings[gain->name] = value;
                if (boostControl != captures.controls.end())
                    settings[boostControl->name] = boost;
                const auto* file = captures.exactFile (settings);
                ASSERT_NE (file, nullptr) << pack.name << " " << value;
                auto model = modelOf (pack.readFile (file->file), 512);
                const double thd = thdOf (run (*model, tone, 512));
                EXPECT_GT (thd, previous) << pack.name << " gain " << value << " boost " << boost;
                previous = thd;
            }
            // Counts walks along a gain control: a pack with a boost of two positions adds two.
            ++controls;
        }
    }
    EXPECT_GT (controls, 0);
}

TEST (FactoryPacks, PlayThroughTheRigPlayerWithoutAWarning)
{
    Packs packs;
    for (const auto& pack : packs.all())
    {
        mirelka::rigplayer::RigPlayer player;
        ASSERT_TRUE (player.prepare ({ 48000.0, 256, 1 }));
        // The reader given to loadStage shares ownership of this copy, so the pack stays alive for
        // as long as the reader is kept.
        auto shared = std::make_shared<const device::DeviceLibrary::Pack> (pack);
        // Started before the stage is loaded and read after the last block, so warnings from
        // loading and from playing both count.
        testing::internal::CaptureStderr();
        ASSERT_TRUE (player.loadStage (namStage (pack), [shared] (const std::string& name) {
            const auto block = shared->readFile (name);
            const auto* p = static_cast<const std::uint8_t*> (block.getData());
            return std::vector<std::uint8_t> (p, p + block.getSize());
        })) << pack.name;

        std::vector<float> io (256);
        double energy = 0.0;
        // 200 blocks of 256 are 51200 samples, a little over a second.
        for (int round = 0; round < 200; ++round)
        {
            for (size_t i = 0; i < io.size(); ++i)
                io[i] = 0.25f * (float) std::sin (2.0 * std::numbers::pi * 440.0 * (double) (round * 256 + (int) i) / 48000.0);
            float* channels[1] { io.data() };
            player.process (channels, 1, 256);
            // Only the last 99 blocks count, which leaves the start and the first model loads out
            // of the sum.
            if (round > 100)
                for (float v : io)
                    energy += (double) v * v;
            // The player hands out work instead of loading by itself: the job is taken between two
            // blocks, loaded here on the same thread, and given back with accept. At most one is
            // served after each block.
            if (auto job = player.nextLoadJob())
            {
                auto loaded = mirelka::rigplayer::RigPlayer::load (std::move (*job));
                EXPECT_TRUE (loaded.built != nullptr && loaded.built->instance != nullptr) << pack.name << ": " << loaded.job.name << " failed to load";
                player.accept (std::move (loaded));
            }
        }
        const auto warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ (warnings, "") << pack.name;
        EXPECT_GT (energy, 1e-3) << pack.name << " plays nothing";
        EXPECT_TRUE (std::isfinite (energy));
    }
}

namespace
{
// A loaded player of a pack, its model loads served at once.
struct PackPlayer
{
    // The shared pack is declared before the player, so it is made first and destroyed last.
    // ASSERT cannot be used in a constructor, so a failure is only recorded here, and the test
    // asks isLoaded before it measures.
    explicit PackPlayer (const device::DeviceLibrary::Pack& pack)
        : shared (std::make_shared<const device::DeviceLibrary::Pack> (pack))
    {
        EXPECT_TRUE (player.prepare ({ 48000.0, 256, 1 }));
        EXPECT_TRUE (player.loadStage (namStage (pack), [s = shared] (const std::string& name) {
            const auto block = s->readFile (name);
            const auto* p = static_cast<const std::uint8_t*> (block.getData());
            return std::vector<std::uint8_t> (p, p + block.getSize());
        }));
    }

    // The level of a quiet sine's fundamental after the player, in dB, once it has settled.
    double levelDb (double hz)
    {
        // Small enough that a tanh stage stays close to linear, so the level shows the frequency
        // response and not the saturation.
        const double amplitude = 0.01;
        std::vector<float> io (256);
        std::complex<double> sum;
        for (int round = 0; round < 120; ++round)
        {
            for (size_t i = 0; i < io.size(); ++i)
                io[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * (double) (played + (int) i) / 48000.0));
            float* channels[1] { io.data() };
            player.process (channels, 1, 256);
            if (round >= 60)
                for (size_t i = 0; i < io.size(); ++i)
                    sum += (double) io[i] * std::polar (1.0, -2.0 * std::numbers::pi * hz * (double) (played + (int) i) / 48000.0);
            // Moved on after the block has been both played and correlated, as both need the same
            // sample numbers. It is kept between calls, so the next measurement starts from a new
            // position in the running count.
            played += 256;
            // All waiting loads are served after each block, so a changed control has its models
            // well before the measured half begins.
            while (auto job = player.nextLoadJob())
                player.accept (mirelka::rigplayer::RigPlayer::load (std::move (*job)));
        }
        return 20.0 * std::log10 (std::abs (sum) * 2.0 / (60.0 * 256.0) / amplitude);
    }

    std::shared_ptr<const device::DeviceLibrary::Pack> shared;
    mirelka::rigplayer::RigPlayer player;
    int played = 0;
};

// The cookbook section's response at f, in dB: a reference of our own beside the player's.
double sectionDb (const factorydata::ToneKnob& knob, double gainDb, double f)
{
    // A is the square root of the linear gain, hence 40 and not 20. At 6 dB it is about 1.41, and
    // at a bell's centre the response is A squared, about 2, which is the 6 dB asked for.
    const double rate = 48000.0, w0 = 2.0 * std::numbers::pi * knob.hz / rate, A = std::pow (10.0, gainDb / 40.0);
    const double alpha = std::sin (w0) / (2.0 * knob.q), c = std::cos (w0), r = 2.0 * std::sqrt (A) * alpha;
    std::array<double, 3> b {}, a {};
    using Shape = factorydata::ToneKnob::Shape;
    if (knob.shape == Shape::bell)
    {
        b = { 1 + alpha * A, -2 * c, 1 - alpha * A };
        a = { 1 + alpha / A, -2 * c, 1 - alpha / A };
    }
    else if (knob.shape == Shape::lowShelf)
    {
        b = { A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - r) };
        a = { (A + 1) + (A - 1) * c + r, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - r };
    }
    else
    {
        b = { A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r) };
        a = { (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r };
    }
    // This z is a delay of one sample at f, so the polynomials are in its rising powers. The
    // coefficients are not scaled to a[0] = 1; the division takes care of that.
    const auto z = std::polar (1.0, -2.0 * std::numbers::pi * f / rate);
    const auto h = (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

// Where a section tells most: below a low shelf, at a bell, above a high shelf (under the
// stand-in's own low-pass, which the difference of two levels cancels).
double probeHz (const factorydata::ToneKnob& knob)
{
    using Shape = factorydata::ToneKnob::Shape;
    // A low shelf at 100 Hz is probed at 50 Hz, and a high shelf at 6000 Hz at 9000 Hz, as twice
    // its frequency would be over the limit.
    return knob.shape == Shape::lowShelf ? knob.hz / 2.0 : knob.shape == Shape::bell ? knob.hz
                                                                                     : std::min (2.0 * knob.hz, 9000.0);
}
} // namespace

TEST (FactoryPacks, ConsoleVoicesDeclareTheirToneKnobsAndEachKnobMovesTheResponseByItsSection)
{
    Packs packs;
    int knobs = 0;
    for (const auto& pack : packs.all())
    {
        SCOPED_TRACE (pack.name);
        const auto* voice = voiceOf (pack.rigId);
        ASSERT_NE (voice, nullptr);
        const auto stack = factorydata::toneStackOf (*voice);
        const auto& stage = namStage (pack);
        // The stack and the stage's tones are walked together by index below, so their sizes have
        // to agree first.
        ASSERT_EQ (stage.tones.size(), stack.size());

        // The gain knob's travel in degrees gives each capture its place on the dial.
        for (const auto& control : stage.captures.controls)
            if (control.role == device::RigControl::Role::gain)
            {
                EXPECT_EQ (control.sweep, factorydata::dialSweepDegrees);
                ASSERT_EQ (control.values.size(), factorydata::gainSteps().size());
                EXPECT_EQ (control.values[2], "135") << "the middle step stands at noon";
            }

        // The dashboards' voices leave the player a bright switch of their own.
        const auto bright = std::find_if (stage.captures.controls.begin(), stage.captures.controls.end(),
                                          [] (const auto& c) { return c.name == "Bright"; });
        // The switch is there exactly when the voice asks for one, which also makes it right to
        // dereference the iterator inside the next condition.
        ASSERT_EQ (bright != stage.captures.controls.end(), voice->bright);
        if (voice->bright)
        {
            EXPECT_EQ (bright->role, device::RigControl::Role::generic);
            EXPECT_EQ (bright->values, (std::vector<std::string> { "off", "on" }));
        }

        // One player serves all knobs of the pack, so the level of the tone is always compared
        // with one taken from the same player.
        PackPlayer played (pack);
        ASSERT_TRUE (played.player.isLoaded());
        for (size_t k = 0; k < stack.size(); ++k)
        {
            const auto& knob = stack[k];
            const auto& tone = stage.tones[k];
            SCOPED_TRACE (knob.name);
            EXPECT_EQ (tone.name, knob.name);
            EXPECT_EQ (tone.sweep, factorydata::toneSweep);
            EXPECT_EQ (tone.placement, "post");
            ASSERT_EQ (tone.sections.size(), 1u);

            // Flat at the reference, the full cut at 0 and the full boost at 10, where the
            // section tells: the rest of the amp cancels in the differences.
            const double f = probeHz (knob);
            // The flat level is measured first, since the cut and the boost are both differences
            // from it. setControl returns true only when it takes the knob, so a name the player
            // does not know stops the test.
            ASSERT_TRUE (played.player.setControl (knob.name, factorydata::toneReference));
            const double flat = played.levelDb (f);
            ASSERT_TRUE (played.player.setControl (knob.name, 0.0));
            const double cut = played.levelDb (f) - flat;
            ASSERT_TRUE (played.player.setControl (knob.name, factorydata::toneSweep));
            const double boost = played.levelDb (f) - flat;
            // Back to the reference, so the next knob is measured with this one flat.
            ASSERT_TRUE (played.player.setControl (knob.name, factorydata::toneReference));
            EXPECT_NEAR (cut, sectionDb (knob, knob.cutDb, f), 0.3) << f << " Hz";
            EXPECT_NEAR (boost, sectionDb (knob, knob.boostDb, f), 0.3) << f << " Hz";
            // Agreement with the reference alone would also hold for a knob that hardly does
            // anything; this asks for a real span between the two ends.
            EXPECT_GT (boost - cut, 9.0) << "the sweep is heard";
            ++knobs;
        }
    }
    EXPECT_GT (knobs, 0);
}

namespace
{
// The share of an impulse response's energy below 150 Hz.
double lowShare (std::vector<float> ir)
{
    const int n = 16384;
    ir.resize ((size_t) n, 0.0f);
    dsp::Fft fft (n);
    std::vector<float> packed ((size_t) n);
    fft.forwardReal (ir.data(), packed.data());
    double low = 0.0, all = 0.0;
    // Real and imaginary parts lie side by side, at 2k and 2k + 1. The first pair is left out of
    // both sums.
    for (int k = 1; k < n / 2; ++k)
    {
        const double power = (double) packed[(size_t) (2 * k)] * packed[(size_t) (2 * k)]
                             + (double) packed[(size_t) (2 * k + 1)] * packed[(size_t) (2 * k + 1)];
        all += power;
        // A bin is 48000 / 16384, about 2.93 Hz, so bins 1 to 51 count as low: 51 is at 149.4 Hz
        // and 52 at 152.3 Hz.
        if (k * 48000.0 / n < 150.0)
            low += power;
    }
    return low / all;
}

// Gives the impulse response as the convolver really plays it, by sending a single sample of 1
// through it, and not the samples stored in the file.
std::vector<float> throughConvolver (const juce::File& file)
{
    dsp::Convolver conv;
    const int block = 64;
    conv.prepare ({ 48000.0, block, 1 }, false);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    juce::String why;
    EXPECT_TRUE (conv.loadFromMemory (bytes.getData(), bytes.getSize(), &why)) << why;
    std::vector<float> io ((size_t) block);
    float* p[1] { io.data() };
    // Silence is played for at least 300 blocks, and on from there until swapState is 0, so that
    // the loaded response is in use before the impulse is sent.
    for (int i = 0; i < 300 || conv.swapState() != 0; ++i)
    {
        std::fill (io.begin(), io.end(), 0.0f);
        conv.process (p, 1, block, true);
    }
    // Clears what the silent blocks left behind, so the output starts with the impulse alone.
    conv.reset();
    std::vector<float> out;
    // 256 blocks of 64 make 16384 samples, the same length that lowShare transforms. Only the
    // first block carries the impulse; the others let the response ring out.
    for (int done = 0; done < 16384; done += block)
    {
        std::fill (io.begin(), io.end(), 0.0f);
        if (done == 0)
            io[0] = 1.0f;
        conv.process (p, 1, block, true);
        out.insert (out.end(), io.begin(), io.end());
    }
    return out;
}
} // namespace

TEST (FactoryIrs, EveryIrPlaysThroughTheConvolverAndClosedBacksHoldMoreLowEnd)
{
    const juce::File descriptions { QM_FACTORY_DESCRIPTIONS };
    // For each file, the cabinet state from its description and the share of low end measured from
    // its sound. The key is the file name without its group.
    std::map<std::string, std::pair<pallon::State, double>> byRow;
    for (const auto& row : factoryIrTable())
    {
        const auto file = buildFolder.getChildFile ("IRs").getChildFile (row.group).getChildFile (row.file);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        const auto ir = throughConvolver (file);
        double energy = 0.0;
        for (float v : ir)
        {
            // Stops at the first sample that is not a number or is infinite, before it can spoil
            // the sums.
            ASSERT_TRUE (std::isfinite (v)) << row.file;
            energy += (double) v * v;
        }
        EXPECT_GT (energy, 1e-6) << row.file << " is silent";
        // The state is read from the description the response was made from, so the pairs below
        // rest on what was asked for and not on file names.
        const auto state = device::Cabinets::readDescription (factorydata::irDescription (descriptions, row.file));
        ASSERT_TRUE (state.has_value()) << row.file;
        byRow[row.file] = { *state, lowShare (ir) };
    }

    // Rows whose descriptions differ only in the back: the closed one keeps more low end.
    int pairs = 0;
    for (const auto& [closedFile, closed] : byRow)
    {
        if (closed.first.back != 0)
            continue;
        for (const auto& [openFile, open] : byRow)
        {
            // The open cabinet's state is copied and its back set to 0, the closed value. If the
            // copy then equals the closed state, the back was the only difference. Backs other
            // than 0 and 2 are in no pair.
            auto same = open.first;
            same.back = 0;
            if (open.first.back != 2 || ! (same == closed.first))
                continue;
            EXPECT_GT (closed.second, open.second) << closedFile << " against " << openFile;
            ++pairs;
        }
    }
    // Without a lower limit, a table that held no such pair would pass with nothing compared.
    EXPECT_GE (pairs, 2);
}

TEST (FactoryFolder, TheBuildsBytesFollowFromTheSourcesAlone)
{
    // Made again in this process, at another time: every file equal to the build's, and the
    // folder holds nothing else but the consoles' art, which the art tool adds after the data
    // and lists at the end of the file list.
    const auto files = factorydata::factoryFiles (juce::File (QM_FACTORY_DESCRIPTIONS));
    juce::StringArray artLines;
    for (const auto& set : factoryart::productSets())
        for (const auto& file : set.files)
            artLines.add ("Faces/" + set.folder + "/" + file.name);
    juce::StringArray dataLines;
    // The file list is the one file not compared byte for byte, since the art tool has added lines
    // to it; its lines are gathered here and checked at the end. Every other file must match
    // exactly.
    for (const auto& f : files)
        if (f.path == factorydata::manifestName)
        {
            dataLines.addLines (juce::String::fromUTF8 ((const char*) f.bytes.data(), (int) f.bytes.size()));
            // Drops blank lines, here and in the list read from disk, so that only lines with
            // content are compared.
            dataLines.removeEmptyStrings();
        }
        else
        {
            EXPECT_EQ (fileBytes (buildFolder.getChildFile (f.path)), f.bytes) << f.path;
        }
    // All expected data files were matched by path above, so an equal count leaves no room for a
    // stray file. The list itself is one of the data files and is thus counted.
    EXPECT_EQ ((size_t) buildFolder.findChildFiles (juce::File::findFiles, true).size(), files.size() + (size_t) artLines.size());

    juce::StringArray manifest;
    buildFolder.getChildFile (factorydata::manifestName).readLines (manifest);
    manifest.removeEmptyStrings();
    // The comment line takes the place of the list's own entry: with 10 files, one comment and 9
    // paths make 10 lines.
    EXPECT_EQ ((size_t) dataLines.size(), files.size()) << "one comment line, then every other file";
    dataLines.addArray (artLines);
    // The order is compared too: the data's lines as they were made, then the art's in the order
    // of the sets.
    EXPECT_EQ (manifest, dataLines);
}

TEST (FactoryFolder, SetListsNameEveryIrAndTheProductsPacks)
{
    for (const auto& product : factorydata::productPacks())
    {
        // The lines of this product's own set list, read from the build folder in the way the
        // appkit reads them.
        const auto lines = mirelka::appkit::readSetLines (buildFolder, product.product);
        for (const auto& id : product.packs)
            EXPECT_TRUE (lines.contains (factorydata::packFileName (id))) << product.product << " " << id;
        // The responses belong to all products: each list must name every row of the table, by its
        // path from the factory folder.
        for (const auto& row : factoryIrTable())
            EXPECT_TRUE (lines.contains (juce::String ("IRs/") + row.group + "/" + row.file)) << row.file;
    }
}
