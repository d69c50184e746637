#pragma once

#include "appkit/UpdateChecker.h"
#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mirelka::appkit
{
/** The four columns of a component row after its name. */
struct VersionParts
{
    /** The release number, "v1.2.3". */
    juce::String release;
    /** "local", "dirty", "local+dirty" or a pin word. */
    juce::String state;
    /** The abbreviated commit with its leading "g". */
    juce::String commit;
    /** The build time (the product row only). */
    juce::String built;
};

/** The small two-line version label of every editor: the running version and the plug-in
    format, accent-coloured with a dot when a newer release is known. A click opens the
    about/update panel in a call-out box; showAbout opens it framed over a component.
    Message thread. */
class VersionBadge : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Paints header art into the square of side size centred on (cx, cy). */
    using Painter = std::function<void (juce::Graphics&, float cx, float cy, float size)>;

    /** One row of the component table. */
    struct Library
    {
        /** The component's name. */
        juce::String name;
        /** Its version text. */
        juce::String version;
        /** Its repository, "owner/name"; empty for no links. */
        juce::String repository;
        /** Its commit with a leading "g"; may be empty. */
        juce::String commit;
        /** Word of the state column ("pin"); may be empty. */
        juce::String pin;
    };

    /** What the badge and its panels show; each panel gets its own copy. */
    struct Config
    {
        /** The product's name: the title and the first row's name. */
        juce::String product;
        /** The link beside the title. */
        juce::String byline;
        /** The product's web page; empty leaves the title inert and drops its link. */
        juce::String productPage;
        /** Target of the byline; empty opens productPage. */
        juce::String makerPage;
        /** Short commit id of the build; empty when unknown. */
        juce::String commit;
        /** Build time in UTC as the digits YYYYMMDDhhmmss. */
        int64_t builtAt = 0;
        /** Built from a tree with uncommitted changes. */
        bool dirty = false;
        /** Operating system of the build. */
        juce::String os;
        /** Processor architecture of the build. */
        juce::String arch;
        /** Machine that made the build; empty hides it. */
        juce::String buildHost;
        /** Licence identifier of the program. */
        juce::String licence;
        /** The component rows in display order. */
        std::vector<Library> components;
        /** Optional extra row: name. */
        juce::String extraName;
        /** Optional extra row: version; the row exists only when this is not empty. */
        juce::String extraVersion;
        /** Optional extra row: repository. */
        juce::String extraRepository;
        /** Paints the product emblem; empty for the kit's emblem. */
        Painter productArt;
        /** Paints the maker's logo; empty for the built-in logo. */
        Painter makerArt;
        /** Outlines, hairlines, the badge's second line. */
        juce::uint32 lineColour = ui::theme::argb::accent;
        /** Links, the version when an update is known, the toggle's tick. */
        juce::uint32 accentColour = ui::theme::argb::accentLight;
        /** The update dot, the download and support links, "copied ✓". */
        juce::uint32 highlightColour = ui::theme::argb::hot;
        /** Title, first row's name, close cross, hover address. */
        juce::uint32 textColour = ui::theme::argb::text;
        /** The panel's background when framed. */
        juce::uint32 backgroundColour = ui::theme::argb::buttonFill;
        /** Note under the update buttons. */
        juce::String updateNote;
        /** Tooltip of the note and of the automatic-check toggle. */
        juce::String updatePrivacy;
        /** Paragraph at the bottom; empty hides it. */
        juce::String disclaimer;
        /** Text before the support link; empty hides it. */
        juce::String supportPrompt;
        /** Text of the support link. */
        juce::String supportLabel;
        /** Base address of the support link; empty hides the support row. */
        juce::String supportPage;
    };

    /** One table row as shown: its name, columns and link targets (empty for plain text). */
    struct Row
    {
        /** The name column. */
        juce::String name;
        /** The four other columns. */
        VersionParts parts;
        /** Target of the version cell; empty when it is plain text. */
        juce::String versionLink;
        /** Target of the commit cell; empty when it is plain text. */
        juce::String commitLink;
        /** The product row. */
        bool product = false;
    };

    class Panel;
    class AboutOverlay;

    /** A badge for the checker's product in the plug-in format named. */
    VersionBadge (UpdateChecker& checker, Config config, juce::String format);
    /** Destroys the overlay and its panel first. */
    ~VersionBadge() override;

    /** Version over format, with the dot when an update is known. */
    void paint (juce::Graphics&) override;
    /** A release inside the badge opens the call-out panel. */
    void mouseUp (const juce::MouseEvent&) override;

    /** Opens a new panel in a call-out box pointing at the badge. */
    void showCallout();
    /** Opens a new panel framed over target (the top-level component when null). */
    void showAbout (juce::Component* target);
    /** A newer release than the running one is stored. */
    bool updateKnown() const;

    /** The checker whose versions the badge shows. */
    UpdateChecker& checker;
    /** The record every panel copies. */
    Config config;
    /** The plug-in format of the running wrapper. */
    juce::String format;
    /** Typeface of the panel's title and byline; null for the kit's font. */
    juce::Typeface::Ptr typeface;
    /** The overlay now shown by showAbout. */
    std::unique_ptr<AboutOverlay> overlay;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (VersionBadge)
};

