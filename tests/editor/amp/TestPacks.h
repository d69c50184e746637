#pragma once

// Capture packs written for the amp panel's tests: a nam stage with the controls, files and
// gear texts a test needs, every file playing one clean stand-in model.

#include "AmpRig.h"
#include "StandInAmp.h"
#include "processor/BassProduct.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace qmtest
{
/** A clean stand-in model, played by every file of the test packs. */
inline const std::string& cleanModel()
{
    static const std::string text = [] {
        for (const auto& v : factorydata::voices())
            if (v.name == "Butler Clean")
                return factorydata::packModels (v).front().second;
        return std::string();
    }();
    return text;
}

/** A test pack: a nam stage with the controls, one file per settings object. */
struct PackSpec
{
    PackSpec (std::string packId, std::string rigName, std::string familyId = {}, std::string toneType = "clean")
        : id (std::move (packId)), name (std::move (rigName)), family (std::move (familyId)), tone (std::move (toneType))
    {
    }
    std::string id, name, family, tone;
    nlohmann::json controls = nlohmann::json::array();
    std::vector<nlohmann::json> settings { nlohmann::json::object() };
    nlohmann::json gear = nlohmann::json::object();
    std::string modeledBy, circuit, picture;
    std::vector<std::pair<std::string, std::string>> extraFiles;
    /** The stage's tone controls, as the rig description writes them. */
    nlohmann::json tones;
    /** The model every file plays; empty for the clean stand-in. */
    std::string model;
};

inline std::string rigJsonOf (const PackSpec& s)
{
    auto files = nlohmann::json::array();
    for (size_t i = 0; i < s.settings.size(); ++i)
        files.push_back ({ { "file", "f" + std::to_string (i) + ".nam" }, { "settings", s.settings[i] } });
    nlohmann::json stage { { "kind", "nam" }, { "slot", "amp" }, { "tone_type", s.tone }, { "controls", s.controls }, { "files", files } };
    if (! s.gear.empty())
        stage["gear"] = s.gear;
    if (! s.circuit.empty())
        stage["circuit"] = s.circuit;
    if (! s.tones.is_null())
        stage["tone"] = s.tones;
    nlohmann::json rig { { "format", "varnelrig" }, { "schema", 1 }, { "rig_id", s.id }, { "name", s.name }, { "chain", { stage } } };
    if (! s.family.empty())
        rig["family_id"] = s.family;
    if (! s.modeledBy.empty())
        rig["modeled_by"] = s.modeledBy;
    if (! s.picture.empty())
        rig["picture"] = s.picture;
    return rig.dump();
}

/** The test bass amp with the BLEND rail's parameter as well. */
inline const Product& blendBass()
{
    static const Product p = [] {
        Product b = bassProduct();
        b.name = "TestBassBlend";
        b.addParameters = [] (const Product& product, juce::AudioProcessorValueTreeState::ParameterLayout& layout) {
            addBassPanelParameters (product, layout);
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amp_blend_wet", 1 }, "amp_blend_wet",
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
        };
        return b;
    }();
    return p;
}

/** The clean stand-in with a loudness tag in its metadata. */
inline std::string taggedModel (double loudness)
{
    auto doc = nlohmann::json::parse (cleanModel());
    doc["metadata"]["loudness"] = loudness;
    return doc.dump();
}

/** The plug-in state of one processor opened in another, as a host reopening a project does. */
inline void saveInto (AmpProcessor& from, AmpProcessor& to)
{
    juce::MemoryBlock saved;
    from.getStateInformation (saved);
    to.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** Writes the pack into the rig's Devices folder (or a sub-folder of it) and rescans. */
inline void addTestPack (AmpRig& rig, const PackSpec& spec, const juce::String& folder = {})
{
    std::vector<std::pair<std::string, std::string>> models;
    for (size_t i = 0; i < spec.settings.size(); ++i)
        models.emplace_back ("f" + std::to_string (i) + ".nam", spec.model.empty() ? cleanModel() : spec.model);
    for (const auto& f : spec.extraFiles)
        models.push_back (f);
    if (folder.isNotEmpty())
        device::DeviceLibrary::userDevicesFolder (rig.processor().product().name).getChildFile (folder).createDirectory();
    rig.addPack ((folder.isEmpty() ? juce::String() : folder + "/") + spec.id + ".varnelrig.zip", rigJsonOf (spec), models);
}
} // namespace qmtest
