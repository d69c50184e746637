#pragma once

#include "face/Menus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The console's dialogs: message boxes, one-line text prompts and file choosers, all shown
    without blocking and answered later, never once their owner component is gone. Tests
    script the answers through one seam instead of the screen. Message thread. */
namespace face::dialogs
{
/** A file chooser's question. */
struct FileAsk
{
    juce::String title;
    juce::File start;
    juce::String patterns;
    /** A chooser that saves (asks for a new name) rather than opens. */
    bool saving = false;
    /** Folders may be chosen as well as files (opening only). */
    bool folders = false;
};

/** Scripted answers; each empty member shows the real dialog. */
struct Script
{
    /** The index of the button chosen. */
    std::function<int (const ui::Alert&)> alert;
    /** The text typed, or nothing for Cancel. */
    std::function<std::optional<juce::String> (const juce::String& title, const juce::String& text)> prompt;
    /** The file chosen, or an empty File for Cancel. */
    std::function<juce::File (const FileAsk&)> file;
    /** The files chosen where several may be, or none for Cancel. */
    std::function<juce::Array<juce::File> (const FileAsk&)> files;
};
/** Sets the script or, given an empty one, removes it. */
void setScriptForTests (Script script);

/** A message box; answered with its button's index (the last one when closed otherwise). */
void alert (ui::Alert box, juce::Component* owner, std::function<void (int)> answered = {});
/** A refusal: the warning icon, the verdict as title ("Not saved"), why, one "OK". */
void refuse (const juce::String& verdict, const juce::String& why, juce::Component* owner);
/** Asks for a line of text; the answer, trimmed, comes only on OK with a text not blank. */
void prompt (const juce::String& title, const juce::String& text, juce::Component* owner,
             std::function<void (juce::String)> answered);
/** Asks for a file; the answer comes only when one was chosen. */
void chooseFile (FileAsk ask, juce::Component* owner, std::function<void (juce::File)> chosen);
/** Asks for one or more files (or folders, when asked) to open; the answer comes only when
    at least one was chosen. */
void chooseFiles (FileAsk ask, juce::Component* owner, std::function<void (juce::Array<juce::File>)> chosen);
} // namespace face::dialogs
