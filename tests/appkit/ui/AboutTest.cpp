// The about record's text rules, the build stamp against Python's padding, the panel's
// geometry, its update area against the loopback release server, and pictures of the panel
// and the badge's two looks.

#include "appkit/ui/Brand.h"
#include "face/Menus.h"
#include "appkit/ui/VersionBadge.h"
#include "face/Fonts.h"
#include "face/MakerLogo.h"
#include "support/Fixtures.h"
#include "support/LoopbackServer.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace
{
using namespace mirelka::appkit;

// Returns what the command wrote to standard output, or a marker text if it could not be started;
// the marker then fails the caller's comparison. The exit code is not looked at.
juce::String run (const juce::StringArray& command, const juce::String& input = {})
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return "<failed to start>";
    // Reading comes before waiting, because a child that fills the pipe while nobody reads it
    // would block and never finish.
    auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    juce::ignoreUnused (input);
    return out;
}

// print ends its output with a newline, which trimEnd takes off so that results compare directly
// with strings built here. White space at the end of the last line goes with it.
juce::String python (const juce::String& program)
{
    return run ({ "python3", "-c", program }).trimEnd();
}

// Takes a version text from a real git repository first, so the splitting rules are held against
// what git describe prints, then goes through hand-written edge cases.
TEST (AboutText, RulesOnRealDescribeOutputAndEdgeCases)
{
    qmtest::TempDir dir;
    const auto repo = juce::String (dir.path().string());
    // The line is split at white space with quotes ignored, so neither the folder nor an argument
    // may contain a space. Name and mail address are passed on the command line because commit
    // needs an identity even where git has no configuration.
    const auto git = [&] (const juce::String& args) { return run (juce::StringArray::fromTokens ("git -C " + repo + " -c user.name=t -c user.email=t@t " + args, false)).trim(); };
    git ("init -q");
    for (int i = 0; i < 4; ++i)
    {
        std::ofstream (dir.path() / "file.txt") << i;
        git ("add file.txt");
        git ("commit -q -m c" + juce::String (i));
        // Tagging the first of four commits leaves three after the tag, which is the 3 in
        // v1.2.3-3-g<id>.
        if (i == 0)
            git ("tag v1.2.3");
    }
    // Changing the tracked file without committing is what makes --dirty add its suffix.
    std::ofstream (dir.path() / "file.txt") << "changed";
    const auto described = git ("describe --tags --long --dirty");
    const auto shortId = git ("rev-parse --short HEAD");
    ASSERT_EQ (described, "v1.2.3-3-g" + shortId + "-dirty");

    const auto parts = splitVersion (described);
    EXPECT_EQ (parts.release, "v1.2.3");
    EXPECT_EQ (parts.state, "dirty");
    EXPECT_EQ (parts.commit, "g" + shortId);
    EXPECT_EQ (releaseLabel (described), "v1.2.3");
    EXPECT_FALSE (isPlainRelease (described));
    // Both marks end up in one state, with local in front of dirty although it stands last in the
    // text.
    EXPECT_EQ (splitVersion (described + " (local)").state, "local+dirty");

    struct Case
    {
        const char* text;
        const char* normalised;
        const char* label;
        const char* release;
        const char* state;
        const char* commit;
    };
    // The columns differ on purpose: normalising adds or lowers the leading v, while release keeps
    // the text as written, so "V2.0.1" becomes "v2.0.1" in one and stays "V2.0.1" in the other. A
    // text with nothing before its commit suffix, "-gabc1234", is kept whole as the label and
    // gives no parts.
    const Case cases[] = {
        { "0.13.0", "v0.13.0", "v0.13.0", "0.13.0", "", "" },
        { "v1.2.3-4-gabc1234-dirty (local)", "v1.2.3-4-gabc1234-dirty (local)", "v1.2.3", "v1.2.3", "local+dirty", "gabc1234" },
        { "-gabc1234", "-gabc1234", "-gabc1234", "", "", "" },
        { "0.13.0-3-g40c1a2b", "v0.13.0-3-g40c1a2b", "v0.13.0", "0.13.0", "", "g40c1a2b" },
        { "1.2", "v1.2", "v1.2", "1.2", "", "" },
        { "1.2.3.4", "v1.2.3.4", "v1.2.3.4", "1.2.3.4", "", "" },
        { "1.2.1234567", "v1.2.1234567", "v1.2.1234567", "1.2.1234567", "", "" },
        { "V2.0.1", "v2.0.1", "v2.0.1", "V2.0.1", "", "" },
        { "nightly", "nightly", "nightly", "nightly", "", "" },
        { "   ", "", "", "", "", "" },
        { "v", "v", "v", "v", "", "" },
        { "1.2.3+meta", "v1.2.3+meta", "v1.2.3", "1.2.3+meta", "", "" },
        { "1.2.3 (LOCAL)", "v1.2.3 (LOCAL)", "v1.2.3 (LOCAL)", "1.2.3", "local", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (normaliseVersion (c.text), c.normalised);
        EXPECT_EQ (releaseLabel (c.text), c.label);
        const auto p = splitVersion (c.text);
        EXPECT_EQ (p.release, c.release);
        EXPECT_EQ (p.state, c.state);
        EXPECT_EQ (p.commit, c.commit);
        // A version text holds no build time, so splitting leaves that field empty in every case.
        EXPECT_TRUE (p.built.isEmpty());
    }
    EXPECT_TRUE (isPlainRelease ("0.13.0"));
}

// Each zone in a child process of its own, since the zone is read once per process.
juce::String buildTimesIn (const char* zone, const std::vector<int64_t>& times)
{
    int fds[2];
    if (pipe (fds) != 0)
        return "<no pipe>";
    // The child inherits the times and the pipe through fork, so nothing has to be passed to it,
    // and the zone it sets does not reach the parent.
    const pid_t pid = fork();
    if (pid == 0)
    {
        close (fds[0]);
        // TZ has to be set before the first call of formatBuildTime in this process, or the
        // earlier zone could stay in use.
        setenv ("TZ", zone, 1);
        juce::String out;
        for (auto t : times)
            out << formatBuildTime (t) << "\n";
        const auto* bytes = out.toRawUTF8();
        [[maybe_unused]] auto written = write (fds[1], bytes, strlen (bytes));
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so
        // the child prints no test output a second time.
        _exit (0);
    }
    // The parent has to close its own writing end, otherwise read would wait for more data after
    // the child has exited.
    close (fds[1]);
    std::string all;
    char buffer[256];
    for (ssize_t n; (n = read (fds[0], buffer, sizeof buffer)) > 0;)
        all.append (buffer, (size_t) n);
    close (fds[0]);
    int status = 0;
    // Collects the ended child so that it does not remain as a zombie process.
    waitpid (pid, &status, 0);
    return juce::String (all).trimEnd();
}

TEST (AboutText, BuildTimeInThreeZonesAgainstZoneinfo)
{
    // Each number is a UTC time written as the digits of year, month, day, hour, minute and
    // second. They cover winter, summer time, a leap day and a year's end: 20261231233000 is
    // 2027-01-01 05:00 in Kolkata.
    const std::vector<int64_t> times = { 20261122193300, 20260701120000, 20240229235959, 20261231233000 };
    // In turn: 29 February in a common year, a number with 13 digits, month 13, hour 24 and minute
    // 60.
    const std::vector<int64_t> invalid = { 20250229120000, 1234567890123, 20261301000000, 20261122240000, 20261122196000 };
    for (const char* zone : { "UTC", "Asia/Kolkata", "America/New_York" })
    {
        SCOPED_TRACE (zone);
        juce::String list;
        for (auto t : times)
            list << juce::String (t) << ",";
        // Python works out the local time and offset from its own zone data. The label leaves out
        // minutes that are zero and does not pad the hours: 330 minutes give UTC+5:30, -300 give
        // UTC-5 and 0 gives plain UTC.
        const auto expected = python ("from datetime import datetime, timezone\n"
                                      "from zoneinfo import ZoneInfo\n"
                                      "for t in ["
                                      + list + "]:\n"
                                               "  s = str(t)\n"
                                               "  d = datetime.strptime(s, '%Y%m%d%H%M%S').replace(tzinfo=timezone.utc).astimezone(ZoneInfo('"
                                      + zone + "'))\n"
                                               "  m = int(d.utcoffset().total_seconds() // 60)\n"
                                               "  z = 'UTC' if m == 0 else 'UTC' + ('+' if m > 0 else '-') + str(abs(m) // 60) + (':%02d' % (abs(m) % 60) if abs(m) % 60 else '')\n"
                                               "  print(d.strftime('%Y-%m-%d %H:%M') + ' (' + z + ')')\n");
        EXPECT_EQ (buildTimesIn (zone, times), expected);
        juce::String digits;
        for (auto t : invalid)
            digits << juce::String (t) << "\n";
        // A number that is no valid time comes back as its own digits in each zone, without being
        // rounded to a neighbouring date.
        EXPECT_EQ (buildTimesIn (zone, invalid), digits.trimEnd());
    }
    // These endings are written out by hand, so they hold even if the Python program and the code
    // shared a mistake.
    EXPECT_TRUE (buildTimesIn ("Asia/Kolkata", { 20261122193300 }).endsWith ("(UTC+5:30)"));
    EXPECT_TRUE (buildTimesIn ("America/New_York", { 20261122193300 }).endsWith ("(UTC-5)"));
    EXPECT_TRUE (buildTimesIn ("UTC", { 20261122193300 }).endsWith ("(UTC)"));
}

// A small record without commit, dirty mark, host or product page; tests add the ones they need.
// The last field of a component, such as "pin", shows up in the state column of its row.
VersionBadge::Config fixtureRecord()
{
    VersionBadge::Config c;
    c.product = "VarnelAmp";
    c.byline = "by Quillmoor";
    c.licence = "GPL-3.0-or-later";
    c.os = "Linux";
    c.arch = "x86_64";
    c.builtAt = 20261122193300;
    c.components = {
        { "mirelka-core", "v0.67.0", "quillmoor/mirelka-core", {}, "pin" },
        { "namz", "v5.2.0-2-g1f42f88", "quillmoor/namz", {}, {} },
        { "JUCE", "v7.0.5", "juce-framework/JUCE", {}, {} },
    };
    return c;
}

// Python pads the expected columns itself from the parts written out by hand.
juce::String pythonStamp (const juce::String& rowsLiteral, const juce::String& tail)
{
    // A column is as wide as its longest cell plus two spaces, or zero if all its cells are empty.
    // With a longest name of 12 characters the column takes 14, so a 9-character name is followed
    // by 5 spaces. The fifth cell is added without padding, and the lines of tail follow below the
    // table.
    return python ("rows = " + rowsLiteral + "\n"
                                             "w = [max(len(r[k]) for r in rows) for k in range(4)]\n"
                                             "w = [x + 2 if x else 0 for x in w]\n"
                                             "lines = [''.join(r[k].ljust(w[k]) for k in range(4)) + r[4] for r in rows]\n"
                                             "print('\\n'.join(lines + "
                   + tail + "), end='')\n");
}

// Compares the whole stamp as text, then the links of the same rows.
TEST (AboutStamp, ByteExactAgainstPythonPaddingWithLinks)
{
    auto c = fixtureRecord();
    c.commit = "40c1a2b";
    // The version text carries no dirty suffix, so the "dirty" expected in the first row has to
    // come from this flag.
    c.dirty = true;
    c.buildHost = "builder";
    // The stamp is expected to show this page without its query and closing slash.
    c.productPage = "https://quillmoor.com/varnelamp/?utm_source=varnelamp";
    const auto built = formatBuildTime (c.builtAt);
    const auto rows = aboutRows (c, "0.13.0-3-g40c1a2b", "quillmoor/varnel-amp", "https://git.test");
    ASSERT_EQ (rows.size(), 4u);
    const auto expected = pythonStamp ("[('VarnelAmp','v0.13.0','dirty','g40c1a2b','" + built + "'),"
                                                                                                "('mirelka-core','v0.67.0','pin','',''),"
                                                                                                "('namz','v5.2.0','','g1f42f88',''),('JUCE','v7.0.5','','','')]",
                                       "['GPL-3.0-or-later', 'VST3 \\u00b7 Linux x86_64 \\u00b7 builder', 'https://quillmoor.com/varnelamp']");
    EXPECT_EQ (buildStamp (rows, c, "VST3"), expected);

    // The tag in the link is the release label, with the v added and the commits after the release
    // dropped.
    EXPECT_EQ (rows[0].versionLink, "https://git.test/quillmoor/varnel-amp/releases/tag/v0.13.0");
    EXPECT_EQ (rows[0].commitLink, "https://git.test/quillmoor/varnel-amp/commit/40c1a2b");
    // The commit is taken from the component's own version text, and the g that git describe puts
    // before it is left out of the link.
    EXPECT_EQ (rows[2].commitLink, "https://git.test/quillmoor/namz/commit/1f42f88");
    EXPECT_EQ (rows[2].versionLink, "https://git.test/quillmoor/namz/releases/tag/v5.2.0");
    // This component's version names no commit, so the row has nothing to link to.
    EXPECT_TRUE (rows[3].commitLink.isEmpty());
}

// No row has a state or commit here, so both columns vanish with their spacing and the build time
// follows the version directly. The host and its separator disappear from the platform line, and
// there is no line for the page.
TEST (AboutStamp, EmptyColumnsHostAndPageTakeNothing)
{
    auto c = fixtureRecord();
    // These versions appear in the expected stamp just as given: "2.0.0" gets no v, although the
    // product's own "0.13.0" does.
    c.components = { { "JUCE", "v7.0.5", {}, {}, {} }, { "extra", "2.0.0", {}, {}, {} } };
    const auto built = formatBuildTime (c.builtAt);
    const auto rows = aboutRows (c, "0.13.0", "quillmoor/varnel-amp", "https://git.test");
    const auto expected = pythonStamp ("[('VarnelAmp','v0.13.0','','','" + built + "'),('JUCE','v7.0.5','','',''),('extra','2.0.0','','','')]",
                                       "['GPL-3.0-or-later', 'Standalone \\u00b7 Linux x86_64']");
    EXPECT_EQ (buildStamp (rows, c, "Standalone"), expected);
    // Without a repository there is no address to build, so the version is plain text.
    EXPECT_TRUE (rows[1].versionLink.isEmpty());
}

// Checks the record that aboutConfig fills from the real build, where the other tests use made-up
// values.
TEST (AboutConfig, RowsHoldWhatTheBuildHoldsWithTheRealFrameworkVersion)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto c = aboutConfig ("Corvane", "https://quillmoor.com/corvane", "utm_source=corvane&utm_medium=plugin");
    juce::StringArray names;
    for (const auto& library : c.components)
        names.add (library.name);
    EXPECT_FALSE (names.contains ("NeuralAmpModelerCore"));
    ASSERT_TRUE (names.contains ("JUCE"));
    // back() relies on JUCE being the last component. Its version is checked against the linked
    // library here and against the header macros in the next line.
    EXPECT_EQ ("JUCE " + c.components.back().version, juce::SystemStats::getJUCEVersion());
    EXPECT_EQ (c.components.back().version, "v" + juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "." + juce::String (JUCE_BUILDNUMBER));
    EXPECT_EQ (c.os, "Linux");
    EXPECT_EQ (c.arch, "x86_64");
    // The commit of the last configure: seven hex digits naming a commit of this repository.
    ASSERT_EQ (c.commit.length(), 7);
    EXPECT_TRUE (c.commit.containsOnly ("0123456789abcdef")) << c.commit;
    // git prints the type of the object, so this proves the id exists in the source repository and
    // names a commit; it needs the source folder to be a git checkout.
    EXPECT_EQ (run ({ "git", "-C", QM_SOURCE_DIR, "cat-file", "-t", c.commit }).trim(), "commit");
    // formatBuildTime returns the bare digits for an invalid number, so a different text shows
    // that the build time is a real one.
    EXPECT_NE (formatBuildTime (c.builtAt), juce::String (c.builtAt));
    EXPECT_TRUE (c.makerPage.endsWith ("?utm_source=corvane&utm_medium=plugin"));
    EXPECT_NE (makerLogo(), nullptr);
    // Two calls give the same pointer, so the logo is not created anew for each caller.
    EXPECT_EQ (makerLogo(), makerLogo());

    // The product name is reduced to lower-case letters, so "Corvane Amp!" becomes corvaneamp, and
    // the format is lowered too. The parameters are appended to the query the support page already
    // has.
    const auto link = donationLink ("Corvane Amp!", c.supportPage, "VST3").toString (true);
    EXPECT_TRUE (link.endsWith ("?utm_source=corvane&utm_medium=plugin&from=corvaneamp&platform=linux&format=vst3")) << link;
    // A name with no usable characters and an empty format leave their parameters out, and the
    // first remaining one starts the query.
    EXPECT_TRUE (donationLink ("!!", "https://s.test/p", "").toString (true) == "https://s.test/p?platform=linux");
}

