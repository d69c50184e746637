/*
 * Turns build facts, version texts and addresses into what the about badge shows. aboutConfig
 * fills a config from the build facts, aboutRows makes one row per library from such a config, the
 * product first, and buildStamp sets those rows as aligned plain text. splitVersion takes a
 * version apart for each row, while releaseLabel supplies the product's release. The address
 * functions build, shorten or vet links and open none. formatBuildTime depends on the machine's
 * time zone, so one build can show different times on two machines.
 */
#include "appkit/ui/BuildFacts.h"
#include "appkit/ui/VersionBadge.h"
#include "face/MakerLogo.h"

#include <ctime>

namespace mirelka::appkit
{
namespace
{
bool startsWithV (const juce::String& text)
{
    return text.startsWithChar ('v') || text.startsWithChar ('V');
}

// Gives the text before the first c, or the whole text when c is absent, so calls can be nested
// without testing each result.
juce::String cutBefore (const juce::String& text, juce::juce_wchar c)
{
    const auto at = text.indexOfChar (c);
    return at < 0 ? text : text.substring (0, at);
}

// Lower-case letters and digits only, for the support link's parameters.
juce::String slug (const juce::String& text)
{
    return text.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

// The host part in lower case, or empty for anything but https. The 8 skips the scheme and its
// slashes. A port or user name stays in the result, so such an address does not equal the bare
// host in safeDownloadPage.
juce::String hostOf (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("https://"))
        return {};
    auto rest = address.substring (8);
    for (auto stop : { '/', '?', '#' })
        rest = cutBefore (rest, stop);
    return rest.toLowerCase();
}

juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

// Gives a version one spelling so that texts can be compared: "V1.2.0", " 1.2.0" and "v1.2.0" all
// become "v1.2.0". Text that starts with neither a digit nor a v is just trimmed.
juce::String normaliseVersion (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return {};
    if (startsWithV (t))
        return "v" + t.substring (1);
    if (juce::CharacterFunctions::isDigit (t[0]))
        return "v" + t;
    return t;
}

juce::String releaseLabel (const juce::String& text)
{
    const auto n = normaliseVersion (text);
    // Drops what follows the release: "1.2.0-3-gabc" is normalised to "v1.2.0-3-gabc" and cut to
    // "v1.2.0". If the update checker does not accept the cut text as a version, the uncut one is
    // returned, so an unusual name is not shortened.
    const auto cut = cutBefore (cutBefore (n, '-'), '+');
    return UpdateChecker::isValidVersion (cut) ? cut : n;
}

// Takes a describe-style text apart. "v1.2.0-3-gabc12-dirty (local)" gives release "v1.2.0",
// commit "gabc12" and state "local+dirty". The release is kept as written: no v is added here.
VersionParts splitVersion (const juce::String& text)
{
    VersionParts p;
    const auto t = text.trim();
    const auto w = cutBefore (t, ' ');
    p.release = cutBefore (w, '-');
    // Searched in the whole text, since w ends at the first space and has lost the bracketed part.
    if (t.containsIgnoreCase ("(local)"))
        p.state = "local";
    if (w.endsWithIgnoreCase ("-dirty"))
        p.state = p.state == "local" ? "local+dirty" : "dirty";
    // The last "-g" is taken, so an earlier one in the text is not mistaken for the commit mark.
    // It must have something before it, and the g stays on the commit; aboutRows removes it for
    // the link.
    const auto g = w.lastIndexOf ("-g");
    if (g >= 1)
        p.commit = cutBefore (w.substring (g + 1), '-');
    return p;
}

// Reads the number as a UTC time written year to second and shows it in local time without the
// seconds. 20240229123045 in a zone five and a half hours ahead gives "2024-02-29 18:00
// (UTC+5:30)". A number that is not such a time comes back as its plain digits.
juce::String formatBuildTime (int64_t digits)
{
    const auto asDigits = juce::String (digits);
    if (digits < 10000000000000LL || digits > 99999999999999LL)
        return asDigits;
    // Each division drops the fields to the right and % 100 keeps the last two digits left:
    // 20240229123045 / 100000000 is 202402, which leaves month 2.
    const int year = (int) (digits / 10000000000LL);
    const int month = (int) (digits / 100000000LL % 100);
    const int day = (int) (digits / 1000000 % 100);
    const int hour = (int) (digits / 10000 % 100);
    const int minute = (int) (digits / 100 % 100);
    const int second = (int) (digits % 100);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The month is tested first because it indexes monthDays. The ranges matter because timegm
    // does not refuse bad fields but rolls them over: 30 February would silently become a day in
    // March.
    if (month < 1 || month > 12)
        return asDigits;
    const int days = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > days || hour > 23 || minute > 59 || second > 59)
        return asDigits;

    std::tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const std::time_t instant = timegm (&utc);
    std::tm local {};
    // POSIX does not require localtime_r to load the zone setting itself, as localtime does, so it
    // is loaded first.
    tzset();
    if (localtime_r (&instant, &local) == nullptr)
        return asDigits;
    // The local wall-clock reading taken as UTC, less the instant: the zone's offset then.
    std::tm wall = local;
    // timegm may rewrite the structure it is given, so it gets the copy and local stays intact for
    // the text below.
    const auto offsetMinutes = (int) ((timegm (&wall) - instant) / 60);

