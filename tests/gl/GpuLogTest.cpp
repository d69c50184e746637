/*
 * Checks a log file that holds one stamped line per entry: the form of the line, how long entries
 * are cut, how the file is trimmed and how two processes share it. Each test first makes a
 * ScopedHome and then works on a file below it, so the home must come before the call to logFile
 * and outlive the test. An append that would take the file past 256 KiB first cuts it to at most
 * its last 128 KiB, starting at a whole line.
 */
#include "gl/Gpu.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace
{
// Covers the 19 characters of the time and the two blanks after it, the same 21 that lastEntry
// cuts off.
const std::regex stamp (R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  )");

juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // Drops an empty last element, which the final line end may leave, so that the size is the
    // number of entries.
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

// The last line of the log without its time stamp.
juce::String lastEntry (const juce::File& file)
{
    const auto lines = linesOf (file);
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].substring (21);
}
} // namespace

TEST (GpuLog, LinesOfTimeLabelContextAndMessage)
{
    qmtest::ScopedHome home;
    const auto file = gpu::logFile();
    EXPECT_EQ (file, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quillmoor/gpu.log"));
    EXPECT_TRUE (file.isAChildOf (juce::File (home.path().string())));

    // The clock is read on both sides of the write, so the stamp must lie between the two even if
    // the second changes. Dates written from year down to second sort as text in time order, which
    // lets the strings be compared directly.
    const auto before = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S");
    gpu::writeLog ("label", "", "message");
    const auto after = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S");
    const auto text = file.loadFileAsString();
    ASSERT_TRUE (text.endsWith ("  label  |  GL: no context  |  message\n")) << text;
    // Stamp 19, blanks 2, entry 36, line end 1. The entry is label (5), separator (5), "GL: no
    // context" (14), separator (5) and message (7).
    ASSERT_EQ (text.length(), 19 + 2 + 36 + 1);
    EXPECT_TRUE (std::regex_search (text.toStdString(), stamp)) << text;
    const auto time = text.substring (0, 19);
    EXPECT_TRUE (time >= before && time <= after) << time << " between " << before << " and " << after;

    gpu::writeLog ("Plains", "llvmpipe / Mesa / 4.5", "the sky shader did not build");
    EXPECT_EQ (linesOf (file).size(), 2);
    EXPECT_EQ (lastEntry (file), "Plains  |  GL: llvmpipe / Mesa / 4.5  |  the sky shader did not build");

    // Each part one line, then the whole entry once more.
    const juce::String x5000 = juce::String::repeatedString ("x", 5000);
    // The part before the x is 29 characters long. The last case keeps the first 3000 characters
    // of this text, so 2971 x remain, and three dots bring the entry to 3003.
    const juce::String cut = juce::String ("label  |  GL: no context  |  ") + juce::String::repeatedString ("x", 3000) + "...";
    struct Case
    {
        juce::String label, version, message, entry;
    };
    // A line break becomes " / ", with \r\n counted as one, and a tab becomes a blank. Ends are
    // trimmed before breaks are turned, so a version of nothing but white space counts as no
    // context and not as a slash. The limit of 3000 is on the whole entry, so 3000 y, which would
    // fit alone, lose 29. An empty message leaves the last separator without its blanks.
    const Case cases[] = {
        { "label", "", "two\nlines\tand a tab", "label  |  GL: no context  |  two / lines and a tab" },
        { "label", "", "  a\r\nb\rc\n\n d \t", "label  |  GL: no context  |  a / b / c /  /  d" },
        { "two\nlines", " v\t1 ", "m", "two / lines  |  GL: v 1  |  m" },
        { "label", " \n\t ", "", "label  |  GL: no context  |" },
        { "label", "", juce::String::repeatedString ("y", 3000), "label  |  GL: no context  |  " + juce::String::repeatedString ("y", 3000).substring (0, 3000 - 29) + "..." },
        { "label", "", x5000, cut.substring (0, 3000) + "..." },
    };
    for (const auto& c : cases)
    {
        gpu::writeLog (c.label, c.version, c.message);
        const auto entry = lastEntry (file);
        EXPECT_TRUE (entry == c.entry) << c.message.substring (0, 40) << " gave " << entry.substring (0, 200) << " (" << entry.length() << ")";
    }
    // A message that had broken its line would leave one here without a stamp.
    for (const auto& line : linesOf (file))
        EXPECT_TRUE (std::regex_search (line.toStdString(), stamp)) << line;
}

TEST (GpuLog, AnAppendPastTheLimitKeepsTheLastLinesFirst)
{
    qmtest::ScopedHome home;
    const auto file = gpu::logFile();
    // The old log is written directly below, before writeLog has had a chance to make the folder.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A 100-byte line: time (19), two blanks, 78 characters of entry, line end.
    const juce::String message = juce::String::repeatedString ("m", 78 - 29);
    const juce::String line = "  label  |  GL: no context  |  " + message + "\n";

    struct Case
    {
        int oldBytes;
        // Whether the old bytes and the 100 new ones pass 262144 together: 262044 + 100 is exactly
        // the limit and stays, 262045 + 100 is one over.
        bool trimmed;
    };
    // 256 KiB is 262144 bytes: only an append that goes past it trims.
    for (const auto c : { Case { 262000, false }, Case { 262044, false }, Case { 262045, true }, Case { 300000, true } })
    {
        SCOPED_TRACE (c.oldBytes);
        // Numbered 100-byte lines, the last one shorter.
        juce::String old;
        // Six digits, 93 letters and a line end make 100 bytes. The numbers make the lines differ,
        // so a tail with lines missing from its middle does not match the end of the old text.
        for (int i = 0; old.length() < c.oldBytes; ++i)
            old << juce::String (i).paddedLeft ('0', 6) << juce::String::repeatedString ("o", 93) << "\n";
        old = old.substring (0, c.oldBytes - 1) + "\n";
        ASSERT_TRUE (file.replaceWithText (old, false, false, "\n"));

        gpu::writeLog ("label", "", message);
        const auto text = file.loadFileAsString();
        ASSERT_TRUE (text.endsWith (line));
        // Without the new line, what is left must be an unbroken tail of the old log.
        const auto kept = text.substring (0, text.length() - 100);
        EXPECT_TRUE (old.endsWith (kept));
        if (! c.trimmed)
        {
            EXPECT_EQ (kept.length(), old.length());
            continue;
        }
        // The 128 KiB bound holds for the old lines alone, without the new one. As those lines are
        // at most 100 bytes long, the longest tail of whole lines comes within 100 bytes of the
        // bound.
        EXPECT_LE (kept.length(), 131072);
        EXPECT_GT (kept.length(), 131072 - 100) << "no more lines dropped than needed";
        EXPECT_EQ (old[old.length() - kept.length() - 1], '\n') << "the kept part starts at a line";
    }
}

TEST (GpuLog, TrimsOnItsOwn)
{
    qmtest::ScopedHome home;
    const auto file = juce::File (home.path().string()).getChildFile ("gpu.log");
    struct Case
    {
        const char* what;
        juce::String text, expected;
    };
    const juce::String a = juce::String::repeatedString ("a", 140000);
    // With its line end this is 131072 bytes, just what a trim may keep. The cut then falls right
    // after the line end of the a line, and a trim that always skipped to the next line end would
    // lose b entirely.
    const juce::String b = juce::String::repeatedString ("b", 131071);
    // The first text is only 140005 bytes, well under 256 KiB, and is cut all the same: trimLog
    // goes by the 128 KiB it keeps, and the higher limit belongs to the append. The last 131072
    // bytes of that text hold no line end, so no whole line is left to keep.
    const Case cases[] = {
        { "a tail without a line end keeps nothing", "head\n" + a, "" },
        { "a line starting right at the cut is kept whole", a + "\n" + b + "\n", b + "\n" },
        { "a short log stays", "one\ntwo\n", "one\ntwo\n" },
        { "a partial first line goes", a + "\nend\n", "end\n" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, "\n"));
        gpu::trimLog (file);
        const auto kept = file.loadFileAsString();
        EXPECT_TRUE (kept == c.expected) << c.what << ": " << kept.length() << " bytes kept, " << c.expected.length() << " expected";
    }
    // Trimming a file that is not there must not create it.
    gpu::trimLog (file.getSiblingFile ("missing.log"));
    EXPECT_FALSE (file.getSiblingFile ("missing.log").exists());
}

