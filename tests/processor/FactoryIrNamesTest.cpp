// The factory impulse responses' names: none of their former names is shown or shipped, and a
// state or a host's parameter text that names one still opens on the same row.

#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "synth/FactoryIrTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const Product* const products[] = { &products::varnel(), &products::corvane(), &products::tamsel(),
                                    &products::ostrel(), &products::kelbry(), &products::vintry() };

/** The former names that are no longer ours: groups, display names and file stems. */
std::vector<juce::String> formerOnly()
{
    // Collects the former names by walking both tables with one index, so former row r must
    // describe the same impulse response as table row r.
    std::vector<juce::String> names;
    const auto& table = factoryIrTable();
    const auto& former = formerFactoryIrNames();
    for (size_t r = 0; r < table.size(); ++r)
    {
        // Each field is compared with its counterpart in the same row, so a name still in use
        // there is not collected. Nothing is deduplicated: a group that changed for ten rows is
        // pushed ten times, and the count in the first test relies on that.
        if (juce::String (former[r].group) != table[r].group)
            names.push_back (former[r].group);
        if (juce::String (former[r].displayName) != table[r].displayName)
            names.push_back (former[r].displayName);
        // The stem is kept without its extension, so a text that shows the name without a file
        // ending is caught too. The cut is at the first dot.
        if (juce::String (former[r].file) != table[r].file)
            names.push_back (juce::String (former[r].file).upToFirstOccurrenceOf (".", false, false));
    }
    return names;
}

// Returns the first former name contained in text, ignoring case, or an empty string when there is
// none. Callers compare the result with "", so a failure prints the very name that was found.
juce::String formerNameIn (const juce::String& text)
{
    for (const auto& name : formerOnly())
        if (text.containsIgnoreCase (name))
            return name;
    return {};
}

TEST (FactoryIrNames, EveryRowKeepsItsPlaceAndOnlyTheFormerNamesChanged)
{
    const auto& table = factoryIrTable();
    const auto& former = formerFactoryIrNames();
    // 21 display names and 21 stems give 42 entries, and ten rows with a changed group give ten
    // more, 52 in all. Renaming a further row changes this sum.
    EXPECT_EQ (formerOnly().size(), 21u * 2u + 10u) << "the names and files of the first 21 rows and the group of the last ten";
    for (size_t r = 0; r < table.size(); ++r)
    {
        EXPECT_EQ (table[r].index, (int) r);
        // The number that leads each file name keeps the rows' order within their group.
        EXPECT_EQ (juce::String (table[r].file).getIntValue(), juce::String (former[r].file).getIntValue()) << r;
        // The three fields are joined with spaces so that one search covers the whole row.
        EXPECT_EQ (formerNameIn (juce::String (table[r].group) + " " + table[r].displayName + " " + table[r].file), "") << r;
    }
}

TEST (FactoryIrNames, NoFormerNameIsInTheBuiltFactoryFolder)
{
    const juce::File root { juce::String (QM_FACTORY_BUILD_DIR) };
    // The walk below finds nothing to object to in an absent folder, so the test stops here
    // instead.
    ASSERT_TRUE (root.getChildFile ("IRs").isDirectory());
    int files = 0;
    // The walk is recursive and includes directories, because a group's name can appear as a
    // folder name as well as in a file.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        // The path is taken relative to the root, so a former name in the build directory's own
        // location cannot fail the test.
        const auto relative = entry.getFile().getRelativePathFrom (root);
        EXPECT_EQ (formerNameIn (relative), "") << relative;
        if (entry.getFile().hasFileExtension ("txt"))
        {
            ++files;
            EXPECT_EQ (formerNameIn (entry.getFile().loadFileAsString()), "") << relative;
        }
    }
    EXPECT_GT (files, 6) << "the set lists, the readme and the manifest were read";
}

TEST (FactoryIrNames, NoChoiceListOrParameterTextOfAnyProductShowsAFormerName)
{
    // Both guards stand outside the loop, so they are in force before the first processor is built
    // and outlive each one.
    const qmtest::ScopedHome home;
    const qmtest::ScopedEnv factory ("QUILLMOOR_FACTORY_DIR", QM_FACTORY_BUILD_DIR);
    for (const auto* product : products)
    {
        AmpProcessor amp (*product);
        for (auto* parameter : amp.getParameters())
        {
            // The cast gives null for the other parameter types. A choice parameter has its whole
            // list checked here, since the five sampled values below can skip entries of a long
            // list.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            {
                for (const auto& text : choice->choices)
                    EXPECT_EQ (formerNameIn (text), "") << product->name << " " << choice->paramID;
            }
            // Five points across the normalised range sample the text of each parameter, whatever
            // its type.
            for (const float value : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
                EXPECT_EQ (formerNameIn (parameter->getText (value, 64)), "") << product->name;
        }
    }
}