/** The about/update panel: header, component table, licence and platform lines, update
    controls, disclaimer and support row. Message thread. */
class VersionBadge::Panel : public juce::Component, private juce::Timer
{
public:
    /** A hyperlink that opens its address through the kit's link opener. It keeps the address
        as text: the framework's own link copies an address by assignment, which hands a null
        block to memcpy for an address without post data. */
    class Link : public juce::HyperlinkButton
    {
    public:
        /** Opens the address. */
        void clicked() override;
        /** The address a click opens. */
        juce::String target;
    };

    /** A plain holder of one table row's cells, all children of the panel. */
    struct Cells
    {
        /** The cells of the five columns. */
        juce::Label name, version, state, commit, built;
        /** The version and commit cells when they are links. */
        std::unique_ptr<Link> versionLink, commitLink;
    };

    /** The clickable left half of the header. */
    class TitleHit : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        /** Opens the target when released inside with a target. */
        void mouseUp (const juce::MouseEvent&) override;
        /** The page the title opens. */
        juce::URL target;
    };

    /** A button that paints nothing; the panel draws what it stands for. */
    class BareButton : public juce::Button
    {
    public:
        /** A bare button of that name. */
        explicit BareButton (const juce::String& name) : juce::Button (name) {}
        /** Draws nothing. */
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    /** Builds everything, sizes itself and starts its 41 ms timer. */
    Panel (VersionBadge& badge, Config config, const juce::String& format, juce::Typeface::Ptr typeface);
    ~Panel() override;

    /** Starts a check (the check button). */
    void runCheck();
    /** Puts the download link for the tag into the status slot. */
    void showUpdate (const juce::String& tag, const juce::URL& page);
    /** Copies the build stamp to the clipboard and starts the flash. */
    void copyStamp();
    /** The title font at that height. */
    juce::Font titleFont (float height) const;

    /** Background, art, title, table frame, paw, flash and hover strip. */
    void paint (juce::Graphics&) override;
    /** Lays every child out. */
    void resized() override;
    /** A press on the table copies the stamp (a right press offers it in a menu). */
    void mouseDown (const juce::MouseEvent&) override;
    /** Shows the address of the link entered. */
    void mouseEnter (const juce::MouseEvent&) override;
    /** Clears the address when its link is left. */
    void mouseExit (const juce::MouseEvent&) override;

    /** Called by the close button. */
    std::function<void()> onClose;
    /** Paints its own background and frame (in the overlay). */
    bool framed = false;

    /** The badge that made the panel; may vanish. */
    juce::WeakReference<VersionBadge> badge;
    /** The panel's own copy of the record. */
    Config config;
    /** The checker's release page, fallback of the download link. */
    juce::String releasePage;
    /** The release service's web address, the only host a download link may point at. */
    juce::String webBase;
    /** Typeface of the title. */
    juce::Typeface::Ptr typeface;
    /** The build stamp text. */
    juce::String stampText;
    /** The table rows as shown. */
    std::vector<Row> tableRows;
    /** Table area: copy clicks and the flash. */
    juce::Rectangle<int> tableArea;
    /** Height reserved for the disclaimer, 0 without one. */
    int disclaimerHeight = 0;
    /** "copied ✓" is drawn. */
    bool copiedFlash = false;
    /** Ticks left until the flash ends. */
    int flashTicks = 0;
    /** Phase of the support row's pulse, radians. */
    float pulse = 0.0f;
    /** Area of the support row. */
    juce::Rectangle<int> supportArea;
    /** Top of the first table row. */
    int firstRowY = 0;
    /** Header band and the two art squares. */
    juce::Rectangle<int> header, productArtArea, makerArtArea;
    /** Left edge of the title. */
    int titleX = 0;
    /** Font height of the title. */
    float titleSize = 34.0f;
    /** The paw icon's square; empty without a support row. */
    juce::Rectangle<int> pawArea;
    /** The cells of each row. */
    std::vector<std::unique_ptr<Cells>> rows;
    /** Left edge of each column relative to the table's text origin. */
    std::array<int, 5> columnX {};
    /** Width of each column. */
    std::array<int, 5> columnWidth {};
    /** Width of the table's text block. */
    int tableWidth = 0;
    /** The title's click area. */
    TitleHit titleHit;
    /** Result line of a check. */
    juce::Label statusLabel;
    /** The update note. */
    juce::Label noteLabel;
    /** The licence and platform lines. */
    juce::Label licenceLabel, platformLabel;
    /** Text before the support link. */
    juce::Label promptLabel;
    /** The disclaimer paragraph. */
    juce::Label disclaimerLabel;
    /** The byline, the download link, the support link and the product page link. */
    Link bylineLink, downloadLink, supportLink, productPageLink;
    /** The paw icon's and the close cross's click areas. */
    BareButton pawButton { "paw" }, closeButton { "close" };
    /** The close button's bounds. */
    juce::Rectangle<int> closeArea;
    /** The running version is a plain release. */
    bool isRelease = false;
    /** Target of the paw button. */
    juce::URL supportAddress;
    /** Address of the link under the mouse. */
    juce::String hoverText;
    /** The component whose address hoverText shows. */
    juce::Component* hoverSource = nullptr;
    /** The strip where hoverText is drawn. */
    juce::Rectangle<int> hoverArea;
    /** "Automatically, once a day". */
    juce::ToggleButton autoToggle;
    /** "Check for updates". */
    juce::TextButton checkButton;

    /** One 41 ms step: the flash's count-down and the support row's pulse. */
    void timerCallback() override;

private:
    bool hasSupportRow() const { return config.supportPage.isNotEmpty(); }

    JUCE_DECLARE_WEAK_REFERENCEABLE (Panel)
};