// Ties together four places that state the licence: the about record, the LICENSE file, the
// system's full text and the install script. Changing one of them alone fails here.
TEST (AboutConfig, TheLicenceShownIsTheOneTheLicenseFileNamesAndItsFullTextIsThere)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto c = aboutConfig ("VarnelAmp", "https://quillmoor.com/varnelamp", "q");
    const auto licenseFile = juce::File (QM_SOURCE_DIR).getChildFile ("LICENSE").loadFileAsString();
    EXPECT_EQ (c.licence, "GPL-3.0-or-later");
    EXPECT_TRUE (licenseFile.contains ("(" + c.licence + ")")) << licenseFile;
    // The copy scripts/run installs beside the plug-ins is Debian's full text of that licence.
    const juce::File fullText ("/usr/share/common-licenses/GPL-3");
    EXPECT_TRUE (licenseFile.contains (fullText.getFullPathName()));
    EXPECT_TRUE (fullText.loadFileAsString().contains ("GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"));
    const auto run = juce::File (QM_SOURCE_DIR).getChildFile ("scripts/run").loadFileAsString();
    EXPECT_TRUE (run.contains ("licence=" + fullText.getFullPathName()));
    // LICENSE tells the reader where the installed copy lies, so each path has to appear in the
    // script that puts it there as well as in LICENSE.
    EXPECT_TRUE (run.contains ("Contents/Resources/COPYING") && licenseFile.contains ("Contents/Resources/COPYING"));
    EXPECT_TRUE (run.contains ("Quillmoor Amps.COPYING") && licenseFile.contains ("Quillmoor Amps.COPYING"));
}

