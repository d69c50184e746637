#include "processor/Products.h"

#include "processor/AmpProcessor.h"

namespace
{
juce::AudioProcessorEditor* genericEditor (AmpProcessor& processor)
{
    return new juce::GenericAudioProcessorEditor (processor);
}

Product makeProduct (const char* name, int console, bool comp, bool drive, bool phaser)
{
    Product p;
    p.name = name;
    p.makeEditor = genericEditor;
    p.console = console;
    p.kind = guitar;
    p.hasComp = comp;
    p.hasDrive = drive;
    p.hasPhaser = phaser;
    return p;
}
} // namespace

namespace products
{
const Product& varnel()  { static const Product p = makeProduct ("VarnelAmp", 0, true, true, false); return p; }
const Product& vintry()  { static const Product p = makeProduct ("VintryAmp", 1, false, false, false); return p; }
const Product& ostrel()  { static const Product p = makeProduct ("OstrelAmp", 1, false, false, false); return p; }
const Product& kelbry()  { static const Product p = makeProduct ("KelbryAmp", 1, false, false, false); return p; }
const Product& tamsel()  { static const Product p = makeProduct ("TamselAmp", 1, false, false, false); return p; }
const Product& corvane() { static const Product p = makeProduct ("CorvaneAmp", 1, true, false, true); return p; }
} // namespace products