/** A dimming veil over a component with a framed panel centred on it; Escape, a click on the
    veil or the panel's × close it (always later, by an asynchronous call). Message thread. */
class VersionBadge::AboutOverlay : public juce::Component, private juce::ComponentListener
{
public:
    /** Takes the panel and covers target, following its size. */
    AboutOverlay (std::unique_ptr<Panel> panel, juce::Component& target);
    ~AboutOverlay() override;

    /** The veil. */
    void paint (juce::Graphics&) override;
    /** Centres the panel. */
    void resized() override;
    /** A press on the veil closes. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Escape without modifiers closes. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The panel shown. */
    std::unique_ptr<Panel> panel;
    /** The component covered. */
    juce::Component* covered = nullptr;
    /** Closes the overlay (posted later). */
    std::function<void()> onClose;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
};

/** The record of a product: its build facts, component rows, colours and texts. query is
    appended to the maker's addresses after a "?". */
VersionBadge::Config aboutConfig (const juce::String& product, const juce::String& productPage, const juce::String& query);

/** A version text with a lower-case "v" in front of its number; other texts trimmed. */
juce::String normaliseVersion (const juce::String& text);
/** The release number of a version text, without description; the normalised text when that
    is no release number. */
juce::String releaseLabel (const juce::String& text);
/** The release, state and commit columns of a version text. */
VersionParts splitVersion (const juce::String& text);
/** A build time YYYYMMDDhhmmss in the machine's local zone, "2026-11-23 01:03 (UTC+5:30)";
    the digits themselves when they are no valid time. */
juce::String formatBuildTime (int64_t digits);
/** The support address with "from", "platform" and "format" parameters; the platform is the
    build's own operating system. */
juce::URL donationLink (const juce::String& product, const juce::String& supportPage, const juce::String& format);

/** The table rows: the product row (running version and repository of the checker), the
    extra row when it has a version, then the components; links on webBase. */
std::vector<VersionBadge::Row> aboutRows (const VersionBadge::Config& config, const juce::String& runningVersion,
                                          const juce::String& repository, const juce::String& webBase);
/** The plain-text build stamp of the rows, licence, platform and product page lines. */
juce::String buildStamp (const std::vector<VersionBadge::Row>& rows, const VersionBadge::Config& config,
                         const juce::String& format);
/** The platform line: format, operating system and architecture, and the build host. */
juce::String platformLine (const VersionBadge::Config& config, const juce::String& format);
/** The running version is a plain release: its release label is its normalised text. */
bool isPlainRelease (const juce::String& runningVersion);
/** An address as shown: cut before its first "?" and without one final "/". */
juce::String shownAddress (const juce::String& address);
/** page when it is an https address on webBase's host, else fallback. */
juce::String safeDownloadPage (const juce::String& page, const juce::String& webBase, const juce::String& fallback);
} // namespace mirelka::appkit
