// The VST3 entry of the "Quillmoor Amps" bundle: all six amps as twelve classes (a component
// and an edit controller per product) over JUCE's VST3 wrapper.
//
// JUCE's wrapper registers one processor class chosen at build time, and its component and
// controller classes exist only inside its source file. So this file includes that source
// with its factory function renamed out of the way, and in the same translation unit defines
// the factory hosts see: a static class table built from the product table, a component that
// names its own product's controller, and the real GetPluginFactory.

// The wrapper comes first: it needs JUCE's GUI headers with their X11 parts, which a plain
// JUCE include before it would leave out.
#define GetPluginFactory juceSingleClassGetPluginFactory
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory

#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace
{
using namespace Steinberg;

constexpr int classCount = 12;
constexpr int32 componentKind = 3;
constexpr int32 controllerKind = 1;

constexpr const char* vendor = "Quillmoor";
constexpr const char* classVersion = "0.13.0";
constexpr const char* sdkVersion = "VST 3.8.0";

/** Class id bytes: a fixed head, the kind word, the maker code and the product code, each
    code first character first. Spelled out byte by byte because the SDK's INLINE_UID packs
    words in a different byte order on each platform. */
void makeClassId (TUID out, int32 kind, const char* productCode) noexcept
{
    static constexpr unsigned char head[4] = { 0x01, 0xEF, 0xCD, 0xAB };
    static constexpr unsigned char componentWord[4] = { 0x82, 0x91, 0xEB, 0xFA };
    static constexpr unsigned char controllerWord[4] = { 0x34, 0x12, 0xCD, 0xAB };
    static constexpr char makerCode[4] = { 'Q', 'm', 'o', 'r' };

    std::memcpy (out, head, 4);
    std::memcpy (out + 4, kind == componentKind ? componentWord : controllerWord, 4);
    std::memcpy (out + 8, makerCode, 4);
    std::memcpy (out + 12, productCode, 4);
}

/** One class the factory offers. */
struct ClassEntry
{
    PClassInfo2 info;
    PClassInfoW infoW;
    const ProductTableRow* row = nullptr;
    int32 kind = 0;
};

ClassEntry makeEntry (const ProductTableRow& row, int32 kind)
{
    TUID cid;
    makeClassId (cid, kind, row.code);

    ClassEntry entry;
    entry.info = PClassInfo2 (cid,
                              PClassInfo::kManyInstances,
                              kind == componentKind ? kVstAudioEffectClass : kVstComponentControllerClass,
                              row.name,
                              0,
                              row.vst3Subcategories,
                              vendor,
                              classVersion,
                              sdkVersion);
    entry.infoW.fromAscii (entry.info);
    entry.row = &row;
    entry.kind = kind;
    return entry;
}

/** Entries 2i and 2i + 1 are the component and the controller of product row i. Built once,
    read-only afterwards, so factory queries from any thread need no lock. */
const std::array<ClassEntry, classCount>& classTable()
{
    static const auto table = [] {
        std::array<ClassEntry, classCount> entries;
        const auto& rows = productTable();
        static_assert (std::tuple_size_v<std::remove_reference_t<decltype (rows)>> * 2 == classCount);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            entries[2 * i] = makeEntry (rows[i], componentKind);
            entries[2 * i + 1] = makeEntry (rows[i], controllerKind);
        }
        return entries;
    }();
    return table;
}

const ClassEntry* entryAt (int32 index) noexcept
{
    if (index < 0 || index >= classCount)
        return nullptr;
    return &classTable()[(size_t) index];
}

/** Fills info from the class at index with copy; kInvalidArgument when there is no info to
    fill or no such class. */
template <typename Info, typename Copy>
tresult fillClassInfo (int32 index, Info* info, Copy copy) noexcept
{
    const auto* entry = entryAt (index);
    if (info == nullptr || entry == nullptr)
        return kInvalidArgument;
    copy (*entry, *info);
    return kResultOk;
}

/** The processor the next component takes. JUCE's component asks createPluginFilter() for its
    processor from inside its constructor; the factory builds the processor first, so that a
    product that cannot be made is refused before any component exists. */
thread_local std::unique_ptr<AmpProcessor>* processorForNextComponent = nullptr;

class ScopedNextProcessor
{
public:
    explicit ScopedNextProcessor (std::unique_ptr<AmpProcessor> p) : processor (std::move (p))
    {
        processorForNextComponent = &processor;
    }
    ~ScopedNextProcessor() { processorForNextComponent = nullptr; }

private:
    std::unique_ptr<AmpProcessor> processor;
};

