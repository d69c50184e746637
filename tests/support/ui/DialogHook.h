#pragma once

// The console's dialogs (message boxes, prompts, file choosers) recorded and answered by the
// test through the dialog seam instead of the screen.

#include "face/Dialogs.h"

#include <optional>
#include <utility>
#include <vector>

namespace qmtest
{
/** While it lives, every dialog is recorded and answered as the test says. */
struct DialogHook
{
    DialogHook()
    {
        face::dialogs::Script script;
        script.alert = [this] (const ui::Alert& box) {
            alerts.push_back (box);
            return alertAnswer;
        };
        script.prompt = [this] (const juce::String& title, const juce::String& text) {
            prompts.push_back ({ title, text });
            return typed;
        };
        script.file = [this] (const face::dialogs::FileAsk& ask) {
            asks.push_back (ask);
            return chosenFile;
        };
        script.files = [this] (const face::dialogs::FileAsk& ask) {
            asks.push_back (ask);
            return chosenFiles;
        };
        face::dialogs::setScriptForTests (std::move (script));
    }
    ~DialogHook() { face::dialogs::setScriptForTests ({}); }
    DialogHook (const DialogHook&) = delete;
    DialogHook& operator= (const DialogHook&) = delete;

    std::vector<ui::Alert> alerts;
    std::vector<std::pair<juce::String, juce::String>> prompts;
    std::vector<face::dialogs::FileAsk> asks;
    /** The button index every alert answers with. */
    int alertAnswer = 0;
    /** What every prompt answers: a text, or nothing for Cancel. */
    std::optional<juce::String> typed;
    /** What a chooser of one file answers; an empty File for Cancel. */
    juce::File chosenFile;
    /** What a chooser of several answers; empty for Cancel. */
    juce::Array<juce::File> chosenFiles;
};
} // namespace qmtest