TEST (GpuLog, AnUnwritableFolderLosesTheEntryQuietly)
{
    qmtest::ScopedHome home;
    const auto maker = gpu::logFile().getParentDirectory();
    ASSERT_TRUE (maker.getParentDirectory().createDirectory());
    // A plain file in the folder's place stops the folder from being made even for root, whom
    // missing write permission would not stop.
    ASSERT_TRUE (maker.replaceWithText ("a file where the folder belongs"));
    EXPECT_NO_THROW (gpu::writeLog ("label", "", "message"));
    EXPECT_TRUE (maker.existsAsFile());
    EXPECT_EQ (maker.loadFileAsString(), "a file where the folder belongs");
}

TEST (GpuLogConcurrency, TwoProgramsAppendingAcrossTrimsTearNoLine)
{
    qmtest::ScopedHome home;
    const auto file = gpu::logFile();
    constexpr int count = 400, padding = 700;
    juce::ChildProcess first, second;
    const juce::String writer (QM_GPULOG_WRITER);
    // Both writers get this path, but the file is created only after both have been started, so
    // its appearance can serve as their common signal.
    const auto go = juce::File (home.path().string()).getChildFile ("go");
    // The 0 asks for neither output stream, so no pipe has to be drained while the writers run.
    ASSERT_TRUE (first.start (juce::StringArray { writer, "A", juce::String (count), juce::String (padding), go.getFullPathName() }, 0));
    ASSERT_TRUE (second.start (juce::StringArray { writer, "B", juce::String (count), juce::String (padding), go.getFullPathName() }, 0));
    ASSERT_TRUE (go.create());
    EXPECT_TRUE (first.waitForProcessToFinish (120000));
    EXPECT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    // 800 lines of about 750 bytes: the log was trimmed on the way, more than once.
    const auto text = file.loadFileAsString();
    ASSERT_TRUE (text.endsWith ("\n"));
    EXPECT_LT (text.length(), 262144);
    // The groups are the letter in the label, the letter in the message, the number and the
    // padding. The letters must agree and the padding must be complete, so a line put together
    // from two writers fails even where its form matches.
    const std::regex line (R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  w([AB])  \|  GL: no context  \|  ([AB])-(\d+)-(x*)$)");
    std::map<std::string, std::vector<int>> seen;
    for (const auto& l : linesOf (file))
    {
        std::smatch m;
        const auto s = l.toStdString();
        ASSERT_TRUE (std::regex_match (s, m, line)) << "a torn line: " << s.substr (0, 80);
        EXPECT_EQ (m[1], m[2]);
        EXPECT_EQ (m[4].length(), (size_t) padding);
        seen[m[1]].push_back (std::stoi (m[3]));
    }
    // The log is a tail of the appends in their order, so each writer's lines in it are a tail
    // of its own: without a gap, up to its last. (A writer that finished long before the other
    // may have been trimmed away whole.)
    size_t total = 0;
    for (const char* name : { "A", "B" })
    {
        const auto& numbers = seen[name];
        total += numbers.size();
        if (numbers.empty())
            continue;
        EXPECT_EQ (numbers.back(), count - 1) << name;
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_EQ (numbers[i], numbers[i - 1] + 1) << name << ": a line lost before " << numbers[i];
    }
    // The division gives 163. A line is at most 754 bytes, so a trim leaves more than 130318
    // bytes, which is over 170 lines.
    EXPECT_GT (total, 131072u / 800u) << "the last trim kept its 128 KiB";
}