/** Builds the row's processor with the VST3 wrapper type announced, as JUCE's own client does. */
std::unique_ptr<AmpProcessor> makeProcessor (const ProductTableRow& row)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<AmpProcessor> processor;
    try
    {
        processor = ProductRegistry (row);
    }
    catch (...)
    {
        // An exception must not cross into the host; the instance is refused instead.
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** JUCE's component, naming the edit controller of its own product. */
class ProductComponent final : public juce::JuceVST3Component
{
public:
    ProductComponent (Vst::IHostApplication* hostApplication, const ProductTableRow& row)
        : juce::JuceVST3Component (hostApplication)
    {
        makeClassId (controllerId, controllerKind, row.code);
    }

    tresult PLUGIN_API getControllerClassId (TUID classId) override
    {
        if (classId == nullptr)
            return kInvalidArgument;
        std::memcpy (classId, controllerId, sizeof (TUID));
        return kResultTrue;
    }

    // The wrapper saves the bypass switch only for a processor without a bypass parameter of
    // its own, and the amp's lives outside its state: it travels in a trailer behind the rest.
    tresult PLUGIN_API getState (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;
        Steinberg::MemoryStream inner;
        if (const auto result = juce::JuceVST3Component::getState (&inner); result != kResultOk)
            return result;
        juce::MemoryBlock saved (inner.getData(), (size_t) inner.getSize());
        if (auto* bypass = getPluginInstance().getBypassParameter())
            pluginstate::appendBypassTrailer (saved, bypass->getValue() >= 0.5f);

        auto* data = static_cast<const char*> (saved.getData());
        for (size_t left = saved.getSize(); left > 0;)
        {
            int32 written = 0;
            const auto chunk = (int32) std::min<size_t> (left, 1 << 30);
            if (stream->write (const_cast<char*> (data), chunk, &written) != kResultOk || written <= 0 || written > chunk)
                return kResultFalse;
            data += written;
            left -= (size_t) written;
        }
        return kResultOk;
    }

    tresult PLUGIN_API setState (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;
        juce::MemoryBlock saved;
        char chunk[4096];
        for (;;)
        {
            int32 read = 0;
            if (stream->read (chunk, (int32) sizeof (chunk), &read) != kResultOk || read <= 0)
                break;
            saved.append (chunk, (size_t) std::min<int32> (read, (int32) sizeof (chunk)));
        }
        const auto [size, bypassed] = pluginstate::withoutBypassTrailer (saved.getData(), saved.getSize());
        if (auto* bypass = getPluginInstance().getBypassParameter(); bypass != nullptr && bypassed >= 0)
            bypass->setValueNotifyingHost ((float) bypassed);

        Steinberg::MemoryStream inner (saved.getData(), (TSize) size);
        return juce::JuceVST3Component::setState (&inner);
    }

private:
    TUID controllerId {};
};

/** The factory hosts see: the twelve classes of the class table. */
class ProductFactory final : public IPluginFactory3
{
public:
    ProductFactory() : factoryInfo (vendor, "", "", PFactoryInfo::kUnicode) {}
    virtual ~ProductFactory() = default;

    JUCE_DECLARE_VST3_COM_REF_METHODS

    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        const auto result = juce::testForMultiple (*this,
                                                   targetIid,
                                                   juce::UniqueBase<IPluginFactory3> {},
                                                   juce::UniqueBase<IPluginFactory2> {},
                                                   juce::UniqueBase<IPluginFactory> {},
                                                   juce::UniqueBase<FUnknown> {});
        if (result.isOk())
            return result.extract (obj);

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;
        std::memcpy (info, &factoryInfo, sizeof (PFactoryInfo));
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return classCount; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        return fillClassInfo (index, info, [] (const ClassEntry& entry, PClassInfo& out) { out = PClassInfo (entry.info.cid, entry.info.cardinality, entry.info.category, entry.info.name); });
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return fillClassInfo (index, info, [] (const ClassEntry& entry, PClassInfo2& out) { std::memcpy (&out, &entry.info, sizeof (PClassInfo2)); });
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return fillClassInfo (index, info, [] (const ClassEntry& entry, PClassInfoW& out) { std::memcpy (&out, &entry.infoW, sizeof (PClassInfoW)); });
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;

        static constexpr char noIid[sizeof (TUID)] = {};
        if (cid == nullptr || interfaceId == nullptr || std::memcmp (interfaceId, noIid, sizeof (TUID)) == 0)
            return kInvalidArgument;

        const ClassEntry* entry = nullptr;
        for (const auto& candidate : classTable())
        {
            if (std::memcmp (candidate.infoW.cid, cid, sizeof (TUID)) == 0)
            {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr)
            return kNoInterface;

        // What JUCE's own factory sets up around construction: JUCE initialised and, on
        // Linux, the shared message thread, without which timers never fire in hosts.
        juce::ScopedJuceInitialiser_GUI libraryInitialiser;
        juce::SharedResourcePointer<juce::MessageThread> messageThread;

        FUnknown* instance = nullptr;
        try
        {
            instance = makeInstance (*entry);
        }
        catch (...)
        {
            instance = nullptr;
        }
        if (instance == nullptr)
            return kNoInterface;

        TUID iidToQuery;
        std::memcpy (iidToQuery, interfaceId, sizeof (TUID));
        const FReleaser releaser (instance);
        if (instance->queryInterface (iidToQuery, obj) == kResultOk)
            return kResultOk;

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        host.loadFrom (context);
        return host != nullptr ? kResultTrue : kNotImplemented;
    }

private:
    FUnknown* makeInstance (const ClassEntry& entry)
    {
        if (entry.kind == controllerKind)
            return static_cast<Vst::IEditController*> (new juce::JuceVST3EditController (host));

        if (entry.kind != componentKind || productForCode (entry.row->code) == nullptr)
            return nullptr;

        auto processor = makeProcessor (*entry.row);
        if (processor == nullptr)
            return nullptr;

        ScopedNextProcessor next (std::move (processor));
        return static_cast<Vst::IAudioProcessor*> (new ProductComponent (host, *entry.row));
    }

    std::atomic<int> refCount { 1 };
    const PFactoryInfo factoryInfo;
    juce::VSTComSmartPtr<Vst::IHostApplication> host;

    JUCE_DECLARE_NON_COPYABLE (ProductFactory)
};
} // namespace

/** JUCE's component takes its processor from here: the one the factory built for it. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    if (processorForNextComponent == nullptr)
        return nullptr;
    return processorForNextComponent->release();
}

/** The module's entry point: a new factory with one reference, held by the caller. */
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return new ProductFactory();
}

/** Module entry and exit of the Windows convention; nothing to set up or tear down here. */
extern "C" SMTG_EXPORT_SYMBOL bool InitDll() { return true; }
extern "C" SMTG_EXPORT_SYMBOL bool ExitDll() { return true; }