TEST (FactoryIrNames, AHostsStoredTextOfAFormerNameChoosesTheSameRow)
{
    const qmtest::ScopedHome home;
    AmpProcessor amp (products::varnel());
    auto* cabinet = dynamic_cast<juce::AudioParameterChoice*> (amp.parameters().getParameter ("cab_ir"));
    ASSERT_NE (cabinet, nullptr);
    // As a host reaches it.
    const juce::AudioProcessorParameter& hosted = *cabinet;
    const auto& table = factoryIrTable();
    const auto& former = formerFactoryIrNames();
    for (size_t r = 0; r < table.size(); ++r)
    {
        // A row's number is also its choice index, which is why r can be converted directly to the
        // parameter's normalised value.
        const float normalised = cabinet->convertTo0to1 ((float) r);
        // Both spellings must lead to the same value, while the text given back is the new name
        // alone.
        EXPECT_FLOAT_EQ (hosted.getValueForText (former[r].displayName), normalised) << former[r].displayName;
        EXPECT_FLOAT_EQ (hosted.getValueForText (table[r].displayName), normalised) << table[r].displayName;
        EXPECT_EQ (hosted.getText (normalised, 64), juce::String (table[r].displayName));
    }
}

TEST (FactoryIrNames, AStateNamingFormerFilesOpensOnTheSameRowsUnderTheirNewNames)
{
    const auto& table = factoryIrTable();
    const auto& former = formerFactoryIrNames();
    const auto formerPath = [&] (size_t r) { return juce::String (former[r].group) + "/" + former[r].file; };
    const auto newPath = [&] (size_t r) { return juce::String (table[r].group) + "/" + table[r].file; };
    const auto stem = [] (const char* file) { return juce::String (file).upToFirstOccurrenceOf (".", false, false); };

    struct Case
    {
        // The first three fields are written into the state, and the three want fields are
        // expected in the same places after the renaming.
        juce::String name, from, cabinet;
        juce::String wantName, wantFrom, wantCabinet;
    };
    const std::vector<Case> cases {
        // A console's factory file: its name and its path below the factory IR folder.
        { stem (former[6].file), formerPath (6), stem (former[6].file), stem (table[6].file), newPath (6), stem (table[6].file) },
        // A row whose file kept its name but whose group did not.
        { stem (former[27].file), formerPath (27), stem (former[27].file), stem (table[27].file), newPath (27), stem (table[27].file) },
        // A path from the user IR folder out to the factory folder.
        { stem (former[8].file), "../../../opt/Quillmoor/Factory/IRs/" + formerPath (8), formerPath (8), stem (table[8].file),
          "../../../opt/Quillmoor/Factory/IRs/" + newPath (8), newPath (8) },
        // A user's own file that only shares a former file name keeps its path.
        { "mine", "Mine/" + juce::String (former[0].file), "mine", "mine", "Mine/" + juce::String (former[0].file), "mine" },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("state");
        tree.setProperty (pluginstate::cabIrNameKey, c.name, nullptr);
        tree.setProperty (pluginstate::cabIrFromKey, c.from, nullptr);
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "cab_ir", nullptr);
        // The value stays 6 in each case, even where the names belong to row 27 or 8, so the last
        // check shows that renaming leaves the stored row alone and does not derive it from the
        // name.
        param.setProperty ("value", 6.0, nullptr);
        tree.appendChild (param, nullptr);
        juce::ValueTree channels ("zivuz"), channel ("channel");
        channel.setProperty ("cabinet", c.cabinet, nullptr);
        channels.appendChild (channel, nullptr);
        tree.appendChild (channels, nullptr);
        // A register or preset inside another tree is renamed too.
        juce::ValueTree workspace ("Workspace");
        // A ValueTree refers to a shared node that can have one parent, so the nested state has to
        // be a copy. It is taken before the workspace is attached and therefore holds no workspace
        // of its own.
        workspace.appendChild (tree.createCopy(), nullptr);
        tree.appendChild (workspace, nullptr);

        // The tree is changed in place by a single call on the outer state. The loop then expects
        // the same result in that state and in the copy nested inside it.
        AmpProcessor::renameFormerFactoryIrs (tree);
        for (const auto& state : { tree, tree.getChildWithName ("Workspace").getChild (0) })
        {
            EXPECT_EQ (state[pluginstate::cabIrNameKey].toString(), c.wantName) << c.from;
            EXPECT_EQ (state[pluginstate::cabIrFromKey].toString(), c.wantFrom) << c.from;
            EXPECT_EQ (state.getChildWithName ("zivuz").getChild (0)["cabinet"].toString(), c.wantCabinet) << c.from;
            EXPECT_EQ ((double) state.getChildWithProperty ("id", "cab_ir")["value"], 6.0) << "the row is kept";
        }
    }
}

} // namespace
