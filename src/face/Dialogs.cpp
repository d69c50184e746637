/*
 * Puts each question to a scripted answer when one is set, else to the real dialog. For prompts
 * and files the script is asked at once but its answer is delivered by a later message, so callers
 * meet the same order of events as with a real dialog. Cancelling those makes no call at all, and
 * an answer is dropped when the owner it was given has been deleted meanwhile. Message boxes leave
 * scripting and owner to the ui functions.
 */
#include "face/Dialogs.h"

#include "face/TextPrompt.h"

#include <memory>

namespace face::dialogs
{
namespace
{
// One instance for the whole process, built on first use; a script stays in force until it is
// replaced.
Script& script()
{
    static Script s;
    return s;
}

/** Runs the answer on the next turn of the message loop, while the owner (when given) lives. */
void later (juce::Component* owner, std::function<void()> answer)
{
    // The watch is null both when no owner was given and when the owner has died, so hadOwner is
    // kept beside it to tell the two apart.
    juce::Component::SafePointer<juce::Component> watch (owner);
    juce::MessageManager::callAsync ([hadOwner = owner != nullptr, watch, answer = std::move (answer)] {
        if (! hadOwner || watch != nullptr)
            answer();
    });
}
} // namespace

void setScriptForTests (Script answers)
{
    // Must come before the move below, which would leave the alert member without its function.
    ui::setAlertAnswerForTests (answers.alert);
    script() = std::move (answers);
}

void alert (ui::Alert box, juce::Component* owner, std::function<void (int)> answered)
{
    ui::showAlert (std::move (box), owner, std::move (answered));
}

// Passes no answer callback, so the caller is not told when the box closes.
void refuse (const juce::String& verdict, const juce::String& why, juce::Component* owner)
{
    ui::Alert box;
    box.title = verdict;
    box.message = why;
    box.warning = true;
    alert (std::move (box), owner);
}

void prompt (const juce::String& title, const juce::String& text, juce::Component* owner,
             std::function<void (juce::String)> answered)
{
    if (const auto& scripted = script().prompt)
    {
        const auto typed = scripted (title, text);
        // A blank text counts as Cancel, and "  Lead " arrives as "Lead".
        if (typed.has_value() && typed->trim().isNotEmpty())
            later (owner, [answered, typed = typed->trim()] {
                if (answered)
                    answered (typed);
            });
        return;
    }
    juce::Component::SafePointer<juce::Component> watch (owner);
    mirelka::appkit::textPrompt (title, text, [hadOwner = owner != nullptr, watch, answered] (juce::String typed) {
        if ((! hadOwner || watch != nullptr) && answered)
            answered (typed);
    });
}

void chooseFile (FileAsk ask, juce::Component* owner, std::function<void (juce::File)> chosen)
{
    if (const auto& scripted = script().file)
    {
        const auto file = scripted (ask);
        // A default File stands for Cancel, the same test the real chooser's result goes through
        // below.
        if (file != juce::File())
            later (owner, [chosen, file] {
                if (chosen)
                    chosen (file);
            });
        return;
    }
    // The chooser lives until it answers.
    auto chooser = std::make_shared<juce::FileChooser> (ask.title, ask.start, ask.patterns);
    const int flags = (ask.saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                  : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<juce::Component> watch (owner);
    chooser->launchAsync (flags, [chooser, hadOwner = owner != nullptr, watch, chosen] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        if (file != juce::File() && (! hadOwner || watch != nullptr) && chosen)
            chosen (file);
    });
}
// Always opens: the saving flag of the question is not consulted here.
void chooseFiles (FileAsk ask, juce::Component* owner, std::function<void (juce::Array<juce::File>)> chosen)
{
    if (const auto& scripted = script().files)
    {
        const auto files = scripted (ask);
        if (! files.isEmpty())
            later (owner, [chosen, files] {
                if (chosen)
                    chosen (files);
            });
        return;
    }
    auto chooser = std::make_shared<juce::FileChooser> (ask.title, ask.start, ask.patterns);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::canSelectMultipleItems
                      | (ask.folders ? juce::FileBrowserComponent::canSelectDirectories : 0);
    juce::Component::SafePointer<juce::Component> watch (owner);
    chooser->launchAsync (flags, [chooser, hadOwner = owner != nullptr, watch, chosen] (const juce::FileChooser& fc) {
        const auto files = fc.getResults();
        if (! files.isEmpty() && (! hadOwner || watch != nullptr) && chosen)
            chosen (files);
    });
}
} // namespace face::dialogs