// A page is kept only if it uses https, names exactly the release host and has a path; everything
// else gives the fallback.
TEST (AboutConfig, DownloadPageOnlyOnTheReleaseHost)
{
    const juce::String web = "https://releases.test", fallback = "https://releases.test/q/v/releases";
    struct Case
    {
        const char* page;
        bool kept;
    };
    // Comparing the beginning of the text would not be enough: one case merely starts with the
    // host's name, and in another the host's name is the user part before an @, with a different
    // host behind it.
    const Case cases[] = {
        { "https://releases.test/q/v/releases/tag/v0.14.0", true },
        { "http://releases.test/q/v/releases/tag/v0.14.0", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "https://evil.test/q/v/releases/tag/v0.14.0", false },
        { "https://releases.test.evil.test/x", false },
        { "https://releases.test@evil.test/x", false },
        { "https://releases.test", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (safeDownloadPage (c.page, web, fallback), c.kept ? juce::String (c.page) : fallback) << c.page;
}

// ---------------------------------------------------------------------------------------------

constexpr const char* latestPath = "/repos/quillmoor/varnel-amp/releases/latest";

// The checker asks the API at the given base, while release pages belong to a separate made-up
// host. The store is held as a plain pointer and must outlive the checker; with null the store
// function stays unset, so the checker has nowhere to keep its values.
UpdateChecker::Config checkerConfig (const std::string& api, const juce::String& version, juce::PropertiesFile* store)
{
    UpdateChecker::Config config;
    config.repository = "quillmoor/varnel-amp";
    config.product = "VarnelAmp";
    config.version = version;
    if (store != nullptr)
        config.store = [store] { return store; };
    config.lastSeenKey = "updateLastSeenLatest";
    config.lastCheckKey = "updateLastCheckEpoch";
    config.autoCheckKey = "updateAutoCheck";
    config.timeoutMs = 1000;
    config.apiBase = api;
    config.webBase = "https://releases.test";
    return config;
}

// Runs the message loop in slices of 10 ms, since results and clicks arrive as messages on this
// thread and a plain sleep would hold them back. Returns the condition's state at the end, so a
// timeout gives false. With a condition that stays false it simply runs the loop for maxMs.
bool pumpUntil (const std::function<bool()>& done, int maxMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

// The reply is JSON held as a string inside the JSON table of routes, so its quotes have to be
// escaped twice: once for C++ and once for the outer JSON.
juce::String answer (const juce::String& tag, const juce::String& url)
{
    juce::String body = "{\\\"tag_name\\\": \\\"" + tag + "\\\", \\\"html_url\\\": \\\"" + url + "\\\", \\\"draft\\\": false, \\\"prerelease\\\": false}";
    return "{\"" + juce::String (latestPath) + "\": {\"status\": 200, \"body\": \"" + body + "\"}}";
}

// Six components and the product's own row make seven. Tests address the components by position,
// so the order matters.
VersionBadge::Config sevenRows()
{
    auto c = fixtureRecord();
    c.components = { { "mirelka-core", "v0.67.0", "quillmoor/mirelka-core", {}, "pin" },
                     { "mirelka-guitar-core", "v0.15.0", "quillmoor/mirelka-guitar-core", {}, "pin" },
                     { "mirelka-appkit", "v0.25.0", "quillmoor/mirelka-appkit", {}, "pin" },
                     { "namz", "v5.2.0", "quillmoor/namz", {}, "pin" },
                     { "fftw", "3.3.10", {}, {}, {} },
                     { "JUCE", "v7.0.5", "juce-framework/JUCE", {}, {} } };
    c.disclaimer = "All trademarks belong to their respective owners. VarnelAmp is not affiliated with or endorsed by those manufacturers.";
    c.supportPage = "https://quillmoor.com/support";
    c.supportPrompt = "Like the app?";
    c.supportLabel = "Support Quillmoor";
    c.productPage = "https://quillmoor.com/varnelamp";
    return c;
}

// The JUCE initialiser is declared first and so destroyed last, after the members that may rely on
// it. The folder has to come before the store, whose file lies in it.
class AboutPanel : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::LoopbackServer server;
    qmtest::TempDir dir;
    juce::PropertiesFile store { juce::File (juce::String ((dir.path() / "update.settings").string())), juce::PropertiesFile::Options() };
    std::vector<juce::String> opened;

    void SetUp() override
    {
        // Links are recorded instead of opening a browser. The launcher captures this fixture, so
        // TearDown has to remove it before the fixture is gone.
        setLinkLauncherForTests ([this] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    }
    void TearDown() override { setLinkLauncherForTests ({}); }
};

// Each block gives the panel a changed copy of the record and reads the layout it computes; the
// badge keeps the unchanged one.
TEST_F (AboutPanel, GeometryAsNumbers)
{
    UpdateChecker checker (checkerConfig (server.base(), "0.13.0", nullptr));
    VersionBadge badge (checker, sevenRows(), "VST3");
    {
        VersionBadge::Panel panel (badge, sevenRows(), "VST3", nullptr);
        EXPECT_EQ (panel.rows.size(), 7u);
        EXPECT_GT (panel.disclaimerHeight, 18);
        EXPECT_EQ (panel.getHeight(), panel.disclaimerHeight + 126 + 346);
        EXPECT_EQ (panel.getWidth(), 560);
        // 512 is the minimum width of 560 less the 48 that the panel adds around its table.
        EXPECT_LE (panel.tableWidth, 512);
        EXPECT_EQ (panel.columnWidth[4] > 0, true);
    }
    {
        auto c = sevenRows();
        c.supportPage.clear();
        VersionBadge::Panel panel (badge, c, "VST3", nullptr);
        // Without a support page that area takes no room, which makes the panel 72 shorter.
        EXPECT_EQ (panel.getHeight(), panel.disclaimerHeight + 126 + 346 - 72);
    }
    {
        auto c = sevenRows();
        // Twelve times 20 characters make a name of 240, enough to push the table past 512 so that
        // the panel has to grow with it.
        c.components[4].name = juce::String::repeatedString ("long-component-name-", 12);
        VersionBadge::Panel panel (badge, c, "VST3", nullptr);
        EXPECT_GT (panel.tableWidth, 512);
        EXPECT_EQ (panel.getWidth(), panel.tableWidth + 48);
    }
    {
        auto c = sevenRows();
        c.components = { { "JUCE", "v7.0.5", {}, {}, {} } };
        VersionBadge::Panel panel (badge, c, "VST3", nullptr);
        // Columns 2 and 3 hold state and commit, which neither row has. With zero width they leave
        // the fifth column starting where the third one would.
        EXPECT_EQ (panel.columnWidth[2], 0);
        EXPECT_EQ (panel.columnWidth[3], 0);
        EXPECT_EQ (panel.columnX[3], panel.columnX[2]);
        EXPECT_EQ (panel.columnX[4], panel.columnX[2]);
    }
    // The title is fitted to the length of the name, so a single letter gets the large size and
    // the long name a much smaller one.
    for (const auto& [name, size] : { std::pair<const char*, float> { "A", 44.64f }, { "An Exceedingly Long Product Name Indeed", 15.84f } })
    {
        auto c = sevenRows();
        c.product = name;
        c.byline = name;
        VersionBadge::Panel panel (badge, c, "VST3", nullptr);
        panel.resized();
        EXPECT_FLOAT_EQ (panel.titleSize, size) << name;
    }
}

TEST_F (AboutPanel, UpdateAreaWithTheRealCheckerAndLoopbackServer)
{
    // runCheck disables the button and the result enables it again, so the button's state tells
    // when a check is over.
    const auto waitForStatus = [] (VersionBadge::Panel& panel) { return pumpUntil ([&] { return panel.checkButton.isEnabled(); }, 10000); };
    {
        UpdateChecker checker (checkerConfig (server.base(), "0.13.0", nullptr));
        VersionBadge badge (checker, sevenRows(), "VST3");
        VersionBadge::Panel panel (badge, sevenRows(), "VST3", nullptr);
        server.setRoutes (answer ("v0.13.0", "https://releases.test/quillmoor/varnel-amp/releases/tag/v0.13.0").toStdString());
        panel.runCheck();
        // The text and the disabled button are expected straight after the call, before the
        // message loop has run and any answer can have arrived.
        EXPECT_EQ (panel.statusLabel.getText(), juce::String::fromUTF8 ("Checking\xe2\x80\xa6"));
        EXPECT_FALSE (panel.checkButton.isEnabled());
        ASSERT_TRUE (waitForStatus (panel));
        EXPECT_EQ (panel.statusLabel.getText(), juce::String::fromUTF8 ("\xe2\x9c\x93 Up to date"));

        // A server error is reported like a missing connection and must not offer a download.
        server.setRoutes (std::string ("{\"") + latestPath + "\": {\"status\": 500, \"body\": \"\"}}");
        panel.runCheck();
        ASSERT_TRUE (waitForStatus (panel));
        EXPECT_EQ (panel.statusLabel.getText(), juce::String::fromUTF8 ("Couldn\xe2\x80\x99t check (offline?)"));
        EXPECT_FALSE (panel.downloadLink.isVisible());

        // The new version is still announced when its address is unacceptable, but the link then
        // leads to the checker's own release page.
        for (const char* url : { "javascript:alert(1)", "file:///etc/passwd", "https://evil.test/quillmoor/varnel-amp/releases/tag/v0.14.0" })
        {
            server.setRoutes (answer ("v0.14.0", url).toStdString());
            panel.runCheck();
            ASSERT_TRUE (waitForStatus (panel));
            EXPECT_TRUE (panel.downloadLink.isVisible());
            EXPECT_EQ (panel.downloadLink.getButtonText(), juce::String::fromUTF8 ("\xe2\x86\x91 Update available: v0.14.0  \xe2\x80\x94  Download"));
            EXPECT_EQ (panel.downloadLink.target, checker.releasePage()) << url;
        }
        const juce::String good = "https://releases.test/quillmoor/varnel-amp/releases/tag/v0.14.0";
        server.setRoutes (answer ("v0.14.0", good).toStdString());
        panel.runCheck();
        ASSERT_TRUE (waitForStatus (panel));
        EXPECT_EQ (panel.downloadLink.target, good);
        // triggerClick only posts a message, so the loop has to run before the link is opened.
        panel.downloadLink.triggerClick();
        pumpUntil ([&] { return ! opened.empty(); }, 2000);
        ASSERT_EQ (opened.size(), 1u);
        EXPECT_EQ (opened[0], good);
    }
    {
        // The server still gives the v0.14.0 answer set above. A build with commits after its
        // release is told the latest release, not that an update is available.
        UpdateChecker checker (checkerConfig (server.base(), "0.13.0-3-g40c1a2b", nullptr));
        VersionBadge badge (checker, sevenRows(), "VST3");
        VersionBadge::Panel panel (badge, sevenRows(), "VST3", nullptr);
        panel.runCheck();
        ASSERT_TRUE (waitForStatus (panel));
        EXPECT_EQ (panel.downloadLink.getButtonText(), juce::String::fromUTF8 ("Latest release: v0.14.0  \xe2\x80\x94  Download"));
    }
    {
        // A result after the panel closed is dropped.
        UpdateChecker checker (checkerConfig (server.base(), "0.13.0", nullptr));
        VersionBadge badge (checker, sevenRows(), "VST3");
        auto panel = std::make_unique<VersionBadge::Panel> (badge, sevenRows(), "VST3", nullptr);
        panel->runCheck();
        panel.reset();
        // The loop runs longer than the checker's timeout of 1000 ms, so the outcome arrives while
        // the checker still exists and the panel does not.
        pumpUntil ([] { return false; }, 1500);
    }
}

// Covers the switch for automatic checks, first with a store and then without.
TEST_F (AboutPanel, ToggleWritesTheStoreAndNothingWithoutOne)
{
    UpdateChecker checker (checkerConfig (server.base(), "0.13.0", &store));
    VersionBadge badge (checker, sevenRows(), "VST3");
    VersionBadge::Panel panel (badge, sevenRows(), "VST3", nullptr);
    EXPECT_FALSE (panel.autoToggle.getToggleState());
    panel.autoToggle.triggerClick();
    pumpUntil ([&] { return store.containsKey ("updateAutoCheck"); }, 2000);
    // A second reader loads the file from disk, so the value has to be saved already and not
    // merely held in the first object's memory.
    juce::PropertiesFile reader (store.getFile(), juce::PropertiesFile::Options());
    EXPECT_TRUE (reader.getBoolValue ("updateAutoCheck", false));
    // A newly made panel takes its initial state from the store.
    VersionBadge::Panel again (badge, sevenRows(), "VST3", nullptr);
    EXPECT_TRUE (again.autoToggle.getToggleState());

    UpdateChecker bare (checkerConfig (server.base(), "0.13.0", nullptr));
    VersionBadge bareBadge (bare, sevenRows(), "VST3");
    VersionBadge::Panel none (bareBadge, sevenRows(), "VST3", nullptr);
    none.autoToggle.triggerClick();
    // With no store there is no key to wait for, so the loop just runs long enough for the posted
    // click. The switch still turns, but for this panel alone.
    pumpUntil ([] { return false; }, 100);
    EXPECT_TRUE (none.autoToggle.getToggleState());
}

// Draws the badge with and without a known update and the panel inside a host, and compares all
// three with stored pictures.
TEST_F (AboutPanel, PicturesOfTheFramedPanelAndBothBadgeLooks)
{
    face::useLookAndFeel();
    // A stored newer release is enough to light the badge, so this test needs no answer from the
    // server.
    store.setValue ("updateLastSeenLatest", "0.14.0");
    UpdateChecker plain (checkerConfig (server.base(), "0.13.0", nullptr));
    UpdateChecker known (checkerConfig (server.base(), "0.13.0", &store));
    ASSERT_TRUE (known.readStored().isNotEmpty());

    auto c = aboutConfig ("VarnelAmp", "https://quillmoor.com/varnelamp", "utm_source=varnelamp&utm_medium=plugin");
    // Fixed build facts and zone, so the framed panel's picture is the same for every build.
    setenv ("TZ", "UTC", 1);
    // setenv changes just the environment; tzset makes the C library take the zone over.
    tzset();
    c.commit = "1a2b3c4";
    c.builtAt = 20261227021500;
    c.dirty = false;
    c.buildHost = "buildhost";
    VersionBadge quiet (plain, c, "VST3"), lit (known, c, "VST3");
    for (auto* b : { &quiet, &lit })
        b->setSize (90, 34);
    const auto quietShot = qmtest::snapshot (quiet, "about-badge-plain");
    const auto litShot = qmtest::snapshot (lit, "about-badge-update");
    // The highlight colour has to appear in the upper part of the lit badge and be absent from the
    // plain one, which tells the two looks apart even without the stored pictures.
    EXPECT_GT (qmtest::shareNear (litShot, { 0, 0, 90, 19 }, juce::Colour (c.highlightColour), 40), 0.005);
    EXPECT_EQ (qmtest::shareNear (quietShot, { 0, 0, 90, 19 }, juce::Colour (c.highlightColour), 40), 0.0);
    expectMatchesGolden (quietShot, "appkit/ui", "about-badge-plain");
    expectMatchesGolden (litShot, "appkit/ui", "about-badge-update");

    juce::Component host;
    host.setSize (900, 800);
    host.addAndMakeVisible (lit);
    lit.showAbout (&host);
    ASSERT_NE (lit.overlay, nullptr);
    const auto shot = qmtest::snapshot (host, "about-panel-framed");
    const auto panelBounds = lit.overlay->panel->getBounds();
    // The host is 900 wide, so a centred panel has its middle at 450.
    EXPECT_EQ (panelBounds.getCentre().x, 450);
    EXPECT_TRUE (lit.overlay->panel->downloadLink.isVisible());
    expectMatchesGolden (shot, "appkit/ui", "about-panel-framed");
    if (const char* shots = std::getenv ("QM_ABOUT_SHOTS"))
        for (const auto& [image, name] : { std::pair { shot, "panel-framed" }, { quietShot, "badge-plain" }, { litShot, "badge-update" } })
        {
            juce::File file (juce::String (shots) + "/" + name + ".png");
            // A JUCE file stream writes at the end of an existing file, so an older picture has to
            // be removed first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            // Names beginning with b are the small badge pictures, which are enlarged four times;
            // the panel keeps its size.
            juce::PNGImageFormat().writeImageToStream (image.rescaled (image.getWidth() * (name[0] == 'b' ? 4 : 1), image.getHeight() * (name[0] == 'b' ? 4 : 1)), out);
        }
    // The overlay was shown inside the host but is owned by the badge, so it is taken down while
    // both still exist.
    lit.overlay.reset();
}
// ---------------------------------------------------------------------------------------------

// The panel framed over a real window on a display, clicked through XTEST.
class AboutScreen : public qmtest::ScreenTest
{
protected:
    // The checker needs the server's address and the badge refers to the checker, so they are
    // created in this order and destroyed in reverse.
    std::unique_ptr<qmtest::LoopbackServer> server;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<VersionBadge> badge;
    std::vector<juce::String> opened;

    void SetUp() override
    {
        ScreenTest::SetUp();
        // A skip or fatal failure in the base class does not stop this function by itself.
        // Returning here leaves the members null, which TearDown has to allow for because it runs
        // even then.
        if (IsSkipped() || HasFatalFailure())
            return;
        setLinkLauncherForTests ([this] (const juce::URL& url) { opened.push_back (url.toString (true)); });
        server = std::make_unique<qmtest::LoopbackServer>();
        checker = std::make_unique<UpdateChecker> (checkerConfig (server->base(), "0.13.0", nullptr));
        window = std::make_unique<juce::Component>();
        window->setBounds (20, 20, 900, 760);
        badge = std::make_unique<VersionBadge> (*checker, sevenRows(), "VST3");
        badge->setBounds (10, 10, 90, 34);
        window->addAndMakeVisible (*badge);
        showWindow();
    }

    void TearDown() override
    {
        // The prepared menu answer and the link launcher are global and may capture objects of
        // this test, so both are cleared before those objects go.
        ui::setListAnswerForTests ({});
        setLinkLauncherForTests ({});
        if (badge != nullptr)
            badge->overlay.reset();
        // The badge is a child of the window without being owned by it, so it goes before the base
        // class ends the screen.
        badge.reset();
        ScreenTest::TearDown();
    }

    // The reference is valid only until the overlay closes; after that a new call is needed.
    VersionBadge::Panel& openPanel()
    {
        badge->showAbout (window.get());
        pump (100);
        return *badge->overlay->panel;
    }

    /** Presses and releases X button which (1 left, 3 right) at the point of the component. */
    void click (juce::Component& on, juce::Point<int> at, unsigned int which = 1)
    {
        // The point is relative to the component and is converted to screen coordinates, because
        // the events are those of a real pointer.
        movePointer (on.localPointToGlobal (at), 30);
        for (const bool down : { true, false })
            pressButton (which, down, 30);
        pump (50);
    }

    /** What another program reads from the clipboard while this one serves it. */
    juce::String clipboardSeenByXclip()
    {
        juce::ChildProcess xclip;
        if (! xclip.start ("xclip -o -selection clipboard", juce::ChildProcess::wantStdOut))
            return "<no xclip>";
        juce::MemoryOutputStream out;
        // The clipboard's content is handed over by this process on request, so its message loop
        // has to keep running while xclip asks; reading the output at once would block the loop
        // and leave the request unanswered. The number of rounds is limited in case xclip does not
        // finish.
        for (int i = 0; i < 500 && xclip.isRunning(); ++i)
            pump (10);
        char buffer[4096];
        for (int n; (n = xclip.readProcessOutput (buffer, sizeof buffer)) > 0;)
            out.write (buffer, (size_t) n);
        return out.toUTF8();
    }
};

// Clicks one plain cell and one link in the same row, and checks the clipboard through another
// program each time.
TEST_F (AboutScreen, APlainCellCopiesTheStampALinkOnlyOpens)
{
    auto& panel = openPanel();
    auto& plainCell = panel.rows[1]->name;
    click (plainCell, plainCell.getLocalBounds().getCentre());
    EXPECT_TRUE (panel.copiedFlash);
    EXPECT_EQ (clipboardSeenByXclip(), panel.stampText);

    // "copied ✓" lasts 27 ticks from a copy.
    panel.copyStamp();
    for (int tick = 1; tick <= 27; ++tick)
    {
        // The ticks are made by hand and the message loop stands still meanwhile, so no real timer
        // call is counted between them. The mark survives 26 ticks and goes with the 27th.
        panel.timerCallback();
        EXPECT_EQ (panel.copiedFlash, tick < 27) << tick;
    }

    // A known text makes it visible if the link were to copy something as well.
    juce::SystemClipboard::copyTextToClipboard ("sentinel");
    auto& link = *panel.rows[1]->versionLink;
    click (link, link.getLocalBounds().getCentre());
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], panel.tableRows[1].versionLink);
    EXPECT_FALSE (panel.copiedFlash);
    EXPECT_EQ (clipboardSeenByXclip(), "sentinel");
}

TEST_F (AboutScreen, MenuCopiesOnlyWhileThePanelLives)
{
    auto& panel = openPanel();
    juce::SystemClipboard::copyTextToClipboard ("sentinel");
    // The function stands in for the user's choice and picks the entry with number 1.
    ui::setListAnswerForTests ([] (const juce::PopupMenu&, const juce::PopupMenu::Options&) { return 1; });
    // The build column of a component row is empty, yet a right click there has to bring up the
    // menu too.
    click (panel.rows[2]->built, { 2, 9 }, 3);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), panel.stampText);

    // The first half has left the stamp on the clipboard, so the known text has to be put back
    // before checking that nothing is copied.
    juce::SystemClipboard::copyTextToClipboard ("sentinel");
    auto* owner = badge.get();
    ui::setListAnswerForTests ([owner] (const juce::PopupMenu&, const juce::PopupMenu::Options&) {
        // The overlay closes before the menu's answer arrives.
        juce::MessageManager::callAsync ([owner] { owner->overlay.reset(); });
        return 1;
    });
    click (panel.rows[2]->built, { 2, 9 }, 3);
    // Gives the posted closing and the menu's answer time to run before the results are checked.
    pump (100);
    EXPECT_EQ (badge->overlay, nullptr);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "sentinel");
}

