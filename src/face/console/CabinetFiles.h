#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AmpProcessor;
namespace channels
{
class Channels;
}

namespace face
{
/** The user's impulse-response files behind the cabinet panel's keys: adding files, folders
    and archives, renaming and trashing the user's own, and saving a copy of the current one.
    Every ask answers only while this lives; refusals are said over the owner. */
class CabinetFiles
{
public:
    /** What the files ask of the console: the list changed; entry n is to be the cabinet; the
        parts are to follow the channel; whether the lineup draws its cabinets (then nothing is
        added). */
    struct Hooks
    {
        std::function<void()> changed;
        std::function<void (int entry)> chosen;
        std::function<void()> follow;
        std::function<bool()> drawn;
    };
    CabinetFiles (AmpProcessor& processor, channels::Channels* channels, juce::Component& owner, Hooks hooks);

    /** Asks for files, folders or archives of impulse responses to add. */
    void chooseToAdd();
    /** Imports impulse responses into the user's folder and makes the first new one current,
        saying which were left out and why. */
    void add (const juce::StringArray& files);
    /** Asks for a new name of the current user cabinet; factory ones keep theirs. */
    void rename();
    /** Asks, then moves the current user cabinet's file to the trash. */
    void remove();
    /** Copies the current cabinet's file to a file the user chooses. */
    void save();

private:
    AmpProcessor& processor_;
    channels::Channels* const channels_;
    juce::Component& owner;
    Hooks hooks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CabinetFiles)
    JUCE_DECLARE_NON_COPYABLE (CabinetFiles)
};
} // namespace face