    juce::String zone ("UTC");
    if (offsetMinutes != 0)
    {
        // The sign is written apart from the magnitude, so -210 minutes gives "-3:30"; dividing
        // the negative number would put a second minus in the text. Whole hours show no minutes.
        const int magnitude = std::abs (offsetMinutes);
        zone << (offsetMinutes > 0 ? "+" : "-") << (magnitude / 60);
        if (magnitude % 60 != 0)
            zone << ":" << twoDigits (magnitude % 60);
    }
    return juce::String (local.tm_year + 1900) + "-" + twoDigits (local.tm_mon + 1) + "-" + twoDigits (local.tm_mday) + " "
           + twoDigits (local.tm_hour) + ":" + twoDigits (local.tm_min) + " (" + zone + ")";
}

juce::URL donationLink (const juce::String& product, const juce::String& supportPage, const juce::String& format)
{
    juce::URL url (supportPage);
    // A product name with no plain letters or digits leaves an empty slug, and the parameter is
    // then left out. The format is treated alike, but the platform is added without a test.
    // withParameter returns a new URL, hence the assignments.
    if (const auto from = slug (product); from.isNotEmpty())
        url = url.withParameter ("from", from);
    url = url.withParameter ("platform", slug (buildFacts::os));
    if (const auto kind = slug (format); kind.isNotEmpty())
        url = url.withParameter ("format", kind);
    return url;
}

// For display, not for opening: the query goes first, so that a slash before it becomes the last
// character and can go too. "page/?from=x" is shown as "page".
juce::String shownAddress (const juce::String& address)
{
    auto shown = cutBefore (address, '?');
    return shown.endsWithChar ('/') ? shown.dropLastCharacters (1) : shown;
}

juce::String safeDownloadPage (const juce::String& page, const juce::String& webBase, const juce::String& fallback)
{
    // The answer of a remote service decides this address, so only a page of the configured
    // release host over https is opened; a script, a file or another host gets the fallback.
    const auto host = hostOf (webBase);
    const bool plain = ! page.containsAnyOf ("\\\"<>^`{|} \t\r\n");
    // An empty host, from a web base that is not https, leads to the fallback; otherwise two
    // unreadable hosts would match. The page must also go past the host: with a host of 10
    // characters, 18 in all is refused and 19 can pass.
    if (host.isNotEmpty() && plain && hostOf (page) == host && page.length() > juce::String ("https://" + host).length())
        return page;
    return fallback;
}

juce::String platformLine (const VersionBadge::Config& config, const juce::String& format)
{
    // The separator is not ASCII, which the plain char constructor of juce::String expects, so it
    // is read as UTF-8.
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    auto line = format + dot + config.os + " " + config.arch;
    if (config.buildHost.isNotEmpty())
        line << dot << config.buildHost;
    return line;
}

// True when releaseLabel cut nothing off. Where the checker accepts "v1.2.0", "1.2.0" passes and
// "1.2.0-3-gabc" does not.
bool isPlainRelease (const juce::String& runningVersion)
{
    return releaseLabel (runningVersion) == normaliseVersion (runningVersion);
}

std::vector<VersionBadge::Row> aboutRows (const VersionBadge::Config& config, const juce::String& runningVersion,
                                          const juce::String& repository, const juce::String& webBase)
{
    std::vector<VersionBadge::Library> libraries;
    // Must go in first: the loop below knows the product's row by index 0.
    libraries.push_back ({ config.product, runningVersion, repository, {}, {} });
    if (config.extraVersion.isNotEmpty())
        libraries.push_back ({ config.extraName, config.extraVersion, config.extraRepository, {}, {} });
    libraries.insert (libraries.end(), config.components.begin(), config.components.end());

    std::vector<VersionBadge::Row> rows;
    for (size_t i = 0; i < libraries.size(); ++i)
    {
        const auto& library = libraries[i];
        VersionBadge::Row row;
        row.name = library.name;
        row.product = i == 0;
        row.parts = splitVersion (library.version);
        // Facts given with the library win over those read from its version text, so these lines
        // must follow splitVersion.
        if (library.commit.isNotEmpty())
            row.parts.commit = library.commit;
        if (library.pin.isNotEmpty())
            row.parts.state = library.pin;
        if (row.product)
        {
            // The build's own facts come last and win for the product. A dirty build replaces the
            // whole state, so "local" is lost too. This is the one row that gets a build time.
            row.parts.release = releaseLabel (runningVersion);
            if (config.dirty)
                row.parts.state = "dirty";
            if (config.commit.isNotEmpty())
                row.parts.commit = "g" + config.commit;
            row.parts.built = formatBuildTime (config.builtAt);
        }
        if (library.repository.isNotEmpty())
        {
            const auto base = webBase + "/" + library.repository;
            if (row.parts.release.isNotEmpty())
                row.versionLink = base + "/releases/tag/" + row.parts.release;
            // The leading g marks a commit and is no hexadecimal digit, so it can be taken off
            // without harming the hash: "gabc12" links to abc12.
            if (row.parts.commit.isNotEmpty())
                row.commitLink = base + "/commit/" + (row.parts.commit.startsWithChar ('g') ? row.parts.commit.substring (1) : row.parts.commit);
        }
        rows.push_back (std::move (row));
    }
    return rows;
}

juce::String buildStamp (const std::vector<VersionBadge::Row>& rows, const VersionBadge::Config& config,
                         const juce::String& format)
{
    // Widths in characters; the state and commit columns vanish when empty everywhere.
    int name = 0, release = 0, state = 0, commit = 0;
    for (const auto& row : rows)
    {
        name = std::max (name, row.name.length());
        release = std::max (release, row.parts.release.length());
        state = std::max (state, row.parts.state.length());
        commit = std::max (commit, row.parts.commit.length());
    }
    // Pads to the longest entry plus two spaces: names of 4 and 12 characters both take 14. A
    // longest of 0 means the column is empty in each row, and returning the text unpadded makes it
    // vanish.
    const auto padded = [] (const juce::String& text, int longest) { return longest == 0 ? text : text.paddedRight (' ', longest + 2); };

    juce::StringArray lines;
    for (const auto& row : rows)
        lines.add (padded (row.name, name) + padded (row.parts.release, release) + padded (row.parts.state, state)
                   + padded (row.parts.commit, commit) + row.parts.built);
    lines.add (config.licence);
    lines.add (platformLine (config, format));
    if (config.productPage.isNotEmpty())
        lines.add (shownAddress (config.productPage));
    return lines.joinIntoString ("\n");
}

VersionBadge::Config aboutConfig (const juce::String& product, const juce::String& productPage, const juce::String& query)
{
    VersionBadge::Config c;
    c.product = product;
    c.byline = "by Quillmoor";
    c.productPage = productPage;
    // The query is joined with a bare "?", so the site address must not carry one already; the
    // support page below works the same way.
    c.makerPage = juce::String (buildFacts::makerSite) + "?" + query;
    c.commit = buildFacts::commit;
    c.builtAt = buildFacts::builtAt;
    c.os = buildFacts::os;
    c.arch = buildFacts::arch;
    c.buildHost = buildFacts::host;
    c.licence = buildFacts::licence;
    // What the build is made of: the project's own parts and the framework it links. The NAM
    // engine is the project's own (in mirelka-guitar-core), so no outside NAM library is named.
    const auto juceText = juce::SystemStats::getJUCEVersion();
    // What follows the first space is taken as the framework's version. Without a space the
    // version stays empty, and aboutRows then makes no release link.
    const auto space = juceText.indexOfChar (' ');
    c.components = {
        { "mirelka-core", "v0.67.0", "quillmoor/mirelka-core", {}, "pin" },
        { "mirelka-guitar-core", "v0.15.0", "quillmoor/mirelka-guitar-core", {}, "pin" },
        { "mirelka-appkit", "v0.25.0", "quillmoor/mirelka-appkit", {}, "pin" },
        { "namz", "v5.2.0", "quillmoor/namz", {}, "pin" },
        { "JUCE", space < 0 ? juce::String() : juceText.substring (space + 1), "juce-framework/JUCE", {}, {} },
    };
    // Just the name is set here; aboutRows adds this row once the caller fills in extraVersion.
    c.extraName = "core ";
    if (const auto* logo = makerLogo())
    {
        // The drawing function may be copied along with the config, so it holds its own copy of
        // the logo through a shared pointer; the last copy of the function frees it.
        std::shared_ptr<juce::Drawable> shared (logo->createCopy());
        c.makerArt = [shared] (juce::Graphics& g, float cx, float cy, float size) { shared->drawWithin (g, { cx - size / 2, cy - size / 2, size, size }, juce::RectanglePlacement::centred, 1.0f); };
    }
    else
    {
        // Does nothing, but keeps makerArt callable when there is no logo.
        c.makerArt = [] (juce::Graphics&, float, float, float) {};
    }
    c.updateNote = "The check asks GitHub for the latest release. Nothing is sent to us.";
    c.updatePrivacy = "The request goes to GitHub's web host, which sees your IP address and this product's name and "
                      "version; nothing reaches Quillmoor, and the versions are compared on your machine.";
    // Only what is true of the synthetic factory data: no device was captured or photographed.
    c.disclaimer = ("The factory captures are written from a small amp model of our own and the pictures are our own "
                    "drawings. Third-party manufacturer and product names only describe the sound that was modelled. All "
                    "trademarks belong to their respective owners. "
                    + product + " is not affiliated with or endorsed by those manufacturers.")
                       .trim();
    c.supportPrompt = "Like the app?";
    c.supportLabel = "Support Quillmoor";
    c.supportPage = juce::String (buildFacts::supportPage) + "?" + query;
    return c;
}
} // namespace mirelka::appkit