TEST_F (AboutScreen, EscapeVeilAndCrossCloseLaterModifiedEscapeNot)
{
    using Keys = juce::ModifierKeys;
    for (const auto mods : { Keys::shiftModifier, Keys::ctrlModifier, Keys::altModifier })
    {
        openPanel();
        // The key must be reported as not handled, so that it remains available to others, and the
        // overlay must remain.
        EXPECT_FALSE (badge->overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0)));
        pump (50);
        EXPECT_NE (badge->overlay, nullptr) << mods;
    }
    // Escape and the cross are called directly, while the veil gets a real click near its lower
    // left corner, outside the centred panel.
    const std::vector<std::pair<const char*, std::function<void (VersionBadge::AboutOverlay&)>>> closers = {
        { "escape", [] (VersionBadge::AboutOverlay& o) { EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "veil", [this] (VersionBadge::AboutOverlay& o) { click (o, { 5, o.getHeight() - 5 }); } },
        { "cross", [] (VersionBadge::AboutOverlay& o) { o.panel->closeButton.onClick(); } },
    };
    for (const auto& [name, close] : closers)
    {
        SCOPED_TRACE (name);
        openPanel();
        ASSERT_TRUE (badge->overlay->panel->closeButton.isVisible());
        close (*badge->overlay);
        if (std::string (name) != "veil")
        {
            // Escape and the cross run inside the overlay or its child, so deleting it there would
            // destroy an object whose function is still running; it has to close from a later
            // message. The veil is left out because click runs the loop itself and the overlay may
            // already be gone.
            EXPECT_NE (badge->overlay, nullptr) << "closed inside its own event";
        }
        pump (100);
        EXPECT_EQ (badge->overlay, nullptr);
    }
    // A click on the framed panel itself keeps it.
    auto& panel = openPanel();
    // The point lies just inside the panel's upper edge, so the click must not count as one on the
    // veil behind it.
    click (panel, { panel.getWidth() / 2, 4 });
    EXPECT_NE (badge->overlay, nullptr);
}

// A real click on the badge shows the panel in a JUCE callout instead of the overlay that
// showAbout makes.
TEST_F (AboutScreen, ABadgeClickOpensAnUnframedCallout)
{
    click (*badge, { 20, 10 });
    pump (200);
    juce::CallOutBox* box = nullptr;
    // The badge hands out no pointer to the callout, so it is looked up by type among the window's
    // children, and the panel likewise among the callout's.
    for (auto* child : window->getChildren())
        if (auto* b = dynamic_cast<juce::CallOutBox*> (child))
            box = b;
    ASSERT_NE (box, nullptr);
    VersionBadge::Panel* panel = nullptr;
    for (auto* child : box->getChildren())
        if (auto* p = dynamic_cast<VersionBadge::Panel*> (child))
            panel = p;
    ASSERT_NE (panel, nullptr);
    // The frame and the cross belong to the overlay form; a callout is closed by its own means.
    EXPECT_FALSE (panel->framed);
    EXPECT_FALSE (panel->closeButton.isVisible());
    box->dismiss();
    // dismiss takes effect through a message, so the loop has to run for the callout to go before
    // the badge and window are torn down.
    pump (200);
}
} // namespace
