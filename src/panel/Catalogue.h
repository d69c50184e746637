#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pallon::Panel
{
/** One built-in cabinet as the cabinet panels draw and offer it. Lengths in metres, x to the
    right and y up from the centre of the front baffle. */
struct CabinetEntry
{
    std::string name;                             ///< cabinet id, also the `box` of a state
    std::int32_t family = 0;                      ///< drawing family: 0 classic, 1 round, 2 plain, 3 neo, 4 light
    float width = 0.0f;                           ///< baffle width
    float height = 0.0f;                          ///< baffle height
    std::vector<std::pair<float, float>> drivers; ///< driver centres, top row first, left before right
    float driverRadius = 0.0f;                    ///< radius of every driver
    bool hasHorn = false;                         ///< the cabinet has a horn tweeter
    float hornX = 0.0f;                           ///< horn centre x (0 without a horn)
    float hornY = 0.0f;                           ///< horn centre y (0 without a horn)
    bool hasPort = false;                         ///< the cabinet has a port of its own
    float portX = 0.0f;                           ///< port centre x (0 without a port)
    float portY = 0.0f;                           ///< port centre y (0 without a port)
    std::string defaultMic;                       ///< microphone model drawn when a state names none
    bool entryFlag = false;                       ///< per-entry mark kept for the panel; clear in both catalogues
    std::string speakerKey;                       ///< the cabinet's own speaker voicing; empty for bass
};

/** The static description of one instrument kind's cabinets and of what its panels offer.
    Immutable once built; callers hold references and never copy it. */
struct Catalogue
{
    using Cab = CabinetEntry;

    std::vector<CabinetEntry> cabinets;           ///< in catalogue order; an index of -1 means none
    std::vector<std::vector<std::string>> groups; ///< the picker's arrangement of cabinet names
    std::vector<std::string> micModels;           ///< microphone model keys a state may name
    std::vector<std::string> micLabels;           ///< label of each model, index for index
    std::vector<std::string> closedBacks;         ///< cabinets whose own back is closed
    std::vector<std::string> openBacks;           ///< cabinets whose own back is open
    std::vector<std::string> speakerChoices;      ///< speaker voicing keys the editors offer
    std::vector<std::string> speakerLabels;       ///< upper-case label of each voicing
    std::vector<std::string> halfBacks;           ///< cabinets whose own back is half open
    std::vector<std::int32_t> backKinds;          ///< back codes the panel offers, in its order
    bool firstFlag = false;                       ///< panel mark, set for guitar
    std::string altCone;                          ///< cone the cone switch selects; empty for none
    float micDistanceScaleCm = 30.0f;             ///< largest distance of the microphone drawings' scale
    float panelNumber = 0.0f;                     ///< panel constant, 0.3 for guitar
    std::vector<std::string> rooms;               ///< room keys the editors offer
    std::vector<std::string> roomLabels;          ///< label of each room
    float pitWarnDb = 3.0f;                       ///< response dip that turns the response line red
    float combTopWarnDb = 3.0f;                   ///< the same above 2 kHz
    std::string title;                            ///< the panel's title
    std::string helpText;                         ///< texts of the "?" spots, by "[key]" section
    bool secondFlag = false;                      ///< panel mark, set for guitar

    /** True when a cabinet entry is named exactly `box` (bytes, case-sensitive). */
    bool hasBox (std::string_view box) const noexcept;

    /** Index of the entry named `box`, or -1. */
    std::int32_t indexOf (std::string_view box) const noexcept;
};

/** The bass catalogue, built on first use (thread-safe) and kept until the process ends. */
const Catalogue& bassSetup();

/** The guitar catalogue, built on first use (thread-safe) and kept until the process ends. */
const Catalogue& guitarSetup();

/** The catalogue the drawings read. The bass catalogue until a cabinet block or sketch sets
    it; message thread only. Code that is not drawing takes its catalogue explicitly. */
const Catalogue*& catalogueInUse();

/** The guitar catalogue for kind 2, the bass catalogue for any other kind. */
const Catalogue& catalogueFor (int kind);

/** The back a cabinet named `name` has of its own, by the catalogue's lists, in the codes of
    a state's `back`: 0 closed, else 2 open, else 3 half, else 1 ported. */
int ownBack (const Catalogue& catalogue, const std::string& name);

/** ownBack of an entry, judged by the given catalogue's lists. */
int ownBack (const Catalogue& catalogue, const CabinetEntry& entry);

/** ownBack of an entry, judged by the catalogue in use. */
int ownBack (const CabinetEntry& entry);

inline const Catalogue& bassCatalogue() { return bassSetup(); }                              ///< the bass catalogue
inline const Catalogue& guitarCatalogue() { return guitarSetup(); }                          ///< the guitar catalogue
inline const Catalogue*& catalogue() { return catalogueInUse(); }                            ///< the catalogue in use
inline int defaultBack (const std::string& key) { return ownBack (*catalogueInUse(), key); } ///< ownBack by key, catalogue in use
} // namespace pallon::Panel
