#pragma once

namespace dsp
{
/** Holds the product's mains-hum settings: which mains frequency, how many harmonics, how
    wide, up to which frequency and how deep. The processor hands it the current settings
    at every preparation. It keeps them only: no stage of the chain runs audio through it.

    Audio thread: not used there. */
class HumFilter
{
public:
    /** The hum settings, as the processor hands them over. */
    struct Settings
    {
        int mode = 3;                ///< 0 off, 1 50 Hz, 2 60 Hz, 3 detected
        int harmonics = 24;          ///< harmonics treated, 1..128
        double widthPlayingHz = 0.5; ///< notch width while playing, 0.01..20 Hz
        double widthQuietHz = 3.0;   ///< notch width while quiet, 0.01..20 Hz
        double upToHz = 2000.0;      ///< highest frequency treated, not negative
        double depth = 1.0;          ///< notch depth, 0..2
    };

    /** Takes new settings: an unknown mode becomes off, the counts and widths are clamped,
        and a non-finite width or depth, or a non-finite or negative up-to frequency, keeps
        the value held before. */
    void configure (const Settings& asked) noexcept;

    /** The settings held now. */
    const Settings& settings() const noexcept { return held; }

private:
    Settings held;
};
} // namespace dsp
