/*
 * Carries control values into the sky view, advances it and hands it to the GL renderer. On each
 * advance the controls are applied first, then speed and sound level move on, and publish copies a
 * few results into fields that published() reads. A restart instead resets the view in one go and
 * marks it settled, which the next render passes on and clears. Rendering does nothing until build
 * has succeeded, and release returns it to that state.
 */
#include "amps/halvor/HalvorDrive.h"

#include "amps/halvor/sky/Math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace halvor
{
namespace
{
// A developer switch that holds only for exactly this value.
bool envIs (const char* name, const char* value)
{
    const char* set = std::getenv (name);
    return set != nullptr && std::strcmp (set, value) == 0;
}

// NaN is tested separately because clamp would let it through; it steers straight ahead.
float steerOf (float raw)
{
    return std::isnan (raw) ? 0.0f : std::clamp (raw, -1.0f, 1.0f);
}
} // namespace

HalvorDrive::Controls::Controls()
{
    for (auto& on : features)
        on.store (true);
}

HalvorDrive::HalvorDrive (HalvorView::Options options) : HalvorDrive (HalvorGl::Art {}, options)
{
}

HalvorDrive::HalvorDrive (HalvorGl::Art art, HalvorView::Options options) : view (options), gl (view, std::move (art))
{
    appliedFeatures.fill (true);
    // Starts from what the view's options already chose, so applyControls writes a target only
    // where the switch differs from it.
    for (std::size_t i = 0; i < appliedFeatures.size(); ++i)
        appliedFeatures[i] = view.state.featureTarget[i] > 0.5f;
    gl.seaLodFine = envIs ("HALVOR_SEALOD", "fine");
    gl.craftInterleaved = envIs ("HALVOR_CRAFT_INTERLEAVED", "1");
    storm = options.stormAtStart != 0 ? 1 : 0;
    HalvorGl::loadMeshes (view, gl.art);
    // Gives published() real values before the first advance.
    publish();
}

HalvorDrive::~HalvorDrive() = default;

// Gear 1 is the storm and gear 2 is not; others are pulled into range, so 0 acts as 1 and 5 as 2.
// The gear actually used is returned.
int HalvorDrive::setGear (int gear)
{
    const int channel = std::clamp (gear, 1, 2);
    storm = channel == 1 ? 1 : 0;
    return channel;
}

void HalvorDrive::hear (float level, float)
{
    // Keeps the largest magnitude heard. fmax passes over a NaN level and leaves the peak as it
    // was.
    if (hearing)
        view.peak = std::fmax (std::fabs (level), view.peak);
}

void HalvorDrive::applyControls()
{
    view.state.stormOn = storm;

    const float angle = controls.panAngle.load();
    if (controls.panHold.load())
    {
        // The needle moves by differences, so the first held frame only records the angle and
        // causes no jump. Needle at 10, grabbed at angle 30: the next angle of 35 moves it to 15.
        if (! panActive)
            lastPanAngle = angle;
        view.needle = std::clamp (view.needle + (double) (angle - lastPanAngle), -90.0, 90.0);
        view.needleHeld = true;
        panActive = true;
        lastPanAngle = angle;
    }
    else if (panActive)
    {
        view.needleHeld = false;
        panActive = false;
    }

    view.steerIn = steerOf (steerIn);

    for (std::size_t i = 0; i < appliedFeatures.size(); ++i)
    {
        const bool on = controls.features[i].load();
        // Only a changed switch is written, so a target set elsewhere in the view stands until its
        // switch is next flipped.
        if (on != appliedFeatures[i])
        {
            appliedFeatures[i] = on;
            view.state.featureTarget[i] = on ? 1.0f : 0.0f;
        }
    }

    if (controls.poseFlag.load())
    {
        const float cents = controls.poseValue.load();
        const int note = controls.poseIndex.load();
        // NaN cents or a negative note mean that the tuner is attached but has nothing to show.
        const bool reading = ! std::isnan (cents) && note >= 0;
        view.tunerAttached = true;
        view.centsValid = reading;
        view.cents = reading ? (double) cents : 0.0;
        view.tunerNote = reading ? note : -1;
    }
    else
    {
        view.tunerAttached = false;
        view.centsValid = false;
        view.tunerNote = -1;
    }
}

void HalvorDrive::advance (double dt)
{
    // The exchange takes the request and clears it in one step, so one request restarts once. The
    // restart replaces this frame's advance and keeps the current gear.
    if (restartRequest.exchange (0) != 0)
    {
        restart (storm != 0 ? 1 : 2);
        return;
    }
    const bool step = dt > 0;
    if (step)
    {
        const double gpu = gl.gpuMs > 0.0f ? (double) gl.gpuMs : 0.0;
        view.frameStats.note (dt, gpu, view.qualityFixed);
        view.easeFeatureGates (dt);
    }
    applyControls();
    // Before time has started the altitude is set outright: 3 in the storm, 0 otherwise. It
    // follows applyControls so that the storm flag is already in the view.
    if (view.state.time == 0.0)
        view.state.altitude = view.state.altitudeMid = 3.0 * storm;
    if (step)
    {
        const double target = parked ? 0.0 : HalvorView::cruiseSpeed;
        // Exponential easing, so the result hardly depends on how the time is cut into frames: a
        // dt of 1.5 closes about 63 % of the gap.
        view.state.speed += (target - view.state.speed) * (1.0 - math::exp (-dt / 1.5));
    }
    view.hearLevel (dt);
    settled = false;
    publish();
}

void HalvorDrive::settle (int gear, bool)
{
    restart (gear);
}

void HalvorDrive::restart (int gear)
{
    storm = std::clamp (gear, 1, 2) == 1 ? 1 : 0;
    // Has to come before the view's restart, so that the reset starts from the current controls.
    applyControls();
    view.restart (storm != 0, parked);
    settled = true;
    publish();
}

// The values are stored one by one, so published() may combine fields from two successive calls.
void HalvorDrive::publish() noexcept
{
    publishedQuality.exchange (view.quality);
    publishedGlow.exchange ((float) view.glow());
    publishedStorm.exchange ((float) std::clamp (view.state.storm, 0.0, 1.0));
    publishedTurn.exchange ((float) view.state.courseDemand);
    publishedNeedle.exchange ((float) view.needle);
}

HalvorDrive::Published HalvorDrive::published() const noexcept
{
    return { publishedQuality.load(), publishedGlow.load(), publishedStorm.load(), publishedTurn.load(),
             publishedNeedle.load() };
}

bool HalvorDrive::build()
{
    built = gl.build();
    return built;
}

void HalvorDrive::release()
{
    gl.release();
    built = false;
}

void HalvorDrive::render (int width, int height, float, unsigned target, int x, int y)
{
    if (! built)
        return;
    gl.render (width, height, (GLuint) target, x, y, settled);
    // Cleared after one use, so only the first frame after a restart is drawn as settled.
    settled = false;
}

bool HalvorDrive::readPixels (std::vector<std::uint8_t>& out, int& width, int& height)
{
    return gl.readPixels (out, width, height);
}

void HalvorDrive::setPasses (int passes)
{
    // Kept within 1 to 9: 0 gives 1 and 12 gives 9.
    gl.sceneDraws = passes < 2 ? 1 : std::min (passes, 9);
}

bool HalvorDrive::complete() const
{
    // Until the clean or the dirty cabin set is whole over the sky, the editor keeps drawing
    // its cabin on the CPU.
    return live && built && gl.error.empty() && gl.layersActive();
}

std::unique_ptr<HalvorDrive> makeDrive (HalvorGl::Art art)
{
    return std::make_unique<HalvorDrive> (std::move (art));
}
} // namespace halvor
